#include "support/local_http_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace hl::test {

namespace {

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
    if (!location.isNull())
        r.headers.append({"Location", location});
    return r;
}

LocalHttpServer::LocalHttpServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
    m_server.listen(QHostAddress::LocalHost, 0);
}

LocalHttpServer::~LocalHttpServer() = default;

QString LocalHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void LocalHttpServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            if (buffer->contains("\r\n\r\n"))
                return; // already answered or answering
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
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
            const HttpRoute route = m_routes.value(record.path, HttpRoute{404, {}, "not found", 0, 0, false});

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
            if (route.delayMs > 0)
                QTimer::singleShot(route.delayMs, socket, answer);
            else
                answer();
        });
    }
}

} // namespace hl::test
