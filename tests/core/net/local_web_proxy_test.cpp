#include "net/local_web_proxy.h"

#include "relay_test_support.h"
#include "support/coro.h"
#include "support/local_http_server.h"
#include "support/proxy_servers.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QCoroTimer>

#include <gtest/gtest.h>

namespace hl {
namespace {

using test::LocalHttpServer;
using test::ProxyServer;
using test::RelayTestClient;
using test::ScriptedTcpServer;
using test::statusOf;
using namespace std::chrono_literals;

// Fixed ports for the proxies, which need them in their configuration.
constexpr int kDantePort = 43201;
// The login-protected SOCKS5 server gets its own port, so it can run alongside the open one on
// kDantePort; the Socks5Login route case and ReportsWrongProxyLogins use it.
constexpr int kDanteLoginPort = 43202;
constexpr int kTinyproxyPort = 43203;
constexpr int kClosedPort = 43299; // nothing listens here

// Shared by the login-protected proxies and the UpstreamProxy entries that reach them; the login
// tests swap in a different password to make authentication fail.
const QString kUser = QStringLiteral("relayuser");
const QString kPassword = QStringLiteral("s3cret-pass");

// Timeouts are short so the failure tests end quickly: the silent upstream cases depend on
// upstreamTimeout (800 ms) to produce 504, and BoundsNameLookups depends on resolveTimeout (800
// ms) expiring long before its 3000 ms resolver finishes.
RelayLimits testLimits()
{
    RelayLimits limits;
    limits.allowLoopbackTargets = true; // the test servers live on 127.0.0.1
    limits.upstreamTimeout = 800ms;
    limits.connectTimeout = 2000ms;
    limits.resolveTimeout = 800ms;
    limits.headTimeout = 3000ms;
    return limits;
}

UpstreamProxy upstream(UpstreamProxy::Type type, int port, QString user = {}, QString password = {})
{
    UpstreamProxy proxy;
    proxy.type = type;
    proxy.host = QStringLiteral("127.0.0.1");
    proxy.port = quint16(port);
    proxy.user = std::move(user);
    proxy.password = std::move(password);
    return proxy;
}

// Each test gets a fresh site with /page routed and a started relay; SetUp aborts the test when
// the relay cannot start and prints its errorString.
class LocalWebProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        site.route("/page", test::HttpRoute::ok("hello from the site", "text/plain"));
        ASSERT_TRUE(relay.start()) << relay.errorString().toStdString();
    }

    // Every request built by these helpers carries the relay's own authorization, because without
    // it the relay answers 407 (see AsksForTheCredentialWith407).
    QByteArray credentialLine() const
    {
        return "Proxy-Authorization: " + relay.credential().authorization().toLatin1() + "\r\n";
    }
    QByteArray sitePort() const { return QByteArray::number(site.port()); }

    // Builds a CONNECT with the target in host:port form, repeated in Host, followed by the
    // credential and the blank line that ends the head.
    QByteArray connectRequest(const QByteArray& target) const
    {
        return "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n" + credentialLine() + "\r\n";
    }
    // Builds a proxy-style GET: url is the absolute form the relay must rewrite, and host is
    // passed separately. Proxy-Connection is included so the first test can check that the relay
    // strips it.
    QByteArray getRequest(const QByteArray& url, const QByteArray& host) const
    {
        return "GET " + url + " HTTP/1.1\r\nHost: " + host + "\r\nProxy-Connection: keep-alive\r\n" + credentialLine() +
               "\r\n";
    }

    // Opens a tunnel to target and fetches /page through it.
    QByteArray fetchThroughTunnel(const QByteArray& target)
    {
        RelayTestClient client(relay.port());
        client.send(connectRequest(target));
        // On failure this returns a marker string or the non-200 answer, so the caller's endsWith
        // check fails and prints what came back.
        if (!client.waitForHead())
            return "no answer to CONNECT";
        // takeReceived empties the buffer, so the final received() holds only the site's answer
        // and not the "200 Connection Established" head.
        const QByteArray answer = client.takeReceived();
        if (statusOf(answer) != 200)
            return answer;
        // Connection: close asks the site to end the connection after its answer, so
        // waitUntilClosed can return once the answer is complete.
        client.send("GET /page HTTP/1.1\r\nHost: " + target + "\r\nConnection: close\r\n\r\n");
        client.waitUntilClosed();
        return client.received();
    }

    // No Connection: close is sent here; the exchange ends because the relay sends connection:
    // close to the site, as the first test checks.
    QByteArray fetchPlain(const QByteArray& url, const QByteArray& host)
    {
        RelayTestClient client(relay.port());
        client.send(getRequest(url, host));
        client.waitUntilClosed();
        return client.received();
    }

    // Records every request it receives; the tests count these to prove which paths reached the
    // site.
    LocalHttpServer site;
    LocalWebProxy relay{testLimits()};
};

TEST_F(LocalWebProxyTest, ForwardsPlainHttpInOriginFormWithoutProxyHeaders)
{
    // Routed with the query so that the path checked below, query included, has an answer.
    site.route("/page?x=1", test::HttpRoute::ok("hello from the site", "text/plain"));
    // The absolute URL must arrive at the site in origin form, the proxy-only headers must be
    // dropped, and connection must be forced to close.
    const QByteArray answer = fetchPlain("http://127.0.0.1:" + sitePort() + "/page?x=1", "127.0.0.1:" + sitePort());
    EXPECT_EQ(statusOf(answer), 200) << answer.toStdString();
    EXPECT_TRUE(answer.endsWith("hello from the site"));
    ASSERT_EQ(site.requests().size(), 1);
    const auto& request = site.requests().first();
    EXPECT_EQ(request.path, QByteArray("/page?x=1"));
    EXPECT_FALSE(request.headers.contains("proxy-authorization"));
    EXPECT_FALSE(request.headers.contains("proxy-connection"));
    EXPECT_EQ(request.headers.value("connection"), QByteArray("close"));
    // Exactly one accepted connection: only this client's.
    EXPECT_EQ(relay.acceptedConnections(), 1);
}

TEST_F(LocalWebProxyTest, TunnelsConnectAndRelaysBytesSentWithTheHead)
{
    // The relay must forward the bytes it read past the CONNECT head instead of dropping them.
    RelayTestClient client(relay.port());
    // The request through the tunnel follows the CONNECT head in the same write.
    client.send(connectRequest("127.0.0.1:" + sitePort()) + "GET /page HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(client.waitUntilClosed());
    // The site's answer must follow the relay's 200 head with nothing in between.
    EXPECT_TRUE(client.received().startsWith("HTTP/1.1 200 Connection Established\r\n\r\nHTTP/1.1 200"))
        << client.received().toStdString();
    EXPECT_TRUE(client.received().endsWith("hello from the site"));
}

// One route under test. upstream is what the relay is told to use, and server is the external
// proxy to start on serverPort with user and password. A nullopt server means no proxy is started.
struct RouteCase {
    const char* name;
    std::optional<UpstreamProxy> upstream;
    std::optional<ProxyServer::Kind> server;
    int serverPort;
    QString user;
    QString password;
};

class LocalWebProxyRouteTest : public LocalWebProxyTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(LocalWebProxyRouteTest, ReachesTheSiteByTunnelAndPlainHttp)
{
    const RouteCase& c = GetParam();
    std::unique_ptr<ProxyServer> proxy;
    if (c.server) {
        // A missing proxy program skips the case instead of failing it; only the Direct case needs
        // nothing installed.
        if (!ProxyServer::available(*c.server))
            GTEST_SKIP() << "proxy server not installed";
        proxy = std::make_unique<ProxyServer>(*c.server, c.serverPort, c.user, c.password);
        ASSERT_TRUE(proxy->running());
    }
    RelayRoute route;
    route.upstream = c.upstream;
    relay.setRoute(route);

    const QByteArray target = "127.0.0.1:" + sitePort();
    const QByteArray tunnelled = fetchThroughTunnel(target);
    EXPECT_TRUE(tunnelled.endsWith("hello from the site")) << tunnelled.toStdString();
    const QByteArray plain = fetchPlain("http://" + target + "/page", target);
    EXPECT_EQ(statusOf(plain), 200) << plain.toStdString();
    EXPECT_TRUE(plain.endsWith("hello from the site"));
    // One request at the site per fetch, whichever route was taken.
    EXPECT_EQ(site.requests().size(), 2);
    if (proxy) // both went through the proxy
        EXPECT_GE(proxy->log().count(sitePort()), 2) << proxy->log().toStdString();
}

// Test names come from RouteCase::name, for example
// Routes/LocalWebProxyRouteTest.ReachesTheSiteByTunnelAndPlainHttp/Socks5Login.
INSTANTIATE_TEST_SUITE_P(
    Routes, LocalWebProxyRouteTest,
    ::testing::Values(RouteCase{"Direct", std::nullopt, std::nullopt, 0, {}, {}},
                      RouteCase{"Socks5", upstream(UpstreamProxy::Type::socks5, kDantePort), ProxyServer::Kind::socks5,
                                kDantePort, {}, {}},
                      RouteCase{"Socks5Login", upstream(UpstreamProxy::Type::socks5, kDanteLoginPort, kUser, kPassword),
                                ProxyServer::Kind::socks5, kDanteLoginPort, kUser, kPassword},
                      RouteCase{"HttpBasic", upstream(UpstreamProxy::Type::http, kTinyproxyPort, kUser, kPassword),
                                ProxyServer::Kind::http, kTinyproxyPort, kUser, kPassword}),
    [](const auto& info) { return std::string(info.param.name); });

// A resolver that knows one made-up name; the namespace has no other.
RelayResolveHook fakeResolver(QStringList* asked)
{
    // Appends every lookup to asked, which must outlive the route. site.test maps to the loopback
    // address and any other name throws, and the relay reports that as a failed lookup (see
    // BoundsNameLookups).
    return [asked](QString host) -> QCoro::Task<QList<QHostAddress>> {
        asked->append(host);
        if (host == QStringLiteral("site.test"))
            co_return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)};
        throw std::runtime_error("no such name");
    };
}

TEST_F(LocalWebProxyTest, ResolvesNamesWithTheRoutesResolverOnEveryPath)
{
    // Needs both proxy programs, because the loop runs the direct, SOCKS5 and HTTP routes in turn.
    const bool haveProxies = ProxyServer::available(ProxyServer::Kind::socks5) &&
                             ProxyServer::available(ProxyServer::Kind::http);
    if (!haveProxies)
        GTEST_SKIP() << "proxy servers not installed";
    ProxyServer dante(ProxyServer::Kind::socks5, kDantePort);
    ProxyServer tinyproxy(ProxyServer::Kind::http, kTinyproxyPort, kUser, kPassword);
    ASSERT_TRUE(dante.running() && tinyproxy.running());

    // nullopt is the direct route.
    const std::optional<UpstreamProxy> upstreams[] = {
        std::nullopt, upstream(UpstreamProxy::Type::socks5, kDantePort),
        upstream(UpstreamProxy::Type::http, kTinyproxyPort, kUser, kPassword)};
    const QByteArray target = "site.test:" + sitePort();
    for (const auto& proxy : upstreams) {
        QStringList asked;
        RelayRoute route;
        route.upstream = proxy;
        route.resolve = fakeResolver(&asked);
        relay.setRoute(route);
        // Neither proxy can resolve "site.test": an answer means the name was resolved here.
        EXPECT_TRUE(fetchThroughTunnel(target).endsWith("hello from the site"));
        EXPECT_TRUE(fetchPlain("http://" + target + "/page", target).endsWith("hello from the site"));
        // The route's resolver must be asked once per fetch, which gives 2 for the tunnel and the
        // plain GET together.
        EXPECT_EQ(asked.count(QStringLiteral("site.test")), 2);
        // The site still sees the name in Host, so resolving only changes where the relay connects
        // and not what it sends.
        EXPECT_EQ(site.requests().last().headers.value("host"), target);
    }
    EXPECT_FALSE(dante.log().contains(QStringLiteral("site.test")));
}

struct FailureCase {
    const char* name;
    int status;
    const char* bodyPart;
};

class LocalWebProxyFailureTest : public LocalWebProxyTest {
protected:
    // Sends the request and expects an error answer naming what went wrong.
    void expectFailure(const QByteArray& request, int status, const QString& bodyPart, bool reported = true)
    {
        // The spy exists before the request is sent, so a signal emitted during the exchange is
        // caught. With reported set, exactly one must arrive, and its first argument must hold the
        // same text as the body.
        QSignalSpy failures(&relay, &LocalWebProxy::failure);
        RelayTestClient client(relay.port());
        client.send(request);
        ASSERT_TRUE(client.waitUntilClosed()) << request.toStdString();
        const QByteArray answer = client.received();
        EXPECT_EQ(statusOf(answer), status) << answer.toStdString();
        EXPECT_TRUE(QString::fromUtf8(answer).contains(bodyPart)) << answer.toStdString();
        // Every error answer has a UTF-8 plain-text body.
        EXPECT_TRUE(answer.contains("Content-Type: text/plain; charset=utf-8\r\n"));
        if (reported) {
            ASSERT_EQ(failures.size(), 1);
            EXPECT_TRUE(failures.first().first().toString().contains(bodyPart));
        } else {
            EXPECT_EQ(failures.size(), 0);
        }
    }
};

TEST_F(LocalWebProxyFailureTest, AnswersMalformedRequestsWith400)
{
    // The cases are a line with no target or version, a request with no version, a header without
    // a colon, and a DEL byte inside the target. Each must give 400 with "Bad " in the body.
    const QByteArray cases[] = {"GARBAGE\r\n\r\n", "GET /no-version\r\n\r\n", "GET http://a/ HTTP/1.1\r\nNoColon\r\n\r\n",
                                "GET http://a/\x7f HTTP/1.1\r\n\r\n"};
    for (const QByteArray& request : cases)
        expectFailure(request, 400, QStringLiteral("Bad "));
}

TEST_F(LocalWebProxyFailureTest, AsksForTheCredentialWith407)
{
    // One request lacks the credential and the other carries a wrong Basic one. Both must get 407
    // with a Proxy-Authenticate challenge, and neither may reach the site.
    const QByteArray target = "127.0.0.1:" + sitePort();
    const QByteArray withoutCredential = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n";
    const QByteArray wrongCredential = "GET http://" + target + "/page HTTP/1.1\r\nHost: " + target +
                                       "\r\nProxy-Authorization: Basic " + QByteArray("harborline:guess").toBase64() +
                                       "\r\n\r\n";
    for (const QByteArray& request : {withoutCredential, wrongCredential}) {
        RelayTestClient client(relay.port());
        client.send(request);
        ASSERT_TRUE(client.waitUntilClosed());
        EXPECT_EQ(statusOf(client.received()), 407);
        EXPECT_TRUE(client.received().contains("\r\nProxy-Authenticate: Basic realm=\"Harborline\"\r\n"));
    }
    EXPECT_TRUE(site.requests().isEmpty());
}

TEST_F(LocalWebProxyFailureTest, RefusesHeadersOver64KiB)
{
    // The 70 KiB header goes past the 64 KiB head limit in the test name, so the relay must answer
    // 431 instead of buffering more.
    const QByteArray huge = "GET http://127.0.0.1/ HTTP/1.1\r\nX-Fill: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n";
    expectFailure(huge, 431, QStringLiteral("HTTP header too large"));
}

TEST_F(LocalWebProxyFailureTest, ReportsUpstreamAndTargetFailures)
{
    ScriptedTcpServer silent(ScriptedTcpServer::silent());
    ScriptedTcpServer garbage(ScriptedTcpServer::answerWith("HTTP/1.0 400 Bad Request\r\n\r\n"));
    ScriptedTcpServer socksRefusing(ScriptedTcpServer::answerWith(QByteArray("\x05\xff", 2)));
    const QByteArray site = "127.0.0.1:" + sitePort();
    struct Case {
        std::optional<UpstreamProxy> upstream;
        QByteArray target;
        int status;
        QString bodyPart;
    };
    // A closed port gives 502 "refused". A silent server gives 504 once upstreamTimeout runs out.
    // garbage sends an HTTP 400, which a SOCKS5 route must reject as not SOCKS5 and an HTTP route
    // as a refusal. socksRefusing sends a fixed reply that must read as no usable authentication
    // method.
    const Case cases[] = {
        {std::nullopt, "127.0.0.1:" + QByteArray::number(kClosedPort), 502, QStringLiteral("Connection refused")},
        {upstream(UpstreamProxy::Type::http, kClosedPort), site, 502,
         QStringLiteral("Could not connect to the proxy 127.0.0.1:%1: Connection refused").arg(kClosedPort)},
        {upstream(UpstreamProxy::Type::socks5, kClosedPort), site, 502, QStringLiteral("Could not connect to the proxy")},
        {upstream(UpstreamProxy::Type::http, silent.port()), site, 504, QStringLiteral("did not answer in time")},
        {upstream(UpstreamProxy::Type::socks5, silent.port()), site, 504, QStringLiteral("did not answer in time")},
        {upstream(UpstreamProxy::Type::socks5, garbage.port()), site, 502, QStringLiteral("Not a SOCKS5 proxy")},
        {upstream(UpstreamProxy::Type::socks5, socksRefusing.port()), site, 502,
         QStringLiteral("SOCKS5 proxy accepts none of our authentication methods")},
        {upstream(UpstreamProxy::Type::http, garbage.port()), site, 502,
         QStringLiteral("Proxy refused the connection (HTTP/1.0 400 Bad Request)")},
    };
    for (const Case& c : cases) {
        RelayRoute route;
        route.upstream = c.upstream;
        relay.setRoute(route);
        SCOPED_TRACE(c.bodyPart.toStdString());
        // Each case is sent twice, so one message must contain both the generic "Could not reach
        // <target>" text and the specific cause.
        expectFailure(connectRequest(c.target), c.status, QStringLiteral("Could not reach ") + QString::fromLatin1(c.target));
        expectFailure(connectRequest(c.target), c.status, c.bodyPart);
    }
}

TEST_F(LocalWebProxyFailureTest, ReportsWrongProxyLogins)
{
    if (!ProxyServer::available(ProxyServer::Kind::socks5) || !ProxyServer::available(ProxyServer::Kind::http))
        GTEST_SKIP() << "proxy servers not installed";
    // Both proxies require kUser and kPassword. A wrong password, and for SOCKS5 a missing login,
    // must each give 502 with the proxy's reason in the message.
    ProxyServer dante(ProxyServer::Kind::socks5, kDanteLoginPort, kUser, kPassword);
    ProxyServer tinyproxy(ProxyServer::Kind::http, kTinyproxyPort, kUser, kPassword);
    ASSERT_TRUE(dante.running() && tinyproxy.running());
    const QByteArray target = "127.0.0.1:" + sitePort();
    struct Case {
        UpstreamProxy upstream;
        QString bodyPart;
    };
    const Case cases[] = {
        {upstream(UpstreamProxy::Type::socks5, kDanteLoginPort, kUser, QStringLiteral("wrong")),
         QStringLiteral("SOCKS5 authentication failed")},
        {upstream(UpstreamProxy::Type::socks5, kDanteLoginPort), QStringLiteral("SOCKS5 proxy accepts none of our authentication methods")},
        {upstream(UpstreamProxy::Type::http, kTinyproxyPort, kUser, QStringLiteral("wrong")),
         QStringLiteral("Proxy requires a valid username and password")},
    };
    for (const Case& c : cases) {
        RelayRoute route;
        route.upstream = c.upstream;
        relay.setRoute(route);
        expectFailure(connectRequest(target), 502, c.bodyPart);
    }
    // No case may have reached the site.
    EXPECT_TRUE(site.requests().isEmpty());
}

TEST_F(LocalWebProxyFailureTest, RefusesOtherSchemesAndUnavailableRoutes)
{
    expectFailure(getRequest("https://127.0.0.1:" + sitePort() + "/page", "127.0.0.1"), 502,
                  QStringLiteral("Only http:// and CONNECT requests are supported"));
    RelayRoute route;
    route.unavailable = QStringLiteral("The SOCKS5 route could not start");
    relay.setRoute(route);
    expectFailure(connectRequest("127.0.0.1:" + sitePort()), 502, route.unavailable);
    EXPECT_TRUE(site.requests().isEmpty());
}

TEST_F(LocalWebProxyFailureTest, BoundsNameLookups)
{
    QStringList asked;
    RelayRoute route;
    route.resolve = fakeResolver(&asked);
    relay.setRoute(route);
    // The exception message from the resolver ends up in the body after the "Name lookup failed: "
    // prefix.
    expectFailure(connectRequest("unknown.test:80"), 502, QStringLiteral("Name lookup failed: no such name"));

    // The QTimer lives in the coroutine frame, so it survives the co_await. The 3000 ms wait
    // outlasts resolveTimeout and must be cut off with 504.
    route.resolve = [](QString) -> QCoro::Task<QList<QHostAddress>> {
        QTimer timer;
        timer.start(3000);
        co_await timer;
        co_return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)};
    };
    relay.setRoute(route);
    expectFailure(connectRequest("slow.test:80"), 504, QStringLiteral("Name lookup timed out"));
}

TEST(LocalWebProxyTargets, RefusesThisMachineAndLocalLinkByDefault)
{
    LocalHttpServer site;
    site.route("/page", test::HttpRoute::ok("secret"));
    // Without testLimits the relay must refuse targets on this machine.
    LocalWebProxy relay; // default limits: loopback refused
    ASSERT_TRUE(relay.start());
    const QByteArray credential = "Proxy-Authorization: " + relay.credential().authorization().toLatin1() + "\r\n";
    const QByteArray port = QByteArray::number(site.port());
    // The targets are IPv4 and IPv6 loopback, localhost, IPv4-mapped loopback, the unspecified
    // address, a link-local address and the relay's own port. Each must get 403 with "refused" for
    // both CONNECT and GET.
    const QByteArray targets[] = {"127.0.0.1:" + port, "localhost:" + port, "[::1]:" + port, "[::ffff:127.0.0.1]:" + port,
                                  "0.0.0.0:" + port, "169.254.1.1:80", "127.0.0.1:" + QByteArray::number(relay.port())};
    for (const QByteArray& target : targets) {
        for (const QByteArray& request :
             {"CONNECT " + target + " HTTP/1.1\r\n" + credential + "\r\n",
              "GET http://" + target + "/page HTTP/1.1\r\nHost: " + target + "\r\n" + credential + "\r\n"}) {
            RelayTestClient client(relay.port());
            client.send(request);
            ASSERT_TRUE(client.waitUntilClosed());
            EXPECT_EQ(statusOf(client.received()), 403) << request.toStdString() << client.received().toStdString();
            EXPECT_TRUE(client.received().contains("refused"));
        }
    }
    // No refused target may have reached the site.
    EXPECT_TRUE(site.requests().isEmpty());
}

TEST_F(LocalWebProxyTest, AnswersPastTheConnectionCapWith503)
{
    RelayLimits limits = testLimits();
    // With a cap of three, three idle clients fill every slot.
    limits.maxConnections = 3;
    LocalWebProxy capped(limits);
    ASSERT_TRUE(capped.start());
    std::vector<std::unique_ptr<RelayTestClient>> idle;
    for (int i = 0; i < 3; ++i)
        idle.push_back(std::make_unique<RelayTestClient>(capped.port()));
    // qWaitFor runs the event loop until the relay has counted all three; otherwise the extra
    // client could be accepted before the slots were full.
    ASSERT_TRUE(QTest::qWaitFor([&] { return capped.openConnections() == 3; }, 5000));

    RelayTestClient extra(capped.port());
    ASSERT_TRUE(extra.waitUntilClosed());
    // The fourth client gets 503 and is closed without sending anything.
    EXPECT_EQ(statusOf(extra.received()), 503);
    EXPECT_TRUE(extra.received().contains("Too many open connections"));

    // Destroying the last idle client closes its socket, and the relay must then free its slot.
    idle.pop_back();
    ASSERT_TRUE(QTest::qWaitFor([&] { return capped.openConnections() == 2; }, 5000));
    RelayTestClient next(capped.port());
    next.send("GET http://127.0.0.1:" + sitePort() + "/page HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(next.waitUntilClosed());
    // The request has no credential, so a 407 here shows the client was served normally again.
    EXPECT_EQ(statusOf(next.received()), 407); // served again, and still asking for the credential
}

TEST_F(LocalWebProxyTest, KeepsAHalfClosedTunnelOpenForTheAnswer)
{
    // echoAfterEnd answers only after it sees end-of-stream. The relay must therefore pass the
    // client's half-close on while keeping the return direction open. This runs directly, and also
    // through SOCKS5 when Dante is installed and running.
    ScriptedTcpServer echo(ScriptedTcpServer::echoAfterEnd());
    std::unique_ptr<ProxyServer> dante;
    if (ProxyServer::available(ProxyServer::Kind::socks5))
        dante = std::make_unique<ProxyServer>(ProxyServer::Kind::socks5, kDantePort);
    std::vector<std::optional<UpstreamProxy>> routes{std::nullopt};
    if (dante && dante->running())
        routes.push_back(upstream(UpstreamProxy::Type::socks5, kDantePort));
    for (const auto& proxy : routes) {
        RelayRoute route;
        route.upstream = proxy;
        relay.setRoute(route);
        RelayTestClient client(relay.port());
        client.send(connectRequest("127.0.0.1:" + QByteArray::number(echo.port())));
        ASSERT_TRUE(client.waitForHead());
        ASSERT_EQ(statusOf(client.takeReceived()), 200);
        client.send("ping");
        client.finishSending(); // the server answers only once it has seen the end
        ASSERT_TRUE(client.waitUntilClosed());
        EXPECT_EQ(client.received(), QByteArray("echo:ping"));
    }
}

TEST_F(LocalWebProxyTest, KeepsOtherTunnelsWorkingWhileRequestsFail)
{
    // A tunnel is opened first and must keep working while other connections fail.
    RelayTestClient tunnel(relay.port());
    tunnel.send(connectRequest("127.0.0.1:" + sitePort()));
    ASSERT_TRUE(tunnel.waitForHead());
    ASSERT_EQ(statusOf(tunnel.takeReceived()), 200);

    // The failing inputs are malformed bytes, a refused target, and a CONNECT without a
    // credential.
    for (const QByteArray& bad : {QByteArray("GARBAGE\r\n\r\n"), connectRequest("127.0.0.1:" + QByteArray::number(kClosedPort)),
                                  QByteArray("CONNECT 127.0.0.1:1 HTTP/1.1\r\n\r\n")}) {
        RelayTestClient client(relay.port());
        client.send(bad);
        ASSERT_TRUE(client.waitUntilClosed());
        EXPECT_NE(statusOf(client.received()), 200);
    }
    tunnel.send("GET /page HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(tunnel.waitUntilClosed());
    EXPECT_TRUE(tunnel.received().endsWith("hello from the site"));
}

TEST_F(LocalWebProxyTest, KeepsItsPortAcrossRouteChangesAndRestarts)
{
    // A route change must not move the port, port() reads 0 while stopped, and a restart must bind
    // the same port again.
    const quint16 port = relay.port();
    RelayRoute route;
    route.upstream = upstream(UpstreamProxy::Type::socks5, kDantePort);
    relay.setRoute(route);
    EXPECT_EQ(relay.port(), port);
    relay.stop();
    EXPECT_EQ(relay.port(), 0);
    ASSERT_TRUE(relay.start());
    EXPECT_EQ(relay.port(), port);
}

TEST_F(LocalWebProxyTest, DropsOpenConnectionsWhenTheRouteChanges)
{
    RelayTestClient tunnel(relay.port());
    tunnel.send(connectRequest("127.0.0.1:" + sitePort()));
    ASSERT_TRUE(tunnel.waitForHead());
    // Changing the route must close the open tunnel, and the open-connection count must fall to
    // zero.
    relay.setRoute(RelayRoute{});
    EXPECT_TRUE(tunnel.waitUntilClosed());
    EXPECT_TRUE(QTest::qWaitFor([&] { return relay.openConnections() == 0; }, 5000));
}

TEST_F(LocalWebProxyTest, StopsReadingFromTheSiteWhileTheBrowserDoesNotRead)
{
    test::StreamingHttpServer flood("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n");
    RelayTestClient client(relay.port());
    // The client's read buffer is limited to 64 KiB.
    client.limitReadBuffer(64 * 1024);
    const QByteArray target = "127.0.0.1:" + QByteArray::number(flood.port());
    client.send(getRequest("http://" + target + "/", target));
    // More than 1 MiB must leave flood first, and then 1.5 s more pass. The total must still stay
    // below kLoopbackTransitSlack, which shows the relay stopped reading from the site once it
    // could not deliver.
    ASSERT_TRUE(QTest::qWaitFor([&] { return flood.sentBytes() > 1024 * 1024; }, 10000));
    QTest::qWait(1500);
    // Only kernel buffers and the relay's bounded buffers hold what was sent.
    EXPECT_LT(flood.sentBytes(), test::kLoopbackTransitSlack);
}

TEST_F(LocalWebProxyTest, DialsThroughTheCurrentRoute)
{
    // dial connects through the current route, here direct, and yields an open socket; a refused
    // port must throw RelayError.
    RelaySocketPtr socket = test::await(relay.dial(QStringLiteral("127.0.0.1"), site.port()));
    ASSERT_TRUE(socket && socket->isOpen());
    EXPECT_THROW(test::await(relay.dial(QStringLiteral("127.0.0.1"), quint16(kClosedPort))), RelayError);
}

TEST(LocalWebProxyCredential, IsFreshForEachRelay)
{
    // Two relays must get different passwords of at least 32 characters, and the authorization
    // value uses the Basic scheme.
    LocalWebProxy first;
    LocalWebProxy second;
    EXPECT_GE(first.credential().password.size(), 32);
    EXPECT_NE(first.credential().password, second.credential().password);
    EXPECT_TRUE(first.credential().authorization().startsWith(QStringLiteral("Basic ")));
}

} // namespace
} // namespace hl
