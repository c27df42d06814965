#pragma once

#include "engine/engine_models.h"

#include <QList>

#include <mutex>

namespace hl {

// The events "drainEvents" hands out, in the order they happened. Safe to
// fill from any thread (open requests come from the GUI thread).
class EventQueue {
public:
    void push(QString type, QString hash = {}, QString name = {}, QString message = {});
    QList<EngineEvent> drain();

private:
    std::mutex m_mutex;
    QList<EngineEvent> m_events;
};

} // namespace hl
