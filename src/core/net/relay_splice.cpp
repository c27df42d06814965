/*
 * Relays bytes both ways between two sockets. start() caps reading on both sockets at highWater
 * and sends every socket signal to pump() or pumpKernel(). pump() runs forward() for each
 * direction, which copies received bytes into the other socket's write buffer. forward() passes a
 * finished peer on as finishSending(), and past kKernelAfterBytes it offers the direction to a
 * RelayKernelPipe. check() runs after every pass: it ends the splice on a failed or closed side or
 * when both directions are done, and after the first half-close it arms the idle timer. finish()
 * closes both sockets once and calls the callback.
 */
#include "net/relay_splice.h"

#include <algorithm>

namespace hl {

namespace {

// What a direction carries through the relay's buffers before the kernel
// takes it over: short exchanges never cost a pipe's two descriptors.
constexpr qsizetype kKernelAfterBytes = 256 * 1024;
// Bytes a kernel direction moves per socket event, so that one pass over
// many ready tunnels stays short and each gets its turn.
constexpr qsizetype kKernelBytesPerEvent = 512 * 1024;

} // namespace

RelaySplice::RelaySplice(RelaySocket* first, RelaySocket* second, qsizetype highWater,
                         std::chrono::milliseconds idleAfterHalfClose, std::function<void()> onFinished)
    : m_forth(first, second), m_back(second, first), m_highWater(highWater), m_onFinished(std::move(onFinished))
{
    // Single-shot and restarted only by noteMoved() while running, so a half-closed tunnel ends
    // once idleAfterHalfClose passes with no bytes moved.
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(idleAfterHalfClose);
    connect(&m_idleTimer, &QTimer::timeout, this, &RelaySplice::finish);
}

RelaySplice::~RelaySplice() = default;

void RelaySplice::start()
{
    RelaySocket* first = m_forth.from;
    RelaySocket* second = m_back.from;
    first->setReadCap(m_highWater);
    second->setReadCap(m_highWater);
    connect(first, &RelaySocket::activity, this, &RelaySplice::pump);
    connect(second, &RelaySocket::activity, this, &RelaySplice::pump);
    // readable and writable fire only for a released side; a kernel direction is pumped when its
    // source becomes readable or its target becomes writable.
    connect(first, &RelaySocket::readable, this, [this] { pumpKernel(m_forth); });
    connect(second, &RelaySocket::writable, this, [this] { pumpKernel(m_forth); });
    connect(second, &RelaySocket::readable, this, [this] { pumpKernel(m_back); });
    connect(first, &RelaySocket::writable, this, [this] { pumpKernel(m_back); });
    pump(); // bytes that arrived with the request head go first
}

int RelaySplice::kernelDirections() const
{
    return (m_forth.kernel ? 1 : 0) + (m_back.kernel ? 1 : 0);
}

void RelaySplice::noteMoved(qsizetype bytes)
{
    // Only a running timer is restarted; before any half-close the timer is inactive, so traffic
    // alone never arms it.
    if (bytes > 0 && m_idleTimer.isActive())
        m_idleTimer.start();
}

void RelaySplice::forward(Direction& direction)
{
    if (direction.kernel)
        return;
    RelaySocket* from = direction.from;
    RelaySocket* to = direction.to;
    qsizetype moved = 0;
    while (!from->received().isEmpty() && to->isOpen()) {
        // Example: highWater 256 KiB with 200 KiB still queued on `to` gives room 56 KiB, so at
        // most 56 KiB is taken in this round.
        const qsizetype room = m_highWater - to->bytesToWrite();
        if (room <= 0)
            break; // resumes when `to` reports that bytes went out
        const QByteArray bytes = from->take(room);
        moved += bytes.size();
        to->write(bytes);
    }
    direction.carried += moved;
    noteMoved(moved);
    // The end is passed on only after the relay has handed over everything it buffered, so the
    // half-close follows the last byte.
    if (!direction.ended && from->peerFinished() && from->received().isEmpty()) {
        direction.ended = true;
        to->finishSending();
    }
    tryKernel(direction);
}

void RelaySplice::tryKernel(Direction& direction)
{
    // Called after every forward pass, so if open() yields null the hand-over is tried again at
    // the next event.
    if (direction.ended || direction.carried < kKernelAfterBytes)
        return;
    direction.kernel = RelayKernelPipe::open(direction.from, direction.to, m_highWater);
    if (direction.kernel)
        noteMoved(direction.kernel->pump(kKernelBytesPerEvent));
}

void RelaySplice::pumpKernel(Direction& direction)
{
    if (m_finished || !direction.kernel)
        return;
    noteMoved(direction.kernel->pump(kKernelBytesPerEvent));
    check();
}

void RelaySplice::pump()
{
    if (m_finished)
        return;
    forward(m_forth);
    forward(m_back);
    check();
}

void RelaySplice::check()
{
    if (m_finished)
        return;
    for (Direction* direction : {&m_forth, &m_back}) {
        // forward() skips kernel directions, so their end is picked up here instead.
        if (direction->kernel && direction->kernel->ended())
            direction->ended = true;
    }
    RelaySocket* first = m_forth.from;
    RelaySocket* second = m_back.from;
    const bool broken = first->hasFailed() || second->hasFailed() || !first->isOpen() || !second->isOpen()
                        || (m_forth.kernel && m_forth.kernel->failed()) || (m_back.kernel && m_back.kernel->failed());
    // Both sending sides must also be shut, so pending finishSending() bytes have gone out before
    // the sockets close.
    const bool done = m_forth.ended && m_back.ended && first->sendingFinished() && second->sendingFinished();
    if (broken || done) {
        finish();
        return;
    }
    if ((m_forth.ended || m_back.ended) && !m_idleTimer.isActive())
        m_idleTimer.start();
}

void RelaySplice::finish()
{
    if (m_finished)
        return;
    // Set first, so that a pump() or check() reached again while closing or from the callback
    // returns at once.
    m_finished = true;
    m_idleTimer.stop();
    m_forth.from->close();
    m_back.from->close();
    if (m_onFinished)
        m_onFinished();
}

} // namespace hl
