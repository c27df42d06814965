/*
 * Moves one direction of a tunnel through a kernel pipe with splice(2), so bytes pass from the
 * source socket to the destination socket without being copied into the relay. open() checks that
 * neither socket still holds buffered bytes, then takes over the source's reading side and the
 * destination's sending side. pump() alternates filling the pipe from the source and draining it
 * into the destination until no step moves anything or maxBytes is reached. It then re-arms both
 * sockets' readiness watches for whatever it now waits on. The source's end of stream becomes a
 * write shutdown of the destination only once the pipe is empty.
 */
#include "net/relay_kernel_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace hl {

std::unique_ptr<RelayKernelPipe> RelayKernelPipe::open(RelaySocket* from, RelaySocket* to, qsizetype capacity)
{
    // Bytes already held in the sockets' own buffers would be skipped or reordered by splicing, so
    // the handover is refused and the caller keeps relaying through those buffers.
    if (!from->isOpen() || !to->isOpen() || from->isConnecting() || to->isConnecting() || from->peerFinished()
        || !from->received().isEmpty() || to->bytesToWrite() > 0 || to->sendingFinished())
        return nullptr;
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return nullptr; // out of descriptors: the tunnel stays on the relay's buffers
    // A larger pipe means fewer calls per byte; the default size still works.
    const int granted = ::fcntl(ends[1], F_SETPIPE_SZ, int(std::min<qsizetype>(capacity, 1024 * 1024)));
    // When F_SETPIPE_SZ fails, the pipe's current size is read instead, so a refused resize still
    // yields a usable capacity.
    const qsizetype size = granted > 0 ? granted : ::fcntl(ends[1], F_GETPIPE_SZ);
    // Reading is released before sending, so a failure here leaves both sockets untouched; the
    // pipe ends are closed because no object owns them yet.
    if (size <= 0 || !from->releaseReading()) {
        ::close(ends[0]);
        ::close(ends[1]);
        return nullptr;
    }
    if (!to->releaseSending()) { // cannot happen after the checks above
        ::close(ends[0]);
        ::close(ends[1]);
        // Reading of `from` is already released and cannot be given back, so the source is failed
        // rather than left with no reader.
        from->failWith(EIO);
        return nullptr;
    }
    return std::unique_ptr<RelayKernelPipe>(new RelayKernelPipe(from, to, ends[0], ends[1], size));
}

RelayKernelPipe::RelayKernelPipe(RelaySocket* from, RelaySocket* to, int readEnd, int writeEnd, qsizetype capacity)
    : m_from(from), m_to(to), m_readEnd(readEnd), m_writeEnd(writeEnd), m_capacity(capacity)
{
}

RelayKernelPipe::~RelayKernelPipe()
{
    ::close(m_readEnd);
    ::close(m_writeEnd);
}

void RelayKernelPipe::fail(RelaySocket* socket, int error)
{
    m_failed = true;
    socket->failWith(error);
}

qsizetype RelayKernelPipe::pump(qsizetype maxBytes)
{
    constexpr unsigned kFlags = SPLICE_F_MOVE | SPLICE_F_NONBLOCK;
    qsizetype delivered = 0;
    while (!m_failed && delivered < maxBytes && m_from->isOpen() && m_to->isOpen()) {
        bool progress = false;
        // Filling stops at m_capacity bytes in the pipe, which pushes a slow receiver's
        // backpressure back onto the source.
        if (!m_sourceEnded && m_inPipe < m_capacity) {
            const ssize_t n = ::splice(m_from->descriptor(), nullptr, m_writeEnd, nullptr,
                                       size_t(m_capacity - m_inPipe), kFlags);
            if (n > 0) {
                m_inPipe += n;
                progress = true;
            } else if (n == 0) {
                // A zero return is the peer's end of stream; it is recorded on the socket because
                // the socket's own reader no longer sees the stream.
                m_sourceEnded = true;
                m_from->notePeerFinished();
            } else if (errno == EINTR) {
                continue;
            } else if (errno == EAGAIN) {
                // An empty pipe cannot be full: then the socket had nothing.
                m_pipeFull = m_inPipe > 0;
            } else {
                fail(m_from, errno);
                break;
            }
        }
        // The pipe is drained even after the fill step saw EAGAIN, so bytes already inside keep
        // moving.
        if (m_inPipe > 0) {
            const ssize_t n = ::splice(m_readEnd, nullptr, m_to->descriptor(), nullptr, size_t(m_inPipe), kFlags);
            if (n > 0) {
                m_inPipe -= n;
                delivered += n;
                m_pipeFull = false;
                progress = true;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno != EAGAIN) {
                fail(m_to, errno);
                break;
            }
        }
        // With EAGAIN on both sides nothing moved, so the loop ends here instead of spinning.
        if (!progress)
            break;
    }
    if (m_failed || !m_from->isOpen() || !m_to->isOpen())
        return delivered;
    // The shutdown is sent only after the pipe has drained, because ended() also requires m_inPipe
    // == 0.
    if (ended() && !m_to->sendingFinished())
        m_to->shutDownSending();
    // The source is watched only while more can be taken in; the destination is watched only while
    // bytes wait in the pipe.
    m_from->watchReadable(!m_sourceEnded && !m_pipeFull && m_inPipe < m_capacity);
    m_to->watchWritable(m_inPipe > 0);
    return delivered;
}

} // namespace hl
