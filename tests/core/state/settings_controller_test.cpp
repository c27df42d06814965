#include "services/settings_store.h"
#include "state/settings_controller.h"
#include "support/coro.h"

#include <QCoreApplication>
#include <QDir>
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

namespace {

// A store as start-up leaves it: settings loaded (from a damaged file or
// not), the keyring reached or not.
struct StartSituation {
    const char* name;
    bool damagedFile;
    bool keyringUnavailable;
    QStringList expected; // texts the one notice must hold; none: no notice
};

} // namespace

TEST(SettingsControllerStart, WhatStartUpFoundIsToldOnceWhenTheScreensAreUp)
{
    const QString keyring = QStringLiteral("The system keyring is not available: passwords are kept for this session only.");
    const QString damaged = QStringLiteral("The settings file was damaged");
    const StartSituation cases[] = {
        {"nothing to tell", false, false, {}},
        {"no keyring", false, true, {keyring}},
        {"damaged file", true, false, {damaged, QStringLiteral("settings.damaged-")}},
        {"both", true, true, {damaged, keyring}},
    };
    for (const StartSituation& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        auto credentials = std::make_shared<MemoryCredentialStore>();
        SettingsStoreOptions options;
        options.dir = dir.path();
        options.formerNames = QStringList{};
        options.credentials = credentials;
        if (c.damagedFile) {
            QFile f(dir.filePath(QStringLiteral("settings.json")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("{\"listenPort\": 51413, \"startOnAdd\": fal");
        }
        auto store = test::await(SettingsStore::open(options));
        if (c.keyringUnavailable)
            credentials->reportUnavailable(); // as when loading asks the keyring
        const AppSettings loaded = test::await(store->loadSettings());
        SettingsController controller(*store, loaded);
        QSignalSpy notices(&controller, &SettingsController::notice);
        QCoreApplication::processEvents();
        EXPECT_EQ(notices.count(), 0); // nobody could see it yet

        controller.postStartNotices();
        controller.postStartNotices();
        ASSERT_EQ(notices.count(), c.expected.isEmpty() ? 0 : 1);
        if (c.expected.isEmpty())
            continue;
        const AppNotice notice = notices.at(0).at(0).value<AppNotice>();
        EXPECT_TRUE(notice.error);
        for (const QString& text : c.expected)
            EXPECT_TRUE(notice.message.contains(text)) << notice.message.toStdString();
        if (c.damagedFile) {
            ASSERT_TRUE(store->settingsDamage().has_value());
            EXPECT_TRUE(notice.message.contains(QDir::toNativeSeparators(store->settingsDamage()->keptAs)))
                << notice.message.toStdString();
        }
    }
}

TEST_F(SettingsControllerTest, AKeyringLostBeforeTheScreensAreUpIsToldOnceAndOneLostLaterAtOnce)
{
    auto& credentials = static_cast<MemoryCredentialStore&>(store->credentials());
    QSignalSpy notices(controller.get(), &SettingsController::notice);
    credentials.reportUnavailable();
    EXPECT_EQ(notices.count(), 0);
    EXPECT_TRUE(controller->secretsAreSessionOnly());
    controller->postStartNotices();
    EXPECT_EQ(notices.count(), 1);

    // Later on: told when it happens.
    QTemporaryDir other;
    SettingsStoreOptions options;
    options.dir = other.path();
    auto laterCredentials = std::make_shared<MemoryCredentialStore>();
    options.credentials = laterCredentials;
    auto laterStore = test::await(SettingsStore::open(options));
    SettingsController later(*laterStore, AppSettings{});
    QSignalSpy laterNotices(&later, &SettingsController::notice);
    later.postStartNotices();
    EXPECT_EQ(laterNotices.count(), 0);
    EXPECT_FALSE(later.secretsAreSessionOnly());
    laterCredentials->reportUnavailable();
    laterCredentials->reportUnavailable();
    ASSERT_EQ(laterNotices.count(), 1);
    EXPECT_TRUE(laterNotices.at(0).at(0).value<AppNotice>().message.contains(QStringLiteral("keyring")));
}

TEST_F(SettingsControllerTest, WithoutAKeyringSavedSettingsHoldNoPassword)
{
    static_cast<MemoryCredentialStore&>(store->credentials()).reportUnavailable();
    AppSettings next;
    next.proxyType = 2;
    next.proxyHost = QStringLiteral("proxy.lan");
    next.proxyPass = QStringLiteral("hunter2-in-memory");
    test::await(controller->update(next));
    const QByteArray file = storedFile();
    EXPECT_TRUE(file.contains("proxy.lan"));
    EXPECT_FALSE(file.contains("hunter2"));
    EXPECT_FALSE(file.contains("proxyPass"));
    EXPECT_EQ(controller->settings().proxyPass, QStringLiteral("hunter2-in-memory"));
}
