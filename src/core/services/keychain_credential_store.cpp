/*
 * Keeps credentials in the system keyring through QtKeychain, running one job per call and
 * awaiting it as a coroutine. Each read, write or remove first tries the keyring. Any error other
 * than a missing entry switches the store, once and for the rest of the run, to the in-memory
 * fallback, and the same call is then repeated there.
 */
#include "services/keychain_credential_store.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>

#include <memory>

namespace hl {

namespace {

struct JobDeleter {
    // deleteLater() hands deletion to the event loop, so the job is not destroyed while its own
    // signal is being handled.
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename JobType>
std::unique_ptr<JobType, JobDeleter> makeJob(const QString& service, const QString& key)
{
    std::unique_ptr<JobType, JobDeleter> job(new JobType(service));
    // Auto-delete is off because error() and textData() are read after finished; the unique_ptr
    // owns the job instead.
    job->setAutoDelete(false);
    // Without the insecure fallback, a keyring failure shows up as a job error, and the in-memory
    // store takes over instead of a file.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QCoro::Task<void> runJob(QKeychain::Job* job)
{
    // Watch for the end before starting: a backend may finish at once.
    auto finished = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [finished] { *finished = true; });
    job->start();
    if (!*finished)
        co_await qCoro(job, &QKeychain::Job::finished);
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, QObject* parent)
    : CredentialStore(parent), m_service(std::move(service))
{
}

void KeychainCredentialStore::switchToFallback()
{
    if (m_fallbackActive)
        return;
    // The flag is set before markUnavailable(), and the early return above makes the notice happen
    // at most once.
    m_fallbackActive = true;
    markUnavailable();
}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key)
{
    if (!m_fallbackActive) {
        auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
        co_await runJob(job.get());
        if (job->error() == QKeychain::NoError)
            co_return job->textData();
        if (job->error() == QKeychain::EntryNotFound)
            co_return std::nullopt;
        switchToFallback();
    }
    co_return co_await m_fallback.read(key);
}

QCoro::Task<void> KeychainCredentialStore::write(QString key, QString secret)
{
    if (!m_fallbackActive) {
        auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
        job->setTextData(secret);
        co_await runJob(job.get());
        if (job->error() == QKeychain::NoError)
            co_return;
        switchToFallback();
    }
    co_await m_fallback.write(key, secret);
}

QCoro::Task<void> KeychainCredentialStore::remove(QString key)
{
    if (!m_fallbackActive) {
        auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
        co_await runJob(job.get());
        // Removing an entry that does not exist counts as success.
        if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
            co_return;
        switchToFallback();
    }
    co_await m_fallback.remove(key);
}

} // namespace hl
