#include "single_instance.h"

#include "instance_folder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace hl {

namespace {

// What one read may hold back; a waiting client's bytes stay in the kernel.
constexpr qint64 kReadBufferBytes = 64 * 1024;

int remainingMs(const QDeadlineTimer& deadline)
{
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX));
}

// The other end of a local connection runs as this user (root included only
// when we are root): defence in depth behind the private folder.
bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) ==
               0 &&
           credentials.uid == ::geteuid();
}

QString socketFolderProblem(const QString& socketPath)
{
    if (!QFileInfo(socketPath).isAbsolute())
        return QCoreApplication::translate("SingleInstance", "“%1” is not an absolute path").arg(socketPath);
    return privateFolderProblem(QFileInfo(socketPath).absolutePath());
}

bool nobodyListens(QLocalSocket::LocalSocketError error)
{
    return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError;
}

// Does anything answer under this path? An instance too busy to accept in
// time counts as live: its socket must not be taken from it.
bool someoneListens(const QString& socketPath)
{
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    const bool connected = probe.waitForConnected(1000);
    const bool live = connected || !nobodyListens(probe.error());
    probe.abort();
    return live;
}

HandoverResult failure(QString reason)
{
    return {HandoverResult::Status::failed, std::move(reason)};
}

} // namespace

HandoverResult handOver(const QString& socketPath, const QByteArray& message, int timeoutMs)
{
    const QString folderProblem = socketFolderProblem(socketPath);
    if (!folderProblem.isEmpty())
        return failure(QCoreApplication::translate("SingleInstance", "the instance socket is not safe to use: %1")
                           .arg(folderProblem));
    const QDeadlineTimer deadline(timeoutMs);
    const int timeoutSeconds = std::max(1, (timeoutMs + 999) / 1000);
    const QString noAnswer =
        QCoreApplication::translate("SingleInstance", "the running instance did not answer within %n seconds", nullptr,
                                    timeoutSeconds);

    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(remainingMs(deadline))) {
        if (nobodyListens(socket.error()))
            return {HandoverResult::Status::noInstance, {}};
        if (socket.error() == QLocalSocket::SocketTimeoutError)
            return failure(noAnswer);
        return failure(QCoreApplication::translate("SingleInstance", "cannot reach the running instance: %1")
                           .arg(socket.errorString()));
    }
    if (!peerIsThisUser(socket)) {
        socket.abort();
        return failure(QCoreApplication::translate("SingleInstance", "the instance socket belongs to another user"));
    }

    const QString closed = QCoreApplication::translate(
        "SingleInstance", "the running instance closed the connection without taking the files and links");
    if (socket.write(message) != message.size())
        return failure(closed);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired())
            return failure(noAnswer);
        if (!socket.waitForBytesWritten(remainingMs(deadline)) && socket.state() != QLocalSocket::ConnectedState)
            return failure(closed);
    }
    while (socket.bytesAvailable() == 0) {
        if (socket.state() != QLocalSocket::ConnectedState)
            return failure(closed);
        if (deadline.hasExpired())
            return failure(noAnswer);
        socket.waitForReadyRead(remainingMs(deadline));
    }
    char answer = 0;
    if (socket.read(&answer, 1) != 1 || answer != instance_message::kAcknowledgement)
        return failure(closed);
    socket.disconnectFromServer();
    return {HandoverResult::Status::handedOver, {}};
}

InstanceServer::InstanceServer(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
}

InstanceServer::~InstanceServer()
{
    // Closing removes the socket file, so the next launch starts cleanly.
    m_server->close();
}

InstanceServer::ListenResult InstanceServer::listen()
{
    if (m_server->isListening())
        return ListenResult::listening;
    m_error = socketFolderProblem(m_socketPath);
    if (!m_error.isEmpty())
        return ListenResult::failed;
    // Two launches at the same moment take turns here, so the second one
    // finds the first listening instead of replacing its socket (listening
    // with access options renames the new socket over any file in the way).
    // A lock that cannot be had only loses that guard.
    QLockFile lock(m_socketPath + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    lock.tryLock(2000);
    if (someoneListens(m_socketPath)) {
        m_error = QCoreApplication::translate("SingleInstance", "another instance is listening");
        return ListenResult::taken;
    }
    // Nobody answers: whatever is there was left by an instance that crashed.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        m_error = m_server->errorString();
        return ListenResult::failed;
    }
    return ListenResult::listening;
}

bool InstanceServer::isListening() const
{
    return m_server->isListening();
}

void InstanceServer::acceptConnections()
{
    // Launches that gave up while waiting make room for new ones.
    m_waiting.removeIf([](const QPointer<QLocalSocket>& socket) {
        if (socket && socket->state() == QLocalSocket::ConnectedState)
            return false;
        if (socket)
            socket->deleteLater();
        return true;
    });
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        socket->setReadBufferSize(kReadBufferBytes);
        if (!peerIsThisUser(*socket) || m_waiting.size() >= kMaxWaiting) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_waiting.append(socket);
    }
    serveWaiting();
}

void InstanceServer::serveWaiting()
{
    while (m_connections < kMaxConnections && !m_waiting.isEmpty()) {
        QPointer<QLocalSocket> socket = m_waiting.takeFirst();
        if (!socket)
            continue;
        // A launch that gave up waiting has already reported failure: what it
        // left behind must not be opened now.
        if (socket->state() != QLocalSocket::ConnectedState) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void InstanceServer::serve(QLocalSocket* socket)
{
    ++m_connections;
    auto reader = std::make_shared<instance_message::Reader>();
    auto finished = std::make_shared<bool>(false);
    // Every way out (answered, refused, timed out, gone) ends here once.
    const auto finish = [this, socket, finished](bool answered) {
        if (*finished)
            return;
        *finished = true;
        --m_connections;
        if (answered) {
            socket->flush(); // the one-byte acknowledgement
            socket->disconnectFromServer();
        } else
            socket->abort();
        socket->deleteLater();
        QMetaObject::invokeMethod(this, &InstanceServer::serveWaiting, Qt::QueuedConnection);
    };
    auto* timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, this, [finish] { finish(false); });
    const auto readAvailable = [this, socket, reader, finished, finish] {
        if (*finished)
            return;
        const instance_message::Reader::Status status = reader->append(socket->readAll());
        if (status == instance_message::Reader::Status::incomplete)
            return;
        if (status == instance_message::Reader::Status::invalid) {
            finish(false);
            return;
        }
        socket->write(QByteArray(1, instance_message::kAcknowledgement));
        const instance_message::Handover handover = reader->handover();
        finish(true);
        emit activated(handover);
    };
    connect(socket, &QLocalSocket::readyRead, this, readAvailable);
    // A launch that left before its acknowledgement reports failure, so its
    // message, even if whole, is not acted on.
    connect(socket, &QLocalSocket::disconnected, this, [finish] { finish(false); });
    timeout->start(kMessageTimeoutMs);
    // Bytes may already be waiting.
    if (socket->bytesAvailable() > 0)
        readAvailable();
}

} // namespace hl
