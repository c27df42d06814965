#pragma once

#include "models/app_settings.h"

#include <QDialog>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace hl {

class HarborlineApp;
class ScreenshotFeedServer;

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
    void setTheme(ThemeMode mode);
    // Dialog shots; `suffix` tells the theme apart ("" for light, "-dark").
    void dialogShots(const QString& suffix);
    void addQueueShot(const QString& suffix);
    void preferencesShots();
    // Feed, search, provider monitor, rules and their editors.
    void aggregatorShots(const QString& suffix);
    void sitesShots(const QString& suffix);
    void saveDialog(QDialog* dialog, const QString& name);

    QDir m_output;
    QTemporaryDir m_state;
    std::unique_ptr<ScreenshotFeedServer> m_feeds;
    std::unique_ptr<HarborlineApp> m_root;
    int m_written = 0;
};

} // namespace hl
