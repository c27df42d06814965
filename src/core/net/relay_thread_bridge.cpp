#include "net/relay_thread_bridge.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QObject>

namespace hl {

void RelayThreadBridge::setOwner(QObject* owner)
{
    QMutexLocker lock(&m_mutex);
    m_owner = owner;
}

void RelayThreadBridge::setWorker(QObject* worker)
{
    QMutexLocker lock(&m_mutex);
    m_worker = worker;
}

bool RelayThreadBridge::toOwner(std::function<void()> job)
{
    return post(m_owner, std::move(job));
}

bool RelayThreadBridge::toWorker(std::function<void()> job)
{
    return post(m_worker, std::move(job));
}

bool RelayThreadBridge::post(QObject* const& target, std::function<void()>&& job)
{
    // Posted under the lock: the target cannot be destroyed in between, and
    // once destroyed it takes its queued jobs with it.
    QMutexLocker lock(&m_mutex);
    if (target == nullptr)
        return false;
    return QMetaObject::invokeMethod(target, std::move(job), Qt::QueuedConnection);
}

} // namespace hl
