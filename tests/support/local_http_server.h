#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

namespace hl::test {

// How the server answers one path.
struct HttpRoute {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;        // wait this long before answering at all
    int dripIntervalMs = 0; // > 0: send the body one byte per interval
    bool endless = false;   // after the headers, send data until the client goes away

    static HttpRoute ok(QByteArray body, QByteArray contentType = "application/octet-stream");
    static HttpRoute redirect(QByteArray location, int status = 302);
};

struct HttpRequestRecord {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // lower-case names
};

// A small HTTP/1.1 server on 127.0.0.1 with scripted routes; every answer
// closes the connection. Unknown paths get 404.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    LocalHttpServer();
    ~LocalHttpServer() override;

    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path) const;
    void route(const QByteArray& path, HttpRoute route) { m_routes.insert(path, std::move(route)); }

    const QList<HttpRequestRecord>& requests() const { return m_requests; }
    // Bytes written by endless and dripping answers so far.
    qint64 streamedBytes() const { return m_streamed; }

private:
    void accept();

    QTcpServer m_server;
    QHash<QByteArray, HttpRoute> m_routes;
    QList<HttpRequestRecord> m_requests;
    qint64 m_streamed = 0;
};

} // namespace hl::test
