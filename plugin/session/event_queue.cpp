/*
 * Appends events under a mutex, and drain hands back the whole list while leaving it empty, so
 * each event is returned once.
 */
#include "plugin/session/event_queue.h"

namespace hl {

void EventQueue::push(QString type, QString hash, QString name, QString message)
{
    std::lock_guard lock(m_mutex);
    m_events.append(EngineEvent{std::move(type), std::move(hash), std::move(name), std::move(message)});
}

QList<EngineEvent> EventQueue::drain()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_events, {});
}

} // namespace hl
