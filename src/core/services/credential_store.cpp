/*
 * Implements the one-time switch to unavailable and an in-memory store whose operations complete
 * at once over a hash.
 */
#include "services/credential_store.h"

namespace hl {

void CredentialStore::markUnavailable()
{
    // Keeps unavailable() to a single emission, however often this is called.
    if (!m_available)
        return;
    m_available = false;
    emit unavailable();
}

QCoro::Task<std::optional<QString>> MemoryCredentialStore::read(QString key)
{
    auto it = m_entries.constFind(key);
    if (it == m_entries.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemoryCredentialStore::write(QString key, QString secret)
{
    m_entries.insert(key, secret);
    co_return;
}

QCoro::Task<void> MemoryCredentialStore::remove(QString key)
{
    m_entries.remove(key);
    co_return;
}

} // namespace hl
