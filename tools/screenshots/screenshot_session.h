#pragma once

#include "models/app_settings.h"

#include <QDialog>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace hl {

class HarborlineApp;
class PeerMapView;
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
    // Processes events until `done` holds; false (and a line on stderr)
    // when it still does not after `timeoutMs`.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs, const QString& what);
    void save(QWidget* widget, const QString& name);
    void homeShots();
    void detailsShots(const QString& suffix);
    // The Network tab's peer map: flat by country and by city, then the globe.
    void peerMapShots(const QString& suffix);
    PeerMapView* showPeerMap();
    // Drags the grip above the details panel until the panel is this tall.
    void dragDetailsTo(int height);
    void contextMenuShot();
    void setTheme(ThemeMode mode);
    // Dialog shots; `suffix` tells the theme apart ("" for light, "-dark").
    void dialogShots(const QString& suffix);
    void addQueueShot(const QString& suffix);
    void preferencesShots(const QString& suffix);
    // The blocking page with blocking switched on and countries ticked,
    // applied as a user would; switched off again afterwards.
    void blockingShot(const QString& suffix);
    // The preferences dialog once it shows, or null.
    QDialog* waitForPreferencesDialog();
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
