#pragma once
// Measuring helpers the benchmark programs share.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace hl::bench {

// The middle value; 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the event loop for about that long.
inline void spinFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Ticks every millisecond on the UI thread and keeps the longest gap
// between two ticks.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }

    void resetLongest()
    {
        m_longest = 0;
        m_last = m_clock.nsecsElapsed();
    }

    // The longest gap so far, the one still open included.
    double longestMs()
    {
        tick();
        return static_cast<double>(m_longest) / 1e6;
    }

    void stop() { m_timer.stop(); }

private:
    void tick()
    {
        const qint64 at = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, at - m_last);
        m_last = at;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace hl::bench
