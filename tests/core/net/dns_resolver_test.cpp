// Servers on 127.0.0.1 only; the suite runs inside a private network namespace.
#include "net/dns_message.h"
#include "net/dns_resolver.h"

#include "support/dns_test_servers.h"
#include "support/coro.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>


using namespace hl;
using namespace hl::test;
using namespace hl::test::dns;
using namespace std::chrono_literals;

namespace {

constexpr int kDnsmasqPort = 43110;
constexpr int kScriptedPort = 43111;
constexpr int kDohPort = 43113;
const QString kScriptedServer = QStringLiteral("127.0.0.1:43111");

// Each wait is 150 ms, so a server that never answers fails after about 450 ms. The three entries
// line up with the three identical sends that ForgedAnswersAreIgnored counts. A default Clock is
// passed through unless a test supplies its own to control the cache.
DnsResolverOptions quickPlainOptions(Clock clock = {})
{
    DnsResolverOptions options;
    options.udpWaits = {150ms, 150ms, 150ms};
    options.clock = std::move(clock);
    return options;
}

// The message of the error `task` ends with, or "no error".
template <typename T>
QString errorOf(QCoro::Task<T>&& task)
{
    // Only DnsError is caught, so any other exception escapes and fails the test. A task that
    // succeeds returns the text "no error", so a wrong expectation shows as a readable string
    // mismatch.
    try {
        await(std::move(task));
    } catch (const DnsError& error) {
        return error.message();
    }
    return QStringLiteral("no error");
}

// Reads the question of each raw query in arrival order. An A lookup followed by an AAAA lookup
// gives {1, 28}.
QList<int> typesAsked(const QList<QByteArray>& queries)
{
    QList<int> types;
    for (const QByteArray& query : queries)
        types.append(askedIn(query).type);
    return types;
}

QHostAddress ip(const char* text)
{
    // A text that does not parse gives a null QHostAddress, which compares unequal to any real
    // address.
    return QHostAddress(QString::fromLatin1(text));
}

// --- plain DNS against dnsmasq ---

class DnsResolverDnsmasqTest : public ::testing::Test {
protected:
    // One dnsmasq serves the whole suite. alias.test reaches web.test through two CNAMEs, via
    // middle.test, and nx.test gets an address directive with nothing after the domain. The
    // expected results in ResolvesNamesAndChains depend on exactly these arguments.
    static void SetUpTestSuite()
    {
        s_dnsmasq = new Dnsmasq(kDnsmasqPort, {QStringLiteral("--local-ttl=300"),
                                               QStringLiteral("--host-record=web.test,10.1.2.3"),
                                               QStringLiteral("--cname=alias.test,middle.test"),
                                               QStringLiteral("--cname=middle.test,web.test"),
                                               QStringLiteral("--address=/nx.test/")});
    }
    static void TearDownTestSuite()
    {
        delete s_dnsmasq;
        s_dnsmasq = nullptr;
    }
    // Owned raw pointer, created in SetUpTestSuite and deleted and reset in TearDownTestSuite.
    static Dnsmasq* s_dnsmasq;
};

Dnsmasq* DnsResolverDnsmasqTest::s_dnsmasq = nullptr;

TEST_F(DnsResolverDnsmasqTest, ResolvesNamesAndChains)
{
    // Stops at once if dnsmasq did not start, instead of reporting every case as a resolver
    // failure.
    ASSERT_TRUE(s_dnsmasq->running());
    struct Case {
        const char* host;
        const char* address; // null: fails
        QString error;
    };
    // "Web.Test." shows that case and a trailing dot are normalised before the query. alias.test
    // shows the chain being followed to the final address. The two failing names give different
    // messages: the nx.test one names the configured server with its port, and the unknown.test
    // one reports the server's rcode.
    const std::vector<Case> cases{
        {"Web.Test.", "10.1.2.3", {}},
        {"alias.test", "10.1.2.3", {}},
        {"nx.test", nullptr, QStringLiteral("Custom DNS (127.0.0.1:43110) has no address for nx.test")},
        {"unknown.test", nullptr, QStringLiteral("DNS server error (rcode 5)")},
    };
    DnsResolver resolver(SiteDnsMode::plain, QStringLiteral("127.0.0.1:%1").arg(kDnsmasqPort), quickPlainOptions());
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.host);
        if (testCase.address != nullptr)
            EXPECT_EQ(await(resolver.resolve(QString::fromLatin1(testCase.host))), ip(testCase.address));
        else
            EXPECT_EQ(errorOf(resolver.resolve(QString::fromLatin1(testCase.host))), testCase.error);
    }
}

// --- plain DNS against a scripted server ---

TEST(DnsResolverTest, IpLiteralsAndLocalhostNeedNoQuery)
{
    // The server replies to nothing, so an empty queries() list at the end proves every case was
    // answered without any network lookup.
    ScriptedDnsServer server(kScriptedPort, [](const QByteArray&) { return std::vector<ScriptedDnsServer::Datagram>{}; });
    ASSERT_TRUE(server.listening());
    DnsResolver resolver(SiteDnsMode::plain, kScriptedServer, quickPlainOptions());
    // Covers a bracketed IPv6 literal, a bare one, IPv4, and localhost in mixed case with a
    // trailing dot, which maps to 127.0.0.1.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"[::1]", "::1"}, {"::1", "::1"}, {"10.0.0.2", "10.0.0.2"}, {"LocalHost.", "127.0.0.1"}};
    for (const auto& [host, address] : cases) {
        SCOPED_TRACE(host);
        EXPECT_EQ(await(resolver.resolve(QString::fromLatin1(host))), ip(address));
    }
    EXPECT_TRUE(server.queries().isEmpty());
}

// Forged datagrams: a wrong id, the right id from another port, another
// question, and the query itself sent back.
std::vector<ScriptedDnsServer::Datagram> forgeriesFor(const QByteArray& query)
{
    // Flipping bits of the id's low byte with 0x5a always changes it, so this datagram can differ
    // from the genuine answer only in its id.
    QByteArray wrongId = answerFor(query, {ip("6.6.6.1")});
    wrongId[1] = char(wrongId[1] ^ 0x5a);
    // Carries the query's own id, rebuilt big-endian from bytes 0 and 1. The question, however, is
    // for evil.test, so an id match alone must not be enough. The record's name points back to
    // offset 12, the question name.
    const QByteArray otherQuestion =
        header((quint8(query[0]) << 8) | quint8(query[1]), 0x8180, 1, 1) + question(name("evil.test"), 1)
        + record(pointer(12), 1, 300, ipv4("6.6.6.3"));
    // Only the second datagram has the flag set, the one the comment above describes as coming
    // from another port. The last entry echoes the query unchanged.
    return {{wrongId, false}, {answerFor(query, {ip("6.6.6.2")}), true}, {otherQuestion, false}, {query, false}};
}

TEST(DnsResolverTest, ForgedAnswersAreIgnored)
{
    // With a genuine answer queued last, the resolver must skip all four forgeries and take
    // 10.9.9.9. Without one, every wait runs out and the lookup fails as unanswered.
    for (const bool genuineFollows : {true, false}) {
        SCOPED_TRACE(genuineFollows ? "genuine answer after the forgeries" : "forgeries only");
        ScriptedDnsServer server(kScriptedPort, [&](const QByteArray& query) {
            auto datagrams = forgeriesFor(query);
            if (genuineFollows)
                datagrams.push_back({answerFor(query, {ip("10.9.9.9")}), false});
            return datagrams;
        });
        ASSERT_TRUE(server.listening());
        DnsResolver resolver(SiteDnsMode::plain, kScriptedServer, quickPlainOptions());
        if (genuineFollows) {
            EXPECT_EQ(await(resolver.resolve(QStringLiteral("web.test"))), ip("10.9.9.9"));
            // A single query shows that the forgeries were dropped without starting another send.
            EXPECT_EQ(server.queries().size(), 1);
        } else {
            EXPECT_EQ(errorOf(resolver.resolve(QStringLiteral("web.test"))),
                      QStringLiteral("DNS server 127.0.0.1 did not answer"));
            // Three sends of the same query.
            ASSERT_EQ(server.queries().size(), 3);
            // The third send is byte-identical to the first, so retries keep the same id and
            // question.
            EXPECT_EQ(server.queries().at(2), server.queries().at(0));
        }
    }
}

TEST(DnsResolverTest, NoAddressLeadsToAaaaQuery)
{
    // expected holds either an address as text or the exact error message, so both outcomes
    // compare with one EXPECT_EQ.
    struct Case {
        const char* title;
        int rcode;
        QList<QHostAddress> aaaa;
        QString expected; // an address, or the error
    };
    const std::vector<Case> cases{
        {"no such name", 3, {}, QStringLiteral("Custom DNS (127.0.0.1:43111) has no address for v6.test")},
        {"no A record", 0, {ip("fd00::5")}, QStringLiteral("fd00::5")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.title);
        ScriptedDnsServer server(kScriptedPort, [&](const QByteArray& query) {
            // Type 28 is AAAA. Only the AAAA question gets the case's addresses, and both
            // questions get the case's rcode.
            const bool aaaa = askedIn(query).type == 28;
            return std::vector<ScriptedDnsServer::Datagram>{
                {answerFor(query, aaaa ? testCase.aaaa : QList<QHostAddress>{}, 300, testCase.rcode), false}};
        });
        ASSERT_TRUE(server.listening());
        DnsResolver resolver(SiteDnsMode::plain, kScriptedServer, quickPlainOptions());
        QString outcome;
        try {
            outcome = await(resolver.resolve(QStringLiteral("v6.test"))).toString();
        } catch (const DnsError& error) {
            outcome = error.message();
        }
        EXPECT_EQ(outcome, testCase.expected);
        // Both an rcode 3 and an empty answer with rcode 0 lead to a second, AAAA, query after the
        // A query.
        EXPECT_EQ(typesAsked(server.queries()), (QList<int>{1, 28}));
    }
}

TEST(DnsResolverTest, TruncatedAnswerWithoutAddressFails)
{
    ScriptedDnsServer server(kScriptedPort, [](const QByteArray& query) {
        QByteArray answer = answerFor(query, {});
        // Sets the truncation bit in the high flags byte of an answer that holds no records. The
        // resolver must report the cut-short answer rather than a plain missing address.
        answer[2] = char(answer[2] | 0x02);
        return std::vector<ScriptedDnsServer::Datagram>{{answer, false}};
    });
    DnsResolver resolver(SiteDnsMode::plain, kScriptedServer, quickPlainOptions());
    EXPECT_EQ(errorOf(resolver.resolve(QStringLiteral("web.test"))),
              QStringLiteral("The DNS answer for web.test was cut short and held no address"));
}

TEST(DnsResolverTest, CacheHoldsAnswersForTheClampedTtl)
{
    struct Case {
        std::uint32_t ttl;
        int heldSeconds;
        int expiredSeconds;
    };
    // The cases show the stored TTL being clamped. A TTL of 5 is still held at 29 s and gone at 31
    // s, so it is raised to 30 s. A TTL of 600 is kept as sent. A TTL of 86400 expires between
    // 3599 and 3601 s, so it is capped at 3600 s.
    for (const Case& testCase : {Case{5, 29, 31}, Case{600, 599, 601}, Case{86400, 3599, 3601}}) {
        SCOPED_TRACE(testCase.ttl);
        ScriptedDnsServer server(kScriptedPort, [&](const QByteArray& query) {
            return std::vector<ScriptedDnsServer::Datagram>{{answerFor(query, {ip("10.1.2.3")}, testCase.ttl), false}};
        });
        // The clock lambda captures now by reference, so each assignment below moves the
        // resolver's time without any real waiting.
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        QDateTime now = start;
        DnsResolver resolver(SiteDnsMode::plain, kScriptedServer, quickPlainOptions([&] { return now; }));

        EXPECT_EQ(await(resolver.resolve(QStringLiteral("web.test"))), ip("10.1.2.3"));
        now = start.addSecs(testCase.heldSeconds);
        // A different spelling hitting the cache shows that cache keys are normalised the same way
        // as queries.
        EXPECT_EQ(await(resolver.resolve(QStringLiteral("WEB.test."))), ip("10.1.2.3"));
        EXPECT_EQ(server.queries().size(), 1);
        now = start.addSecs(testCase.expiredSeconds);
        EXPECT_EQ(await(resolver.resolve(QStringLiteral("web.test"))), ip("10.1.2.3"));
        EXPECT_EQ(server.queries().size(), 2);
    }
}

TEST(DnsResolverTest, FailedLookupsAreNotCached)
{
    int answered = 0;
    ScriptedDnsServer server(kScriptedPort, [&](const QByteArray& query) {
        // The first reply is rcode 2 and every later one succeeds, so the second lookup can only
        // succeed if the failure was not stored.
        const int rcode = answered++ == 0 ? 2 : 0;
        return std::vector<ScriptedDnsServer::Datagram>{{answerFor(query, {ip("10.1.2.3")}, 300, rcode), false}};
    });
    DnsResolver resolver(SiteDnsMode::plain, kScriptedServer, quickPlainOptions());
    EXPECT_EQ(errorOf(resolver.resolve(QStringLiteral("web.test"))), QStringLiteral("DNS server error (rcode 2)"));
    EXPECT_EQ(await(resolver.resolve(QStringLiteral("web.test"))), ip("10.1.2.3"));
    EXPECT_EQ(server.queries().size(), 2);
}

TEST(DnsResolverTest, ConcurrentLookupsOfOneNameShareOneQuery)
{
    ScriptedDnsServer server(kScriptedPort, [](const QByteArray& query) {
        const QByteArray asked = askedIn(query).name;
        const int rcode = asked == "bad.test" ? 2 : 0;
        const QHostAddress address = asked == "other.test" ? ip("10.0.0.7") : ip("10.0.0.6");
        return std::vector<ScriptedDnsServer::Datagram>{{answerFor(query, {address}, 300, rcode), false}};
    });
    DnsResolver resolver(SiteDnsMode::plain, kScriptedServer, quickPlainOptions());
    // All lookups start before any is awaited, so they are in flight together. The three spellings
    // of same.test and the two bad.test lookups should each share one query.
    auto first = resolver.resolve(QStringLiteral("same.test"));
    auto second = resolver.resolve(QStringLiteral("SAME.test."));
    auto third = resolver.resolve(QStringLiteral("Same.Test"));
    auto other = resolver.resolve(QStringLiteral("other.test"));
    auto badOne = resolver.resolve(QStringLiteral("bad.test"));
    auto badTwo = resolver.resolve(QStringLiteral("bad.test"));
    EXPECT_EQ(await(std::move(first)), ip("10.0.0.6"));
    EXPECT_EQ(await(std::move(second)), ip("10.0.0.6"));
    EXPECT_EQ(await(std::move(third)), ip("10.0.0.6"));
    EXPECT_EQ(await(std::move(other)), ip("10.0.0.7"));
    EXPECT_EQ(errorOf(std::move(badOne)), QStringLiteral("DNS server error (rcode 2)"));
    // Both waiters on the shared failed query receive the same error.
    EXPECT_EQ(errorOf(std::move(badTwo)), QStringLiteral("DNS server error (rcode 2)"));
    QStringList asked;
    for (const QByteArray& query : server.queries())
        asked.append(QString::fromLatin1(askedIn(query).name));
    // Sorted because the test does not fix the order in which different names are sent. Exactly
    // three entries mean one query per distinct name.
    asked.sort();
    EXPECT_EQ(asked, (QStringList{"bad.test", "other.test", "same.test"}));
}

// --- DNS-over-HTTPS against a local server ---

QSslConfiguration trusting(const QSslCertificate& certificate)
{
    // setCaCertificates replaces the default CA list, so only the test server's own certificate is
    // trusted.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({certificate});
    return configuration;
}

DohTestServer::Response dnsAnswer(const QByteArray& dnsQuery)
{
    DohTestServer::Response response;
    response.body = answerFor(dnsQuery, {ip("10.1.2.3")});
    return response;
}

DnsResolverOptions dohOptions(const DohTestServer& server)
{
    DnsResolverOptions options;
    // Only TLS trust is changed. Limits and client stay at their defaults.
    options.dohTls = trusting(server.certificate());
    return options;
}

TEST(DnsResolverDohTest, AsksWithGetAndUnpaddedBase64Url)
{
    struct Case {
        QString serverText;
        QString path;
        QString extraKey; // an endpoint parameter that must be kept
    };
    // A bare ip:port gets the /dns-query path. A full URL keeps its own path and its key
    // parameter, with the dns parameter added next to it.
    const std::vector<Case> cases{
        {QStringLiteral("127.0.0.1:%1").arg(kDohPort), QStringLiteral("/dns-query"), {}},
        {QStringLiteral("https://127.0.0.1:%1/custom?key=kept").arg(kDohPort), QStringLiteral("/custom"),
         QStringLiteral("kept")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.serverText.toStdString());
        DohTestServer server(kDohPort, [](const auto&, const QByteArray& dnsQuery) { return dnsAnswer(dnsQuery); });
        ASSERT_TRUE(server.listening());
        DnsResolver resolver(SiteDnsMode::https, testCase.serverText, dohOptions(server));
        // "a.test" gives a message whose Base64 needs padding, so its absence shows.
        EXPECT_EQ(await(resolver.resolve(QStringLiteral("A.Test."))), ip("10.1.2.3"));

        // One request is enough because the A answer already holds an address, so no AAAA request
        // follows.
        ASSERT_EQ(server.requests().size(), 1);
        const DohTestServer::Request& request = server.requests().first();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.accept, "application/dns-message");
        const QUrl target(QString::fromLatin1(request.target));
        EXPECT_EQ(target.path(), testCase.path);
        const QUrlQuery parameters(target);
        EXPECT_EQ(parameters.queryItemValue(QStringLiteral("key")), testCase.extraKey);
        const QString dns = parameters.queryItemValue(QStringLiteral("dns"));
        // The absence of '=', '+' and '/' shows the encoding is unpadded and URL-safe.
        EXPECT_FALSE(dns.contains(QLatin1Char('=')) || dns.contains(QLatin1Char('+')) || dns.contains(QLatin1Char('/')));
        // The decoded bytes match a query for "a.test", so the name was lowercased and its
        // trailing dot dropped before encoding.
        EXPECT_EQ(QByteArray::fromBase64(dns.toLatin1(), QByteArray::Base64UrlEncoding),
                  buildDnsQuery(0, QStringLiteral("a.test"), 1));
    }
}

TEST(DnsResolverDohTest, BadAnswersFailClearly)
{
    using Response = DohTestServer::Response;
    struct Case {
        const char* title;
        std::function<Response(const QByteArray&)> answer;
        QString error;
    };
    // A web page is recognised either by a text/html type or, with no type, by a body that starts
    // with markup after spaces. Other wrong types are named in the error. The 100 KiB padding
    // pushes the answer over the 64 KiB cap. The last case's final true field leads to the timeout
    // message.
    const std::vector<Case> cases{
        {"a web page",
         [](const QByteArray&) { return Response{200, "text/html; charset=utf-8", "<!doctype html><p>Hello</p>"}; },
         QStringLiteral("DNS-over-HTTPS server 127.0.0.1 answered with a web page instead of a DNS message. "
                        "Check the server address.")},
        {"a web page without a type", [](const QByteArray&) { return Response{200, "", "  <html></html>"}; },
         QStringLiteral("DNS-over-HTTPS server 127.0.0.1 answered with a web page instead of a DNS message. "
                        "Check the server address.")},
        {"plain text", [](const QByteArray&) { return Response{200, "text/plain", "hello"}; },
         QStringLiteral("DNS-over-HTTPS server 127.0.0.1 answered text/plain instead of a DNS message")},
        {"an answer over the cap",
         [](const QByteArray& query) {
             return Response{200, "application/dns-message", answerFor(query, {ip("10.1.2.3")}) + QByteArray(100 * 1024, 'x')};
         },
         QStringLiteral("DNS-over-HTTPS server 127.0.0.1 sent an answer larger than 64 KiB")},
        {"a server error", [](const QByteArray&) { return Response{503, "text/plain", "busy"}; },
         QStringLiteral("DNS-over-HTTPS server 127.0.0.1 answered HTTP 503")},
        {"another question",
         [](const QByteArray&) {
             return Response{200, "application/dns-message",
                             answerFor(buildDnsQuery(0, QStringLiteral("evil.test"), 1), {ip("6.6.6.6")})};
         },
         QStringLiteral("DNS answer is for a different question")},
        {"no answer at all", [](const QByteArray&) { return Response{200, "", "", true}; },
         QStringLiteral("DNS-over-HTTPS server 127.0.0.1 did not answer in time")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.title);
        DohTestServer server(kDohPort, [&](const auto&, const QByteArray& dnsQuery) { return testCase.answer(dnsQuery); });
        ASSERT_TRUE(server.listening());
        DnsResolverOptions options = dohOptions(server);
        // Short limits let the silent-server case fail in about a second instead of at the default
        // timeout.
        options.dohLimits.headersTimeout = 500ms;
        options.dohLimits.overallTimeout = 1000ms;
        DnsResolver resolver(SiteDnsMode::https, QStringLiteral("127.0.0.1:%1").arg(kDohPort), options);
        EXPECT_EQ(errorOf(resolver.resolve(QStringLiteral("web.test"))), testCase.error);
    }
}

TEST(DnsResolverDohTest, UntrustedCertificateIsRefused)
{
    DohTestServer server(kDohPort, [](const auto&, const QByteArray& dnsQuery) { return dnsAnswer(dnsQuery); });
    ASSERT_TRUE(server.listening());
    // No dohOptions here, so the self-made certificate is not trusted. An empty request list shows
    // the connection failed before any HTTP request reached the server. Only the presence of an
    // error is checked, not its text.
    DnsResolver resolver(SiteDnsMode::https, QStringLiteral("127.0.0.1:%1").arg(kDohPort));
    const QString error = errorOf(resolver.resolve(QStringLiteral("web.test")));
    EXPECT_NE(error, QStringLiteral("no error"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(DnsResolverDohTest, UsesTheClientItIsGiven)
{
    DohTestServer server(kDohPort, [](const auto&, const QByteArray& dnsQuery) {
        // Only an AAAA record, so both queries go through the client.
        DohTestServer::Response response;
        response.body = answerFor(dnsQuery, askedIn(dnsQuery).type == 28 ? QList{ip("fd00::7")} : QList<QHostAddress>{});
        return response;
    });
    ASSERT_TRUE(server.listening());
    QNetworkAccessManager client;
    // NoProxy keeps the loopback requests from going through any configured proxy.
    client.setProxy(QNetworkProxy::NoProxy);
    int finished = 0;
    QObject::connect(&client, &QNetworkAccessManager::finished, [&](QNetworkReply*) { ++finished; });
    DnsResolverOptions options = dohOptions(server);
    // dohClient is a factory returning the caller's manager, and finished counts every reply on
    // it. Two finished replies show that both the A and the AAAA request used it.
    options.dohClient = [&] { return &client; };
    DnsResolver resolver(SiteDnsMode::https, QStringLiteral("127.0.0.1:%1").arg(kDohPort), options);
    EXPECT_EQ(await(resolver.resolve(QStringLiteral("web.test"))), ip("fd00::7"));
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(server.requests().size(), 2);
}

TEST(DnsResolverDohTest, CloseDropsRequestsInProgress)
{
    bool answering = false;
    DohTestServer server(kDohPort, [&](const auto&, const QByteArray& dnsQuery) {
        // The first request is never answered. answering is captured by reference, so setting it
        // later makes the second request succeed.
        return answering ? dnsAnswer(dnsQuery) : DohTestServer::Response{200, "", "", true};
    });
    ASSERT_TRUE(server.listening());
    DnsResolverOptions options = dohOptions(server);
    // Timeouts of 60 s rule out a timeout as the reason the pending lookup fails once close() is
    // called.
    options.dohLimits.headersTimeout = 60s;
    options.dohLimits.overallTimeout = 60s;
    DnsResolver resolver(SiteDnsMode::https, QStringLiteral("127.0.0.1:%1").arg(kDohPort), options);
    auto pending = resolver.resolve(QStringLiteral("web.test"));
    // Waits up to 10 s until the request has reached the server, so close() acts on a request that
    // is really in flight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 10000));
    resolver.close();
    const QString error = errorOf(std::move(pending));
    EXPECT_NE(error, QStringLiteral("no error"));
    EXPECT_NE(error, QStringLiteral("DNS-over-HTTPS server 127.0.0.1 did not answer in time"));

    // A later lookup opens a new client.
    answering = true;
    // The resolver stays usable after close(). The second server request shows that a fresh
    // request was made.
    EXPECT_EQ(await(resolver.resolve(QStringLiteral("web.test"))), ip("10.1.2.3"));
    EXPECT_EQ(server.requests().size(), 2);
}

} // namespace

namespace {

TEST(DnsResolverTest, UnusableServerTextFailsWithoutTraffic)
{
    struct Case {
        SiteDnsMode mode;
        const char* server;
        QString error;
    };
    // No server listens in these cases, so each error must come from reading the server text
    // alone. Both a host name and port 0 are refused in plain mode. Blank text in https mode gives
    // a message that ends right after the colon.
    const std::vector<Case> cases{
        {SiteDnsMode::plain, "dns.example", QStringLiteral("DNS server must be an IP address, e.g. 1.1.1.1")},
        {SiteDnsMode::plain, "127.0.0.1:0", QStringLiteral("DNS server must be an IP address, e.g. 1.1.1.1")},
        {SiteDnsMode::https, "  ", QStringLiteral("DNS-over-HTTPS address is not valid: ")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.server);
        DnsResolver resolver(testCase.mode, QString::fromLatin1(testCase.server), quickPlainOptions());
        EXPECT_EQ(errorOf(resolver.resolve(QStringLiteral("web.test"))), testCase.error);
    }
}

} // namespace
