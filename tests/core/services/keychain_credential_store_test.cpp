#include "services/keychain_credential_store.h"
#include "support/coro.h"

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <QStandardPaths>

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
    for (auto location : {QStandardPaths::ConfigLocation, QStandardPaths::AppDataLocation, QStandardPaths::GenericDataLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        EXPECT_FALSE(anyFileContains(folder, secret.toUtf8())) << folder.toStdString();
    }

    test::await(store.remove(QStringLiteral("proxyPass")));
    test::await(store.remove(QStringLiteral("siteProxyPass")));
    EXPECT_EQ(test::await(store.read(QStringLiteral("proxyPass"))), std::nullopt);
}
