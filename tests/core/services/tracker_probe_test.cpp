// Probes talk to servers on 127.0.0.1 only; the suite runs inside a private
// network namespace (scripts/test), where names do not resolve at all.
#include "services/tracker_health.h"
#include "services/tracker_probe/announce_redirect.h"

#include "support/coro.h"
#include "support/opentracker.h"
#include "support/proxy_servers.h"

#include <QHash>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <QUrlQuery>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

using namespace hl;
using namespace hl::tracker_probe_detail;
using Json = nlohmann::ordered_json;

namespace {

// A fixed clock value, so every probe result's time can be compared exactly.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);

// Short waits so that failure cases finish quickly; the success paths answer
// long before any of them.
TrackerProbeOptions quick()
{
    TrackerProbeOptions options;
    options.limits.connect = std::chrono::milliseconds(3000);
    options.limits.send = std::chrono::milliseconds(3000);
    options.limits.headers = std::chrono::milliseconds(1500);
    options.limits.betweenChunks = std::chrono::milliseconds(1500);
    options.limits.lookup = std::chrono::milliseconds(3000);
    // A short UDP wait so a probe that gets no answer ends quickly; a later test uses the real
    // limits, where an answer to the resend takes over three seconds.
    options.limits.udpWait = std::chrono::milliseconds(250);
    // Injected clock: results record kNow as their time instead of the system time.
    options.clock = [] { return kNow; };
    return options;
}

TrackerHealth probe(const QString& url, TrackerProbeOptions options = quick())
{
    // Runs the probe to completion; the in-process stubs answer from signal handlers, so they can
    // only reply while events are processed during this wait.
    return test::await(TrackerProbe::check(url, std::move(options)));
}

// Listening on port 0 makes the system pick an unused port; the server closes when it goes out of
// scope, so the port is free and a connection to it is refused.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// One scripted HTTP answer for every request, whatever its path; keeps the
// raw request heads it received.
class HttpStub {
public:
    // The answer used for every request whose path has no redirect.
    int status = 200;
    QByteArray reason = "OK";
    QByteArray body;
    QByteArray extraHeaders;
    bool endless = false; // after the headers, stream data until the client leaves
    bool silent = false;  // accept, read, never answer
    int dripMs = 0;       // > 0: send the body one byte per interval
    // Paths (without the query) answered with a redirect: status and Location.
    QHash<QByteArray, QPair<int, QByteArray>> redirects;

    // Listens on an ephemeral loopback port at construction, so each stub is ready as soon as it
    // exists.
    HttpStub()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& pathAndQuery = QStringLiteral("/announce")) const
    {
        // Uses the literal loopback address, not a name, since names do not resolve where the
        // suite runs.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(pathAndQuery);
    }
    const QList<QByteArray>& heads() const { return m_heads; }
    qint64 streamed() const { return m_streamed; }
    // The request target of the first request.
    QByteArray target() const { return m_heads.isEmpty() ? QByteArray() : m_heads.first().split(' ').value(1); }
    // The targets of all recorded heads in arrival order, one per connection; redirect tests use
    // it to check each hop.
    QList<QByteArray> targets() const
    {
        QList<QByteArray> out;
        for (const QByteArray& head : m_heads)
            out.append(head.split(' ').value(1));
        return out;
    }

private:
    void accept()
    {
        // Drains every pending connection; each gets its own buffer, shared with that connection's
        // read handler.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            // A socket is freed when the client disconnects, and its handlers and timers are tied
            // to it, so they go with it.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                // Once a head is complete, further bytes on that connection are ignored, so only
                // the first request per connection is recorded and answered.
                if (buffer->contains("\r\n\r\n"))
                    return;
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                // The head excludes the blank line; its first line is "METHOD target VERSION",
                // which target() splits on spaces.
                m_heads.append(buffer->left(end));
                if (!silent)
                    answer(socket);
            });
        }
    }

    void answer(QTcpSocket* socket)
    {
        // Redirects are matched on the path alone, so the announce query on each request does not
        // stop the match.
        const QByteArray target = m_heads.last().split(' ').value(1);
        // With no '?', indexOf gives -1 and left(-1) returns the whole target.
        const auto redirect = redirects.constFind(target.left(target.indexOf('?')));
        if (redirect != redirects.cend()) {
            // A redirect closes the connection after the head, so the client must open a new one
            // for the next hop.
            socket->write("HTTP/1.1 " + QByteArray::number(redirect->first) + " Moved\r\nLocation: " + redirect->second
                          + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + extraHeaders;
        // An endless answer sends no length, so the client can only end it by giving up at a limit
        // of its own.
        if (!endless)
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        // Drip mode sends one body byte per timer tick and never closes; the timer is a child of
        // the socket and the guard skips a socket already gone.
        if (dripMs > 0) {
            QPointer<QTcpSocket> guard(socket);
            auto* pump = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(pump, &QTimer::timeout, socket, [this, guard, sent] {
                if (guard && *sent < body.size()) {
                    // (*sent)++ takes the current offset and then advances it, so the bytes go out
                    // in order.
                    guard->write(body.mid((*sent)++, 1));
                    ++m_streamed;
                }
            });
            pump->start(dripMs);
            return;
        }
        if (!endless) {
            socket->write(body);
            socket->disconnectFromHost();
            return;
        }
        // Endless mode queues 16 KiB per millisecond tick while connected, pausing once more than
        // 256 KiB waits unsent, so a client that stops reading does not make the queue grow
        // without bound.
        QPointer<QTcpSocket> guard(socket);
        auto* pump = new QTimer(socket);
        QObject::connect(pump, &QTimer::timeout, socket, [this, guard] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState && guard->bytesToWrite() < 256 * 1024) {
                guard->write(QByteArray(16 * 1024, 'x'));
                // m_streamed counts what was queued, which lets a test see whether the stream
                // stopped after the client left.
                m_streamed += 16 * 1024;
            }
        });
        pump->start(1);
    }

    QTcpServer m_server;
    QList<QByteArray> m_heads;
    qint64 m_streamed = 0;
};

// A UDP tracker stand-in answering the connect request in a chosen way.
class UdpStub {
public:
    // answer replies to every request, answerSecond only to the second, wrongTransaction replies
    // with a transaction id one higher, and silent never replies.
    enum class Mode { answer, answerSecond, wrongTransaction, silent };

    explicit UdpStub(Mode mode) : m_mode(mode)
    {
        // Binds to an ephemeral loopback port, which url() reports.
        m_socket.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] { read(); });
    }

    QString url() const { return QStringLiteral("udp://127.0.0.1:%1/announce").arg(m_socket.localPort()); }
    const QList<QByteArray>& received() const { return m_received; }

private:
    void read()
    {
        while (m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_socket.receiveDatagram();
            m_received.append(datagram.data());
            // Anything shorter than a 16-byte connect request is recorded but not answered.
            if (datagram.data().size() < 16)
                continue;
            // The transaction id is the last four bytes of the request, big-endian.
            quint32 transaction = qFromBigEndian<quint32>(datagram.data().constData() + 12);
            const bool reply = m_mode == Mode::answer || m_mode == Mode::wrongTransaction
                               || (m_mode == Mode::answerSecond && m_received.size() == 2);
            if (!reply)
                continue;
            if (m_mode == Mode::wrongTransaction)
                transaction += 1;
            // The reply is 16 bytes: action word 0, the transaction id, then a fixed eight-byte
            // value.
            QByteArray out(16, '\0');
            qToBigEndian<quint32>(0, out.data());
            qToBigEndian<quint32>(transaction, out.data() + 4);
            qToBigEndian<quint64>(0x1122334455667788ULL, out.data() + 8);
            m_socket.writeDatagram(out, datagram.senderAddress(), quint16(datagram.senderPort()));
        }
    }

    Mode m_mode;
    QUdpSocket m_socket;
    QList<QByteArray> m_received;
};

// Returns the raw, still percent-encoded value of the first matching pair; checking for key plus
// '=' keeps "peer" from matching "peer_id". With no '?', indexOf gives -1, so the whole target is
// scanned.
QByteArray queryValue(const QByteArray& target, const QByteArray& key)
{
    const QByteArray query = target.mid(target.indexOf('?') + 1);
    for (const QByteArray& pair : query.split('&'))
        if (pair.startsWith(key + '='))
            return pair.mid(key.size() + 1);
    return {};
}

} // namespace

// ---------------------------------------------------------------- records

TEST(TrackerHealth, StoredForm)
{
    // A successful result holds ok, the milliseconds and no error; "at" is stored as milliseconds
    // since the epoch.
    TrackerHealth full;
    full.ok = true;
    full.ms = 42;
    full.at = kNow;
    // The dumped text pins the key order ok, ms, error, at, which the ordered_json type keeps.
    EXPECT_EQ(full.toJson().dump(), R"({"ok":true,"ms":42,"error":null,"at":1700000000123})");
    EXPECT_EQ(TrackerHealth::fromJson(full.toJson()), full);

    TrackerHealth failed;
    failed.ok = false;
    failed.error = QStringLiteral("no answer");
    failed.at = kNow;
    EXPECT_EQ(failed.toJson().dump(), R"({"ok":false,"ms":null,"error":"no answer","at":1700000000123})");
    EXPECT_EQ(TrackerHealth::fromJson(failed.toJson()), failed);

    // A default record has no outcome: all three nullable fields are written as null.
    TrackerHealth unknown;
    unknown.at = QDateTime::fromMSecsSinceEpoch(0);
    EXPECT_EQ(unknown.toJson().dump(), R"({"ok":null,"ms":null,"error":null,"at":0})");
}

TEST(TrackerHealth, LenientReading)
{
    struct Case {
        const char* text;
        std::optional<bool> ok;
        std::optional<std::int64_t> ms;
        std::optional<QString> error;
        std::int64_t at;
    };
    // Each wrongly typed field reads as unset; a fractional ms is cut toward zero (12.9 to 12,
    // -3.5 to -3), a fractional or out-of-range "at" reads as 0, ms beyond the 64-bit range clamps
    // to its maximum, and a non-object gives all defaults.
    const Case cases[] = {
        {R"({})", std::nullopt, std::nullopt, std::nullopt, 0},
        {R"({"ok": "true", "ms": "12", "error": 5, "at": "1"})", std::nullopt, std::nullopt, std::nullopt, 0},
        {R"({"ok": false, "ms": 12.9, "error": "x", "at": 5})", false, 12, QStringLiteral("x"), 5},
        {R"({"ok": true, "ms": -3.5, "at": 1.5})", true, -3, std::nullopt, 0},
        {R"({"ok": null, "ms": null, "error": null, "at": null})", std::nullopt, std::nullopt, std::nullopt, 0},
        {R"({"ms": 1e300, "at": 99999999999999999999})", std::nullopt, std::numeric_limits<std::int64_t>::max(), std::nullopt, 0},
        {R"([true, 1])", std::nullopt, std::nullopt, std::nullopt, 0},
    };
    for (const Case& k : cases) {
        const TrackerHealth h = TrackerHealth::fromJson(Json::parse(k.text));
        EXPECT_EQ(h.ok, k.ok) << k.text;
        EXPECT_EQ(h.ms, k.ms) << k.text;
        EXPECT_EQ(h.error, k.error) << k.text;
        // Even when "at" is missing or unreadable, the time is valid, at the epoch.
        EXPECT_TRUE(h.at.isValid()) << k.text;
        EXPECT_EQ(h.at.toMSecsSinceEpoch(), k.at) << k.text;
    }
    // Times beyond what a date can hold still read as a valid time.
    for (const char* text : {R"({"at": 9223372036854775807})", R"({"at": -9223372036854775808})", R"({"at": 18446744073709551615})"}) {
        // Extreme integers, one of them above the signed range, must still give a valid time that
        // writes back as an integer.
        const TrackerHealth h = TrackerHealth::fromJson(Json::parse(text));
        EXPECT_TRUE(h.at.isValid()) << text;
        EXPECT_TRUE(h.toJson()["at"].is_number_integer()) << text;
    }
}

TEST(TrackerProbe, WireForms)
{
    // Every byte is escaped as lower-case hex, even letters and '~' that a URL would allow raw.
    EXPECT_EQ(TrackerProbe::percentEncode(QByteArray("-HL\x00\xff~a", 7)), QByteArray("%2d%48%4c%00%ff%7e%61"));

    const QByteArray request = TrackerProbe::connectRequest(0x01020304);
    // The request is an 8-byte fixed constant, a zero action word, then the given transaction id,
    // all big-endian.
    EXPECT_EQ(request.toHex(), QByteArray("0000041727101980" "00000000" "01020304"));

    const QByteArray hash(20, '\x01');
    const QByteArray peer = QByteArray("-HL1000-") + QByteArray(12, 'z');
    // The encoded hash and peer id followed by the fixed remainder; the cases check only where
    // this string is placed.
    const QByteArray params = "info_hash=" + TrackerProbe::percentEncode(hash) + "&peer_id=" + TrackerProbe::percentEncode(peer)
                              + TrackerProbe::kFixedParameters;
    struct Case {
        const char* url;
        QByteArray target;
    };
    // An explicit default port changes nothing, an existing query gets '&' before the parameters,
    // an empty path becomes "/", and the fragment is dropped while the path stays encoded.
    const Case cases[] = {
        {"http://t.example:80/announce", "/announce?" + params},
        {"http://t.example/announce?passkey=abc", "/announce?passkey=abc&" + params},
        {"http://t.example", "/?" + params},
        {"http://t.example/a%20b/announce#frag", "/a%20b/announce?" + params},
    };
    for (const Case& k : cases)
        EXPECT_EQ(TrackerProbe::announceTarget(QUrl(QString::fromUtf8(k.url)), hash, peer), k.target) << k.url;
}

TEST(TrackerProbe, ProxyFromSettings)
{
    struct Case {
        std::int64_t type;
        const char* host;
        std::int64_t port;
        const char* user;
        std::optional<QNetworkProxy::ProxyType> expected;
    };
    // As these cases show, type 1 gives SOCKS5 and type 2 HTTP; type 0, an unknown type, a blank
    // host, or a port of 0 or above 65535 gives no proxy.
    const Case cases[] = {
        {0, "proxy.example", 1080, "", std::nullopt},
        {1, "proxy.example", 1080, "", QNetworkProxy::Socks5Proxy},
        {2, " proxy.example ", 3128, "me", QNetworkProxy::HttpProxy},
        {2, "  ", 3128, "", std::nullopt},
        {1, "proxy.example", 0, "", std::nullopt},
        {1, "proxy.example", 70000, "", std::nullopt},
        {7, "proxy.example", 1080, "", std::nullopt},
    };
    for (const Case& k : cases) {
        AppSettings s;
        s.proxyType = k.type;
        s.proxyHost = QString::fromUtf8(k.host);
        s.proxyPort = k.port;
        s.proxyUser = QString::fromUtf8(k.user);
        s.proxyPass = QStringLiteral("secret");
        const std::optional<QNetworkProxy> proxy = probeProxyFor(s);
        ASSERT_EQ(proxy.has_value(), k.expected.has_value()) << k.type << k.host << k.port;
        if (!proxy)
            continue;
        EXPECT_EQ(proxy->type(), *k.expected);
        // The host comes back trimmed of its spaces.
        EXPECT_EQ(proxy->hostName(), QStringLiteral("proxy.example"));
        EXPECT_EQ(proxy->port(), k.port);
        EXPECT_EQ(proxy->user(), QString::fromUtf8(k.user));
        // The password is passed only when a user name is set.
        EXPECT_EQ(proxy->password(), k.user[0] ? QStringLiteral("secret") : QString());
    }
}

// ---------------------------------------------------------------- probes without traffic

TEST(TrackerProbe, AddressesThatAreNotProbed)
{
    struct Case {
        const char* url;
        std::optional<bool> ok;
        const char* error;
    };
    // Unparsable or host-less addresses and UDP without a port fail at once; WebSocket trackers
    // get no verdict, ok stays unset, with a reason.
    const Case cases[] = {
        {"not a url at all", false, "invalid address"},
        {"http:///announce", false, "invalid address"},
        {"", false, "invalid address"},
        {"wss://tracker.example.org/announce", std::nullopt, "WebTorrent trackers can't be checked"},
        {"ws://tracker.example.org:8000/announce", std::nullopt, "WebTorrent trackers can't be checked"},
        {"udp://tracker.example.org/announce", false, "no port"},
    };
    for (const Case& k : cases) {
        const TrackerHealth h = probe(QString::fromUtf8(k.url));
        EXPECT_EQ(h.ok, k.ok) << k.url;
        EXPECT_EQ(h.error, QString::fromUtf8(k.error)) << k.url;
        // None of these makes a request, so no time is measured.
        EXPECT_EQ(h.ms, std::nullopt) << k.url;
        EXPECT_EQ(h.at, kNow) << k.url;
    }
}

TEST(TrackerProbe, UdpIsNotCheckedThroughAProxy)
{
    UdpStub tracker(UdpStub::Mode::answer);
    TrackerProbeOptions options = quick();
    // Nothing listens on that port, but the probe must decline before using it.
    options.proxy = QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), freePort());
    const TrackerHealth h = probe(tracker.url(), options);
    EXPECT_EQ(h.ok, std::nullopt);
    EXPECT_EQ(h.error, QStringLiteral("Not checked: UDP trackers can't be reached through the proxy"));
    EXPECT_EQ(h.at, kNow);
    // Waits briefly so that a datagram sent despite the proxy would have arrived before the check.
    QTest::qWait(50);
    EXPECT_TRUE(tracker.received().isEmpty());
}

TEST(TrackerProbe, UnknownHostIsNotFound)
{
    // Names under .invalid never resolve, for all three schemes.
    for (const char* url : {"http://x.invalid/announce", "udp://x.invalid:6969/announce", "https://x.invalid/announce"}) {
        const TrackerHealth h = probe(QString::fromUtf8(url));
        EXPECT_EQ(h.ok, false) << url;
        EXPECT_EQ(h.error, QStringLiteral("host not found")) << url;
    }
}

// ---------------------------------------------------------------- opentracker

TEST(TrackerProbe, AnswersFromOpentracker)
{
    // Needs an external tracker program; the test is skipped without it.
    if (!test::trackerAvailable())
        GTEST_SKIP() << "opentracker is not installed";
    test::Tracker tracker(freePort(), {QStringLiteral("0123456789abcdef0123456789abcdef01234567")});
    ASSERT_TRUE(tracker.running());
    // The HTTP and UDP announce addresses of the same tracker must both answer within the quick
    // limits.
    for (const QString& url : {tracker.announceUrl(), tracker.udpAnnounceUrl()}) {
        const TrackerHealth h = probe(url);
        EXPECT_EQ(h.ok, true) << url.toStdString() << " " << h.error.value_or(QString()).toStdString();
        ASSERT_TRUE(h.ms.has_value()) << url.toStdString();
        EXPECT_GE(*h.ms, 0);
        EXPECT_LT(*h.ms, 3000);
        EXPECT_EQ(h.error, std::nullopt);
        EXPECT_EQ(h.at, kNow);
    }
}

// ---------------------------------------------------------------- HTTP

TEST(TrackerProbe, HttpAnswers)
{
    struct Case {
        int status;
        QByteArray body;
        std::optional<bool> ok;
        const char* error;
    };
    // A bencoded dictionary counts as a tracker answer even with a failure reason under 400; a 5xx
    // status is reported as an HTTP error; an empty or HTML body, or a 302 without Location, is
    // not a tracker.
    const Case cases[] = {
        {200, "d8:intervali1800e5:peers0:e", true, ""},
        {400, "d14:failure reason17:unknown info_hashe", true, ""},
        {404, "<html><body>Not Found</body></html>", false, "not a tracker (HTTP 404)"},
        {200, "", false, "not a tracker (HTTP 200)"},
        {503, "d14:failure reason4:busye", false, "HTTP 503"},
        {500, "", false, "HTTP 500"},
        {302, "", false, "not a tracker (HTTP 302)"},
    };
    for (const Case& k : cases) {
        HttpStub stub;
        stub.status = k.status;
        stub.body = k.body;
        const TrackerHealth h = probe(stub.url());
        EXPECT_EQ(h.ok, k.ok) << k.status << " " << k.body.constData();
        if (k.ok == true) {
            EXPECT_TRUE(h.ms.has_value());
            EXPECT_EQ(h.error, std::nullopt);
        } else {
            EXPECT_EQ(h.ms, std::nullopt);
            EXPECT_EQ(h.error, QString::fromUtf8(k.error)) << k.status;
        }
        // Exactly one request per probe: a failed answer is not retried.
        EXPECT_EQ(stub.heads().size(), 1);
    }
}

TEST(TrackerProbe, ChunkedBodyIsDecoded)
{
    HttpStub stub;
    stub.extraHeaders = "Transfer-Encoding: chunked\r\n";
    stub.endless = false;
    // Content-Length of the raw text is sent too; chunked framing wins.
    stub.body = "5\r\nd3:ab\r\n3\r\nc1e\r\n0\r\n\r\n";
    // The body reads as a tracker answer only once its two chunks are joined; the raw text starts
    // with the chunk size.
    EXPECT_EQ(probe(stub.url()).ok, true);

    HttpStub plain;
    plain.extraHeaders = "Transfer-Encoding: chunked\r\n";
    plain.body = "4\r\nhtml\r\n0\r\n\r\n";
    // A chunked HTML body is still not a tracker answer.
    EXPECT_EQ(probe(plain.url()).error, QStringLiteral("not a tracker (HTTP 200)"));
}

TEST(TrackerProbe, RequestCarriesTheAnnounceParameters)
{
    HttpStub stub;
    stub.body = "d8:intervali60ee";
    ASSERT_EQ(probe(stub.url(QStringLiteral("/announce"))).ok, true);
    ASSERT_EQ(stub.heads().size(), 1);
    const QByteArray head = stub.heads().first();
    EXPECT_TRUE(head.startsWith("GET /announce?info_hash=")) << head.constData();
    EXPECT_TRUE(head.contains("\r\nUser-Agent: Harborline/1.0\r\n")) << head.constData();
    EXPECT_TRUE(head.contains("\r\nHost: 127.0.0.1:" + QByteArray::number(stub.port()) + "\r\n")) << head.constData();

    const QByteArray target = stub.target();
    const QByteArray hash = queryValue(target, "info_hash");
    const QByteArray peer = queryValue(target, "peer_id");
    // Twenty bytes, each escaped as %xx, make 60 characters.
    EXPECT_EQ(hash.size(), 60);
    EXPECT_EQ(peer.size(), 60);
    EXPECT_EQ(QByteArray::fromPercentEncoding(hash).size(), 20);
    EXPECT_EQ(QByteArray::fromPercentEncoding(peer).left(8), QByteArray("-HL1000-"));
    // The peer id's 8-byte prefix, escaped byte by byte in lower case.
    EXPECT_EQ(peer.left(24), QByteArray("%2d%48%4c%31%30%30%30%2d"));
    // The fixed remainder reports port 6881, zero transfer counts, compact form, and asks for no
    // peers.
    EXPECT_TRUE(target.endsWith("&port=6881&uploaded=0&downloaded=0&left=0&compact=1&numwant=0")) << target.constData();

    // A second probe draws a fresh hash and peer id.
    HttpStub again;
    again.body = "de";
    ASSERT_EQ(probe(again.url()).ok, true);
    // Hash and peer id are random per probe, so two probes sending the same ones would point to a
    // fixed value.
    EXPECT_NE(queryValue(again.target(), "info_hash"), hash);
    EXPECT_NE(queryValue(again.target(), "peer_id"), peer);
}

TEST(TrackerProbe, QueryGetsParametersAfterAmpersand)
{
    HttpStub stub;
    stub.body = "de";
    ASSERT_EQ(probe(stub.url(QStringLiteral("/a/announce?passkey=s3cr3t"))).ok, true);
    EXPECT_TRUE(stub.target().startsWith("/a/announce?passkey=s3cr3t&info_hash=")) << stub.target().constData();
    // Only one '?', so the parameters extend the existing query instead of starting a second one.
    EXPECT_EQ(stub.target().count('?'), 1);
}

TEST(TrackerProbe, EndlessBodyStopsAfterTheCap)
{
    HttpStub stub;
    stub.endless = true;
    // The body never ends, so the probe must stop reading at a size cap and judge what it has.
    const TrackerHealth h = probe(stub.url());
    EXPECT_EQ(h.ok, false);
    EXPECT_EQ(h.error, QStringLiteral("not a tracker (HTTP 200)"));
    // The probe closed the connection: the stream stops growing.
    QTest::qWait(100);
    // Had the probe kept the connection, streaming would continue and the count would grow between
    // these two reads.
    const qint64 streamed = stub.streamed();
    QTest::qWait(200);
    EXPECT_EQ(stub.streamed(), streamed);
}

TEST(TrackerProbe, SilentServerIsNoAnswer)
{
    HttpStub stub;
    stub.silent = true;
    TrackerProbeOptions options = quick();
    // A shorter header wait keeps the test fast; the server reads the request but never replies.
    options.limits.headers = std::chrono::milliseconds(200);
    const TrackerHealth h = probe(stub.url(), options);
    EXPECT_EQ(h.ok, false);
    EXPECT_EQ(h.error, QStringLiteral("no answer"));
}

TEST(TrackerProbe, RefusedConnectionKeepsTheSystemMessage)
{
    // freePort gives a port nothing listens on, so the connection is refused and the system's
    // message is kept as the error.
    const TrackerHealth h = probe(QStringLiteral("http://127.0.0.1:%1/announce").arg(freePort()));
    EXPECT_EQ(h.ok, false);
    ASSERT_TRUE(h.error.has_value());
    EXPECT_TRUE(h.error->contains(QStringLiteral("refused"), Qt::CaseInsensitive)) << h.error->toStdString();
}

// ---------------------------------------------------------------- redirects

TEST(TrackerProbe, RedirectTargets)
{
    // Opaque parameters; only how they are joined to each redirect target matters.
    const QByteArray params = "info_hash=%01&peer_id=%02&port=6881";
    const QUrl current(QStringLiteral("http://t.example:6969/dir/announce?passkey=abc"));
    struct Case {
        const char* location;
        const char* url; // empty: refused
        QByteArray target;
    };
    // Relative locations resolve against the current URL, "//" keeps the scheme, a query-only
    // location keeps the path, a trailing '&' is not doubled, and a space or quote gets
    // percent-encoded; a location already carrying info_hash is sent as it is, and non-http(s) or
    // host-less ones are refused.
    const Case cases[] = {
        {"/announce", "http://t.example:6969/announce", "/announce?" + params},
        {"next", "http://t.example:6969/dir/next", "/dir/next?" + params},
        {"../up/announce", "http://t.example:6969/up/announce", "/up/announce?" + params},
        {"https://other.example:8443/a?key=1", "https://other.example:8443/a", "/a?key=1&" + params},
        {"//cdn.example/a", "http://cdn.example/a", "/a?" + params},
        {"?only=query", "http://t.example:6969/dir/announce", "/dir/announce?only=query&" + params},
        {"/a?key=1&", "http://t.example:6969/a", "/a?key=1&" + params},
        {"/a#fragment", "http://t.example:6969/a", "/a?" + params},
        // The server passed the announce along: sent byte for byte, nothing doubled.
        {"/b?info_hash=%41%7e&peer_id=%2d&port=1", "http://t.example:6969/b", "/b?info_hash=%41%7e&peer_id=%2d&port=1"},
        {"/c?k=a b\"", "http://t.example:6969/c", "/c?k=a%20b%22&" + params},
        {"udp://t.example:6969/announce", "", {}},
        {"ftp://t.example/announce", "", {}},
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", "", {}},
        {"javascript:alert(1)", "", {}},
        {"http:///no-host", "", {}},
    };
    for (const Case& k : cases) {
        // hop->url leaves the query out, while hop->target carries the path, the location's query
        // and the parameters.
        const std::optional<AnnounceHop> hop = redirectedAnnounce(current, k.location, params);
        if (k.url[0] == '\0') {
            EXPECT_FALSE(hop.has_value()) << k.location;
            continue;
        }
        ASSERT_TRUE(hop.has_value()) << k.location;
        EXPECT_EQ(hop->url, QUrl(QString::fromUtf8(k.url))) << k.location;
        EXPECT_EQ(hop->target, k.target) << k.location;
    }
}

TEST(TrackerProbe, RedirectsAreFollowedWithTheSameAnnounce)
{
    struct Case {
        int hops;   // redirects before the tracker answers
        int status; // of each redirect
        std::optional<bool> ok;
        const char* error;
    };
    const Case cases[] = {
        {1, 302, true, ""},
        {3, 301, true, ""},
        {3, 307, true, ""},
        {3, 308, true, ""},
        {2, 303, true, ""},
        {4, 302, false, "too many redirects"},
    };
    for (const Case& k : cases) {
        HttpStub stub;
        stub.body = "d8:intervali60ee";
        // /r0 -> r1 (relative) -> /r2 -> ... -> /announce
        for (int i = 0; i < k.hops; ++i) {
            // The last hop points to /announce; earlier ones use a relative "r" plus the next
            // number, which resolves against "/r0" to "/r1" and so on.
            const QByteArray next = i + 1 == k.hops ? QByteArray("/announce") : "r" + QByteArray::number(i + 1);
            // Matched on the path only, so the announce query each request carries does not affect
            // the lookup.
            stub.redirects.insert("/r" + QByteArray::number(i), {k.status, next});
        }
        const TrackerHealth h = probe(stub.url(QStringLiteral("/r0")));
        EXPECT_EQ(h.ok, k.ok) << k.hops << " " << k.status;
        EXPECT_EQ(h.error.value_or(QString()), QString::fromUtf8(k.error)) << k.hops;
        // At most three redirects are followed: four requests at most.
        const QList<QByteArray> targets = stub.targets();
        // With four redirects, three are followed and the fourth is refused without a request:
        // four requests in all.
        ASSERT_EQ(targets.size(), std::min(k.hops, 3) + 1) << k.hops;
        const QByteArray announce = targets.first().mid(targets.first().indexOf('?'));
        EXPECT_TRUE(announce.startsWith("?info_hash=")) << announce.constData();
        for (int i = 1; i < targets.size(); ++i) {
            // Each hop repeats the exact same query, so hash and peer id are drawn once per probe,
            // not per request.
            EXPECT_EQ(targets.at(i).mid(targets.at(i).indexOf('?')), announce) << "request " << i;
            EXPECT_EQ(targets.at(i).left(targets.at(i).indexOf('?')),
                      i == k.hops ? QByteArray("/announce") : "/r" + QByteArray::number(i));
        }
    }
}

TEST(TrackerProbe, RedirectToAnotherServerAndScheme)
{
    HttpStub tracker;
    tracker.body = "d14:failure reason7:unknowne";
    HttpStub front;
    // The front redirects to an absolute URL on another port with its own passkey, replacing the
    // original query.
    front.redirects.insert("/announce", {302, tracker.url(QStringLiteral("/real/announce?passkey=k")).toUtf8()});
    const TrackerHealth h = probe(front.url(QStringLiteral("/announce?passkey=old")));
    EXPECT_EQ(h.ok, true) << h.error.value_or(QString()).toStdString();
    ASSERT_EQ(tracker.heads().size(), 1);
    EXPECT_TRUE(tracker.target().startsWith("/real/announce?passkey=k&info_hash=")) << tracker.target().constData();
    // The same hash at both servers: the announce is carried across the redirect.
    EXPECT_EQ(queryValue(tracker.target(), "info_hash"), queryValue(front.target(), "info_hash"));
    // The Host header names the new server's port.
    EXPECT_TRUE(tracker.heads().first().contains("\r\nHost: 127.0.0.1:" + QByteArray::number(tracker.port()) + "\r\n"));

    // Only http(s) addresses are followed.
    for (const char* location : {"udp://127.0.0.1:6969/announce", "file:///etc/passwd", "magnet:?xt=urn:btih:x"}) {
        HttpStub stub;
        stub.redirects.insert("/announce", {301, location});
        const TrackerHealth refused = probe(stub.url());
        EXPECT_EQ(refused.ok, false) << location;
        EXPECT_EQ(refused.error, QStringLiteral("redirect to an unsupported address")) << location;
        // The refused redirect is not followed, so only the first request arrives.
        EXPECT_EQ(stub.heads().size(), 1) << location;
    }
}

TEST(TrackerProbe, TheWholeProbeHasATimeLimit)
{
    // Each byte comes well within the wait between chunks, so only the
    // limit on the whole probe ends it.
    HttpStub stub;
    stub.body = QByteArray(4096, 'x');
    // 4096 bytes at one per 50 ms would take minutes, so the 800 ms limit on the whole probe must
    // end it first.
    stub.dripMs = 50;
    stub.redirects.insert("/start", {302, "/announce"});
    TrackerProbeOptions options = quick();
    options.limits.whole = std::chrono::milliseconds(800);
    const TrackerHealth h = probe(stub.url(QStringLiteral("/start")), options);
    EXPECT_EQ(h.ok, false);
    EXPECT_EQ(h.error, QStringLiteral("no answer"));
    // Both the redirect and the request it leads to fall within that limit.
    EXPECT_EQ(stub.heads().size(), 2);
    // Fewer than 2048 bytes were queued, showing the probe quit early; at one byte per 50 ms, 800
    // ms allows only about 16.
    EXPECT_LT(stub.streamed(), 2048);
}

// ---------------------------------------------------------------- UDP

TEST(TrackerProbe, UdpAnswers)
{
    struct Case {
        UdpStub::Mode mode;
        std::optional<bool> ok;
        const char* error;
        int sends;
    };
    // A reply with the wrong transaction id is ignored like silence; without a matching reply the
    // request is sent twice.
    const Case cases[] = {
        {UdpStub::Mode::answer, true, "", 1},
        {UdpStub::Mode::wrongTransaction, false, "no answer", 2},
        {UdpStub::Mode::silent, false, "no answer", 2},
    };
    for (const Case& k : cases) {
        UdpStub tracker(k.mode);
        const TrackerHealth h = probe(tracker.url());
        EXPECT_EQ(h.ok, k.ok) << int(k.mode);
        if (k.ok == true) {
            EXPECT_TRUE(h.ms.has_value());
        } else {
            EXPECT_EQ(h.error, QString::fromUtf8(k.error)) << int(k.mode);
        }
        ASSERT_EQ(tracker.received().size(), k.sends) << int(k.mode);
        const QByteArray request = tracker.received().first();
        ASSERT_EQ(request.size(), 16);
        // The first eight bytes must be the same fixed constant as in WireForms, followed by
        // action word zero.
        EXPECT_EQ(qFromBigEndian<quint64>(request.constData()), 0x41727101980ULL);
        EXPECT_EQ(qFromBigEndian<quint32>(request.constData() + 8), 0u);
        // The transaction id is at most 2147483646.
        EXPECT_LE(qFromBigEndian<quint32>(request.constData() + 12), 2147483646u);
        if (k.sends == 2) {
            EXPECT_EQ(tracker.received().at(1), request) << "the second send repeats the request";
        }
    }
}

TEST(TrackerProbe, UdpAnswerToTheSecondSendCountsWithItsWait)
{
    UdpStub tracker(UdpStub::Mode::answerSecond);
    TrackerProbeOptions options = quick();
    // Default limits, so the first wait runs its full length before the resend.
    options.limits = TrackerProbeLimits{}; // the real 3-second wait
    const TrackerHealth h = probe(tracker.url(), options);
    EXPECT_EQ(h.ok, true);
    ASSERT_TRUE(h.ms.has_value());
    // ms is counted from the first send, so an answer to the resend takes over three seconds.
    EXPECT_GT(*h.ms, 3000);
    EXPECT_EQ(tracker.received().size(), 2);
}

// ---------------------------------------------------------------- proxies

TEST(TrackerProbe, HttpGoesThroughAnHttpProxy)
{
    // The proxy is a stub that records what it is asked for: the absolute
    // URI of a tracker whose name only the proxy could resolve.
    HttpStub proxy;
    // The stub plays the proxy and answers 404, which the probe reports as if the tracker had.
    proxy.status = 404;
    proxy.reason = "Not Found";
    proxy.body = "<html>no</html>";
    TrackerProbeOptions options = quick();
    QNetworkProxy http(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port());
    http.setUser(QStringLiteral("me"));
    http.setPassword(QStringLiteral("pw"));
    options.proxy = http;
    // A name that cannot resolve locally: the stub seeing the request at all shows the probe left
    // the lookup to the proxy.
    const TrackerHealth h = probe(QStringLiteral("http://tracker.example.invalid:6969/announce"), options);
    EXPECT_EQ(h.error, QStringLiteral("not a tracker (HTTP 404)"));
    ASSERT_EQ(proxy.heads().size(), 1);
    // Through an HTTP proxy the request line carries the absolute URI, not just the path.
    EXPECT_TRUE(proxy.target().startsWith("http://tracker.example.invalid:6969/announce?info_hash=")) << proxy.target().constData();
    // Credentials go as Basic authorization, the base64 of "user:password".
    EXPECT_TRUE(proxy.heads().first().contains("\r\nProxy-Authorization: Basic " + QByteArray("me:pw").toBase64() + "\r\n"));
}

TEST(TrackerProbe, HttpThroughTinyproxy)
{
    // Needs an external HTTP proxy program; the test is skipped without it.
    if (!test::ProxyServer::available(test::ProxyServer::Kind::http))
        GTEST_SKIP() << "tinyproxy is not installed";
    test::ProxyServer proxy(test::ProxyServer::Kind::http, freePort());
    ASSERT_TRUE(proxy.running());

    HttpStub tracker;
    tracker.body = "d14:failure reason7:unknowne";
    TrackerProbeOptions options = quick();
    options.proxy = QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(proxy.port()));
    const TrackerHealth h = probe(tracker.url(), options);

    EXPECT_EQ(h.ok, true) << h.error.value_or(QString()).toStdString();
    ASSERT_EQ(tracker.heads().size(), 1);
    // The full 20-byte hash reached the tracker through the proxy, still escaped as 60 characters.
    EXPECT_EQ(queryValue(tracker.target(), "info_hash").size(), 60);
}
