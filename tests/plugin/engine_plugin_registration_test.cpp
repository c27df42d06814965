/*
 * Registers the engine plug-in through the plug-in registry and reaches it only over the
 * messenger's method channel. The tests check that pickEngine settles on the native engine, and
 * that calls made before any session starts give empty or false answers, or an EngineException,
 * rather than hanging. They also check that queued open requests come back once through
 * drainEvents, and that the desktop-only methods get a real answer.
 */
#include "app/pick_engine.h"
#include "channel/plugin_registry.h"
#include "engine/method_channel_engine.h"
#include "plugin/harborline_engine_plugin.h"
#include "support/coro.h"

#include <gtest/gtest.h>

using namespace hl;

TEST(EnginePluginRegistration, TheRegisteredPluginIsTheNativeEngine)
{
    Messenger messenger;
    PluginRegistry registry(messenger);
    registry.registerPlugin(QStringLiteral("HarborlineEnginePlugin"), std::make_unique<HarborlineEnginePlugin>());
    // Registration alone installs the handler for the channel name.
    EXPECT_TRUE(messenger.hasHandler(QStringLiteral("harborline/engine")));
    const auto engine = test::await(pickEngine(&messenger));
    EXPECT_TRUE(engine->isNative());
    EXPECT_EQ(engine->name(), QStringLiteral("libtorrent 2.0 (native)"));
}

TEST(EnginePluginRegistration, CallsBeforeStartAnswerHarmlessly)
{
    Messenger messenger;
    PluginRegistry registry(messenger);
    auto plugin = std::make_unique<HarborlineEnginePlugin>();
    // The raw pointer is kept because the registry takes ownership; it is used only while the
    // registry lives.
    HarborlineEnginePlugin* raw = plugin.get();
    registry.registerPlugin(QStringLiteral("HarborlineEnginePlugin"), std::move(plugin));
    MethodChannelTorrentEngine engine(&messenger);

    EXPECT_TRUE(test::await(engine.torrents()).isEmpty());
    EXPECT_EQ(test::await(engine.stats()), SessionStats{});
    EXPECT_FALSE(test::await(engine.setWebProxy(QStringLiteral("127.0.0.1"), 8080)));
    EXPECT_FALSE(test::await(engine.snapshotWebView(640)).has_value());
    // Acting on a torrent that does not exist surfaces as an exception, unlike the queries above.
    EXPECT_THROW(test::await(engine.pause(QStringLiteral("00"))), EngineException);

    // Open requests from the operating system wait in the event queue.
    raw->queueOpenRequest(QStringLiteral("file"), QStringLiteral("/tmp/a b.torrent"));
    raw->queueOpenRequest(QStringLiteral("magnet"), QStringLiteral("magnet:?xt=urn:btih:0123"));
    const auto events = test::await(engine.drainEvents());
    // Each queued request becomes one event, in queue order, with only its last field filled.
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0], (EngineEvent{QStringLiteral("open_file"), {}, {}, QStringLiteral("/tmp/a b.torrent")}));
    EXPECT_EQ(events[1], (EngineEvent{QStringLiteral("open_magnet"), {}, {}, QStringLiteral("magnet:?xt=urn:btih:0123")}));
    // A second drain is empty: draining removes the events it returns.
    EXPECT_TRUE(test::await(engine.drainEvents()).isEmpty());
}

TEST(EnginePluginRegistration, DesktopMethodsAreServedOnTheGuiThread)
{
    Messenger messenger;
    PluginRegistry registry(messenger);
    registry.registerPlugin(QStringLiteral("HarborlineEnginePlugin"), std::make_unique<HarborlineEnginePlugin>());
    MethodChannelTorrentEngine engine(&messenger);
    // Answered by the desktop services, not "not implemented" from the session's thread.
    EXPECT_NO_THROW(test::await(engine.defaultDownloadDir()));
    EXPECT_NO_THROW(test::await(engine.updateTray({QStringLiteral("↓ 1 kB/s"), QStringLiteral("↑ 0 B/s")}, QStringLiteral("Harborline"))));
}
