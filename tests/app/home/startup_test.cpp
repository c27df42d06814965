#include "app/harborline_app.h"
#include "app/pick_engine.h"
#include "app/startup.h"
#include "app/ui/demo_banner.h"
#include "channel/messenger.h"
#include "support/coro.h"

#include <QLabel>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;

namespace {

StartupOptions optionsIn(const QTemporaryDir& dir, Messenger* messenger)
{
    StartupOptions options;
    options.store.dir = dir.path();
    options.store.credentials = std::make_shared<MemoryCredentialStore>();
    options.messenger = messenger;
    return options;
}

// A native side that says it can run and records what it is asked.
struct AvailableEngine {
    QObject context;
    std::vector<QString> methods;
    explicit AvailableEngine(Messenger& m)
    {
        m.setHandler(QStringLiteral("harborline/engine"), &context, [this](const MethodCall& call, std::shared_ptr<MethodResponder> r) {
            methods.push_back(call.method);
            r->success(call.method == QLatin1String("isAvailable") ? ChannelValue(true) : ChannelValue());
        });
    }
};

} // namespace

TEST(StartUp, WithoutAnEnginePluginTheSimulatedEngineRunsAndTheBannerShows)
{
    QTemporaryDir dir;
    Messenger empty;
    std::unique_ptr<HarborlineApp> root = test::await(startUp(optionsIn(dir, &empty)));
    EXPECT_FALSE(root->engine().isNative());
    EXPECT_EQ(root->engine().name(), QStringLiteral("Demo engine (simulated)"));
    root->show();
    EXPECT_TRUE(root->isDemoBannerShown());
    auto* banner = root->findChild<QLabel*>(QStringLiteral("demoBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->text().startsWith(QStringLiteral("Demo mode:")));
    EXPECT_EQ(root->windowTitle(), QStringLiteral("Harborline"));
}

TEST(StartUp, AnAvailableNativeEngineIsChosenWithoutBanner)
{
    QTemporaryDir dir;
    Messenger messenger;
    AvailableEngine native(messenger);
    std::unique_ptr<HarborlineApp> root = test::await(startUp(optionsIn(dir, &messenger)));
    EXPECT_TRUE(root->engine().isNative());
    EXPECT_FALSE(root->isDemoBannerShown());
    EXPECT_EQ(root->findChild<QLabel*>(QStringLiteral("demoBanner")), nullptr);
    // The engine is asked first whether it can run, then the session starts and the poll runs.
    ASSERT_FALSE(native.methods.empty());
    EXPECT_EQ(native.methods.front(), QStringLiteral("isAvailable"));
    EXPECT_EQ(std::count(native.methods.begin(), native.methods.end(), QStringLiteral("start")), 1);
    EXPECT_NE(std::find(native.methods.begin(), native.methods.end(), QStringLiteral("getTorrents")), native.methods.end());
}

TEST(StartUp, LoadsTheStoredSettings)
{
    QTemporaryDir dir;
    {
        QFile f(dir.filePath(QStringLiteral("settings.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"listenPort": 51413, "themeMode": "dark"})");
    }
    Messenger empty;
    std::unique_ptr<HarborlineApp> root = test::await(startUp(optionsIn(dir, &empty)));
    EXPECT_EQ(root->settingsController().settings().listenPort, 51413);
    EXPECT_EQ(root->settingsController().settings().themeMode, ThemeMode::dark);
}

TEST(StartUp, ExitShutsTheEngineDownExactlyOnce)
{
    QTemporaryDir dir;
    Messenger messenger;
    AvailableEngine native(messenger);
    std::unique_ptr<HarborlineApp> root = test::await(startUp(optionsIn(dir, &messenger)));
    test::await(root->shutdown());
    test::await(root->shutdown());
    EXPECT_EQ(std::count(native.methods.begin(), native.methods.end(), QStringLiteral("shutdown")), 1);
    // Once shut down, the poll no longer reaches the engine.
    const std::size_t callsAfterShutdown = native.methods.size();
    QTest::qWait(1300);
    EXPECT_EQ(native.methods.size(), callsAfterShutdown);
}

TEST(PickEngine, APluginThatAnswersFalseGivesTheSimulation)
{
    Messenger messenger;
    QObject context;
    messenger.setHandler(QStringLiteral("harborline/engine"), &context,
                         [](const MethodCall&, std::shared_ptr<MethodResponder> r) { r->success(false); });
    EXPECT_FALSE(test::await(pickEngine(&messenger))->isNative());
}
