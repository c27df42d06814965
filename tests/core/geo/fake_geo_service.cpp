#include "fake_geo_service.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace hl::test {

namespace {

const QString kOpenssl = QStringLiteral("/usr/bin/openssl");

} // namespace

bool FakeGeoService::tlsAvailable()
{
    // TLS tests need both the openssl binary at that fixed path and SSL support in Qt.
    return QFileInfo::exists(kOpenssl) && QSslSocket::supportsSsl();
}

FakeGeoService::FakeGeoService(Handler handler, bool tls) : m_handler(std::move(handler)), m_tls(tls)
{
    if (!tls) {
        m_server = std::make_unique<QTcpServer>();
    } else {
        // An early return here leaves m_server null and no signal connected.
        if (!tlsAvailable() || !m_dir.isValid())
            return;
        const QString keyPath = m_dir.filePath(QStringLiteral("key.pem"));
        const QString certPath = m_dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(kOpenssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                 QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                 QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                                 QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath,
                                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                 QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                                 QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // Allows up to 30 seconds for key generation. A timeout or a non-zero exit leaves the
        // service without a server.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return;
        QFile keyFile(keyPath);
        QFile certFile(certPath);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
            return;
        m_certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(m_certificate);
        configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
        // The server does not ask clients for a certificate of their own.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(configuration);
        m_server = std::move(server);
    }
    // A TLS connection is handed over once its handshake is done.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (m_server->hasPendingConnections())
            serve(m_server->nextPendingConnection());
    });
    // Port 0 lets the system pick a free port, which baseUrl() reads back.
    m_server->listen(QHostAddress::LocalHost, 0);
}

FakeGeoService::~FakeGeoService() = default;

bool FakeGeoService::listening() const
{
    return m_server && m_server->isListening();
}

QUrl FakeGeoService::baseUrl() const
{
    const QString scheme = m_tls ? QStringLiteral("https") : QStringLiteral("http");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(m_server ? m_server->serverPort() : 0));
}

QSslConfiguration FakeGeoService::clientTls() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Trusting only the throw-away certificate lets a client verify the server without turning
    // verification off.
    configuration.setCaCertificates({m_certificate});
    return configuration;
}

void FakeGeoService::serve(QTcpSocket* socket)
{
    // Parenting ties the socket's life to the service as well as to its own deleteLater on
    // disconnect.
    socket->setParent(this);
    // The buffer and the answered flag live in shared pointers so every readyRead call of this
    // socket sees the same state.
    auto buffer = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    auto onData = [this, socket, buffer, answered] {
        const QByteArray data = socket->readAll();
        if (*answered)
            return; // drained, so that closing never resets the connection
        *buffer += data;
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        // Splitting on '\n' leaves a trailing '\r' on each line, which the trimming below removes.
        // Header names are lower-cased for lookup.
        const QByteArrayList lines = buffer->left(end).split('\n');
        const QByteArrayList requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        // A missing Content-Length counts as an empty body. With headers ending at offset 100 and
        // a length of 20, 124 bytes must be buffered.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer->size() < end + 4 + length)
            return; // the body is still on its way
        request.body = buffer->mid(end + 4, length);
        *answered = true;
        m_requests.append(request);
        const Reply reply = m_handler(request);

        // The reply may run after a delay, and by then the socket may have been deleted on
        // disconnect.
        QPointer<QTcpSocket> guard(socket);
        auto answer = [this, guard, reply] {
            if (!guard)
                return;
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Answer\r\n";
            head += "Content-Type: " + reply.contentType + "\r\n";
            if (!reply.endless)
                head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            head += "Connection: close\r\n\r\n";
            guard->write(head + reply.body);
            if (!reply.endless) {
                guard->disconnectFromHost();
                return;
            }
            // The timer is a child of the socket, so it stops when the socket goes away.
            auto* pump = new QTimer(guard);
            const QByteArray chunk(64 * 1024, ' ');
            connect(pump, &QTimer::timeout, guard, [this, guard, chunk] {
                // New 64 KiB chunks are queued only while less than 1 MiB is waiting, and
                // m_streamed counts what was queued.
                if (guard && guard->bytesToWrite() < 1024 * 1024) {
                    guard->write(chunk);
                    m_streamed += chunk.size();
                }
            });
            // Zero interval: a chunk is offered on every pass of the event loop.
            pump->start(0);
        };
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, socket, answer);
        else
            answer();
    };
    connect(socket, &QTcpSocket::readyRead, socket, onData);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes already buffered when the socket is handed over would otherwise wait for a readyRead
    // that may not come.
    if (socket->bytesAvailable() > 0)
        onData();
}

QByteArray FakeGeoService::locationJson(const QString& query, const GeoLocation& place)
{
    // An ordered_json object keeps these keys in this order when dumped.
    const nlohmann::ordered_json element = {
        {"status", "success"},          {"country", place.country.toStdString()},
        {"countryCode", place.countryCode.toStdString()}, {"city", place.city.toStdString()},
        {"lat", place.lat},             {"lon", place.lon},
        {"query", query.toStdString()},
    };
    return QByteArray::fromStdString(element.dump());
}

FakeGeoService::Reply FakeGeoService::answerBatch(const Request& request, const QHash<QString, GeoLocation>& places)
{
    // Parsing without exceptions turns a malformed body into a discarded value. That is not an
    // array, so the reply is an empty array.
    const nlohmann::ordered_json asked = nlohmann::ordered_json::parse(request.body.toStdString(), nullptr, false);
    nlohmann::ordered_json answer = nlohmann::ordered_json::array();
    if (asked.is_array()) {
        for (const auto& ip : asked) {
            // Non-string entries are skipped, so the answer can hold fewer elements than the
            // request.
            if (!ip.is_string())
                continue;
            const QString query = QString::fromStdString(ip.get<std::string>());
            const auto known = places.constFind(query);
            if (known == places.cend())
                answer.push_back({{"status", "fail"}, {"message", "reserved range"}, {"query", query.toStdString()}});
            else
                answer.push_back(nlohmann::ordered_json::parse(locationJson(query, *known).toStdString()));
        }
    }
    Reply reply;
    // The status and content type keep their defaults of 200 and JSON.
    reply.body = QByteArray::fromStdString(answer.dump());
    return reply;
}

} // namespace hl::test
