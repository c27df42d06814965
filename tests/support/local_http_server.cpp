/*
 * Two loopback HTTP test servers. LocalHttpServer runs on the caller's Qt event loop: accept()
 * reads each connection's request head, records it, looks its path up in the route table and
 * answers after the route's delay, either at once, one byte per timer tick, or endlessly from a
 * timer. StreamingHttpServer uses plain POSIX sockets on a thread of its own: it reads a head,
 * then sends the scripted head, body and 64 KiB fillers until the client leaves or the destructor
 * raises the stop flag.
 */
#include "support/local_http_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace hl::test {

namespace {

// Codes not listed get "Status", so any status number still yields a well-formed status line.
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

HttpRoute HttpRoute::ok(QByteArray body, QByteArray contentType)
{
    HttpRoute r;
    r.body = std::move(body);
    r.headers.append({"Content-Type", contentType});
    return r;
}

HttpRoute HttpRoute::redirect(QByteArray location, int status)
{
    HttpRoute r;
    r.status = status;
    // A null location leaves out the Location header, so a test can send a redirect that has none.
    if (!location.isNull())
        r.headers.append({"Location", location});
    return r;
}

LocalHttpServer::LocalHttpServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
    // Port 0 lets the system pick a free port; port() reads it back afterwards.
    m_server.listen(QHostAddress::LocalHost, 0);
}

LocalHttpServer::~LocalHttpServer() = default;

QString LocalHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void LocalHttpServer::accept()
{
    // Each accepted socket gets its own request buffer, shared with its readyRead handler.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            // Once the head has been buffered, later data such as a request body is ignored; the
            // buffer keeps the marker, so this check stays true.
            if (buffer->contains("\r\n\r\n"))
                return; // already answered or answering
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Trimming each line also drops its '\r'; only lines with a colon after at least one
            // character become headers.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            HttpRequestRecord record;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            record.method = first.value(0);
            record.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon > 0)
                    record.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            m_requests.append(record);
            // Paths match exactly, query included; unknown ones get a 404 with body "not found",
            // no delay and no drip.
            const HttpRoute route = m_routes.value(record.path, HttpRoute{404, {}, "not found", 0, 0, false});

            // The socket deletes itself once it disconnects, possibly while a delay or timer is
            // pending; the guard turns every later step into a no-op then.
            QPointer<QTcpSocket> guard(socket);
            auto answer = [this, guard, route] {
                if (!guard)
                    return;
                QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reason(route.status) + "\r\n";
                for (const auto& [name, value] : route.headers)
                    head += name + ": " + value + "\r\n";
                if (!route.endless)
                    head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
                head += "Connection: close\r\n\r\n";
                guard->write(head);
                if (route.endless) {
                    guard->write(route.body);
                    m_streamed += route.body.size();
                    // Parented to the socket, the pump dies with it. It adds 64 KiB per tick only
                    // while under 1 MiB is still queued, which bounds the server's buffer against
                    // a slow client; an interval of 0 fires whenever the event loop is idle.
                    auto* pump = new QTimer(guard);
                    const QByteArray chunk(64 * 1024, 'x');
                    connect(pump, &QTimer::timeout, guard, [this, guard, chunk] {
                        if (guard && guard->bytesToWrite() < 1024 * 1024) {
                            guard->write(chunk);
                            m_streamed += chunk.size();
                        }
                    });
                    pump->start(route.dripIntervalMs);
                    return;
                }
                if (route.dripIntervalMs > 0) {
                    auto* pump = new QTimer(guard);
                    // The position is shared because the lambda is copied into the connection;
                    // e.g. a 3-byte body sends on three ticks and closes on the fourth.
                    auto sent = std::make_shared<qsizetype>(0);
                    const QByteArray body = route.body;
                    connect(pump, &QTimer::timeout, guard, [this, guard, pump, sent, body] {
                        if (!guard)
                            return;
                        if (*sent >= body.size()) {
                            pump->stop();
                            guard->disconnectFromHost();
                            return;
                        }
                        guard->write(body.mid(*sent, 1));
                        ++*sent;
                        ++m_streamed;
                    });
                    pump->start(route.dripIntervalMs);
                    return;
                }
                guard->write(route.body);
                guard->disconnectFromHost();
            };
            // The single shot uses the socket as context, so it is dropped if the socket goes
            // first.
            if (route.delayMs > 0)
                QTimer::singleShot(route.delayMs, socket, answer);
            else
                answer();
        });
    }
}

StreamingHttpServer::StreamingHttpServer(QByteArray head, QByteArray body)
    : m_head(std::move(head)), m_body(std::move(body))
{
    // If socket, bind, listen or getsockname fails, m_port stays 0 and no thread starts; binding
    // port 0 lets the kernel choose, and getsockname reads the choice back.
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(m_listenFd, 8) != 0
        || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

StreamingHttpServer::~StreamingHttpServer()
{
    // The worker polls in 50 ms steps, so it sees the flag and returns soon after, before the
    // join.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

QString StreamingHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void StreamingHttpServer::run()
{
    // Connections are served one at a time; others wait in the listen backlog until the current
    // client goes away.
    while (!m_stop) {
        pollfd listening{m_listenFd, POLLIN, 0};
        if (::poll(&listening, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_connections;
        serve(fd);
        ::close(fd);
    }
}

void StreamingHttpServer::serve(int fd)
{
    // Reads the request head, then answers; the 50 ms polls keep the stop flag seen.
    QByteArray request;
    while (!m_stop && !request.contains("\r\n\r\n")) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return;
        request.append(buffer, got);
    }
    const QByteArray filler(64 * 1024, 'x');
    // After the head and body, pending is refilled with filler each time it empties, so data flows
    // until the client leaves.
    QByteArray pending = m_head + m_body;
    while (!m_stop) {
        if (pending.isEmpty())
            pending = filler;
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, 50) <= 0)
            continue;
        if (writable.revents & (POLLERR | POLLHUP))
            return;
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE and MSG_DONTWAIT keeps the send
        // from blocking, so the stop flag is still checked; a partial send leaves the rest in
        // pending.
        const ssize_t sent = ::send(fd, pending.constData(), size_t(pending.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return; // the client went away
        }
        m_sent += sent;
        pending.remove(0, sent);
    }
}

} // namespace hl::test
