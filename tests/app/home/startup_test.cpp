/*
 * Tests application start-up from startUp(options): the choice between a native engine answering
 * on the messenger channel and the simulated engine with its demo banner, loading and migrating
 * stored settings and providers, the site network that follows the proxy settings, shutdown that
 * runs only once, and what happens with a damaged settings file or an unreachable system keyring.
 * Each test gives start-up a fresh temporary folder and a Messenger that is either empty or has a
 * fake engine handler. ShownNotices records every message the notice host puts up, which lets
 * tests count how often one was shown. The keyring test runs itself again as a child process with
 * a session bus address that leads nowhere and then searches the child's folder for the password
 * it typed.
 */
#include "app/harborline_app.h"
#include "app/pick_engine.h"
#include "app/startup.h"
#include "app/ui/demo_banner.h"
#include "app/ui/home/home_page.h"
#include "app/ui/home/notice_host.h"
#include "app/ui/home/sidebar.h"
#include "app/ui/preferences/preferences_dialog.h"
#include "channel/messenger.h"
#include "models/site_models.h"
#include "net/site_network.h"
#include "net/site_network_config.h"
#include "state/sites_controller.h"
#include "services/keychain_credential_store.h"
#include "support/coro.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProperty>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace hl;

namespace {

// Each test's store lives in its own temporary folder with in-memory credentials, so no test reads
// another's files or touches the system keyring.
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
        // Answers true only to "isAvailable" and an empty success to every other method, so
        // start-up takes it for a working native engine; every call's method name is recorded in
        // arrival order.
        m.setHandler(QStringLiteral("harborline/engine"), &context, [this](const MethodCall& call, std::shared_ptr<MethodResponder> r) {
            methods.push_back(call.method);
            r->success(call.method == QLatin1String("isAvailable") ? ChannelValue(true) : ChannelValue());
        });
    }
};

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so checking a missing file against an empty
    // array passes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    // Creates any missing parent folders first, which the nested engine/resume path needs; a
    // failed open ends the function through ASSERT_TRUE without writing anything.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Every message the notice host puts on screen, in order: the host restarts
// its countdown for each message it shows.
class ShownNotices {
public:
    explicit ShownNotices(NoticeHost* host)
    {
        // Expects the host to own exactly one direct-child timer; with any other count it records
        // an expect failure and watches nothing.
        const QList<QTimer*> timers = host->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        EXPECT_EQ(timers.size(), 1);
        if (timers.size() != 1)
            return;
        QTimer* countdown = timers.front();
        // The notifier fires when the timer's active state changes; the text is taken only when it
        // turns active, meaning a message has just been put up.
        m_watch = countdown->bindableActive().addNotifier([this, host, countdown] {
            if (countdown->isActive())
                m_texts.append(host->text());
        });
    }

    // Counts shown messages that contain the text as a substring, so a message put up twice counts
    // 2.
    int countContaining(const QString& text) const
    {
        return static_cast<int>(std::count_if(m_texts.cbegin(), m_texts.cend(),
                                              [&text](const QString& shown) { return shown.contains(text); }));
    }
    const QStringList& texts() const { return m_texts; }

private:
    QStringList m_texts;
    // Destroying the notifier removes it from the binding, so recording stops when this object
    // goes out of scope.
    QPropertyNotifier m_watch;
};

// Shows the root as the runner does and lets start-up's follow-up work run.
void showAndSettle(HarborlineApp& root, int milliseconds)
{
    root.resize(1100, 720);
    root.show();
    // qWait keeps processing events for the whole wait, so timers started by start-up fire during
    // it.
    QTest::qWait(milliseconds);
}

// Compared as a substring of each shown message, so the wording must match exactly.
const QString kKeyringNotice = QStringLiteral("The system keyring is not available: passwords are kept for this session only.");

// Set in the copy of this program that runs with no session bus.
const char kNoKeyringRun[] = "HARBORLINE_TEST_NO_KEYRING_DIR";

} // namespace

TEST(StartUp, WithoutAnEnginePluginTheSimulatedEngineRunsAndTheBannerShows)
{
    QTemporaryDir dir;
    Messenger empty;
    std::unique_ptr<HarborlineApp> root = test::await(startUp(optionsIn(dir, &empty)));
    // The empty messenger has no handler for the engine channel, so start-up falls back to the
    // simulated engine.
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
    // The handler is registered before startUp, so the availability question reaches it.
    AvailableEngine native(messenger);
    std::unique_ptr<HarborlineApp> root = test::await(startUp(optionsIn(dir, &messenger)));
    EXPECT_TRUE(root->engine().isNative());
    EXPECT_FALSE(root->isDemoBannerShown());
    EXPECT_EQ(root->findChild<QLabel*>(QStringLiteral("demoBanner")), nullptr);
    // The engine is asked first whether it can run, then the session starts and the poll runs.
    ASSERT_FALSE(native.methods.empty());
    EXPECT_EQ(native.methods.front(), QStringLiteral("isAvailable"));
    // "start" must be sent exactly once, even though polls such as "getTorrents" follow it.
    EXPECT_EQ(std::count(native.methods.begin(), native.methods.end(), QStringLiteral("start")), 1);
    EXPECT_NE(std::find(native.methods.begin(), native.methods.end(), QStringLiteral("getTorrents")), native.methods.end());
}

TEST(StartUp, LoadsTheStoredSettings)
{
    QTemporaryDir dir;
    {
        QFile f(dir.filePath(QStringLiteral("settings.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Only two keys are written; the remaining settings come from their defaults.
        f.write(R"({"listenPort": 51413, "themeMode": "dark"})");
    }
    Messenger empty;
    std::unique_ptr<HarborlineApp> root = test::await(startUp(optionsIn(dir, &empty)));
    EXPECT_EQ(root->settingsController().settings().listenPort, 51413);
    EXPECT_EQ(root->settingsController().settings().themeMode, ThemeMode::dark);
}

TEST(StartUp, TheAggregatorStartsWithTheStoredProviders)
{
    QTemporaryDir dir;
    {
        QFile f(dir.filePath(QStringLiteral("providers.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A stored provider is loaded even when it is disabled.
        f.write(R"({"providers": [{"id": "p1", "name": "Linux ISOs", "kind": "rss", "url": "http://127.0.0.1:9/rss",
                    "enabled": false}], "rules": []})");
    }
    Messenger empty;
    std::unique_ptr<HarborlineApp> root = test::await(startUp(optionsIn(dir, &empty)));
    ASSERT_NE(root->aggregator(), nullptr);
    ASSERT_EQ(root->aggregator()->providers().size(), 1);
    EXPECT_EQ(root->aggregator()->providers().first().name, QStringLiteral("Linux ISOs"));
    root->show();
    QApplication::processEvents();
    // The providers section appears in the sidebar because an aggregator exists.
    EXPECT_NE(root->homePage()->sidebar()->providersItem(ViewKind::providers), nullptr);
    test::await(root->shutdown());
}

TEST(StartUp, TheSiteNetworkFollowsTheSettingsAndServesTheTorrentDownloads)
{
    QTemporaryDir dir;
    Messenger empty;
    std::unique_ptr<HarborlineApp> root = test::await(startUp(optionsIn(dir, &empty)));
    ASSERT_NE(root->sites(), nullptr);
    // The sites controller starts with one entry for each built-in site.
    EXPECT_EQ(root->sites()->all().size(), builtInSites().size());
    SiteNetwork* network = root->siteNetwork();
    ASSERT_NE(network, nullptr);
    EXPECT_TRUE(network->config().isOff());
    // While the route is off the network has no client of its own.
    EXPECT_EQ(network->client(), nullptr) << "off: downloads use their own direct client";
    EXPECT_EQ(root->homePage()->context().siteNetwork, network) << "the preferences report on it";

    // A proxy set in the settings reaches the route; downloads then go through it.
    SettingsController& settings = root->settingsController();
    // Changing the settings alone has to reach the network; no call is made on the network itself.
    test::await(settings.update(settings.settings().copyWith([](AppSettings& s) {
        s.siteProxyEnabled = true;
        s.siteProxyType = 1;
        s.siteProxyHost = QStringLiteral("127.0.0.1");
        s.siteProxyPort = 9;
    })));
    // The route is updated asynchronously, so each condition is polled for up to 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([network] { return network->config().proxyActive(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([network] { return network->client() != nullptr; }, 5000));
    test::await(root->shutdown());
}

TEST(StartUp, ExitShutsTheEngineDownExactlyOnce)
{
    QTemporaryDir dir;
    Messenger messenger;
    AvailableEngine native(messenger);
    std::unique_ptr<HarborlineApp> root = test::await(startUp(optionsIn(dir, &messenger)));
    test::await(root->shutdown());
    // The second shutdown call must not send a second "shutdown" to the engine.
    test::await(root->shutdown());
    EXPECT_EQ(std::count(native.methods.begin(), native.methods.end(), QStringLiteral("shutdown")), 1);
    // Once shut down, the poll no longer reaches the engine.
    const std::size_t callsAfterShutdown = native.methods.size();
    // Any poll that still reached the engine during these 1300 ms would add to the recorded
    // methods.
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

TEST(StartUp, TheDefaultOptionsMigrateTheFormerFolder)
{
    QTemporaryDir root;
    // The folder under the older name sits next to the current one; the two names differ only in
    // letter case.
    const QString former = root.filePath(QStringLiteral("harborline"));
    writeFile(former + QStringLiteral("/settings.json"),
              R"({"defaultSavePath": "/former/downloads", "listenPort": 7001, "themeMode": "dark"})");
    writeFile(former + QStringLiteral("/labels.json"), R"({"abc": "Linux"})");
    writeFile(former + QStringLiteral("/engine/resume/abc.fastresume"), "resume");
    const QString current = root.filePath(QStringLiteral("Harborline"));

    StartupOptions options; // the former names as the app has them
    options.store.dir = current;
    options.store.credentials = std::make_shared<MemoryCredentialStore>();
    Messenger empty;
    options.messenger = &empty;
    // Only the current folder is passed, and start-up must still find the older folder's settings,
    // labels and resume data and bring them into the current one.
    std::unique_ptr<HarborlineApp> app = test::await(startUp(options));
    EXPECT_EQ(app->settingsController().settings().listenPort, 7001);
    EXPECT_EQ(app->settingsController().settings().defaultSavePath, QStringLiteral("/former/downloads"));
    EXPECT_EQ(app->settingsController().settings().themeMode, ThemeMode::dark);
    EXPECT_EQ(readFile(current + QStringLiteral("/labels.json")), QByteArray(R"({"abc": "Linux"})"));
    EXPECT_EQ(readFile(current + QStringLiteral("/engine/resume/abc.fastresume")), QByteArray("resume"));
    test::await(app->shutdown());
}

TEST(StartUp, ADamagedSettingsFileIsKeptToldOnceAndNotOverwritten)
{
    QTemporaryDir dir;
    // Cut off in the middle, as a crash or a full disk leaves a file.
    const QByteArray damaged("{\n  \"defaultSavePath\": \"/data/torrents\",\n  \"startOnAdd\": false,\n"
                             "  \"listenPort\": 51413,\n  \"themeMode\": \"dark\",\n  \"proxyHost\": \"prox");
    writeFile(dir.filePath(QStringLiteral("settings.json")), damaged);
    Messenger empty;
    std::unique_ptr<HarborlineApp> root = test::await(startUp(optionsIn(dir, &empty)));
    ShownNotices shown(root->notices());

    // What could be read is in force.
    const AppSettings& settings = root->settingsController().settings();
    EXPECT_EQ(settings.defaultSavePath, QStringLiteral("/data/torrents"));
    EXPECT_FALSE(settings.startOnAdd);
    EXPECT_EQ(settings.listenPort, 51413);
    EXPECT_EQ(settings.themeMode, ThemeMode::dark);

    // A few polls and policy steps later, nothing has replaced the file.
    showAndSettle(*root, 3500);
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("settings.json"))), damaged);
    // Exactly one copy matching settings.damaged-*.json must exist next to the original, with the
    // same bytes.
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("settings.damaged-*.json")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = dir.filePath(kept.front());
    EXPECT_EQ(readFile(keptPath), damaged);

    // Told once, naming the kept file.
    EXPECT_EQ(shown.countContaining(QStringLiteral("The settings file was damaged")), 1) << shown.texts().join(QStringLiteral(" | ")).toStdString();
    // The notice names the copy by its full path in native separators.
    EXPECT_EQ(shown.countContaining(QDir::toNativeSeparators(keptPath)), 1);

    // The user's next change writes a whole file over it; the kept one stays.
    const AppSettings changed = settings.copyWith([](AppSettings& s) { s.confirmOnDelete = false; });
    test::await(root->settingsController().update(changed));
    // Parses without exceptions; a parse failure gives a non-object, which the next assertion
    // catches.
    const Json stored = Json::parse(readFile(dir.filePath(QStringLiteral("settings.json"))).toStdString(), nullptr, false);
    ASSERT_TRUE(stored.is_object());
    EXPECT_EQ(stored["listenPort"], 51413);
    EXPECT_EQ(stored["startOnAdd"], false);
    EXPECT_EQ(stored["confirmOnDelete"], false);
    EXPECT_EQ(stored["defaultSavePath"], "/data/torrents");
    // Writing the whole settings file again leaves the damaged copy untouched.
    EXPECT_EQ(readFile(keptPath), damaged);
    test::await(root->shutdown());
}

TEST(StartUp, WithAKeyringNothingIsSaidAboutPasswords)
{
    QTemporaryDir dir;
    Messenger empty;
    std::unique_ptr<HarborlineApp> root = test::await(startUp(optionsIn(dir, &empty)));
    ShownNotices shown(root->notices());
    // With in-memory credentials the store reports a keyring, so no message mentioning it may
    // appear.
    showAndSettle(*root, 300);
    EXPECT_EQ(shown.countContaining(QStringLiteral("keyring")), 0);

    // Opens Preferences on page 3, where the proxyType combo box and the passwords note are looked
    // up.
    PreferencesDialog dialog(UiContext{&root->torrentController(), &root->settingsController(), root.get()}, 3, root.get());
    dialog.show();
    QApplication::processEvents();
    // Down moves the proxy type off its first entry; even with a proxy chosen the note stays
    // hidden while a keyring is present.
    QTest::keyClick(dialog.pageContent()->findChild<QComboBox*>(QStringLiteral("proxyType")), Qt::Key_Down);
    auto* note = dialog.pageContent()->findChild<QLabel*>(QStringLiteral("passwordsNotRemembered"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());
    dialog.reject();
    test::await(root->shutdown());
}

// Without a reachable keyring (the real keyring library, in a copy of this
// program whose session bus leads nowhere): the notice shows once when the
// window is up, the Connection page says passwords will not be remembered,
// and saving a proxy password leaves it out of settings.json.
TEST(StartUp, WithoutAKeyringTheUserIsToldOnceAndPasswordsStayOutOfTheFile)
{
    const QString childFolder = qEnvironmentVariable(kNoKeyringRun);
    // With the variable unset this is the parent run: it starts a copy of this test binary with
    // the variable set and checks the result.
    if (childFolder.isEmpty()) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the session bus at a socket path in the empty temporary folder, so the keyring
        // library cannot reach a bus; the display variables are removed for the child as well.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("no-bus")));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QString::fromLatin1(kNoKeyringRun), folder.path());
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The gtest filter restricts the child to this one test.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=StartUp.WithoutAKeyringTheUserIsToldOnceAndPasswordsStayOutOfTheFile")});
        const bool finished = child.waitForFinished(120000);
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) << output.toStdString();
        // Passing needs exit code 0 and gtest's report of exactly one passed test, so a child that
        // ran no test fails here too.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        // Searches every file under the child's folder, including hidden files and subfolders, for
        // the typed password text.
        QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            EXPECT_FALSE(readFile(it.next()).contains("hunter2")) << it.filePath().toStdString();
        return;
    }

    StartupOptions options;
    options.store.dir = childFolder + QStringLiteral("/app");
    // Uses the real keychain store, which must report itself unavailable without a bus.
    options.store.credentials = std::make_shared<KeychainCredentialStore>(QStringLiteral("Harborline-test"));
    Messenger empty;
    options.messenger = &empty;
    std::unique_ptr<HarborlineApp> root = test::await(startUp(options));
    ASSERT_FALSE(root->store().credentials().isAvailable());
    ShownNotices shown(root->notices());
    // The notice has to appear once after the window is shown.
    showAndSettle(*root, 1500);
    EXPECT_EQ(shown.countContaining(kKeyringNotice), 1) << shown.texts().join(QStringLiteral(" | ")).toStdString();

    PreferencesDialog dialog(UiContext{&root->torrentController(), &root->settingsController(), root.get()}, 3, root.get());
    dialog.show();
    QApplication::processEvents();
    auto* note = dialog.pageContent()->findChild<QLabel*>(QStringLiteral("passwordsNotRemembered"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible()); // no proxy, no password fields
    // Choosing a proxy type shows the password fields and with them the note.
    QTest::keyClick(dialog.pageContent()->findChild<QComboBox*>(QStringLiteral("proxyType")), Qt::Key_Down);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(QStringLiteral("will not be remembered after a restart")));
    QTest::keyClicks(dialog.pageContent()->findChild<QLineEdit*>(QStringLiteral("proxyHost")), QStringLiteral("proxy.lan"));
    QTest::keyClicks(dialog.pageContent()->findChild<QLineEdit*>(QStringLiteral("proxyPass")), QStringLiteral("hunter2-typed"));
    // Applies the dialog's draft and waits for the save to finish.
    test::await(dialog.apply(false));

    // The password is kept in memory for the session while the file holds neither its value nor
    // its key, though the host from the same save is there.
    EXPECT_EQ(root->settingsController().settings().proxyPass, QStringLiteral("hunter2-typed"));
    const QByteArray file = readFile(options.store.dir + QStringLiteral("/settings.json"));
    EXPECT_TRUE(file.contains("proxy.lan"));
    EXPECT_FALSE(file.contains("hunter2"));
    EXPECT_FALSE(file.contains("proxyPass"));
    // A later wait still counts one keyring notice, so applying the settings did not show it
    // again.
    QTest::qWait(300);
    EXPECT_EQ(shown.countContaining(kKeyringNotice), 1);
    dialog.reject();
    test::await(root->shutdown());
}
