#include "remote/rpc_http_connection.h"

#include <QPointer>
#include <QTcpSocket>

#include <sys/socket.h>

#include <algorithm>

namespace hl {

namespace {

// How long a closing connection waits for the client to take the last
// answer and hang up.
constexpr int kLingerMs = 2000;

// Bytes taken from the socket ahead of the parser; also what Qt may buffer
// while an answer is being prepared.
qsizetype readAheadBytes(const RpcServerLimits& limits)
{
    return std::max<qsizetype>(limits.maxHeaderBytes + 1, 64 * 1024);
}

} // namespace

RpcHttpConnection::RpcHttpConnection(QTcpSocket* socket, const RpcServerLimits& limits, Responder responder,
                                     QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_limits(limits)
    , m_responder(std::move(responder))
    , m_peer(socket->peerAddress())
    , m_reader(limits.maxHeaderBytes, limits.maxBodyBytes)
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(readAheadBytes(m_limits));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RpcHttpConnection::onTimeout);
    connect(m_socket, &QTcpSocket::readyRead, this, &RpcHttpConnection::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, &RpcHttpConnection::onDisconnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_phase == Phase::closing)
            finishSending();
    });
    // A new connection gets as long for its first header as a request
    // whose first byte has come.
    enterPhase(Phase::header, m_limits.headerTimeoutMs);
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        QMetaObject::invokeMethod(this, &RpcHttpConnection::onDisconnected, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(this, &RpcHttpConnection::readAvailable, Qt::QueuedConnection);
}

RpcHttpConnection::~RpcHttpConnection()
{
    QObject::disconnect(m_socket, nullptr, this, nullptr);
}

void RpcHttpConnection::abort()
{
    if (m_closed)
        return;
    m_socket->abort();
    onDisconnected();
}

void RpcHttpConnection::readAvailable()
{
    if (m_closed || m_phase == Phase::answering)
        return;
    if (m_phase == Phase::closing) {
        m_socket->readAll(); // the client's leftovers, dropped
        return;
    }
    const qsizetype readAhead = readAheadBytes(m_limits);
    for (;;) {
        if (m_pending.size() < readAhead && m_socket->bytesAvailable() > 0)
            m_pending += m_socket->read(readAhead - m_pending.size());
        const qsizetype before = m_pending.size();
        m_reader.feed(m_pending);
        noteProgress();
        if (const auto error = m_reader.error()) {
            refuse(*error);
            return;
        }
        if (m_reader.isComplete()) {
            enterPhase(Phase::answering, 0);
            answer(m_reader.take());
            return;
        }
        if (m_pending.size() != before)
            continue;
        // The reader refuses a header before it outgrows the read-ahead,
        // so a full buffer that it leaves alone is not a request.
        if (m_pending.size() >= readAhead)
            refuse(HttpReadError::headerTooLarge);
        if (m_pending.size() >= readAhead || m_socket->bytesAvailable() == 0)
            return;
    }
}

void RpcHttpConnection::noteProgress()
{
    if (m_phase == Phase::waiting && m_reader.hasStarted())
        enterPhase(Phase::header, m_limits.headerTimeoutMs);
    if (m_phase == Phase::header && m_reader.isHeaderComplete()) {
        enterPhase(Phase::body, m_limits.bodyTimeoutMs);
        if (m_reader.expectsContinue() && !m_reader.isComplete() && !m_reader.error() && !m_sentContinue) {
            m_sentContinue = true;
            m_socket->write(httpContinueResponse());
        }
    }
}

QCoro::Task<void> RpcHttpConnection::answer(HttpRequest request)
{
    // The connection may be gone by the time the answer is ready; then the
    // answer is dropped.
    QPointer<RpcHttpConnection> self(this);
    const Responder responder = m_responder;
    const QHostAddress peer = m_peer;
    HttpResponse response = co_await responder(std::move(request), peer);
    if (!self || self->m_closed)
        co_return;
    self->sendResponse(response);
}

void RpcHttpConnection::sendResponse(const HttpResponse& response)
{
    m_socket->write(serializeHttpResponse(response));
    if (!response.keepAlive) {
        closeAfterWriting();
        return;
    }
    m_sentContinue = false;
    enterPhase(Phase::waiting, m_limits.idleTimeoutMs);
    // Later requests may be waiting in the buffer already; taking them up
    // from the event loop keeps a long pipeline from nesting calls.
    QMetaObject::invokeMethod(this, &RpcHttpConnection::readAvailable, Qt::QueuedConnection);
}

void RpcHttpConnection::refuse(HttpReadError error)
{
    switch (error) {
    case HttpReadError::headerTooLarge:
        sendResponse(textResponse(431, tr("The request header is too large."), false));
        return;
    case HttpReadError::bodyTooLarge:
        sendResponse(textResponse(413, tr("The request body is too large."), false));
        return;
    case HttpReadError::badRequest:
        break;
    }
    sendResponse(textResponse(400, tr("The request could not be read."), false));
}

void RpcHttpConnection::closeAfterWriting()
{
    enterPhase(Phase::closing, std::min(kLingerMs, std::max(1, m_limits.idleTimeoutMs)));
    m_pending.clear();
    finishSending();
}

// Once the last answer is with the system, ends the sending direction only
// and drops what the client still sends until it hangs up: closing with
// unread data would reset the connection and could lose the answer.
void RpcHttpConnection::finishSending()
{
    if (m_sendingFinished || m_closed || m_socket->bytesToWrite() > 0)
        return;
    m_sendingFinished = true;
    const qintptr descriptor = m_socket->socketDescriptor();
    if (descriptor < 0 || ::shutdown(int(descriptor), SHUT_WR) != 0) {
        abort();
        return;
    }
    readAvailable();
}

void RpcHttpConnection::enterPhase(Phase phase, int timeoutMs)
{
    m_phase = phase;
    if (timeoutMs > 0)
        m_timer.start(timeoutMs);
    else
        m_timer.stop();
}

void RpcHttpConnection::onTimeout()
{
    abort();
}

void RpcHttpConnection::onDisconnected()
{
    if (m_closed)
        return;
    m_closed = true;
    m_timer.stop();
    emit closed();
    deleteLater();
}

} // namespace hl
