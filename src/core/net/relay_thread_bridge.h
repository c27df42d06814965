#pragma once

#include <QMutex>

#include <functional>

class QObject;

namespace hl {

// Hands small jobs between the relay's thread and the thread that owns the
// relay, for as long as each end lives: a job for an end that is gone is
// dropped, and so is a queued job whose end goes before running it. Each
// end clears itself here before it is destroyed.
class RelayThreadBridge {
public:
    void setOwner(QObject* owner);
    void setWorker(QObject* worker);
    // Queues the job on that end's thread; false when the end is gone.
    bool toOwner(std::function<void()> job);
    bool toWorker(std::function<void()> job);

private:
    bool post(QObject* const& target, std::function<void()>&& job);

    QMutex m_mutex;
    QObject* m_owner = nullptr;
    QObject* m_worker = nullptr;
};

} // namespace hl
