/*
 * Shared base of the probes. Two single-shot timers, one per step through arm() and one for the
 * whole run, both lead to finish(). finish() records the outcome once, stops the timers, lets the
 * subclass release its resources and then emits finished. runToEnd drives a run from a coroutine.
 */
#include "services/tracker_probe/probe_run.h"

#include <QCoroSignal>
#include <QRandomGenerator>

namespace hl::tracker_probe_detail {

ProbeRun::ProbeRun(TrackerProbeLimits limits) : m_limits(limits)
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire up to 5% early; the limits are minimum waits.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { onTimeout(); });
    m_wholeTimer.setSingleShot(true);
    m_wholeTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_wholeTimer, &QTimer::timeout, this, [this] { timeOut(); });
}

void ProbeRun::limitWhole()
{
    m_wholeTimer.start(m_limits.whole);
}

void ProbeRun::finish(ProbeOutcome outcome)
{
    if (m_done)
        return;
    m_done = true;
    m_outcome = std::move(outcome);
    m_timer.stop();
    m_wholeTimer.stop();
    release();
    // A zero-delay timer queues the emission on the event loop, after the current handler returns.
    QTimer::singleShot(0, this, [this] { emit finished(); });
}

QCoro::Task<ProbeOutcome> runToEnd(ProbeRun* run)
{
    // The awaitable is created before start(), so an emission from the first queued event cannot
    // be missed.
    auto finished = qCoro(run, &ProbeRun::finished);
    run->limitWhole();
    run->start();
    co_await finished;
    co_return ProbeOutcome(run->outcome());
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return bytes;
}

QString socketError(QAbstractSocket* socket)
{
    if (socket->error() == QAbstractSocket::HostNotFoundError)
        return tracker_probe_text::hostNotFound;
    const QString text = socket->errorString();
    // Some lookup failures arrive with another error code; matching the text gives them the same
    // message.
    if (text.contains(QLatin1String("lookup"), Qt::CaseInsensitive))
        return tracker_probe_text::hostNotFound;
    return text;
}

} // namespace hl::tracker_probe_detail
