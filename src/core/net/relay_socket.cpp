/*
 * A non-blocking TCP socket on a raw descriptor, driven by Qt socket notifiers. Incoming data
 * collects in m_received up to a read cap. The read notifier stays off while the buffer is at the
 * cap, so a consumer that stops calling take() pauses the peer. Outgoing data queues in m_outgoing
 * and is sent as the descriptor allows. After finishSending(), a write shutdown follows once the
 * queue has emptied. Either direction can be released to an outside mover; the socket then only
 * forwards readiness as readable() or writable(), according to explicit watches. Changes a waiting
 * step may care about emit activity().
 */
#include "net/relay_socket.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hl {

namespace {

// 64 KiB per recv, times kReadsPerEvent, lets one readiness event read at most 256 KiB.
constexpr qsizetype kReadChunk = 64 * 1024;
// Reads per readiness event, so that one busy socket cannot hold the event
// loop for long.
constexpr int kReadsPerEvent = 4;

void makeNonBlocking(int fd)
{
    // Flag failures are ignored; close-on-exec is set even when F_GETFL fails.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void disableNagle(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on); // a failure only costs latency
}

} // namespace

// Common errno values map to translated texts; any other value falls back to strerror.
QString relaySocketErrorText(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return QCoreApplication::translate("RelaySocket", "Connection refused");
    case ETIMEDOUT:
        return QCoreApplication::translate("RelaySocket", "Connection timed out");
    case EHOSTUNREACH:
        return QCoreApplication::translate("RelaySocket", "Host unreachable");
    case ENETUNREACH:
        return QCoreApplication::translate("RelaySocket", "Network unreachable");
    case ECONNRESET:
    case EPIPE:
        return QCoreApplication::translate("RelaySocket", "Connection reset by peer");
    case EADDRNOTAVAIL:
        return QCoreApplication::translate("RelaySocket", "Address not available");
    case EAFNOSUPPORT:
        return QCoreApplication::translate("RelaySocket", "Address family not supported");
    default:
        return QCoreApplication::translate("RelaySocket", "Network error: %1")
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

RelaySocket::RelaySocket(QObject* parent) : QObject(parent) {}

RelaySocket::RelaySocket(int descriptor, QObject* parent) : QObject(parent)
{
    adopt(descriptor, false);
}

// A socket object is returned even on failure; the failure shows only as an error text and a
// missing descriptor.
RelaySocket* RelaySocket::connectTo(const QHostAddress& address, quint16 port, QObject* parent)
{
    auto* socket = new RelaySocket(parent);
    sockaddr_storage storage{};
    socklen_t length = 0;
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (ok) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(v4);
        length = sizeof(sockaddr_in);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, 16);
        length = sizeof(sockaddr_in6);
    } else {
        socket->m_error = relaySocketErrorText(EAFNOSUPPORT);
        return socket;
    }

    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        socket->m_error = relaySocketErrorText(errno);
        return socket;
    }
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&storage), length);
    } while (result < 0 && errno == EINTR);
    // EINPROGRESS means the non-blocking connect is under way; the write notifier later reports
    // its outcome.
    if (result < 0 && errno != EINPROGRESS) {
        socket->m_error = relaySocketErrorText(errno);
        ::close(fd);
        return socket;
    }
    // result < 0 here means only EINPROGRESS, so the socket starts in the connecting state.
    socket->adopt(fd, result < 0);
    return socket;
}

RelaySocket::~RelaySocket()
{
    close();
}

void RelaySocket::adopt(int descriptor, bool connecting)
{
    m_fd = descriptor;
    m_connecting = connecting;
    makeNonBlocking(m_fd);
    // For connecting sockets, TCP_NODELAY is set once the connect completes in onWritable.
    if (!connecting)
        disableNagle(m_fd);
    m_readNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &RelaySocket::onReadable);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &RelaySocket::onWritable);
    // While connecting, the write notifier waits for the connect result; otherwise flush arms it
    // when output is pending.
    m_writeNotifier->setEnabled(connecting);
    updateReadNotifier();
}

QByteArray RelaySocket::take(qsizetype n)
{
    QByteArray taken;
    // A negative n, or one at least the buffer size, takes everything; swap avoids a copy.
    if (n < 0 || n >= m_received.size()) {
        taken.swap(m_received);
    } else {
        taken = m_received.left(n);
        m_received.remove(0, n);
    }
    // Taking frees room under the cap, so reading may resume.
    updateReadNotifier();
    return taken;
}

void RelaySocket::setReadCap(qsizetype bytes)
{
    // At least 1, so reading can always resume once the buffer empties.
    m_readCap = std::max<qsizetype>(1, bytes);
    updateReadNotifier();
}

void RelaySocket::write(const QByteArray& data)
{
    // Data is dropped on a closed socket, after finishSending, or after releaseSending.
    if (m_fd < 0 || m_finishSending || m_sendReleased || data.isEmpty())
        return;
    m_outgoing.append(data);
    // While connecting, bytes wait in m_outgoing until onWritable flushes them.
    if (!m_connecting)
        flush();
}

void RelaySocket::finishSending()
{
    if (m_finishSending)
        return;
    m_finishSending = true;
    // A socket that is still connecting shuts down later, when the flush after connecting empties
    // the queue.
    if (m_fd >= 0 && !m_connecting && !m_sendReleased)
        flush();
}

bool RelaySocket::releaseReading()
{
    if (m_fd < 0 || m_connecting || m_peerFinished || !m_received.isEmpty())
        return false;
    m_readReleased = true;
    m_watchReadable = false;
    updateReadNotifier();
    return true;
}

bool RelaySocket::releaseSending()
{
    if (m_fd < 0 || m_connecting || m_finishSending || bytesToWrite() > 0)
        return false;
    m_sendReleased = true;
    m_watchWritable = false;
    updateWriteNotifier();
    return true;
}

void RelaySocket::watchReadable(bool on)
{
    m_watchReadable = on;
    updateReadNotifier();
}

void RelaySocket::watchWritable(bool on)
{
    m_watchWritable = on;
    updateWriteNotifier();
}

void RelaySocket::notePeerFinished()
{
    m_peerFinished = true;
}

void RelaySocket::shutDownSending()
{
    m_finishSending = true;
    // This shuts down at once, unlike finishSending; after releaseSending nothing is queued,
    // because write() refuses data.
    if (m_fd >= 0 && !m_sendShutDown) {
        ::shutdown(m_fd, SHUT_WR);
        m_sendShutDown = true;
    }
}

void RelaySocket::failWith(int error)
{
    fail(error);
}

void RelaySocket::close()
{
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // m_received is kept, so bytes read before a failure can still be taken.
    m_connecting = false;
    m_outgoing.clear();
    m_outgoingOffset = 0;
}

void RelaySocket::fail(int error)
{
    // Only the first error text is kept.
    if (m_error.isEmpty())
        m_error = relaySocketErrorText(error);
    close();
}

void RelaySocket::updateReadNotifier()
{
    if (!m_readNotifier)
        return;
    // A released reader follows only its explicit watch. Otherwise reading is armed while
    // connected, before end of stream, and below the cap.
    if (m_readReleased)
        m_readNotifier->setEnabled(m_fd >= 0 && m_watchReadable);
    else
        m_readNotifier->setEnabled(m_fd >= 0 && !m_connecting && !m_peerFinished && m_received.size() < m_readCap);
}

void RelaySocket::updateWriteNotifier()
{
    if (!m_writeNotifier)
        return;
    if (m_sendReleased)
        m_writeNotifier->setEnabled(m_fd >= 0 && m_watchWritable);
    else
        m_writeNotifier->setEnabled(m_fd >= 0 && (m_connecting || bytesToWrite() > 0));
}

void RelaySocket::onReadable()
{
    if (m_readReleased) {
        emit readable();
        return;
    }
    for (int i = 0; i < kReadsPerEvent && m_fd >= 0; ++i) {
        // For example, with a 256 KiB cap and 250 KiB buffered, room is 6 KiB.
        const qsizetype room = std::min(kReadChunk, m_readCap - m_received.size());
        if (room <= 0)
            break;
        const qsizetype before = m_received.size();
        // The buffer grows before recv and shrinks after it to the bytes actually read; errno is
        // saved first because resize may change it.
        m_received.resize(before + room);
        const ssize_t n = ::recv(m_fd, m_received.data() + before, size_t(room), 0);
        const int error = errno;
        m_received.resize(before + std::max<ssize_t>(0, n));
        if (n > 0)
            continue;
        if (n == 0) {
            // After end of stream, updateReadNotifier keeps reading off for good.
            m_peerFinished = true;
            break;
        }
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK)
            fail(error);
        break;
    }
    updateReadNotifier();
    // Emitted even when nothing was read, so waiters recheck the failure and end-of-stream states.
    emit activity();
}

void RelaySocket::onWritable()
{
    if (m_sendReleased) {
        emit writable();
        return;
    }
    if (m_connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        // SO_ERROR carries the outcome of the non-blocking connect.
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
            error = errno;
        if (error != 0) {
            fail(error);
            emit activity();
            return;
        }
        m_connecting = false;
        disableNagle(m_fd);
        // Reading was off while connecting and can start now.
        updateReadNotifier();
    }
    flush();
    emit activity();
}

void RelaySocket::flush()
{
    // Sending starts from m_outgoingOffset rather than removing sent bytes after every call.
    while (m_fd >= 0 && m_outgoingOffset < m_outgoing.size()) {
        const ssize_t n = ::send(m_fd, m_outgoing.constData() + m_outgoingOffset,
                                 size_t(m_outgoing.size() - m_outgoingOffset), MSG_NOSIGNAL);
        if (n > 0) {
            m_outgoingOffset += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // A send that returns 0 is treated as EPIPE.
        fail(n < 0 ? errno : EPIPE);
        return;
    }
    if (m_fd < 0)
        return;
    if (m_outgoingOffset >= m_outgoing.size()) {
        m_outgoing.clear();
        m_outgoingOffset = 0;
        // The shutdown waits until every queued byte has gone.
        if (m_finishSending && !m_sendShutDown) {
            ::shutdown(m_fd, SHUT_WR);
            m_sendShutDown = true;
        }
    } else if (m_outgoingOffset > 1024 * 1024) {
        m_outgoing.remove(0, m_outgoingOffset);
        m_outgoingOffset = 0;
    }
    // The write notifier stays armed while bytes remain or the connect is pending.
    updateWriteNotifier();
}

} // namespace hl
