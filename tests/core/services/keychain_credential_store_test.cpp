#include "services/keychain_credential_store.h"
#include "services/settings_store.h"
#include "support/coro.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;

namespace {

// True when any file under the folder holds the text.
bool anyFileContains(const QString& folder, const QByteArray& text)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
            return true;
    }
    return false;
}

// Set in the copy of this program that runs with no session bus.
const char kNoKeyringRun[] = "HARBORLINE_TEST_NO_KEYRING_DIR";

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs one test of this program again in a fresh process whose session bus
// address leads nowhere, so the real keyring library finds no keyring
// whatever this machine offers. Answers the child's output; fails the
// calling test when the child does not pass.
QString runWithoutKeyring(const QString& test, const QString& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + folder + QStringLiteral("/no-bus"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QString::fromLatin1(kNoKeyringRun), folder);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    const bool finished = child.waitForFinished(120000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    return output;
}

} // namespace

// Whatever the machine offers, a secret written is read back, removed on
// request, and never lands in a plain file: with a keyring it lives there, and
// without one it stays in memory and the store says so once.
TEST(KeychainCredentialStore, KeepsSecretsOutOfPlainFiles)
{
    KeychainCredentialStore store(QStringLiteral("Harborline-test"));
    QSignalSpy unavailable(&store, &CredentialStore::unavailable);
    const QString secret = QStringLiteral("s3cret-%1").arg(QDateTime::currentMSecsSinceEpoch());

    test::await(store.write(QStringLiteral("proxyPass"), secret));
    EXPECT_EQ(test::await(store.read(QStringLiteral("proxyPass"))), std::optional<QString>(secret));
    test::await(store.write(QStringLiteral("siteProxyPass"), secret));
    EXPECT_EQ(unavailable.count(), store.usingFallback() ? 1 : 0);
    EXPECT_EQ(store.isAvailable(), !store.usingFallback());
    for (auto location : {QStandardPaths::ConfigLocation, QStandardPaths::AppDataLocation, QStandardPaths::GenericDataLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        EXPECT_FALSE(anyFileContains(folder, secret.toUtf8())) << folder.toStdString();
    }

    test::await(store.remove(QStringLiteral("proxyPass")));
    test::await(store.remove(QStringLiteral("siteProxyPass")));
    EXPECT_EQ(test::await(store.read(QStringLiteral("proxyPass"))), std::nullopt);
}

// Without a reachable keyring: the store says so once and keeps saying so
// when asked, passwords work for the session from memory, settings.json never
// holds them, and the next start has none.
TEST(KeychainCredentialStore, WithoutAKeyringPasswordsLastTheSessionAndNeverReachTheFile)
{
    const QString childFolder = qEnvironmentVariable(kNoKeyringRun);
    if (childFolder.isEmpty()) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        runWithoutKeyring(QStringLiteral("KeychainCredentialStore.WithoutAKeyringPasswordsLastTheSessionAndNeverReachTheFile"),
                          folder.path());
        // Nothing the child wrote holds the password.
        QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            EXPECT_FALSE(readFile(it.next()).contains("hunter2-session-only")) << it.filePath().toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("app/settings.json"))));
        return;
    }

    const QString appDir = childFolder + QStringLiteral("/app");
    auto openStore = [&appDir] {
        SettingsStoreOptions options;
        options.dir = appDir;
        options.formerNames = QStringList{};
        options.credentials = std::make_shared<KeychainCredentialStore>(QStringLiteral("Harborline-test"));
        return test::await(SettingsStore::open(options));
    };
    std::unique_ptr<SettingsStore> store = openStore();
    QSignalSpy unavailable(&store->credentials(), &CredentialStore::unavailable);
    EXPECT_TRUE(store->credentials().isAvailable()); // not known before the first try

    AppSettings loaded = test::await(store->loadSettings());
    ASSERT_FALSE(store->credentials().isAvailable());
    EXPECT_EQ(unavailable.count(), 1);

    loaded.proxyType = 1;
    loaded.proxyHost = QStringLiteral("proxy.lan");
    loaded.proxyUser = QStringLiteral("me");
    loaded.proxyPass = QStringLiteral("hunter2-session-only");
    loaded.siteProxyPass = QStringLiteral("hunter2-session-only-site");
    test::await(store->saveSettings(loaded));
    const QByteArray file = readFile(appDir + QStringLiteral("/settings.json"));
    EXPECT_TRUE(file.contains("proxy.lan"));
    EXPECT_FALSE(file.contains("hunter2"));
    EXPECT_FALSE(file.contains("proxyPass"));
    EXPECT_FALSE(file.contains("siteProxyPass"));
    // For the rest of the session the passwords are there.
    const AppSettings again = test::await(store->loadSettings());
    EXPECT_EQ(again.proxyPass, QStringLiteral("hunter2-session-only"));
    EXPECT_EQ(again.siteProxyPass, QStringLiteral("hunter2-session-only-site"));
    EXPECT_EQ(unavailable.count(), 1);

    // The next start has the rest of the settings but not the passwords.
    store.reset();
    std::unique_ptr<SettingsStore> next = openStore();
    const AppSettings restarted = test::await(next->loadSettings());
    EXPECT_EQ(restarted.proxyHost, QStringLiteral("proxy.lan"));
    EXPECT_TRUE(restarted.proxyPass.isEmpty());
    EXPECT_FALSE(next->credentials().isAvailable());
}
