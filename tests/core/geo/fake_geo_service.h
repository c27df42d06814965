#pragma once

#include "models/geo_location.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace hl::test {

// A stand-in for the IP-geolocation web service on 127.0.0.1, over plain
// HTTP or over HTTPS with a throw-away certificate. Reads whole requests,
// body included, records them and answers through a handler.
class FakeGeoService : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query, as sent
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        int delayMs = 0;      // wait this long before answering
        bool endless = false; // after the body, send data until the client goes away
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit FakeGeoService(Handler handler, bool tls = false);
    ~FakeGeoService() override;

    bool listening() const;
    QUrl baseUrl() const;
    const QList<Request>& requests() const { return m_requests; }
    qint64 streamedBytes() const { return m_streamed; }
    // TLS settings under which a client trusts this server's certificate.
    QSslConfiguration clientTls() const;
    static bool tlsAvailable();

    // Answers a batch as the real service does, from the table: "success"
    // with the location for known addresses, "fail" for others.
    static Reply answerBatch(const Request& request, const QHash<QString, GeoLocation>& places);
    static QByteArray locationJson(const QString& query, const GeoLocation& place);

private:
    void serve(QTcpSocket* socket);

    Handler m_handler;
    bool m_tls;
    QTemporaryDir m_dir;
    std::unique_ptr<QTcpServer> m_server;
    QSslCertificate m_certificate;
    QList<Request> m_requests;
    qint64 m_streamed = 0;
};

} // namespace hl::test
