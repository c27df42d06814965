/*
 * Checks SiteNetwork, which turns AppSettings into a SiteNetworkConfig and applies it by setting
 * up a local relay, an optional download client and the in-app browser's proxy. The config tests
 * cover normalisation, activity rules and equality. The network tests await apply() with a
 * browserProxy hook that records each call. They use a local HTTP site, and real proxy and DNS
 * servers when those are installed, skipping otherwise. Applies are expected to run one at a time
 * in call order, to bump the generation only on a real change, to keep the relay port, and to fail
 * rather than go direct; testDns and testProxy are checked for their answer text and errors.
 */
#include "net/site_network.h"

#include "support/dns_test_servers.h"
#include "models/app_settings.h"
#include "net/dns_message.h"
#include "relay_test_support.h"
#include "support/coro.h"
#include "support/local_http_server.h"
#include "support/proxy_servers.h"
#include "support/scripted_engine.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>

#include <QCoroTimer>

#include <gtest/gtest.h>

namespace hl {
namespace {

using test::LocalHttpServer;
using test::ProxyServer;
using test::RelayTestClient;
using test::statusOf;
using namespace std::chrono_literals;

// Fixed ports for the servers that need them in their configuration.
constexpr int kDantePort = 43301;
constexpr int kTinyproxyPort = 43302;
constexpr int kDnsmasqPort = 43303;
constexpr int kDohPort = 43304;
constexpr int kClosedPort = 43399; // nothing listens here

// Credentials for the proxies that need authentication.
const QString kUser = QStringLiteral("netuser");
const QString kPassword = QStringLiteral("pa55-word");
const QString kLocalhost = QStringLiteral("127.0.0.1");

// --- configuration ---

AppSettings siteSettings(bool proxyEnabled, std::int64_t type, QString host, std::int64_t port, bool dnsEnabled,
                         std::int64_t mode, QString server)
{
    // User and password are fixed at "u" and "p", so only the fields a case names vary.
    AppSettings settings;
    settings.siteProxyEnabled = proxyEnabled;
    settings.siteProxyType = type;
    settings.siteProxyHost = std::move(host);
    settings.siteProxyPort = port;
    settings.siteProxyUser = QStringLiteral("u");
    settings.siteProxyPass = QStringLiteral("p");
    settings.siteDnsEnabled = dnsEnabled;
    settings.siteDnsMode = mode;
    settings.siteDnsServer = std::move(server);
    return settings;
}

TEST(SiteNetworkConfig, IsDerivedFromTheSettings)
{
    struct Case {
        const char* name;
        AppSettings settings;
        SiteProxyType type;
        const char* host;
        bool proxyActive;
        SiteDnsMode mode;
        const char* server;
        bool dnsActive;
    };
    const Case cases[] = {
        {"socks", siteSettings(true, 1, QStringLiteral(" proxy.test "), 1080, false, 1, {}), SiteProxyType::socks5,
         "proxy.test", true, SiteDnsMode::https, "", false},
        {"other type is http", siteSettings(true, 7, QStringLiteral("p"), 8080, false, 1, {}), SiteProxyType::http, "p",
         true, SiteDnsMode::https, "", false},
        {"port 0", siteSettings(true, 0, QStringLiteral("p"), 0, false, 1, {}), SiteProxyType::http, "p", false,
         SiteDnsMode::https, "", false},
        {"port 70000", siteSettings(true, 0, QStringLiteral("p"), 70000, false, 1, {}), SiteProxyType::http, "p", false,
         SiteDnsMode::https, "", false},
        {"port 65535", siteSettings(true, 0, QStringLiteral("p"), 65535, false, 1, {}), SiteProxyType::http, "p", true,
         SiteDnsMode::https, "", false},
        {"blank host", siteSettings(true, 0, QStringLiteral("  "), 8080, false, 1, {}), SiteProxyType::http, "", false,
         SiteDnsMode::https, "", false},
        {"proxy disabled", siteSettings(false, 1, QStringLiteral("p"), 8080, false, 1, {}), SiteProxyType::socks5, "p",
         false, SiteDnsMode::https, "", false},
        {"plain dns", siteSettings(false, 0, {}, 0, true, 0, QStringLiteral(" 9.9.9.9 ")), SiteProxyType::http, "",
         false, SiteDnsMode::plain, "9.9.9.9", true},
        {"other mode is https", siteSettings(false, 0, {}, 0, true, 3, QStringLiteral("dns.test")),
         SiteProxyType::http, "", false, SiteDnsMode::https, "dns.test", true},
        {"blank server", siteSettings(false, 0, {}, 0, true, 1, QStringLiteral(" ")), SiteProxyType::http, "", false,
         SiteDnsMode::https, "", false},
        {"dns disabled", siteSettings(false, 0, {}, 0, false, 0, QStringLiteral("1.1.1.1")), SiteProxyType::http, "",
         false, SiteDnsMode::plain, "1.1.1.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SiteNetworkConfig config = SiteNetworkConfig::fromSettings(c.settings);
        EXPECT_EQ(config.proxyType, c.type);
        EXPECT_EQ(config.proxyHost, QString::fromLatin1(c.host));
        EXPECT_EQ(config.proxyActive(), c.proxyActive);
        EXPECT_EQ(config.dnsMode, c.mode);
        EXPECT_EQ(config.dnsServer, QString::fromLatin1(c.server));
        EXPECT_EQ(config.dnsActive(), c.dnsActive);
        EXPECT_EQ(config.isOff(), !c.proxyActive && !c.dnsActive);
        // upstream() is present exactly when the proxy is active.
        EXPECT_EQ(config.upstream().has_value(), c.proxyActive);
    }
    // A default config is off, with HTTP type, https DNS mode and port 0.
    const SiteNetworkConfig initial;
    EXPECT_TRUE(initial.isOff());
    EXPECT_EQ(initial.proxyType, SiteProxyType::http);
    EXPECT_EQ(initial.dnsMode, SiteDnsMode::https);
    EXPECT_EQ(initial.proxyPort, 0);
}

TEST(SiteNetworkConfig, ComparesWhatTheRouteIsBuiltFrom)
{
    // Proxy and DNS are both active in the base, so a change on either side shows.
    const AppSettings base = siteSettings(true, 1, QStringLiteral("p"), 1080, true, 0, QStringLiteral("9.9.9.9"));
    struct Case {
        const char* name;
        std::function<void(AppSettings&)> change;
        bool equal;
    };
    // Only the normalised route counts. Extra spacing, or a type value that still means SOCKS5,
    // compares equal; any change to credentials, port, type, a switch or the DNS differs.
    const Case cases[] = {
        {"nothing", [](AppSettings&) {}, true},
        {"host spacing", [](AppSettings& s) { s.siteProxyHost = QStringLiteral(" p "); }, true},
        {"other type value that is still socks", [](AppSettings& s) { s.siteProxyType = 1; }, true},
        {"password", [](AppSettings& s) { s.siteProxyPass = QStringLiteral("q"); }, false},
        {"user", [](AppSettings& s) { s.siteProxyUser = QStringLiteral("v"); }, false},
        {"port", [](AppSettings& s) { s.siteProxyPort = 1081; }, false},
        {"type", [](AppSettings& s) { s.siteProxyType = 0; }, false},
        {"proxy off", [](AppSettings& s) { s.siteProxyEnabled = false; }, false},
        {"dns mode", [](AppSettings& s) { s.siteDnsMode = 1; }, false},
        {"dns server", [](AppSettings& s) { s.siteDnsServer = QStringLiteral("1.1.1.1"); }, false},
        {"dns off", [](AppSettings& s) { s.siteDnsEnabled = false; }, false},
    };
    const SiteNetworkConfig reference = SiteNetworkConfig::fromSettings(base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings changed = base;
        c.change(changed);
        const SiteNetworkConfig config = SiteNetworkConfig::fromSettings(changed);
        EXPECT_EQ(config == reference, c.equal);
        if (c.equal) {
            // Equal configs must also hash equally.
            EXPECT_EQ(qHash(config), qHash(reference));
        }
    }
    // Only being active counts, not the switch: an enabled DNS without a server is as off as a disabled one.
    AppSettings blankServer = siteSettings(false, 0, {}, 0, true, 1, {});
    AppSettings disabled = siteSettings(false, 0, {}, 0, false, 1, {});
    EXPECT_EQ(SiteNetworkConfig::fromSettings(blankServer), SiteNetworkConfig::fromSettings(disabled));
}

// --- the network ---

struct Fetched {
    // HTTP status, or 0 when no reply or no status arrived.
    int status = 0;
    QByteArray body;
    QString error; // empty on success
};

// Runs a nested QEventLoop until the reply finishes or 15 s pass. The timer has the loop as its
// context, so it cannot fire once this call has returned. isFinished is checked before exec in
// case the reply is already done, and again afterwards to tell a timeout from an answer; on
// timeout the reply is aborted. deleteLater frees the reply on a later pass of the loop.
Fetched fetch(QNetworkAccessManager* client, const QString& url)
{
    Fetched result;
    QNetworkReply* reply = client->get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    if (!reply->isFinished()) {
        result.error = QStringLiteral("no answer in time");
        reply->abort();
    } else {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError)
            result.error = reply->errorString();
    }
    reply->deleteLater();
    return result;
}

// Proxies write their log lines a moment after the connection.
bool logShows(const ProxyServer& server, const QString& text)
{
    // Polls the proxy's log for up to 5 s while the event loop runs.
    return QTest::qWaitFor([&] { return server.log().contains(text); }, 5000);
}

SiteNetworkConfig proxyConfig(SiteProxyType type, int port, QString user = {}, QString password = {})
{
    SiteNetworkConfig config;
    config.proxyEnabled = true;
    config.proxyType = type;
    config.proxyHost = kLocalhost;
    config.proxyPort = port;
    config.proxyUser = std::move(user);
    config.proxyPass = std::move(password);
    return config;
}

// Takes the config by value, so the given proxy settings stay and DNS is added on top.
SiteNetworkConfig withDns(SiteNetworkConfig config, SiteDnsMode mode, QString server)
{
    config.dnsEnabled = true;
    config.dnsMode = mode;
    config.dnsServer = std::move(server);
    return config;
}

// Two-second upstream and connect limits bound the wait in the tests that point at kClosedPort.
// Loopback targets must be allowed for the local site.
RelayLimits testLimits()
{
    RelayLimits limits;
    limits.allowLoopbackTargets = true; // the test servers live on 127.0.0.1
    limits.upstreamTimeout = 2000ms;
    limits.connectTimeout = 2000ms;
    limits.resolveTimeout = 3000ms;
    return limits;
}

struct BrowserCall {
    std::optional<QString> host;
    std::int64_t port = 0;
};

// Records one browserProxy call and logs "start n" and "end n" around an optional single-shot
// timer wait, where n is 1 plus the calls already recorded. Calls that run one after another give
// start 1, end 1, start 2; overlapping calls would interleave. Returns `answer` as the browser's
// reply.
QCoro::Task<bool> recordBrowserCall(QList<BrowserCall>* calls, QStringList* steps, std::optional<QString> host,
                                    std::int64_t port, std::chrono::milliseconds delay, bool answer)
{
    const int n = int(calls->size()) + 1;
    calls->append(BrowserCall{host, port});
    steps->append(QStringLiteral("start %1").arg(n));
    if (delay.count() > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delay);
        co_await timer;
    }
    steps->append(QStringLiteral("end %1").arg(n));
    co_return answer;
}

class SiteNetworkTest : public ::testing::Test {
protected:
    // Every test's site serves /page with a fixed plain-text body, which fetch results are
    // compared against.
    void SetUp() override { site.route("/page", test::HttpRoute::ok("hello from the site", "text/plain")); }

    // The hook captures `this` and reads browserDelay at call time, so a network built from these
    // options must not outlive the fixture. Three 300 ms UDP waits keep a silent DNS server's
    // failure short.
    SiteNetworkOptions options()
    {
        SiteNetworkOptions options;
        options.relayLimits = testLimits();
        options.dnsOptions.udpWaits = {300ms, 300ms, 300ms};
        options.browserProxy = [this](std::optional<QString> host, std::int64_t port) {
            return recordBrowserCall(&browserCalls, &browserSteps, std::move(host), port, browserDelay, true);
        };
        return options;
    }
    QString sitePort() const { return QString::number(site.port()); }
    QString pageUrl(const QString& host = kLocalhost) const
    {
        return QStringLiteral("http://%1:%2/page").arg(host, sitePort());
    }

    LocalHttpServer site;
    QList<BrowserCall> browserCalls;
    QStringList browserSteps;
    std::chrono::milliseconds browserDelay{0};
};

TEST_F(SiteNetworkTest, OffKeepsTheRelayForTheBrowserButOffersNoClient)
{
    SiteNetwork network(nullptr, options());
    // Before the first apply there is no relay.
    EXPECT_EQ(network.proxy(), nullptr);
    test::await(network.apply(SiteNetworkConfig{}));
    ASSERT_NE(network.proxy(), nullptr);
    EXPECT_EQ(network.client(), nullptr);
    EXPECT_EQ(network.label(), QStringLiteral("Direct"));
    EXPECT_EQ(network.description(), QStringLiteral("Sites are opened directly with the system network settings."));
    EXPECT_TRUE(network.error().isEmpty());
    // Generation counts applied route changes, starting at 1 with the first apply.
    EXPECT_EQ(network.generation(), 1);
    ASSERT_EQ(browserCalls.size(), 1);
    EXPECT_EQ(browserCalls.first().host, kLocalhost);
    EXPECT_EQ(browserCalls.first().port, network.proxy()->port());

    // A proxy on port 70000 is inactive: the route stays direct.
    const SiteNetworkConfig inactive = proxyConfig(SiteProxyType::socks5, 70000);
    // The inactive config differs from the default in its fields, so its first apply counts
    // (generation 2) and the repeat does not; the route stays direct.
    test::await(network.apply(inactive));
    test::await(network.apply(inactive));
    EXPECT_EQ(network.generation(), 2);
    EXPECT_EQ(network.label(), QStringLiteral("Direct"));
    EXPECT_EQ(network.client(), nullptr);
    EXPECT_FALSE(network.proxy()->route().upstream.has_value());
}

TEST_F(SiteNetworkTest, RebuildsTheRouteOnlyWhenItChangesAndKeepsThePort)
{
    SiteNetwork network(nullptr, options());
    const SiteNetworkConfig first = proxyConfig(SiteProxyType::socks5, kDantePort, kUser, kPassword);
    test::await(network.apply(first));
    ASSERT_NE(network.proxy(), nullptr);
    // The port and client are kept to compare later applies against.
    const quint16 port = network.proxy()->port();
    QNetworkAccessManager* client = network.client();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(network.generation(), 1);

    // An equal config changes nothing: the generation and the client object stay the same.
    test::await(network.apply(first));
    EXPECT_EQ(network.generation(), 1);
    EXPECT_EQ(network.client(), client);

    SiteNetworkConfig otherPassword = first;
    otherPassword.proxyPass = QStringLiteral("changed");
    // A new password rebuilds the route (generation 2), while the relay keeps its port, so the
    // browser's setting stays valid.
    test::await(network.apply(otherPassword));
    EXPECT_EQ(network.generation(), 2);
    EXPECT_NE(network.client(), nullptr);
    EXPECT_EQ(network.proxy()->port(), port);
    EXPECT_EQ(network.proxy()->route().upstream->password, QStringLiteral("changed"));

    test::await(network.apply(SiteNetworkConfig{}));
    EXPECT_EQ(network.generation(), 3);
    EXPECT_EQ(network.client(), nullptr);
    EXPECT_FALSE(network.proxy()->route().upstream.has_value());
    EXPECT_EQ(network.proxy()->port(), port);
    // One browser call for each of the three generations.
    EXPECT_EQ(browserCalls.size(), 3);
}

TEST_F(SiteNetworkTest, AppliesOneAfterAnotherInOrder)
{
    // 60 ms per browser call gives the applies time to overlap if they were not run one at a time.
    browserDelay = 60ms;
    SiteNetwork network(nullptr, options());
    QSignalSpy changes(&network, &SiteNetwork::changed);
    const SiteNetworkConfig configs[] = {proxyConfig(SiteProxyType::socks5, 1081), proxyConfig(SiteProxyType::http, 8081),
                                         withDns(SiteNetworkConfig{}, SiteDnsMode::plain, QStringLiteral("10.0.0.53"))};
    // All three applies start before any is awaited. The step list shows each browser call ending
    // before the next begins, and the final config is the last one given.
    std::vector<QCoro::Task<void>> running;
    for (const SiteNetworkConfig& config : configs)
        running.push_back(network.apply(config));
    for (QCoro::Task<void>& task : running)
        test::await(std::move(task));
    EXPECT_EQ(browserSteps, QStringList({QStringLiteral("start 1"), QStringLiteral("end 1"), QStringLiteral("start 2"),
                                         QStringLiteral("end 2"), QStringLiteral("start 3"), QStringLiteral("end 3")}));
    EXPECT_EQ(network.generation(), 3);
    EXPECT_EQ(changes.size(), 3);
    EXPECT_EQ(network.config(), configs[2]);
    EXPECT_EQ(network.label(), QStringLiteral("Custom DNS"));
}

TEST_F(SiteNetworkTest, ATurnThatFailsLetsTheNextOneRun)
{
    SiteNetworkOptions failing = options();
    int calls = 0;
    // The hook throws on every call. The first apply reports the error, and the second still runs
    // instead of getting stuck behind the failed one.
    failing.browserProxy = [&calls](std::optional<QString>, std::int64_t) -> QCoro::Task<bool> {
        ++calls;
        throw EngineException(QStringLiteral("browser gone"));
    };
    SiteNetwork network(nullptr, failing);
    auto first = network.apply(proxyConfig(SiteProxyType::socks5, 1081));
    auto second = network.apply(proxyConfig(SiteProxyType::http, 8081));
    test::await(std::move(first));
    // Checked between the awaits, since the second apply may replace the error.
    EXPECT_EQ(network.error(), QStringLiteral("Could not configure the in-app browser: browser gone"));
    test::await(std::move(second));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(network.generation(), 2);
    EXPECT_EQ(network.config().proxyType, SiteProxyType::http);
}

TEST_F(SiteNetworkTest, TellsTheEngineWhereTheRelayListens)
{
    test::ScriptedEngine engine;
    SiteNetworkOptions engineOptions = options();
    // With no browserProxy hook, the network is expected to call setWebProxy on the engine
    // instead.
    engineOptions.browserProxy = nullptr;
    SiteNetwork network(&engine, engineOptions);
    test::await(network.apply(proxyConfig(SiteProxyType::socks5, 1081)));
    EXPECT_EQ(engine.countOf(QStringLiteral("setWebProxy")), 1);
    EXPECT_TRUE(network.error().isEmpty());

    // From here on setWebProxy fails. The failure is reported for a proxied route but not for the
    // off route, though setWebProxy is still called each time, three in all.
    engine.failOn(QStringLiteral("setWebProxy"), QStringLiteral("no web view"));
    test::await(network.apply(proxyConfig(SiteProxyType::socks5, 1082)));
    EXPECT_EQ(network.error(), QStringLiteral("Could not configure the in-app browser: no web view"));
    // With no route configured, the browser's answer does not matter.
    test::await(network.apply(SiteNetworkConfig{}));
    EXPECT_TRUE(network.error().isEmpty());
    EXPECT_EQ(engine.countOf(QStringLiteral("setWebProxy")), 3);
}

TEST_F(SiteNetworkTest, ABrowserThatCannotUseAProxyIsAProblemOfTheRoute)
{
    SiteNetworkOptions refusing = options();
    // The browser answers false every time. For the off route that is no error; for a real route
    // it is reported, while downloads keep using the route.
    refusing.browserProxy = [this](std::optional<QString> host, std::int64_t port) {
        return recordBrowserCall(&browserCalls, &browserSteps, std::move(host), port, 0ms, false);
    };
    SiteNetwork network(nullptr, refusing);
    test::await(network.apply(SiteNetworkConfig{}));
    EXPECT_TRUE(network.error().isEmpty());
    test::await(network.apply(proxyConfig(SiteProxyType::http, 8081)));
    EXPECT_EQ(network.error(),
              QStringLiteral("The in-app browser cannot use the site network route. .torrent downloads still use it."));
}

// The expected label, and the description's first line with %1 standing for the port.
struct UpstreamCase {
    const char* name;
    ProxyServer::Kind kind;
    SiteProxyType type;
    int port;
    QString user;
    QString password;
    const char* label;
    const char* proxyLine;
};

class SiteNetworkUpstreamTest : public SiteNetworkTest, public ::testing::WithParamInterface<UpstreamCase> {};

TEST_P(SiteNetworkUpstreamTest, RoutesDownloadsThroughTheUpstream)
{
    const UpstreamCase& c = GetParam();
    // Skipped when the proxy program is not installed.
    if (!ProxyServer::available(c.kind))
        GTEST_SKIP() << "proxy server not installed";
    ProxyServer server(c.kind, c.port, c.user, c.password);
    ASSERT_TRUE(server.running());

    SiteNetwork network(nullptr, options());
    test::await(network.apply(proxyConfig(c.type, c.port, c.user, c.password)));
    ASSERT_NE(network.client(), nullptr);
    EXPECT_TRUE(network.error().isEmpty()) << network.error().toStdString();
    const Fetched page = fetch(network.client(), pageUrl());
    EXPECT_EQ(page.status, 200) << page.error.toStdString();
    EXPECT_EQ(page.body, QByteArray("hello from the site"));
    EXPECT_EQ(site.requests().size(), 1);
    EXPECT_TRUE(logShows(server, sitePort())) << server.log().toStdString();
    EXPECT_GE(network.proxy()->acceptedConnections(), 1);
    // The relay's credential is what let the client in, and it reaches neither the site nor the logs.
    const QString secret = network.proxy()->credential().password;
    // The relay's own Proxy-Authorization must not be passed on to the site.
    EXPECT_FALSE(site.requests().first().headers.contains("proxy-authorization"));
    EXPECT_FALSE(server.log().contains(secret));
    EXPECT_FALSE(network.description().contains(secret));

    EXPECT_EQ(network.label(), QString::fromUtf8(c.label));
    // arg fills %1 with the case's port.
    EXPECT_TRUE(network.description().startsWith(QString::fromUtf8(c.proxyLine).arg(c.port)))
        << network.description().toStdString();
    EXPECT_TRUE(network.description().contains(QStringLiteral("Connections: ")));
}

INSTANTIATE_TEST_SUITE_P(Upstreams, SiteNetworkUpstreamTest,
                         ::testing::Values(UpstreamCase{"Socks5", ProxyServer::Kind::socks5, SiteProxyType::socks5,
                                                        kDantePort, {}, {}, "SOCKS5", "Proxy: SOCKS5 127.0.0.1:%1"},
                                           UpstreamCase{"HttpBasic", ProxyServer::Kind::http, SiteProxyType::http,
                                                        kTinyproxyPort, kUser, kPassword, "HTTP proxy",
                                                        "Proxy: HTTP 127.0.0.1:%1"}),
                         [](const auto& info) { return std::string(info.param.name); });

class SiteNetworkDnsmasqTest : public SiteNetworkTest {
protected:
    static void SetUpTestSuite()
    {
        s_dnsmasq = new test::dns::Dnsmasq(kDnsmasqPort, {QStringLiteral("--host-record=site.test,127.0.0.1"),
                                                          QStringLiteral("--address=/nx.test/")});
    }
    static void TearDownTestSuite()
    {
        delete s_dnsmasq;
        s_dnsmasq = nullptr;
    }
    void SetUp() override
    {
        SiteNetworkTest::SetUp();
        // SetUpTestSuite builds the server regardless, so each test skips here when dnsmasq is
        // missing, before it relies on the server running.
        if (!test::dns::Dnsmasq::available())
            GTEST_SKIP() << "dnsmasq not installed";
        ASSERT_TRUE(s_dnsmasq->running());
    }
    static QString dnsServer() { return QStringLiteral("127.0.0.1:%1").arg(kDnsmasqPort); }
    static test::dns::Dnsmasq* s_dnsmasq;
};

// Definition of the static member, null until SetUpTestSuite runs.
test::dns::Dnsmasq* SiteNetworkDnsmasqTest::s_dnsmasq = nullptr;

TEST_F(SiteNetworkDnsmasqTest, ResolvesMadeUpNamesWithTheCustomDns)
{
    SiteNetwork network(nullptr, options());
    // DNS only, in plain mode, with the server given as an address and a port.
    test::await(network.apply(withDns(SiteNetworkConfig{}, SiteDnsMode::plain, dnsServer())));
    EXPECT_EQ(network.label(), QStringLiteral("Custom DNS"));
    EXPECT_EQ(network.description(),
              QStringLiteral("DNS: plain DNS 127.0.0.1:%1\nConnections: 0").arg(kDnsmasqPort));
    const Fetched page = fetch(network.client(), pageUrl(QStringLiteral("site.test")));
    EXPECT_EQ(page.status, 200) << page.error.toStdString();
    EXPECT_EQ(page.body, QByteArray("hello from the site"));
    ASSERT_EQ(site.requests().size(), 1);
    // The Host header keeps the name, while the connection goes to the address dnsmasq gave.
    EXPECT_EQ(site.requests().first().headers.value("host"), "site.test:" + sitePort().toLatin1());

    // nx.test fails without reaching the site. lastFailure names the host, and the description
    // then ends with that failure instead of "Connections: 0".
    const Fetched unknown = fetch(network.client(), pageUrl(QStringLiteral("nx.test")));
    EXPECT_FALSE(unknown.error.isEmpty());
    EXPECT_EQ(site.requests().size(), 1);
    EXPECT_TRUE(network.lastFailure().contains(QStringLiteral("nx.test"))) << network.lastFailure().toStdString();
    EXPECT_TRUE(network.description().endsWith(QStringLiteral("Last failure: ") + network.lastFailure()));
    EXPECT_FALSE(network.description().contains(QStringLiteral("Connections: 0")));
}

TEST_F(SiteNetworkDnsmasqTest, ResolvesHereEvenThroughASocksProxy)
{
    if (!ProxyServer::available(ProxyServer::Kind::socks5))
        GTEST_SKIP() << "dante not installed";
    ProxyServer dante(ProxyServer::Kind::socks5, kDantePort);
    ASSERT_TRUE(dante.running());
    SiteNetwork network(nullptr, options());
    // The proxy is SOCKS5 and the DNS is the local dnsmasq, so names are resolved here and the
    // proxy receives an address.
    test::await(network.apply(withDns(proxyConfig(SiteProxyType::socks5, kDantePort), SiteDnsMode::plain, dnsServer())));
    EXPECT_EQ(network.label(), QStringLiteral("SOCKS5 + Custom DNS"));
    const Fetched page = fetch(network.client(), pageUrl(QStringLiteral("site.test")));
    EXPECT_EQ(page.body, QByteArray("hello from the site")) << page.error.toStdString();
    // Dante could not have resolved the name: it saw the address.
    EXPECT_TRUE(logShows(dante, sitePort())) << dante.log().toStdString();
    EXPECT_FALSE(dante.log().contains(QStringLiteral("site.test")));
}

TEST_F(SiteNetworkDnsmasqTest, TestsADnsServer)
{
    // The probe resolves site.test with the same short UDP waits.
    RouteTestOptions probe;
    probe.host = QStringLiteral("site.test");
    probe.dnsOptions.udpWaits = {300ms, 300ms, 300ms};
    const QString answer = test::await(SiteNetwork::testDns(SiteDnsMode::plain, dnsServer(), std::nullopt, probe));
    // The expected answer is "name → address (N ms)".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^site\\.test → 127\\.0\\.0\\.1 \\(\\d+ ms\\)$")).match(answer).hasMatch())
        << answer.toStdString();

    struct Case {
        QString server;
        QString host;
        QString error;
    };
    // Three failures: a name with no address, a hostname where plain DNS needs an IP address, and
    // a closed port that never answers. Each must throw a DnsError whose message is non-empty and
    // contains the given text.
    const Case cases[] = {
        {dnsServer(), QStringLiteral("nx.test"),
         QStringLiteral("Custom DNS (127.0.0.1:%1) has no address for nx.test").arg(kDnsmasqPort)},
        {QStringLiteral("dns.example"), QStringLiteral("site.test"), QStringLiteral("IP address")},
        {QStringLiteral("127.0.0.1:%1").arg(kClosedPort), QStringLiteral("site.test"), QStringLiteral("DNS server 127.0.0.1 did not answer")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server.toStdString());
        probe.host = c.host;
        try {
            test::await(SiteNetwork::testDns(SiteDnsMode::plain, c.server, std::nullopt, probe));
            ADD_FAILURE() << "resolved";
        } catch (const DnsError& e) {
            EXPECT_FALSE(e.message().isEmpty());
            EXPECT_TRUE(e.message().contains(c.error)) << e.message().toStdString();
        }
    }
}

// A DoH response whose body answers the received query with 127.0.0.1.
test::dns::DohTestServer::Response siteAnswer(const QByteArray& dnsQuery)
{
    test::dns::DohTestServer::Response response;
    response.body = test::dns::answerFor(dnsQuery, {QHostAddress(QHostAddress::LocalHost)});
    return response;
}

TEST_F(SiteNetworkTest, SendsDnsOverHttpsThroughTheUpstreamProxy)
{
    if (!ProxyServer::available(ProxyServer::Kind::http) || !test::dns::DohTestServer::available())
        GTEST_SKIP() << "tinyproxy or openssl not installed";
    ProxyServer tinyproxy(ProxyServer::Kind::http, kTinyproxyPort, kUser, kPassword);
    ASSERT_TRUE(tinyproxy.running());
    // The DoH server answers every query with loopback; its certificate is accepted only through
    // the CA list set below.
    test::dns::DohTestServer doh(kDohPort, [](const auto&, const QByteArray& query) { return siteAnswer(query); });
    ASSERT_TRUE(doh.listening());

    SiteNetworkOptions dohOptions = options();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the CA list, so the DoH server's certificate is what validates.
    tls.setCaCertificates({doh.certificate()});
    dohOptions.dnsOptions.dohTls = tls;
    SiteNetwork network(nullptr, dohOptions);
    const QString endpoint = QStringLiteral("https://127.0.0.1:%1/dns-query").arg(kDohPort);
    test::await(network.apply(
        withDns(proxyConfig(SiteProxyType::http, kTinyproxyPort, kUser, kPassword), SiteDnsMode::https, endpoint)));
    EXPECT_EQ(network.label(), QStringLiteral("HTTP proxy + DoH"));
    const Fetched page = fetch(network.client(), pageUrl(QStringLiteral("site.test")));
    EXPECT_EQ(page.body, QByteArray("hello from the site")) << page.error.toStdString();
    EXPECT_FALSE(doh.requests().isEmpty());
    // The lookup itself went through the proxy, as a tunnel to the DoH server.
    EXPECT_TRUE(logShows(tinyproxy, QString::number(kDohPort))) << tinyproxy.log().toStdString();

    RouteTestOptions probe;
    probe.host = QStringLiteral("site.test");
    probe.dnsOptions.dohTls = tls;
    // Reuses the network's own upstream, so this probe also goes through tinyproxy; the DoH
    // request count must grow.
    UpstreamProxy upstream = *network.config().upstream();
    const qsizetype before = doh.requests().size();
    const QString answer = test::await(SiteNetwork::testDns(SiteDnsMode::https, endpoint, upstream, probe));
    EXPECT_TRUE(answer.startsWith(QStringLiteral("site.test → 127.0.0.1 ("))) << answer.toStdString();
    EXPECT_GT(doh.requests().size(), before);
}

TEST_F(SiteNetworkTest, TestsAProxy)
{
    if (!ProxyServer::available(ProxyServer::Kind::socks5))
        GTEST_SKIP() << "dante not installed";
    ProxyServer dante(ProxyServer::Kind::socks5, kDantePort);
    ASSERT_TRUE(dante.running());
    RouteTestOptions probe;
    // The probe connects through the proxy to the local site.
    probe.host = kLocalhost;
    probe.port = site.port();
    probe.relayLimits = testLimits();
    UpstreamProxy upstream;
    upstream.type = UpstreamProxy::Type::socks5;
    upstream.host = kLocalhost;
    upstream.port = kDantePort;
    const QString answer = test::await(SiteNetwork::testProxy(upstream, probe));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Connected through 127\\.0\\.0\\.1:%1 \\(\\d+ ms\\)$").arg(kDantePort))
                    .match(answer)
                    .hasMatch())
        << answer.toStdString();
    EXPECT_TRUE(logShows(dante, sitePort())) << dante.log().toStdString();

    // The same probe against a closed port must throw a RelayError naming the proxy.
    upstream.port = kClosedPort;
    try {
        test::await(SiteNetwork::testProxy(upstream, probe));
        ADD_FAILURE() << "connected";
    } catch (const RelayError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("Could not connect to the proxy 127.0.0.1:%1").arg(kClosedPort)))
            << e.text().toStdString();
    }
}

TEST_F(SiteNetworkTest, ARouteThatCannotRunFailsInsteadOfGoingDirect)
{
    SiteNetwork network(nullptr, options());
    // A plain DNS server must be an address.
    test::await(network.apply(withDns(SiteNetworkConfig{}, SiteDnsMode::plain, QStringLiteral("dns.example"))));
    EXPECT_TRUE(network.error().startsWith(QStringLiteral("Could not start the site network route: ")))
        << network.error().toStdString();
    EXPECT_TRUE(network.error().contains(QStringLiteral("IP address")));
    // A client is still offered. Its requests fail with the route's error and never reach the site
    // directly.
    ASSERT_NE(network.client(), nullptr);
    const Fetched page = fetch(network.client(), pageUrl());
    EXPECT_EQ(page.error, network.error());
    EXPECT_TRUE(page.body.isEmpty());

    // The browser's requests through the relay get the same reason.
    RelayTestClient browser(network.proxy()->port());
    const QByteArray target = "127.0.0.1:" + sitePort().toLatin1();
    browser.send("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\nProxy-Authorization: " +
                 network.proxy()->credential().authorization().toLatin1() + "\r\n\r\n");
    ASSERT_TRUE(browser.waitUntilClosed());
    // The relay answers the browser's CONNECT with 502, carrying the same error text.
    EXPECT_EQ(statusOf(browser.received()), 502);
    EXPECT_TRUE(QString::fromUtf8(browser.received()).contains(network.error()));
    EXPECT_TRUE(site.requests().isEmpty());
}

TEST_F(SiteNetworkTest, AnUnreachableUpstreamFailsInsteadOfGoingDirect)
{
    SiteNetwork network(nullptr, options());
    // An unreachable proxy does not fail the apply; the failure shows per connection, where
    // lastFailure names the target that could not be reached.
    test::await(network.apply(proxyConfig(SiteProxyType::socks5, kClosedPort)));
    EXPECT_TRUE(network.error().isEmpty());
    const Fetched page = fetch(network.client(), pageUrl());
    EXPECT_FALSE(page.error.isEmpty());
    EXPECT_NE(page.body, QByteArray("hello from the site"));
    EXPECT_TRUE(site.requests().isEmpty());
    EXPECT_TRUE(network.lastFailure().contains(QStringLiteral("Could not reach 127.0.0.1:%1").arg(sitePort())))
        << network.lastFailure().toStdString();
}

TEST_F(SiteNetworkTest, NotifiesFailuresAtMostEveryTwoSecondsButKeepsTheLast)
{
    SiteNetwork network(nullptr, options());
    test::await(network.apply(proxyConfig(SiteProxyType::http, kClosedPort)));
    // The spy is created after the apply, so it counts only failure notifications. Two quick
    // failing CONNECTs give one changed signal, yet lastFailure holds the second target.
    QSignalSpy changes(&network, &SiteNetwork::changed);
    const QByteArray authorization = network.proxy()->credential().authorization().toLatin1();
    for (const QByteArray& target : {QByteArray("127.0.0.1:1111"), QByteArray("127.0.0.1:2222")}) {
        RelayTestClient browser(network.proxy()->port());
        browser.send("CONNECT " + target + " HTTP/1.1\r\nProxy-Authorization: " + authorization + "\r\n\r\n");
        ASSERT_TRUE(browser.waitUntilClosed());
        EXPECT_EQ(statusOf(browser.received()), 502);
    }
    EXPECT_EQ(changes.size(), 1);
    EXPECT_TRUE(network.lastFailure().startsWith(QStringLiteral("Could not reach 127.0.0.1:2222")))
        << network.lastFailure().toStdString();
}

TEST_F(SiteNetworkTest, DisposeStopsEverything)
{
    SiteNetwork network(nullptr, options());
    test::await(network.apply(proxyConfig(SiteProxyType::http, 8081)));
    ASSERT_NE(network.client(), nullptr);
    // After dispose, both client and relay are gone, and a later apply changes nothing: the
    // generation stays 1 and no relay returns.
    network.dispose();
    EXPECT_EQ(network.client(), nullptr);
    EXPECT_EQ(network.proxy(), nullptr);
    test::await(network.apply(proxyConfig(SiteProxyType::socks5, 1081)));
    EXPECT_EQ(network.generation(), 1);
    EXPECT_EQ(network.proxy(), nullptr);
}

} // namespace
} // namespace hl
