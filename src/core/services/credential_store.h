#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace hl {

// Secrets (proxy passwords, provider API keys), one entry per key. Never
// written to the app's files.
class CredentialStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString secret) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;

    static QString proxyPasswordKey() { return QStringLiteral("proxyPass"); }
    static QString siteProxyPasswordKey() { return QStringLiteral("siteProxyPass"); }
    static QString rpcPasswordKey() { return QStringLiteral("rpcPassword"); }
    static QString providerApiKeyKey(const QString& providerId) { return QStringLiteral("provider/") + providerId; }

    // False once the secure store could not be reached: from then on secrets
    // live in memory for this run only and are gone after a restart.
    bool isAvailable() const { return m_available; }

signals:
    // Sent once, when isAvailable() turns false. Whoever connects later asks
    // isAvailable() instead.
    void unavailable();

protected:
    void markUnavailable();

private:
    bool m_available = true;
};

// Keeps secrets in memory only: for tests, and for runs without a keyring.
class MemoryCredentialStore final : public CredentialStore {
    Q_OBJECT
public:
    using CredentialStore::CredentialStore;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString secret) override;
    QCoro::Task<void> remove(QString key) override;

    // Synchronous view for tests and for the keyring's fallback.
    const QHash<QString, QString>& entries() const { return m_entries; }

    // Stands in for a keyring that cannot be reached (tests of the
    // session-only path); secrets still work, in memory.
    void reportUnavailable() { markUnavailable(); }

private:
    QHash<QString, QString> m_entries;
};

} // namespace hl
