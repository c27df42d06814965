/*
 * Built only with HARBORLINE_WITH_ENGINE. Tests PluginOpenRequestSink: without add choices, an
 * argument becomes an engine event on the plugin's channel, read back through a
 * MethodChannelTorrentEngine on the same Messenger. An argument with choices goes to the
 * controller, because the events cannot carry them. Notices join the controller's notice stream.
 * The last test checks that registering the plugin makes DesktopServices::current available.
 */
#ifdef HARBORLINE_WITH_ENGINE

#include "runner/plugin_open_request_sink.h"

#include "channel/plugin_registry.h"
#include "engine/method_channel_engine.h"
#include "plugin/desktop/desktop_services.h"
#include "plugin/harborline_engine_plugin.h"
#include "support/controller_fixture.h"
#include "support/coro.h"

#include <gtest/gtest.h>

using namespace hl;

namespace {

class PluginOpenRequestSinkTest : public test::ControllerFixture {};

} // namespace

TEST_F(PluginOpenRequestSinkTest, RequestsBecomeTheEnginesOpenEventsAndNoticesJoinTheControllers)
{
    Messenger messenger;
    PluginRegistry registry(messenger);
    auto plugin = std::make_unique<HarborlineEnginePlugin>();
    // The sink takes *plugin before ownership moves into the registry. The plugin object itself
    // stays alive, now owned by the registry, which lives to the end of the test.
    PluginOpenRequestSink sink(*plugin, make());
    registry.registerPlugin(QStringLiteral("HarborlineEnginePlugin"), std::move(plugin));
    MethodChannelTorrentEngine engine(&messenger);

    sink.open({OpenArgument::Kind::torrentFile, QStringLiteral("/tmp/a b.torrent")}, {});
    sink.open({OpenArgument::Kind::magnet, QStringLiteral("magnet:?xt=urn:btih:0123")}, {});
    const QList<EngineEvent> events = test::await(engine.drainEvents());
    ASSERT_EQ(events.size(), 2);
    // A file becomes open_file and a magnet becomes open_magnet, with the path or link as the last
    // field. The space in the path passes through unchanged.
    EXPECT_EQ(events[0], (EngineEvent{QStringLiteral("open_file"), {}, {}, QStringLiteral("/tmp/a b.torrent")}));
    EXPECT_EQ(events[1], (EngineEvent{QStringLiteral("open_magnet"), {}, {}, QStringLiteral("magnet:?xt=urn:btih:0123")}));

    sink.notify(AppNotice{QStringLiteral("Could not open “junk”."), true});
    EXPECT_EQ(notices, QList<AppNotice>({AppNotice{QStringLiteral("Could not open “junk”."), true}}));
}

TEST_F(PluginOpenRequestSinkTest, RequestsWithAddChoicesGoToTheControllerWhichTheEventsCannotCarry)
{
    Messenger messenger;
    PluginRegistry registry(messenger);
    auto plugin = std::make_unique<HarborlineEnginePlugin>();
    PluginOpenRequestSink sink(*plugin, started());
    registry.registerPlugin(QStringLiteral("HarborlineEnginePlugin"), std::move(plugin));
    MethodChannelTorrentEngine channel(&messenger);

    const AddPreset preset{QStringLiteral("/data"), true};
    // With a preset and no dialog skip, the file becomes a controller open request carrying that
    // preset.
    sink.open({OpenArgument::Kind::torrentFile, QStringLiteral("/tmp/a.torrent")}, OpenChoices{preset, false});
    // With skipDialog true, the magnet is added directly with the preset, which shows up in the
    // fixture's engine as one addMagnet with /data and paused.
    sink.open({OpenArgument::Kind::magnet, QStringLiteral("magnet:?xt=urn:btih:0123")}, OpenChoices{preset, true});
    // Neither argument becomes a channel event.
    EXPECT_TRUE(test::await(channel.drainEvents()).isEmpty());
    EXPECT_EQ(openRequests, QList<OpenRequest>({OpenRequest(OpenTorrentFileRequest{QStringLiteral("/tmp/a.torrent"), preset})}));
    ASSERT_TRUE(eventually([&] { return this->engine.countOf(QStringLiteral("addMagnet")) == 1; }));
    ASSERT_TRUE(this->engine.lastAddOptions.has_value());
    EXPECT_EQ(this->engine.lastAddOptions->savePath, QStringLiteral("/data"));
    EXPECT_TRUE(this->engine.lastAddOptions->startPaused);
}

TEST(PluginOpenRequestSink, TheRunnerFindsTheDesktopServicesOfThePlugin)
{
    Messenger messenger;
    PluginRegistry registry(messenger);
    registry.registerPlugin(QStringLiteral("HarborlineEnginePlugin"), std::make_unique<HarborlineEnginePlugin>());
    DesktopServices* desktop = DesktopServices::current();
    ASSERT_NE(desktop, nullptr);
    // Offscreen there is no system tray, so no item is ever shown.
    MethodChannelTorrentEngine engine(&messenger);
    // The tooltip is stored even though the tray is never shown offscreen.
    test::await(engine.updateTray({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("t")));
    EXPECT_EQ(desktop->trayTooltip(), QStringLiteral("t"));
    EXPECT_FALSE(desktop->isTrayShown());
}

#endif
