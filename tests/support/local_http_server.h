#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <atomic>
#include <thread>

namespace hl::test {

// How the server answers one path.
struct HttpRoute {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;        // wait this long before answering at all
    int dripIntervalMs = 0; // > 0: send the body one byte per interval
    bool endless = false;   // after the headers and body, send data until the client goes away
                            // (no Content-Length of its own; a scripted one is sent as given)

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
    // Bytes written by endless (body included) and dripping answers so far.
    qint64 streamedBytes() const { return m_streamed; }

private:
    void accept();

    QTcpServer m_server;
    QHash<QByteArray, HttpRoute> m_routes;
    QList<HttpRequestRecord> m_requests;
    qint64 m_streamed = 0;
};

// What may still be in flight past a cap when a client cuts a flood short:
// the reply's read buffer, the kernel's socket buffers on both ends (on
// loopback the receiving one grows up to tcp_rmem's 32 MiB) and the server's
// own write buffer. Unbounded, a flood pulled over 200 MiB.
inline constexpr qint64 kLoopbackTransitSlack = 40LL * 1024 * 1024;

// An HTTP server on a thread of its own, for bounds on traffic: every
// request gets the scripted head and body, then endless data as fast as the
// client takes it, until the client goes away. Unlike LocalHttpServer it
// does not wait for the test's event loop, so a client that falls behind is
// flooded the way a real fast server would flood it.
class StreamingHttpServer {
public:
    // `head` is sent as given; end it with an empty line.
    explicit StreamingHttpServer(QByteArray head, QByteArray body = {});
    ~StreamingHttpServer();
    StreamingHttpServer(const StreamingHttpServer&) = delete;
    StreamingHttpServer& operator=(const StreamingHttpServer&) = delete;

    quint16 port() const { return m_port; }
    QString url(const QString& path) const;
    // Bytes the server's kernel accepted for sending, head included.
    qint64 sentBytes() const { return m_sent.load(); }
    int connections() const { return m_connections.load(); }

private:
    void run();
    void serve(int fd);

    QByteArray m_head;
    QByteArray m_body;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

} // namespace hl::test
