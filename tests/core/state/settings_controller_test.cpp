#include "services/settings_store.h"
#include "state/settings_controller.h"
#include "support/coro.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;

namespace {

struct ControllerFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<SettingsController> controller;
    std::vector<QString> steps;

    void SetUp() override
    {
        SettingsStoreOptions options;
        options.dir = dir.path();
        options.credentials = std::make_shared<MemoryCredentialStore>();
        store = test::await(SettingsStore::open(options));
        controller = std::make_unique<SettingsController>(*store, AppSettings{});
    }

    QByteArray storedFile() const
    {
        QFile f(dir.filePath(QStringLiteral("settings.json")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

using SettingsControllerTest = ControllerFixture;

TEST_F(SettingsControllerTest, UpdateNotifiesThenSavesThenRunsTheHook)
{
    AppSettings next;
    next.listenPort = 7100;
    QObject::connect(controller.get(), &SettingsController::changed, [&] {
        EXPECT_EQ(controller->settings().listenPort, 7100);
        steps.push_back(storedFile().contains("7100") ? QStringLiteral("notified-after-save") : QStringLiteral("notified"));
    });
    controller->setOnApplied([&](AppSettings previous, AppSettings applied) -> QCoro::Task<void> {
        EXPECT_EQ(previous.listenPort, 6881);
        EXPECT_EQ(applied.listenPort, 7100);
        steps.push_back(storedFile().contains("7100") ? QStringLiteral("hook-after-save") : QStringLiteral("hook"));
        co_return;
    });
    test::await(controller->update(next));
    EXPECT_EQ(steps, (std::vector<QString>{QStringLiteral("notified"), QStringLiteral("hook-after-save")}));
    EXPECT_EQ(controller->effective().listenPort, 7100);
    EXPECT_EQ(test::await(store->loadSettings()).listenPort, 7100);
}

TEST_F(SettingsControllerTest, AFailedSaveStillAppliesTheSettingsAndPostsAnErrorNotice)
{
    store->writer().setFaultHook([](const QString&, std::size_t) { throw std::runtime_error("No space left on device"); });
    QSignalSpy notices(controller.get(), &SettingsController::notice);
    bool hookRan = false;
    controller->setOnApplied([&](AppSettings, AppSettings applied) -> QCoro::Task<void> {
        hookRan = applied.listenPort == 7200;
        co_return;
    });
    AppSettings next;
    next.listenPort = 7200;
    test::await(controller->update(next));
    EXPECT_TRUE(hookRan);
    EXPECT_EQ(controller->settings().listenPort, 7200);
    ASSERT_EQ(notices.count(), 1);
    const AppNotice notice = notices.at(0).at(0).value<AppNotice>();
    EXPECT_TRUE(notice.error);
    EXPECT_TRUE(notice.message.contains(QStringLiteral("No space left on device"))) << notice.message.toStdString();
}

TEST_F(SettingsControllerTest, UpdatesWithoutAHookStillSave)
{
    AppSettings next;
    next.themeMode = ThemeMode::dark;
    test::await(controller->update(next));
    EXPECT_EQ(test::await(store->loadSettings()).themeMode, ThemeMode::dark);
}

TEST_F(SettingsControllerTest, RapidUpdatesLeaveTheNewestSettingsOnDisk)
{
    auto burst = [&]() -> QCoro::Task<void> {
        std::vector<QCoro::Task<void>> updates;
        for (int port = 7000; port < 7020; ++port) {
            AppSettings s;
            s.listenPort = port;
            updates.push_back(controller->update(s));
        }
        for (auto& u : updates)
            co_await u;
    };
    test::await(burst());
    EXPECT_EQ(test::await(store->loadSettings()).listenPort, 7019);
}
