#include "single_instance.h"

#include "instance_message.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <unistd.h>

namespace hl {

namespace {

// A quick probe: does a live instance answer under this name?
bool someoneListens(const QString& serverName)
{
    QLocalSocket probe;
    probe.connectToServer(serverName);
    const bool connected = probe.waitForConnected(1000);
    probe.abort();
    return connected;
}

// Where QLocalServer puts the socket for this name.
QString socketPath(const QString& serverName)
{
    return QDir::isAbsolutePath(serverName) ? serverName : QDir(QDir::tempPath()).filePath(serverName);
}

} // namespace

QString defaultInstanceServerName()
{
    const QString name = QStringLiteral("harborline-%1").arg(::getuid());
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QDir::isAbsolutePath(runtimeDir) && QFileInfo(runtimeDir).isDir())
        return QDir(runtimeDir).filePath(name);
    // QLocalServer puts a bare name in the temporary folder.
    return name;
}

bool forwardToRunningInstance(const QString& serverName, const QStringList& arguments, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000))))
        return false;
    const QByteArray message = instance_message::encode(arguments);
    if (socket.write(message) != message.size())
        return false;
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    // The instance got every byte; its answer only tells us it has read them.
    while (socket.bytesAvailable() == 0 && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
        socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    socket.disconnectFromServer();
    return true;
}

InstanceServer::InstanceServer(QString serverName, QObject* parent)
    : QObject(parent), m_serverName(std::move(serverName)), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
}

InstanceServer::~InstanceServer()
{
    // Closing removes the socket file, so the next launch starts cleanly.
    m_server->close();
}

bool InstanceServer::listen()
{
    if (m_server->isListening())
        return true;
    // Two launches at the same moment take turns here, so the second one
    // finds the first listening instead of replacing its socket (listening
    // with access options renames the new socket over any file in the way).
    // A lock that cannot be had (left by someone else) only loses that guard.
    QLockFile lock(socketPath(m_serverName) + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    lock.tryLock(2000);
    if (someoneListens(m_serverName))
        return false;
    // Nobody answers: whatever is there was left by an instance that crashed.
    QLocalServer::removeServer(m_serverName);
    return m_server->listen(m_serverName);
}

bool InstanceServer::isListening() const
{
    return m_server->isListening();
}

QString InstanceServer::fullServerName() const
{
    return m_server->fullServerName();
}

void InstanceServer::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_connections >= kMaxConnections) {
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
        const QStringList arguments = reader->arguments();
        finish(true);
        emit activated(arguments);
    };
    connect(socket, &QLocalSocket::readyRead, this, readAvailable);
    // A launch that wrote its message and left at once may still have bytes waiting.
    connect(socket, &QLocalSocket::disconnected, this, [socket, readAvailable, finish] {
        if (socket->bytesAvailable() > 0)
            readAvailable();
        finish(false);
    });
    timeout->start(kReadTimeoutMs);
    // Bytes may already be waiting.
    if (socket->bytesAvailable() > 0)
        readAvailable();
}

} // namespace hl
