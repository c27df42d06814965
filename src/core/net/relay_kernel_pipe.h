#pragma once

#include "net/relay_socket.h"

#include <QtGlobal>

#include <memory>

namespace hl {

// One direction of a tunnel moved by the kernel: bytes go from one socket
// into a pipe and from the pipe into the other socket with splice(2), never
// through the relay's memory. The pipe holds at most `capacity` bytes, so a
// slow receiver stops the reading as the relay's buffers would. Takes over
// the reading side of `from` and the sending side of `to`; when `from`
// finishes, `to`'s sending direction is closed after the pipe has drained.
class RelayKernelPipe {
public:
    // Null when the sockets cannot be handed over (bytes still buffered in
    // them) or no pipe could be made; the sockets are then left as they were.
    static std::unique_ptr<RelayKernelPipe> open(RelaySocket* from, RelaySocket* to, qsizetype capacity);
    ~RelayKernelPipe();
    RelayKernelPipe(const RelayKernelPipe&) = delete;
    RelayKernelPipe& operator=(const RelayKernelPipe&) = delete;

    // Moves what is ready, at most about maxBytes, and arms the sockets'
    // watches for what it waits on. Returns the bytes delivered to `to`.
    qsizetype pump(qsizetype maxBytes);
    // The source finished and everything reached the receiver.
    bool ended() const { return m_sourceEnded && m_inPipe == 0; }
    bool failed() const { return m_failed; }

private:
    RelayKernelPipe(RelaySocket* from, RelaySocket* to, int readEnd, int writeEnd, qsizetype capacity);
    void fail(RelaySocket* socket, int error);

    RelaySocket* m_from;
    RelaySocket* m_to;
    int m_readEnd;
    int m_writeEnd;
    qsizetype m_capacity;
    qsizetype m_inPipe = 0;
    // The pipe refused more although under capacity: its slots are full of
    // small pieces. Reading waits until some went out.
    bool m_pipeFull = false;
    bool m_sourceEnded = false;
    bool m_failed = false;
};

} // namespace hl
