// Servers on 127.0.0.1 only; the suite runs inside a private network namespace.
#include "services/bounded_get.h"

#include "support/coro.h"
#include "support/local_http_server.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::test;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

// Used as the most bytes a server may send past a limit in these tests.
constexpr qint64 kTransitSlack = kLoopbackTransitSlack;

// No Content-Length and Connection: close, so the body has no declared end and only the cap can
// stop it.
const QByteArray kOpenEndedHead = "HTTP/1.1 200 OK\r\nContent-Type: application/x-bittorrent\r\nConnection: close\r\n\r\n";

BoundedGetLimits limitsWithCap(std::int64_t cap)
{
    BoundedGetLimits limits;
    limits.headersTimeout = 10s;
    // Generous time limits, so the byte cap is what decides unless a test changes them.
    limits.deadline = std::chrono::steady_clock::now() + 60s;
    limits.maxBodyBytes = cap;
    return limits;
}

BoundedGetResult get(QNetworkAccessManager& client, const QString& url, BoundedGetLimits limits,
                     bool manualRedirects = true)
{
    QNetworkRequest request{QUrl(url)};
    // Manual redirects make a 3xx answer come back as such; passing false lets the network manager
    // follow it.
    if (manualRedirects)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return test::await(boundedGet(&client, request, std::move(limits)));
}

// Waits until the server has stopped sending (the client closed the connection).
qint64 settledSentBytes(const StreamingHttpServer& server)
{
    // Polls every 100 ms, at most 50 times (about 5 s), and stops once two readings in a row
    // agree.
    qint64 before = -1;
    for (int i = 0; i < 50 && server.sentBytes() != before; ++i) {
        before = server.sentBytes();
        QTest::qWait(100);
    }
    return server.sentBytes();
}

} // namespace

TEST(BoundedGet, AFloodIsCutNearTheCap)
{
    StreamingHttpServer server(kOpenEndedHead);
    QNetworkAccessManager client;
    const std::int64_t cap = 64 * kMiB;
    const BoundedGetResult r = get(client, server.url(QStringLiteral("/flood")), limitsWithCap(cap));
    EXPECT_EQ(r.stop, BoundedGetStop::bodyTooLarge);
    EXPECT_EQ(r.body.size(), cap + 1); // one byte past the cap tells it was passed
    const qint64 sent = settledSentBytes(server);
    // More than the cap was sent, but less than cap plus the slack, so the download was cut soon
    // after the cap was passed.
    EXPECT_GT(sent, cap);
    EXPECT_LT(sent, cap + kTransitSlack);
}

TEST(BoundedGet, ADeclaredLengthOverTheCapIsRefusedAtTheHeaders)
{
    // A declared length far over the 64 MiB cap is refused from the headers alone, before any body
    // byte is kept.
    StreamingHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\nConnection: close\r\n\r\n");
    QNetworkAccessManager client;
    const BoundedGetResult r = get(client, server.url(QStringLiteral("/huge")), limitsWithCap(64 * kMiB));
    EXPECT_EQ(r.stop, BoundedGetStop::declaredTooLarge);
    EXPECT_EQ(r.declaredLength, 1099511627776LL);
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_LT(settledSentBytes(server), kTransitSlack);
}

TEST(BoundedGet, TheCapCanTightenOnceTheBodyShowsWhatItIs)
{
    StreamingHttpServer server(kOpenEndedHead, "text:");
    QNetworkAccessManager client;
    BoundedGetLimits limits = limitsWithCap(64 * kMiB);
    // Once the body begins with text:, the cap drops from 64 MiB to 1000, so the read stops at
    // 1001 bytes, one past the new cap.
    limits.capForBody = [](const QByteArray& body) -> std::int64_t { return body.startsWith("text:") ? 1000 : 64 * kMiB; };
    const BoundedGetResult r = get(client, server.url(QStringLiteral("/text")), limits);
    EXPECT_EQ(r.stop, BoundedGetStop::bodyTooLarge);
    EXPECT_EQ(r.body.size(), 1001);
    EXPECT_LT(settledSentBytes(server), kTransitSlack);
}

TEST(BoundedGet, AnswersOtherThanSuccessEndAtTheirHeaders)
{
    struct Case {
        QByteArray head;
        int status;
        bool redirect;
        QByteArray location;
    };
    // The Location comes back as sent, its %41 escape kept, and a 404 declaring a huge length is
    // not stopped as too large: it simply ends with no body.
    const Case cases[] = {
        {"HTTP/1.1 302 Found\r\nLocation: /next?a=%41\r\nConnection: close\r\n\r\n", 302, true, "/next?a=%41"},
        {"HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\n\r\n", 500, false, {}},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 1099511627776\r\n\r\n", 404, false, {}},
    };
    for (const Case& k : cases) {
        StreamingHttpServer server(k.head);
        QNetworkAccessManager client;
        const BoundedGetResult r = get(client, server.url(QStringLiteral("/x")), limitsWithCap(64 * kMiB));
        EXPECT_EQ(r.stop, BoundedGetStop::none) << k.status;
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.redirect, k.redirect) << k.status;
        EXPECT_EQ(r.location, k.location) << k.status;
        EXPECT_TRUE(r.body.isEmpty()) << k.status;
        EXPECT_TRUE(r.networkError.isEmpty()) << k.status << " " << r.networkError.toStdString();
        EXPECT_LT(settledSentBytes(server), kTransitSlack) << k.status;
    }
}

TEST(BoundedGet, RedirectsTheClientFollowsKeepTheBounds)
{
    LocalHttpServer front;
    StreamingHttpServer flood(kOpenEndedHead);
    front.route("/start", HttpRoute::redirect(flood.url(QStringLiteral("/flood")).toUtf8()));
    QNetworkAccessManager client;
    const BoundedGetResult r =
        get(client, front.url(QStringLiteral("/start")), limitsWithCap(2 * kMiB), /*manualRedirects=*/false);
    EXPECT_EQ(r.stop, BoundedGetStop::bodyTooLarge);
    EXPECT_EQ(flood.connections(), 1);
    EXPECT_LT(settledSentBytes(flood), 2 * kMiB + kTransitSlack);
}

TEST(BoundedGet, CompleteBodiesAndTheirLimits)
{
    LocalHttpServer server;
    server.route("/exact", HttpRoute::ok(QByteArray(1000, 'd')));
    server.route("/over", HttpRoute::ok(QByteArray(1001, 'd')));
    QNetworkAccessManager client;

    const BoundedGetResult exact = get(client, server.url(QStringLiteral("/exact")), limitsWithCap(1000));
    EXPECT_EQ(exact.stop, BoundedGetStop::none);
    EXPECT_EQ(exact.status, 200);
    // A body of exactly the cap is accepted whole, with its declared length reported.
    EXPECT_EQ(exact.declaredLength, 1000);
    EXPECT_EQ(exact.body, QByteArray(1000, 'd'));
    EXPECT_TRUE(exact.networkError.isEmpty());

    // Declared one byte over: refused before the body.
    EXPECT_EQ(get(client, server.url(QStringLiteral("/over")), limitsWithCap(1000)).stop, BoundedGetStop::declaredTooLarge);
}

TEST(BoundedGet, TimeLimits)
{
    LocalHttpServer server;
    HttpRoute silent = HttpRoute::ok("d4:infoe");
    // The silent route answers after 5 s, well past the 200 ms headers timeout below.
    silent.delayMs = 5000;
    HttpRoute drip = HttpRoute::ok(QByteArray(10000, 'd'));
    // The drip route sends with 20 ms pauses, and the test expects it to outlast the 400 ms
    // deadline.
    drip.dripIntervalMs = 20;
    server.route("/silent", silent);
    server.route("/drip", drip);
    QNetworkAccessManager client;

    BoundedGetLimits headers = limitsWithCap(kMiB);
    headers.headersTimeout = 200ms;
    EXPECT_EQ(get(client, server.url(QStringLiteral("/silent")), headers).stop, BoundedGetStop::headersTimedOut);

    BoundedGetLimits whole = limitsWithCap(kMiB);
    whole.deadline = std::chrono::steady_clock::now() + 400ms;
    EXPECT_EQ(get(client, server.url(QStringLiteral("/drip")), whole).stop, BoundedGetStop::deadlinePassed);

    BoundedGetLimits passed = limitsWithCap(kMiB);
    // A deadline already in the past ends the request as deadlinePassed, not headersTimedOut.
    passed.deadline = std::chrono::steady_clock::now() - 1ms;
    EXPECT_EQ(get(client, server.url(QStringLiteral("/silent")), passed).stop, BoundedGetStop::deadlinePassed);
}

TEST(BoundedGet, ABodyCutShortIsAFailure)
{
    // Promises 100 bytes, sends 10, closes.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            // Answers only once the request's header block has arrived, then closes after 10 of
            // the 100 promised bytes.
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nd123456789");
            socket->disconnectFromHost();
        });
    });
    QNetworkAccessManager client;
    const BoundedGetResult r =
        get(client, QStringLiteral("http://127.0.0.1:%1/short").arg(server.serverPort()), limitsWithCap(kMiB));
    // A short body is not a limit stop; it shows up as a network error with the status still 200.
    EXPECT_EQ(r.stop, BoundedGetStop::none);
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.networkError.isEmpty());
}
