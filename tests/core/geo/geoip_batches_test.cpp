/*
 * Checks how GeoIpService sends unknown public addresses to a remote source in timed batches, with
 * a scripted source that records each call's addresses and clock time. Timers are off and both
 * service and source read the fixture's `now`, so nothing runs until a test calls runBatches,
 * which moves the clock to each due time and awaits that batch. Assertions compare the recorded
 * calls with the service's pending and inFlight queues and its batchDueAt and saveDueAt schedules.
 * The cases cover batch size and spacing, back-off after a refused or failed batch, the wanting
 * flags, local addresses, partial answers, source kinds and dispose.
 */
#include "scripted_geo_source.h"
#include "services/geoip/geoip_service.h"
#include "support/coro.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace hl {
namespace {

using test::ScriptedGeoSource;
using Outcome = GeoBatchAnswer::Outcome;

QString publicAddress(int i)
{
    return QStringLiteral("20.%1.%2.1").arg(i / 200).arg(i % 200);
}

class GeoIpBatchesTest : public ::testing::Test {
protected:
    // Some tests call SetUp again inside their loop to get a fresh service and source; the
    // temporary directory stays the same.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Resets the clock, because an earlier loop pass may have moved it far past start.
        now = start;
        GeoIpOptions options;
        // Both clocks capture this fixture, so assigning `now` moves service and source together.
        options.clock = [this] { return now; };
        // With timers off, batches run only when a test calls runBatchIfDue.
        options.startTimers = false;
        service = std::make_unique<GeoIpService>(dir.path(), options);
        source = std::make_shared<ScriptedGeoSource>([this] { return now; });
        service->useSource(source);
    }

    // Runs every batch when it falls due, moving the clock there, until
    // none is scheduled (or `limit` have run).
    void runBatches(int limit = 100)
    {
        // `limit` stops a schedule that never empties from hanging the test; runBatches(1) runs
        // exactly one batch.
        for (int i = 0; i < limit && service->batchDueAt(); ++i) {
            // std::max keeps the clock from going back when the due time is already past, e.g. a
            // batch due at start while now is 500 ms.
            now = std::max(now, *service->batchDueAt());
            // Waits for the batch to finish so its answer is applied before batchDueAt is read
            // again.
            test::await(service->runBatchIfDue());
        }
    }

    QTemporaryDir dir;
    // A fixed instant in UTC keeps the expected times exact on every machine.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC);
    QDateTime now = start;
    std::unique_ptr<GeoIpService> service;
    std::shared_ptr<ScriptedGeoSource> source;
};

// 250 addresses split into 100, 100 and 50 in lookup order, sent at start, start + 1500 ms and
// start + 3000 ms.
TEST_F(GeoIpBatchesTest, ManyAddressesGoInBatchesOfAHundredOldestFirstSpacedApart)
{
    QList<QString> ips;
    for (int i = 0; i < 250; ++i) {
        ips.append(publicAddress(i));
        // An address not yet known returns nothing and is put in the queue.
        EXPECT_EQ(service->lookup(ips.last()), std::nullopt);
    }
    EXPECT_EQ(service->pending().size(), 250);
    // ASSERT rather than EXPECT, since the call times below all count from this first batch.
    ASSERT_EQ(service->batchDueAt(), start) << "no batch started lately, so the first goes at once";

    runBatches();

    ASSERT_EQ(source->calls.size(), 3);
    EXPECT_EQ(source->calls[0].ips, ips.mid(0, 100));
    EXPECT_EQ(source->calls[1].ips, ips.mid(100, 100));
    EXPECT_EQ(source->calls[2].ips, ips.mid(200, 50));
    EXPECT_EQ(source->calls[0].at, start);
    EXPECT_EQ(source->calls[1].at, start.addMSecs(1500));
    EXPECT_EQ(source->calls[2].at, start.addMSecs(3000));
    EXPECT_TRUE(service->pending().isEmpty());
    EXPECT_TRUE(service->inFlight().isEmpty());
    EXPECT_EQ(service->lookup(ips[249])->countryCode, QStringLiteral("NL"));
}

// The spacing counts from the previous batch, not from the lookup: a lookup at 500 ms is due at
// 1500 ms, so a run at 500 ms sends nothing.
TEST_F(GeoIpBatchesTest, ABatchWaitsUntilItsTimeByTheClock)
{
    service->lookup(publicAddress(1));
    runBatches();
    now = start.addMSecs(500);
    service->lookup(publicAddress(2));
    ASSERT_EQ(service->batchDueAt(), start.addMSecs(1500));
    test::await(service->runBatchIfDue());
    EXPECT_EQ(source->calls.size(), 1) << "not due yet";
    runBatches();
    ASSERT_EQ(source->calls.size(), 2);
    EXPECT_EQ(source->calls[1].at, start.addMSecs(1500));
}

// After a rate-limited batch at start the next is due at start + 61500 ms, after a failed one at
// start + 31500 ms, and it sends the same three addresses again.
TEST_F(GeoIpBatchesTest, BackOffAfterRateLimitAndFailureRetriesTheSameAddresses)
{
    struct Case {
        Outcome outcome;
        qint64 nextAfterMs;
    };
    for (const Case c : {Case{Outcome::rateLimited, 61500}, Case{Outcome::failed, 31500}}) {
        // Rebuilds service and source so each case starts at `start` with no recorded calls.
        SetUp();
        int call = 0;
        // `call` is local to this pass; only the first batch gets the case's outcome, later ones
        // place every address in FR.
        source->batchScript = [&](const QList<QString>& ips) {
            return call++ == 0 ? ScriptedGeoSource::outcome(c.outcome) : ScriptedGeoSource::placeAll(ips, "FR");
        };
        QSignalSpy changed(service.get(), &GeoIpService::changed);
        const QList<QString> ips{publicAddress(1), publicAddress(2), publicAddress(3)};
        for (const QString& ip : ips)
            service->lookup(ip);
        runBatches(1);
        EXPECT_EQ(changed.count(), 1) << "listeners hear of a failed batch too";
        // The failed addresses return to the queue in their original order.
        EXPECT_EQ(service->pending().values(), ips) << "the failed addresses wait again";
        EXPECT_TRUE(service->isLocating(ips[0]));
        EXPECT_EQ(service->batchDueAt(), start.addMSecs(c.nextAfterMs));
        // A failed batch schedules no save.
        EXPECT_EQ(service->saveDueAt(), std::nullopt);

        runBatches();
        ASSERT_EQ(source->calls.size(), 2);
        EXPECT_EQ(source->calls[1].at, start.addMSecs(c.nextAfterMs));
        EXPECT_EQ(source->calls[1].ips, ips);
        EXPECT_EQ(service->lookup(ips[2])->countryCode, QStringLiteral("FR"));
    }
}

// With setEnabled and setForBlocking both false, lookups queue nothing; turning forBlocking on
// alone is enough to queue and send.
TEST_F(GeoIpBatchesTest, NothingIsQueuedOrSentWhenNeitherFlagWantsPlaces)
{
    service->setEnabled(false);
    service->setForBlocking(false);
    EXPECT_EQ(service->lookup(publicAddress(1)), std::nullopt);
    EXPECT_TRUE(service->pending().isEmpty());
    EXPECT_EQ(service->batchDueAt(), std::nullopt);

    // Queued while wanted, then no longer wanted: the batch is not sent.
    service->setForBlocking(true);
    service->lookup(publicAddress(2));
    service->setForBlocking(false);
    // An address queued while wanted stays pending but is not sent while neither flag wants
    // places.
    runBatches();
    EXPECT_TRUE(source->calls.isEmpty());
    EXPECT_EQ(service->pending().values(), QList<QString>{publicAddress(2)});

    // Wanted again: what waited goes out.
    service->setForBlocking(true);
    runBatches();
    ASSERT_EQ(source->calls.size(), 1);
    EXPECT_EQ(source->calls[0].ips, QList<QString>{publicAddress(2)});
}

// Private, shared, loopback, link-local, unique-local, mapped private, multicast addresses and
// plain text are each answered at once as local and never reach the source.
TEST_F(GeoIpBatchesTest, PrivateAddressesAreLocalAndNeverQueued)
{
    for (const char* ip : {"192.168.1.5", "10.0.0.1", "100.64.0.1", "172.31.255.255", "::1", "fe80::1", "fd00::1",
                           "::ffff:192.168.0.1", "239.1.1.1", "no address"}) {
        const auto place = service->lookup(QString::fromLatin1(ip));
        ASSERT_TRUE(place) << ip;
        EXPECT_TRUE(place->isLocal) << ip;
    }
    EXPECT_TRUE(service->pending().isEmpty());
    runBatches();
    EXPECT_TRUE(source->calls.isEmpty());
}

// An address the answer names without a place counts as answered; one it leaves out is dropped
// from the batch and queued again by its next lookup.
TEST_F(GeoIpBatchesTest, AnUnplacedAddressIsAnAnswerAndAnUnmentionedOneIsAskedAgain)
{
    const QString unplaced = publicAddress(1);
    const QString unmentioned = publicAddress(2);
    // Ignores the addresses sent and always names only `unplaced`, with no location.
    source->batchScript = [&](const QList<QString>&) {
        GeoBatchAnswer answer;
        answer.outcome = Outcome::answered;
        answer.places.append({unplaced, std::nullopt});
        return answer;
    };
    service->lookup(unplaced);
    service->lookup(unmentioned);
    runBatches();
    ASSERT_EQ(source->calls.size(), 1);
    // Served from the empty answer, so this lookup does not queue it again.
    EXPECT_EQ(service->lookup(unplaced), std::nullopt);
    EXPECT_FALSE(service->isLocating(unplaced));
    EXPECT_EQ(service->lookup(unmentioned), std::nullopt);
    EXPECT_TRUE(service->isLocating(unmentioned)) << "queued again at its next lookup";
    runBatches();
    ASSERT_EQ(source->calls.size(), 2);
    EXPECT_EQ(source->calls[1].ips, QList<QString>{unmentioned});
}

// Switching to off or offline empties the queue and schedule; public lookups then give nothing,
// private ones stay local, and the scripted source gets neither batch nor self call.
TEST_F(GeoIpBatchesTest, OffAndOfflineSourcesQueueNothing)
{
    service->lookup(publicAddress(1));
    ASSERT_FALSE(service->pending().isEmpty());
    for (const GeoSourceKind kind : {GeoSourceKind::off, GeoSourceKind::offline}) {
        service->setSourceKind(kind);
        EXPECT_TRUE(service->pending().isEmpty()) << "switching away drops the queue";
        EXPECT_EQ(service->batchDueAt(), std::nullopt);
        EXPECT_EQ(service->lookup(publicAddress(3)), std::nullopt);
        EXPECT_TRUE(service->lookup(QStringLiteral("10.1.2.3"))->isLocal);
        EXPECT_TRUE(service->pending().isEmpty());
        service->ensureSelf();
    }
    runBatches();
    EXPECT_TRUE(source->calls.isEmpty());
    EXPECT_EQ(source->selfCalls, 0);
    // Offline with no database path set gives an empty description and a read error.
    EXPECT_EQ(service->sourceDescription(), QString()) << "offline without a database path";
    EXPECT_TRUE(service->sourceError().startsWith(QStringLiteral("The location database could not be read")));
}

// dispose clears the schedule, so runBatches stops at once and nothing is sent.
TEST_F(GeoIpBatchesTest, DisposeStopsTheSchedule)
{
    service->lookup(publicAddress(1));
    service->dispose();
    EXPECT_EQ(service->batchDueAt(), std::nullopt);
    runBatches();
    EXPECT_TRUE(source->calls.isEmpty());
}

} // namespace
} // namespace hl
