/*
 * Builds and parses DNS wire-format messages byte by byte, and runs three kinds of local test
 * server: a dnsmasq process, a UDP server whose replies come from a script, and a DNS-over-HTTPS
 * server over TLS. The encoders build on each other: u16 and u32 write big-endian integers, and
 * header, name, question and record join them into message sections. askedIn reads the first
 * question back out of a query. The dnsmasq and HTTPS servers need a program at a fixed path, and
 * their constructors return early if it or a setup step is missing.
 */
#include "support/dns_test_servers.h"

#include "support/port_wait.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QSslKey>
#include <QUrl>
#include <QUrlQuery>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace hl::test::dns {

// Big-endian: the high byte goes first, so 0x1234 becomes the bytes 0x12 then 0x34; bits above 16
// are dropped.
QByteArray u16(int value)
{
    QByteArray bytes;
    bytes.append(char((value >> 8) & 0xff));
    bytes.append(char(value & 0xff));
    return bytes;
}

QByteArray u32(std::uint32_t value)
{
    return u16(int(value >> 16)) + u16(int(value & 0xffff));
}

// Six 16-bit fields make the fixed 12-byte header; the last two counts are always written as zero.
QByteArray header(int id, int flags, int questions, int answers)
{
    return u16(id) + u16(flags) + u16(questions) + u16(answers) + u16(0) + u16(0);
}

// Writes each label as a length byte followed by its bytes, and ends with a zero byte: a.bc gives
// 1 'a' 2 'b' 'c' 0.
QByteArray name(const QByteArray& dotted)
{
    QByteArray bytes;
    for (const QByteArray& label : dotted.split('.')) {
        // Skipping empty labels accepts a trailing or doubled dot, and an empty name encodes as
        // the single zero byte.
        if (label.isEmpty())
            continue;
        bytes.append(char(label.size()));
        bytes.append(label);
    }
    bytes.append(char(0));
    return bytes;
}

// Setting the top two bits makes the value read as a compression pointer to the name at that
// offset rather than as a label.
QByteArray pointer(int offset)
{
    return u16(0xC000 | offset);
}

QByteArray question(const QByteArray& encodedName, int type)
{
    return encodedName + u16(type) + u16(1);
}

// Owner, type, class 1 and a 32-bit TTL, then the data length as 16 bits followed by the data
// itself.
QByteArray record(const QByteArray& encodedOwner, int type, std::uint32_t ttl, const QByteArray& data)
{
    return encodedOwner + u16(type) + u16(1) + u32(ttl) + u16(int(data.size())) + data;
}

QByteArray ipv4(const char* address)
{
    return u32(QHostAddress(QString::fromLatin1(address)).toIPv4Address());
}

QByteArray ipv6(const char* address)
{
    const Q_IPV6ADDR bytes = QHostAddress(QString::fromLatin1(address)).toIPv6Address();
    return QByteArray(reinterpret_cast<const char*>(bytes.c), 16);
}

AskedQuestion askedIn(const QByteArray& query)
{
    AskedQuestion asked;
    // The question starts right after the 12-byte header.
    int position = 12;
    QByteArrayList labels;
    while (position < query.size()) {
        const int length = quint8(query[position]);
        // Stops at the terminating zero, at a length over 63 (such as a compression pointer), or
        // at a label that would run past the end.
        if (length == 0 || length > 63 || position + 1 + length > query.size())
            break;
        labels.append(query.mid(position + 1, length).toLower());
        position += 1 + length;
    }
    // Requires the zero byte plus four bytes of type and class; a truncated or compressed question
    // gives an empty AskedQuestion.
    if (position + 5 > query.size() || query[position] != 0)
        return {};
    asked.name = labels.join('.');
    asked.type = (quint8(query[position + 1]) << 8) | quint8(query[position + 2]);
    return asked;
}

QByteArray answerFor(const QByteArray& query, const QList<QHostAddress>& addresses, std::uint32_t ttl, int rcode)
{
    const AskedQuestion asked = askedIn(query);
    const int id = (quint8(query[0]) << 8) | quint8(query[1]);
    // Echoes the query id and one copy of its question, ORs rcode into the flags, and counts one
    // answer per address.
    QByteArray answer = header(id, 0x8180 | rcode, 1, int(addresses.size())) + question(name(asked.name), asked.type);
    for (const QHostAddress& address : addresses) {
        const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
        const QByteArray data = v4 ? u32(address.toIPv4Address())
                                   : QByteArray(reinterpret_cast<const char*>(address.toIPv6Address().c), 16);
        // Each record's owner points back to offset 12, where the echoed question name sits. IPv4
        // addresses get type 1 with four bytes; all others get type 28 with sixteen bytes.
        answer += record(pointer(12), v4 ? 1 : 28, ttl, data);
    }
    return answer;
}

// --- dnsmasq ---

namespace {
const QString kDnsmasq = QStringLiteral("/usr/sbin/dnsmasq");
const QString kOpenssl = QStringLiteral("/usr/bin/openssl");
} // namespace

bool Dnsmasq::available()
{
    return QFileInfo::exists(kDnsmasq);
}

Dnsmasq::Dnsmasq(int port, const QStringList& recordOptions)
{
    if (!available())
        return;
    // Run as whoever runs the tests: dnsmasq would otherwise switch to its own user.
    const passwd* user = getpwuid(getuid());
    const group* userGroup = getgrgid(getgid());
    QStringList arguments{QStringLiteral("--keep-in-foreground"), QStringLiteral("--no-resolv"),
                          QStringLiteral("--no-hosts"), QStringLiteral("--conf-file=/dev/null"),
                          QStringLiteral("--port=%1").arg(port), QStringLiteral("--listen-address=127.0.0.1"),
                          QStringLiteral("--bind-interfaces"), QStringLiteral("--pid-file="),
                          QStringLiteral("--log-facility=/dev/null")};
    if (user != nullptr)
        arguments.append(QStringLiteral("--user=%1").arg(QString::fromLocal8Bit(user->pw_name)));
    if (userGroup != nullptr)
        arguments.append(QStringLiteral("--group=%1").arg(QString::fromLocal8Bit(userGroup->gr_name)));
    arguments += recordOptions;
    m_process.setProgram(kDnsmasq);
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return;
    // dnsmasq serves TCP on the same port once it is ready.
    m_running = waitUntilListening(port);
}

Dnsmasq::~Dnsmasq()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Sends terminate first, then kills the process if it has not exited within three seconds.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

// --- scripted UDP server ---

ScriptedDnsServer::ScriptedDnsServer(int port, Script script) : m_script(std::move(script))
{
    m_socket.bind(QHostAddress::LocalHost, quint16(port));
    // Port 0 picks a free port, giving a second source port for spoofed replies.
    m_spoofer.bind(QHostAddress::LocalHost, 0);
    QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] {
        while (m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram received = m_socket.receiveDatagram();
            m_queries.append(received.data());
            for (const Datagram& datagram : m_script(received.data())) {
                // Spoofed datagrams leave from the other socket, so the client sees a reply from a
                // port it did not send to; every reply is addressed to the query's sender.
                QUdpSocket& from = datagram.spoofed ? m_spoofer : m_socket;
                from.writeDatagram(datagram.bytes, received.senderAddress(), quint16(received.senderPort()));
            }
        }
    });
}

// --- DNS-over-HTTPS server ---

bool DohTestServer::available()
{
    return QFileInfo::exists(kOpenssl);
}

DohTestServer::DohTestServer(int port, Handler handler) : m_handler(std::move(handler))
{
    // Without openssl or a usable temporary folder, the server never listens.
    if (!available() || !m_dir.isValid())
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
    // Waits up to 30 seconds for openssl; a timeout or a failing run leaves the server not
    // listening.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return;
    QFile keyFile(keyPath);
    QFile certFile(certPath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
        return;
    m_certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    const QSslKey key(keyFile.readAll(), QSsl::Ec, QSsl::Pem);

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(configuration);
    QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] {
        while (m_server.hasPendingConnections()) {
            if (auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection()))
                serve(socket);
        }
    });
    m_server.listen(QHostAddress::LocalHost, quint16(port));
}

DohTestServer::~DohTestServer() = default;

void DohTestServer::serve(QSslSocket* socket)
{
    // Shared so that each readyRead call of the lambda sees the bytes and the answered flag left
    // by earlier calls.
    auto buffer = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    auto onData = [this, socket, buffer, answered] {
        // One answer per connection: data that arrives later is ignored.
        if (*answered)
            return;
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) {
            // More than 64 KiB (65536 bytes) without a blank line ends the connection.
            if (buffer->size() > 64 * 1024)
                socket->abort();
            return;
        }
        *answered = true;
        // Only the request line and the Accept header are read; any body is ignored.
        const QByteArrayList lines = buffer->left(end).split('\n');
        const QByteArrayList requestLine = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "accept")
                request.accept = line.mid(colon + 1).trimmed();
        }
        m_requests.append(request);
        const QUrlQuery query(QUrl(QString::fromLatin1(request.target)).query());
        // The dns query parameter is base64url-encoded; a missing parameter decodes to empty
        // bytes.
        const QByteArray dnsQuery = QByteArray::fromBase64(query.queryItemValue(QStringLiteral("dns")).toLatin1(),
                                                           QByteArray::Base64UrlEncoding);
        const Response response = m_handler(request, dnsQuery);
        // A silent response sends nothing and leaves the connection open.
        if (response.silent)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\n";
        head += "Content-Type: " + response.contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(head + response.body);
        socket->disconnectFromHost();
    };
    QObject::connect(socket, &QSslSocket::readyRead, socket, onData);
    // The socket deletes itself once disconnected, whichever side closed it.
    QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // Data may already be waiting before readyRead was connected, so it is handled now instead of
    // waiting for more to arrive.
    if (socket->bytesAvailable() > 0)
        onData();
}

} // namespace hl::test::dns
