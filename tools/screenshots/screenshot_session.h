#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace hl {

class HarborlineApp;

// Brings the app up on the demo engine in a throw-away folder and renders
// its screens to PNG files, offscreen.
class ScreenshotSession {
public:
    explicit ScreenshotSession(QDir output);
    ~ScreenshotSession();

    // Answers the number of files written; 0 when start-up failed.
    int run();

private:
    void settle(int ms);
    void save(QWidget* widget, const QString& name);
    void homeShots();
    void detailsShots();
    void contextMenuShot();
    void dialogShots();
    void addQueueShot();
    void preferencesShots();

    QDir m_output;
    QTemporaryDir m_state;
    std::unique_ptr<HarborlineApp> m_root;
    int m_written = 0;
};

} // namespace hl
