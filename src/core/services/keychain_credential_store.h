#pragma once

#include "services/credential_store.h"

namespace hl {

// Secrets in the desktop keyring (Secret Service on Linux, Keychain on
// macOS). When the keyring cannot be reached it keeps secrets in memory for
// the rest of the run, says so once (and answers isAvailable() false from
// then on), and never falls back to a plain file.
class KeychainCredentialStore final : public CredentialStore {
    Q_OBJECT
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("Harborline"), QObject* parent = nullptr);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString secret) override;
    QCoro::Task<void> remove(QString key) override;

    bool usingFallback() const { return m_fallbackActive; }

private:
    void switchToFallback();

    QString m_service;
    MemoryCredentialStore m_fallback;
    bool m_fallbackActive = false;
};

} // namespace hl
