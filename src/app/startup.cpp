/*
 * Builds every long-lived part in dependency order, awaiting each asynchronous load before
 * creating the next part that reads it, then hands ownership of all of them to the root widget.
 * Two settings-change connections keep the site network's route and the GeoIP configuration in
 * step with later edits. The raw pointers those lambdas capture stay usable because the root keeps
 * every part alive for the whole run. Each connection also names its target as context object, so
 * it ends if that target is destroyed.
 */
#include "app/startup.h"

#include "app/harborline_app.h"
#include "app/geo_setup.h"
#include "app/pick_engine.h"
#include "app/ui/geo/world_data.h"
#include "services/geoip/geoip_service.h"
#include "state/blocking_controller.h"
#include "remote/remote_control.h"
#include "app/ui/sites/site_web_host.h"
#include "services/tray_service.h"
#include "net/site_network.h"
#include "net/site_network_config.h"
#include "services/provider_client.h"
#include "state/aggregator_controller.h"
#include "state/error_text.h"
#include "state/sites_controller.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"

#include <QDir>

namespace hl {

QCoro::Task<std::unique_ptr<HarborlineApp>> startUp(StartupOptions options)
{
    std::unique_ptr<SettingsStore> store = co_await SettingsStore::open(options.store);
    AppSettings settings = co_await store->loadSettings();
    auto settingsController = std::make_unique<SettingsController>(*store, std::move(settings));
    std::unique_ptr<TorrentEngine> engine = co_await pickEngine(options.messenger);
    auto torrents = std::make_unique<TorrentController>(*engine, *settingsController, *store);
    // The controller's init finishes before the aggregator, which is handed this controller, is
    // created.
    co_await torrents->init();
    auto aggregator = std::make_unique<AggregatorController>(*settingsController, *store, *torrents);
    co_await aggregator->init();

    // Peer places: from the shipped database unless the settings say otherwise.
    auto geo = std::make_unique<GeoIpService>(store->dir());
    geo->setCountryPosition(countryPosition);
    // The settings-derived configuration is in place before the first load.
    geo_setup::apply(*geo, settingsController->settings());
    co_await geo->load();
    auto sites = std::make_unique<SitesController>(store->dir());
    co_await sites->load();
    // Registered before the site network tells the web views their proxy.
    auto webHost = std::make_unique<SiteWebHost>(QDir(store->dir()).filePath(QStringLiteral("web")));

    // The browser and .torrent downloads follow the site network's route,
    // applied now and again after every settings change.
    auto siteNetwork = std::make_unique<SiteNetwork>(engine.get(), options.siteNetwork);
    // The first route is awaited here; later settings changes reach it through the connection
    // below.
    co_await siteNetwork->apply(SiteNetworkConfig::fromSettings(settingsController->settings()));
    SiteNetwork* network = siteNetwork.get();
    SettingsController* settingsSource = settingsController.get();
    QObject::connect(settingsSource, &SettingsController::changed, network, [network, settingsSource] {
        // A signal handler cannot await, so each later apply is started with detach rather than
        // awaited.
        detach(network->apply(SiteNetworkConfig::fromSettings(settingsSource->settings())));
    });
    // The hook returns the site network's current client each time it is called, rather than one
    // fixed now.
    torrents->providerClient().setClientHook([network] { return network->client(); });

    GeoIpService* geoService = geo.get();
    QObject::connect(settingsSource, &SettingsController::changed, geoService, [geoService, settingsSource] {
        geo_setup::apply(*geoService, settingsSource->settings());
    });
    // Built after the GeoIP load has been awaited, with the engine and settings it reads.
    auto blocking = std::make_unique<BlockingController>(*engine, *geo, *settingsController);
    blocking->start();

    // The tray item belongs to the native plug-in: no tray with the simulation.
    std::unique_ptr<TrayService> tray;
    // With the simulation, tray stays null and AppParts holds it as such.
    if (engine->isNative()) {
        tray = std::make_unique<TrayService>(*settingsController, *torrents, options.messenger);
        tray->start();
    }

    // Remote control listens only when the settings switch it on.
    auto remote = std::make_unique<RemoteControl>(*torrents, *settingsController);
    remote->start();

    // Destruction order comes from the member order in AppParts, not from the order of these
    // assignments.
    AppParts parts;
    parts.webHost = std::move(webHost);
    parts.store = std::move(store);
    parts.settings = std::move(settingsController);
    parts.engine = std::move(engine);
    parts.torrents = std::move(torrents);
    parts.aggregator = std::move(aggregator);
    parts.geo = std::move(geo);
    parts.blocking = std::move(blocking);
    parts.sites = std::move(sites);
    parts.siteNetwork = std::move(siteNetwork);
    parts.tray = std::move(tray);
    parts.remote = std::move(remote);
    // The root takes ownership of every part for the rest of the run.
    co_return std::make_unique<HarborlineApp>(std::move(parts));
}

} // namespace hl
