#include "app/startup.h"

#include "app/harborline_app.h"
#include "app/pick_engine.h"
#include "services/tray_service.h"
#include "state/aggregator_controller.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"

namespace hl {

QCoro::Task<std::unique_ptr<HarborlineApp>> startUp(StartupOptions options)
{
    std::unique_ptr<SettingsStore> store = co_await SettingsStore::open(options.store);
    AppSettings settings = co_await store->loadSettings();
    auto settingsController = std::make_unique<SettingsController>(*store, std::move(settings));
    std::unique_ptr<TorrentEngine> engine = co_await pickEngine(options.messenger);
    auto torrents = std::make_unique<TorrentController>(*engine, *settingsController, *store);
    co_await torrents->init();
    auto aggregator = std::make_unique<AggregatorController>(*settingsController, *store, *torrents);
    co_await aggregator->init();

    // The tray item belongs to the native plug-in: no tray with the simulation.
    std::unique_ptr<TrayService> tray;
    if (engine->isNative()) {
        tray = std::make_unique<TrayService>(*settingsController, *torrents, options.messenger);
        tray->start();
    }

    AppParts parts;
    parts.store = std::move(store);
    parts.settings = std::move(settingsController);
    parts.engine = std::move(engine);
    parts.torrents = std::move(torrents);
    parts.aggregator = std::move(aggregator);
    parts.tray = std::move(tray);
    co_return std::make_unique<HarborlineApp>(std::move(parts));
}

} // namespace hl
