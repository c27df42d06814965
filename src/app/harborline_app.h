#pragma once

#include "engine/torrent_engine.h"
#include "services/settings_store.h"
#include "services/tray_service.h"
#include "net/site_network.h"
#include "remote/remote_control.h"
#include "services/geoip/geoip_service.h"
#include "state/aggregator_controller.h"
#include "state/blocking_controller.h"
#include "state/sites_controller.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace hl {

class HomePage;
class NoticeHost;
class SiteWebHost;


// Everything start-up creates; the root owns it for the whole run.
struct AppParts {
    // The web views' profile and proxy: goes last, after every page.
    std::unique_ptr<SiteWebHost> webHost;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<SettingsController> settings;
    std::unique_ptr<TorrentEngine> engine;
    // Declared last so it goes first: it uses everything above.
    std::unique_ptr<TorrentController> torrents;
    // Uses the torrent controller: goes before it.
    std::unique_ptr<AggregatorController> aggregator;
    std::unique_ptr<SitesController> sites;
    std::unique_ptr<GeoIpService> geo;
    // Asks the GeoIP service and the engine: goes before both.
    std::unique_ptr<BlockingController> blocking;
    // The torrent controller's downloads take its client: goes before it.
    std::unique_ptr<SiteNetwork> siteNetwork;
    // Native engine only; goes before the controllers it follows.
    std::unique_ptr<TrayService> tray;
    // Calls the torrent and settings controllers: goes before them.
    std::unique_ptr<RemoteControl> remote;
};

// The root of the screen tree: owns the controllers, builds the shell
// (theme, home screen) and shuts the engine down on exit.
class HarborlineApp : public QWidget {
    Q_OBJECT
public:
    explicit HarborlineApp(AppParts parts, QWidget* parent = nullptr);
    ~HarborlineApp() override;

    SettingsStore& store() const { return *m_parts.store; }
    SettingsController& settingsController() const { return *m_parts.settings; }
    TorrentEngine& engine() const { return *m_parts.engine; }
    TorrentController& torrentController() const { return *m_parts.torrents; }
    // Null only for a root built without feeds (some tests).
    AggregatorController* aggregator() const { return m_parts.aggregator.get(); }
    SitesController* sites() const { return m_parts.sites.get(); }
    SiteNetwork* siteNetwork() const { return m_parts.siteNetwork.get(); }
    GeoIpService* geo() const { return m_parts.geo.get(); }
    BlockingController* blocking() const { return m_parts.blocking.get(); }
    RemoteControl* remote() const { return m_parts.remote.get(); }

    bool isDemoBannerShown() const;
    HomePage* homePage() const { return m_home; }
    NoticeHost* notices() const { return m_notices; }

    // Awaited once when the application is about to exit: the torrent
    // controller saves its swarm cache and shuts the engine session down.
    // Failures are swallowed.
    QCoro::Task<void> shutdown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildShell();

    AppParts m_parts;
    NoticeHost* m_notices = nullptr;
    HomePage* m_home = nullptr;
    bool m_shutDown = false;
    ThemeMode m_theme = ThemeMode::system;
    bool m_themeApplied = false;
    bool m_shownOnce = false;
};

} // namespace hl
