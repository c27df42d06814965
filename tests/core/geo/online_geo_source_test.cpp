/*
 * Tests OnlineGeoSource against a local FakeGeoService over HTTP or HTTPS, and then GeoIpService
 * wired to that fake. Each test gives the fake a handler that turns a recorded Request into a
 * Reply and points a source or service at the fake's baseUrl. It then awaits the coroutine with
 * test::await and checks both the requests the fake recorded and the answer. Batch lookups go out
 * as POSTs of a JSON array and own-location lookups as GETs. Trouble is sorted into an outcome
 * with a diagnostic text. The fixture further down keeps one fake for a whole test, so request
 * counts there are taken relative to earlier requests.
 */
#include "fake_geo_service.h"
#include "services/geoip/geoip_service.h"
#include "services/geoip/online_geo_source.h"
#include "support/coro.h"
#include "support/mmdb_writer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace hl {
namespace {

using test::FakeGeoService;
using Reply = FakeGeoService::Reply;

// Appended to both the batch and the own-location targets; the tests compare whole targets, so a
// change to the requested fields must be made here too.
const QByteArray kFieldsQuery = "fields=status,country,countryCode,city,lat,lon,query";

// Places the fake knows, keyed by exact text: only the lower-case IPv6 spelling matches, which
// shows whether the source rewrites addresses before sending them.
QHash<QString, GeoLocation> knownPlaces()
{
    return {
        {QStringLiteral("20.0.0.1"), GeoLocation{"BR", "Brazil", "Recife", -8.05, -34.9, false}},
        {QStringLiteral("2001:db8::1"), GeoLocation{"KE", "Kenya", "Nairobi", -1.29, 36.82, false}},
    };
}

// Both time-outs at 800 ms sit well under the 3000 ms delay of the slow replies below, so those
// cases end as time-outs instead of waiting for the reply.
OnlineGeoOptions quickOptions()
{
    OnlineGeoOptions options;
    options.batchTimeout = std::chrono::milliseconds(800);
    options.selfTimeout = std::chrono::milliseconds(800);
    return options;
}

TEST(OnlineGeoSourceTest, SendsABatchAndReadsTheAnswer)
{
    // Three addresses go out in one request, and the answer must keep the asked order and spelling
    // with an entry for every address, placed or not.
    FakeGeoService service(
        [](const FakeGeoService::Request& r) { return FakeGeoService::answerBatch(r, knownPlaces()); });
    ASSERT_TRUE(service.listening());
    OnlineGeoSource source(service.baseUrl(), quickOptions());
    const QList<QString> ips{QStringLiteral("20.0.0.1"), QStringLiteral("20.0.0.2"), QStringLiteral("2001:DB8::1")};
    const GeoBatchAnswer answer = test::await(source.locateBatch(ips));

    ASSERT_EQ(service.requests().size(), 1);
    const FakeGeoService::Request& request = service.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/batch?" + kFieldsQuery);
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    // The body holds the addresses exactly as given, upper-case IPv6 included, in the order asked.
    EXPECT_EQ(request.body, R"(["20.0.0.1","20.0.0.2","2001:DB8::1"])");

    ASSERT_EQ(answer.outcome, GeoBatchAnswer::Outcome::answered) << answer.diagnostic.toStdString();
    ASSERT_EQ(answer.places.size(), 3);
    EXPECT_EQ(answer.places[0].first, QStringLiteral("20.0.0.1"));
    EXPECT_EQ(answer.places[0].second, knownPlaces().value(QStringLiteral("20.0.0.1")));
    EXPECT_EQ(answer.places[1].first, QStringLiteral("20.0.0.2"));
    // An address the service does not place still gets an entry, with no location.
    EXPECT_EQ(answer.places[1].second, std::nullopt);
    EXPECT_EQ(answer.places[2].first, QStringLiteral("2001:DB8::1"));
    EXPECT_EQ(answer.places[2].second, std::nullopt) << "the fake service knows only the lower-case spelling";
}

TEST(OnlineGeoSourceTest, AnswersAreMatchedToTheAddressesAsked)
{
    // The service writes IPv6 its own way and mentions an address nobody asked for.
    FakeGeoService service([](const FakeGeoService::Request&) {
        Reply reply;
        reply.body = "[" + FakeGeoService::locationJson("2001:db8::1", GeoLocation{"KE", "Kenya", {}, 1, 2, false})
            + "," + FakeGeoService::locationJson("9.9.9.9", GeoLocation{"CH", "Switzerland", {}, 1, 2, false})
            + R"(,{"status":"success"},7,"x"])";
        return reply;
    });
    OnlineGeoSource source(service.baseUrl(), quickOptions());
    const GeoBatchAnswer answer = test::await(source.locateBatch({QStringLiteral("2001:DB8:0::1")}));
    ASSERT_EQ(answer.outcome, GeoBatchAnswer::Outcome::answered);
    ASSERT_EQ(answer.places.size(), 1);
    EXPECT_EQ(answer.places[0].first, QStringLiteral("2001:DB8:0::1"));
    EXPECT_EQ(answer.places[0].second->countryCode, QStringLiteral("KE"));
}

// Each case gives the fake one canned reply and checks the outcome and a piece of the diagnostic;
// only the 429 counts as rate-limited, and every case must leave the places empty.
TEST(OnlineGeoSourceTest, TroubleIsAFailureOrARateLimit)
{
    struct Case {
        const char* name;
        Reply reply;
        GeoBatchAnswer::Outcome outcome;
        const char* diagnostic;
    };
    Reply html;
    html.contentType = "text/html";
    html.body = "<html><body>Service unavailable</body></html>";
    Reply limited;
    limited.status = 429;
    limited.body = "slow down";
    Reply error;
    error.status = 503;
    Reply endless;
    endless.body = "[";
    // The fake keeps streaming after this opening bracket, so only the source's size cap ends the
    // reply; the streamed-byte check at the end of the loop confirms it was cut off.
    endless.endless = true;
    Reply slow;
    slow.body = "[]";
    // 3000 ms is beyond the 800 ms batch time-out from quickOptions.
    slow.delayMs = 3000;
    Reply object;
    // A JSON object instead of an array is still answered, just with no places; its empty expected
    // diagnostic matches any text, since every string contains the empty string.
    object.body = R"({"status":"fail"})";
    const std::vector<Case> cases = {
        {"html", html, GeoBatchAnswer::Outcome::failed, "not JSON"},
        {"429", limited, GeoBatchAnswer::Outcome::rateLimited, "429"},
        {"503", error, GeoBatchAnswer::Outcome::failed, "HTTP 503"},
        {"endless", endless, GeoBatchAnswer::Outcome::failed, "larger than 1024 KiB"},
        {"slow", slow, GeoBatchAnswer::Outcome::failed, "no answer in time"},
        {"not an array", object, GeoBatchAnswer::Outcome::answered, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler captures the case by reference, which holds because the fake is built and
        // destroyed inside each iteration.
        FakeGeoService service([&](const FakeGeoService::Request&) { return c.reply; });
        OnlineGeoSource source(service.baseUrl(), quickOptions());
        const GeoBatchAnswer answer = test::await(source.locateBatch({QStringLiteral("20.0.0.1")}));
        EXPECT_EQ(answer.outcome, c.outcome);
        EXPECT_TRUE(answer.diagnostic.contains(QString::fromLatin1(c.diagnostic))) << answer.diagnostic.toStdString();
        EXPECT_TRUE(answer.places.isEmpty());
        EXPECT_LT(service.streamedBytes(), 64LL * 1024 * 1024) << "an endless body is cut off";
    }
}

// One GET to /json/ per lookup; a fail status maps to refused, while a non-JSON body, a time-out
// or an HTTP error ends as failed.
TEST(OnlineGeoSourceTest, OwnLocation)
{
    struct Case {
        const char* name;
        Reply reply;
        GeoSelfAnswer::Outcome outcome;
    };
    Reply located;
    located.body = FakeGeoService::locationJson("192.0.2.7", GeoLocation{"NO", "Norway", "Oslo", 59.9, 10.7, false});
    Reply refused;
    refused.body = R"({"status":"fail","message":"private range"})";
    Reply html;
    html.body = "<html></html>";
    Reply slow = located;
    slow.delayMs = 3000;
    Reply error;
    error.status = 500;
    // This carries the same fail body as the refused case yet must come out failed, so an HTTP
    // error status outranks the body's status.
    error.body = R"({"status":"fail"})";
    for (const Case& c : {Case{"located", located, GeoSelfAnswer::Outcome::located},
                          Case{"refused", refused, GeoSelfAnswer::Outcome::refused},
                          Case{"html", html, GeoSelfAnswer::Outcome::failed},
                          Case{"slow", slow, GeoSelfAnswer::Outcome::failed},
                          Case{"500", error, GeoSelfAnswer::Outcome::failed}}) {
        SCOPED_TRACE(c.name);
        FakeGeoService service([&](const FakeGeoService::Request&) { return c.reply; });
        OnlineGeoSource source(service.baseUrl(), quickOptions());
        const GeoSelfAnswer answer = test::await(source.locateSelf());
        EXPECT_EQ(answer.outcome, c.outcome) << answer.diagnostic.toStdString();
        ASSERT_EQ(service.requests().size(), 1);
        EXPECT_EQ(service.requests()[0].method, "GET");
        EXPECT_EQ(service.requests()[0].target, "/json/?" + kFieldsQuery);
        // Only a located answer has a location worth comparing.
        if (c.outcome == GeoSelfAnswer::Outcome::located) {
            EXPECT_EQ(answer.location.city, QStringLiteral("Oslo"));
        }
    }
}

// The second argument makes the fake serve HTTPS, and clientTls supplies the TLS settings that let
// the client accept the fake's certificate; without them the same request must fail.
TEST(OnlineGeoSourceTest, UsesHttpsWhenTheAddressSaysSo)
{
    if (!FakeGeoService::tlsAvailable())
        GTEST_SKIP() << "no openssl";
    FakeGeoService service(
        [](const FakeGeoService::Request& r) { return FakeGeoService::answerBatch(r, knownPlaces()); }, true);
    ASSERT_TRUE(service.listening());
    ASSERT_EQ(service.baseUrl().scheme(), QStringLiteral("https"));

    OnlineGeoOptions trusting = quickOptions();
    trusting.tls = service.clientTls();
    OnlineGeoSource source(service.baseUrl(), trusting);
    const GeoBatchAnswer answer = test::await(source.locateBatch({QStringLiteral("20.0.0.1")}));
    ASSERT_EQ(answer.outcome, GeoBatchAnswer::Outcome::answered) << answer.diagnostic.toStdString();
    EXPECT_EQ(answer.places.value(0).second->city, QStringLiteral("Recife"));

    // Certificate checks stay on: an untrusted certificate is a failure.
    OnlineGeoSource untrusting(service.baseUrl(), quickOptions());
    EXPECT_EQ(test::await(untrusting.locateBatch({QStringLiteral("20.0.0.1")})).outcome,
              GeoBatchAnswer::Outcome::failed);
}

// description is the host and port of the configured URL, with a built-in service for a
// default-constructed source. error() is empty for an https URL and set for another scheme, a URL
// with no scheme or an empty one. Such a source still answers locateBatch, with a failed outcome.
TEST(OnlineGeoSourceTest, NamesTheConfiguredServiceAndRefusesOtherSchemes)
{
    EXPECT_EQ(OnlineGeoSource().description(), QStringLiteral("ip-api.com"));
    EXPECT_EQ(OnlineGeoSource(QUrl(QStringLiteral("https://geo.example.org:8443/api"))).description(),
              QStringLiteral("geo.example.org:8443"));
    EXPECT_EQ(OnlineGeoSource(QUrl(QStringLiteral("https://geo.example.org/"))).error(), QString());
    for (const char* bad : {"ftp://geo.example.org", "geo.example.org", ""}) {
        OnlineGeoSource source{QUrl(QString::fromLatin1(bad))};
        EXPECT_FALSE(source.error().isEmpty()) << bad;
        EXPECT_EQ(test::await(source.locateBatch({QStringLiteral("20.0.0.1")})).outcome,
                  GeoBatchAnswer::Outcome::failed);
    }
}

// --- the service against the fake web service, with real timers

class GeoIpServiceOnlineTest : public ::testing::Test {
protected:
    // Every service points at the fake with the quick time-outs and keeps its files in the
    // temporary directory; databasePath matters only for the offline cases.
    std::unique_ptr<GeoIpService> makeService(GeoSourceKind kind, const QString& databasePath = {})
    {
        GeoIpOptions options;
        options.source = kind;
        options.serviceUrl = fake.baseUrl();
        options.databasePath = databasePath;
        options.onlineOptions = quickOptions();
        return std::make_unique<GeoIpService>(dir.path(), options);
    }

    // Members are built in declaration order, so dir and selfReply exist before fake is
    // constructed.
    QTemporaryDir dir;
    Reply selfReply;
    // The handler reads selfReply through this when a request arrives, so a test can change it
    // between lookups; own-location targets get it, all others get batch answers from knownPlaces.
    FakeGeoService fake{[this](const FakeGeoService::Request& r) {
        if (r.target.startsWith("/json/"))
            return selfReply;
        return FakeGeoService::answerBatch(r, knownPlaces());
    }};
};

// A lookup of an unknown address returns nothing at once and queues it; both queued addresses go
// out in one batch, and changed is emitted once answers arrive.
TEST_F(GeoIpServiceOnlineTest, LooksUpQueuedAddressesAndAnnouncesThem)
{
    auto service = makeService(GeoSourceKind::online);
    EXPECT_EQ(service->sourceDescription(), QStringLiteral("127.0.0.1:%1").arg(fake.baseUrl().port()));
    QSignalSpy changed(service.get(), &GeoIpService::changed);
    EXPECT_EQ(service->lookup(QStringLiteral("20.0.0.1")), std::nullopt);
    EXPECT_EQ(service->lookup(QStringLiteral("20.0.0.2")), std::nullopt);
    EXPECT_TRUE(service->isLocating(QStringLiteral("20.0.0.1")));
    ASSERT_TRUE(changed.wait(5000));
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests()[0].body, R"(["20.0.0.1","20.0.0.2"])");
    EXPECT_EQ(service->lookup(QStringLiteral("20.0.0.1"))->city, QStringLiteral("Recife"));
    EXPECT_EQ(service->lookup(QStringLiteral("20.0.0.2")), std::nullopt);
    EXPECT_FALSE(service->isLocating(QStringLiteral("20.0.0.2")));
    EXPECT_EQ(fake.requests().size(), 1);
}

// A time-out leaves the own location open, so a second ensureSelf asks again (two requests); a
// fail status is remembered, so the second call sends nothing (one request). Neither case yields a
// location.
TEST_F(GeoIpServiceOnlineTest, OwnLocationTimeOutIsRetriedAFailStatusIsNot)
{
    struct Case {
        const char* name;
        Reply reply;
        int requestsAfterTwoDrawings;
    };
    Reply slow;
    slow.body = R"({"status":"success"})";
    // This success body never arrives in time: the 3000 ms delay outlasts the 800 ms own-location
    // time-out.
    slow.delayMs = 3000;
    Reply refused;
    refused.body = R"({"status":"fail","message":"reserved range"})";
    for (const Case& c : {Case{"time-out", slow, 2}, Case{"fail status", refused, 1}}) {
        SCOPED_TRACE(c.name);
        selfReply = c.reply;
        // The fixture's fake lives through both cases, so requests are counted from this point on.
        const qsizetype before = fake.requests().size();
        auto service = makeService(GeoSourceKind::online);
        service->ensureSelf();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service->selfLookupRunning(); }, 5000));
        service->ensureSelf();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service->selfLookupRunning(); }, 5000));
        EXPECT_EQ(fake.requests().size() - before, c.requestsAfterTwoDrawings);
        EXPECT_FALSE(service->selfLocation());
    }
}

// Offline, off, a broken database and a service switched away from online must never send a
// request, however many addresses are asked, and must leave nothing pending.
TEST_F(GeoIpServiceOnlineTest, OfflineAndOffNeverReachTheService)
{
    test::MmdbWriter writer;
    writer.insert(QStringLiteral("20.0.0.0/8"), test::MmdbWriter::countryRecord(QStringLiteral("AR")));
    const QString database = dir.filePath(QStringLiteral("places.mmdb"));
    ASSERT_TRUE(writer.writeTo(database));

    auto offline = makeService(GeoSourceKind::offline, database);
    auto off = makeService(GeoSourceKind::off, database);
    auto broken = makeService(GeoSourceKind::offline, dir.filePath(QStringLiteral("missing.mmdb")));
    // Queued online, then switched to offline before the batch went.
    auto switched = makeService(GeoSourceKind::online, database);
    switched->lookup(QStringLiteral("20.0.0.7"));
    // Switching to offline drops the queued online lookup; the later lookup of the same address is
    // answered from the database instead.
    switched->setSourceKind(GeoSourceKind::offline);

    for (GeoIpService* service : {offline.get(), off.get(), broken.get(), switched.get()}) {
        service->setForBlocking(true);
        for (int i = 1; i < 300; ++i)
            service->lookup(QStringLiteral("20.0.%1.%2").arg(i / 100).arg(i % 100));
        service->lookup(QStringLiteral("2001:db8::1"));
        service->ensureSelf();
        EXPECT_TRUE(service->pending().isEmpty());
    }
    EXPECT_EQ(offline->lookup(QStringLiteral("20.0.0.7"))->countryCode, QStringLiteral("AR"));
    EXPECT_EQ(switched->lookup(QStringLiteral("20.0.0.7"))->countryCode, QStringLiteral("AR"));
    EXPECT_EQ(off->lookup(QStringLiteral("20.0.0.7")), std::nullopt);
    // A missing database gives no location and does not fall back to the web service.
    EXPECT_EQ(broken->lookup(QStringLiteral("20.0.0.7")), std::nullopt);
    QTest::qWait(2000); // longer than a batch's spacing
    EXPECT_TRUE(fake.requests().isEmpty());
}

} // namespace
} // namespace hl
