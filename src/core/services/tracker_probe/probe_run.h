#pragma once

#include "services/tracker_health.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace hl {

// Named rather than anonymous so that moc can refer to the classes.
namespace tracker_probe_detail {

struct ProbeOutcome {
    bool answered = false;
    bool timedOut = false;
    QString error;
};

// One probe as a small state machine on the event loop. It finishes once;
// `finished` is always emitted from the event loop, never from inside the
// caller's start() or a socket's own signal.
class ProbeRun : public QObject {
    Q_OBJECT
public:
    explicit ProbeRun(TrackerProbeLimits limits);

    virtual void start() = 0;
    // Starts the clock of the whole probe; its end is a time-out.
    void limitWhole();
    const ProbeOutcome& outcome() const { return m_outcome; }

signals:
    void finished();

protected:
    void succeed() { finish(ProbeOutcome{true, false, {}}); }
    void timeOut() { finish(ProbeOutcome{false, true, {}}); }
    void fail(const QString& error) { finish(ProbeOutcome{false, false, error}); }
    bool done() const { return m_done; }
    void arm(std::chrono::milliseconds limit) { m_timer.start(limit); }

    virtual void onTimeout() { timeOut(); }
    // Closes whatever the run opened; called once, on finishing.
    virtual void release() {}

    const TrackerProbeLimits m_limits;
    QTimer m_timer;

private:
    void finish(ProbeOutcome outcome);

    bool m_done = false;
    ProbeOutcome m_outcome;
    QTimer m_wholeTimer;
};

// Starts the run and waits for its single `finished`.
QCoro::Task<ProbeOutcome> runToEnd(ProbeRun* run);

QByteArray randomBytes(int count);

// The socket's error as shown to the user; failed name lookups all read the same.
QString socketError(QAbstractSocket* socket);

} // namespace tracker_probe_detail

} // namespace hl
