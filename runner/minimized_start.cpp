/*
 * Places the window at launch when it should start out of view, as a tray item or minimized. begin
 * minimizes at once when something needs the window; otherwise it stays unshown until startUpDone,
 * which minimizes when no tray is expected and else polls trayShown every kTrayPollMs. settle
 * stops the timer, marks the start settled and emits settled; startUpDone does nothing afterwards.
 */
#include "minimized_start.h"

#include <QTimer>

namespace hl {

MinimizedStart::MinimizedStart(QWidget& window, std::function<bool()> trayShown, int trayWaitMs, QObject* parent)
    : QObject(parent), m_window(&window), m_trayShown(std::move(trayShown)), m_trayWaitMs(trayWaitMs),
      m_poll(new QTimer(this))
{
    m_poll->setInterval(kTrayPollMs);
    connect(m_poll, &QTimer::timeout, this, &MinimizedStart::check);
}

void MinimizedStart::begin(bool waitsForWindow)
{
    if (waitsForWindow)
        settle(false);
}

void MinimizedStart::startUpDone(bool trayExpected)
{
    if (m_settled)
        return;
    if (!trayExpected) {
        settle(false);
        return;
    }
    m_waitedMs = 0;
    check();
    if (!m_settled)
        m_poll->start();
}

void MinimizedStart::check()
{
    if (m_trayShown && m_trayShown()) {
        settle(true);
        return;
    }
    // With the defaults, the first check runs at once and the timer's sixtieth tick sees 3000 ms
    // waited and minimizes.
    if (m_waitedMs >= m_trayWaitMs) {
        settle(false);
        return;
    }
    m_waitedMs += kTrayPollMs;
}

void MinimizedStart::settle(bool inTray)
{
    m_poll->stop();
    m_settled = true;
    // Shown meanwhile (the tray item or another launch brought it back): it stays.
    if (m_window && !inTray && !m_window->isVisible())
        m_window->showMinimized();
    emit settled();
}

} // namespace hl
