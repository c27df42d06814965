/*
 * Starts the whole app through startUp with a temporary store folder and a shared Messenger, then
 * checks over that Messenger whether a tray channel appears. In the first test a NativeSide
 * answers on the engine channel, and the test expects the tray channel, an updateTray call and
 * close-to-tray enabled. It also expects the channel to be gone once the app shuts down. In the
 * second test nothing answers there, and the test expects a non-native engine and no tray channel.
 */
#include "app/harborline_app.h"
#include "app/startup.h"
#include "channel/messenger.h"
#include "support/coro.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace hl;

namespace {

// A native side that can run and records the tray calls it gets.
struct NativeSide {
    QObject context;
    QStringList methods;
    std::optional<ChannelValue> closeToTray;

    explicit NativeSide(Messenger& messenger)
    {
        messenger.setHandler(QStringLiteral("harborline/engine"), &context,
                             [this](const MethodCall& call, std::shared_ptr<MethodResponder> responder) {
                                 methods << call.method;
                                 if (call.method == QLatin1String("setCloseToTray"))
                                     closeToTray = call.arguments.toMap().value(u"enabled");
                                 // Answers isAvailable with true and every other method with an
                                 // empty value, so no call the app makes is left pending.
                                 responder->success(call.method == QLatin1String("isAvailable") ? ChannelValue(true)
                                                                                                 : ChannelValue());
                             });
    }
};

StartupOptions optionsIn(const QTemporaryDir& dir, Messenger& messenger)
{
    StartupOptions options;
    // Each test gets its own folder and an in-memory credential store, so no saved state carries
    // over between tests.
    options.store.dir = dir.path();
    options.store.credentials = std::make_shared<MemoryCredentialStore>();
    options.messenger = &messenger;
    return options;
}

} // namespace

TEST(StartUpTray, TheNativeEngineGetsTheTrayService)
{
    QTemporaryDir dir;
    Messenger messenger;
    NativeSide native(messenger);
    std::unique_ptr<HarborlineApp> root = test::await(startUp(optionsIn(dir, messenger)));
    EXPECT_TRUE(messenger.hasHandler(QStringLiteral("harborline/tray")));
    // The tray update can arrive after startUp has returned, so the event loop runs for up to five
    // seconds until the call is seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return native.methods.contains(QStringLiteral("updateTray")); }, 5000));
    ASSERT_TRUE(native.closeToTray.has_value());
    EXPECT_EQ(*native.closeToTray, ChannelValue(true));
    test::await(root->shutdown());
    root.reset();
    // The channel goes with the service.
    EXPECT_FALSE(messenger.hasHandler(QStringLiteral("harborline/tray")));
}

TEST(StartUpTray, TheSimulationHasNoTray)
{
    QTemporaryDir dir;
    Messenger messenger;
    std::unique_ptr<HarborlineApp> root = test::await(startUp(optionsIn(dir, messenger)));
    EXPECT_FALSE(root->engine().isNative());
    EXPECT_FALSE(messenger.hasHandler(QStringLiteral("harborline/tray")));
    test::await(root->shutdown());
}
