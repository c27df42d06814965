#include "net/relay_splice.h"

#include <algorithm>

namespace hl {

RelaySplice::RelaySplice(RelaySocket* first, RelaySocket* second, qsizetype highWater,
                         std::chrono::milliseconds idleAfterHalfClose, std::function<void()> onFinished)
    : m_first(first), m_second(second), m_highWater(highWater), m_onFinished(std::move(onFinished))
{
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(idleAfterHalfClose);
    connect(&m_idleTimer, &QTimer::timeout, this, &RelaySplice::finish);
}

void RelaySplice::start()
{
    m_first->setReadCap(m_highWater);
    m_second->setReadCap(m_highWater);
    connect(m_first, &RelaySocket::activity, this, &RelaySplice::pump);
    connect(m_second, &RelaySocket::activity, this, &RelaySplice::pump);
    pump(); // bytes that arrived with the request head go first
}

void RelaySplice::forward(RelaySocket* from, RelaySocket* to, bool& ended)
{
    bool moved = false;
    while (!from->received().isEmpty() && to->isOpen()) {
        const qsizetype room = m_highWater - to->bytesToWrite();
        if (room <= 0)
            break; // resumes when `to` reports that bytes went out
        to->write(from->take(room));
        moved = true;
    }
    if (moved && m_idleTimer.isActive())
        m_idleTimer.start();
    if (!ended && from->peerFinished() && from->received().isEmpty()) {
        ended = true;
        to->finishSending();
    }
}

void RelaySplice::pump()
{
    if (m_finished)
        return;
    forward(m_first, m_second, m_firstEnded);
    forward(m_second, m_first, m_secondEnded);
    const bool broken = m_first->hasFailed() || m_second->hasFailed() || !m_first->isOpen() || !m_second->isOpen();
    const bool done = m_firstEnded && m_secondEnded && m_first->sendingFinished() && m_second->sendingFinished();
    if (broken || done) {
        finish();
        return;
    }
    if ((m_firstEnded || m_secondEnded) && !m_idleTimer.isActive())
        m_idleTimer.start();
}

void RelaySplice::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_idleTimer.stop();
    m_first->close();
    m_second->close();
    if (m_onFinished)
        m_onFinished();
}

} // namespace hl
