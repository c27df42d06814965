/*
 * Checks how the blocking controller turns peer addresses into per-address verdicts from three
 * country lists, and how it pushes them to the fake engine. It also checks how country traffic is
 * summed. Each fixture test builds a GeoIpService without timers and routes it through an
 * in-memory table source. It then builds the controller over the fixture's engine and settings.
 * Tests drive it by hand: meet() feeds peer addresses and awaits a poll, block() writes the lists
 * and recomputes, and settle() spins the event loop so queued pushes arrive.
 */
#include "support/controller_fixture.h"

#include "services/geoip/geo_source.h"
#include "services/geoip/geoip_service.h"
#include "services/geoip/ip_address.h"
#include "state/blocking_controller.h"
#include "state/country_traffic.h"

#include <QHash>

using namespace hl;
using namespace hl::test;

namespace {

// Places 203.0.113.x by a table of its last byte; nothing else.
class TableSource final : public GeoSource {
public:
    // Offline kind, matching the offline source the fixture asks the service for.
    GeoSourceKind kind() const override { return GeoSourceKind::offline; }
    QString description() const override { return QStringLiteral("test table"); }
    std::optional<GeoLocation> locate(const IpAddress& address) override
    {
        if (address.v6 || address.bytes[0] != 203 || address.bytes[1] != 0 || address.bytes[2] != 113)
            return std::nullopt;
        // A last byte missing from the table yields an empty QString, so peer(9) stays unlocated.
        const QString code = countries.value(address.bytes[3]);
        if (code.isEmpty())
            return std::nullopt;
        GeoLocation place;
        place.countryCode = code;
        place.country = QStringLiteral("Country ") + code;
        return place;
    }
    QHash<int, QString> countries;
};

// Builds the test address whose last byte is n, which the table maps to a country.
QString peer(int n)
{
    return QStringLiteral("203.0.113.%1").arg(n);
}

class BlockingTest : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        started();
        GeoIpOptions options;
        // Without timers the controller and service move only when a test calls them.
        options.startTimers = false;
        options.source = GeoSourceKind::offline;
        geo = std::make_unique<GeoIpService>(dir.path(), options);
        table = std::make_shared<TableSource>();
        // Entry 5 is stored in lower case, so the tests can see whether list matching ignores
        // case.
        table->countries = {{1, QStringLiteral("DE")}, {2, QStringLiteral("FR")}, {3, QStringLiteral("US")},
                            {4, QStringLiteral("NL")}, {5, QStringLiteral("jp")}};
        geo->useSource(table);
        BlockingOptions blockingOptions;
        blockingOptions.startTimers = false;
        blocking = std::make_unique<BlockingController>(engine, *geo, *settings, blockingOptions);
    }

    void TearDown() override
    {
        // Destroys in reverse order of construction, so the controller goes before the service it
        // was given.
        blocking.reset();
        geo.reset();
        ControllerFixture::TearDown();
    }

    void meet(const QList<QString>& addresses)
    {
        engine.peerIps = addresses;
        // Blocks until the controller has polled the engine and taken in these addresses.
        test::await(blocking->pollEngine());
    }

    void block(bool enabled, QList<QString> all, QList<QString> sources, QList<QString> leechers)
    {
        update([&](AppSettings& s) {
            s.blockingEnabled = enabled;
            s.blockAllCountries = all;
            s.blockSourceCountries = sources;
            s.blockLeechCountries = leechers;
        });
        // Verdicts are recomputed only on this explicit call, because the settings change alone
        // does not start one here.
        blocking->recompute();
        settle();
    }

    // Lets pushes under way land.
    void settle()
    {
        // Five passes let a push and its follow-up queued events finish.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::unique_ptr<GeoIpService> geo;
    std::shared_ptr<TableSource> table;
    std::unique_ptr<BlockingController> blocking;
};

TEST_F(BlockingTest, VerdictsFollowTheThreeLists)
{
    blocking->start();
    meet({peer(1), peer(2), peer(3), peer(4), peer(5), peer(9), QStringLiteral("192.168.1.5"), QStringLiteral("::1")});
    block(true, {QStringLiteral("DE"), QStringLiteral("US")}, {QStringLiteral("FR"), QStringLiteral("US"), QStringLiteral("NL")},
          {QStringLiteral("FR"), QStringLiteral("US"), QStringLiteral("JP")});

    const QHash<QString, int> expected{{peer(1), 1}, {peer(2), 6}, {peer(3), 1}, {peer(4), 2}, {peer(5), 4}};
    ASSERT_FALSE(engine.peerBlocksReceived.isEmpty());
    EXPECT_EQ(engine.peerBlocksReceived.last(), expected);
    EXPECT_EQ(blocking->sentVerdicts(), expected);
    // Two addresses fall into each of the three kinds: peers 1 and 3, peers 2 and 4, peers 2 and
    // 5. Peer 2 is counted twice.
    EXPECT_EQ(blocking->fullyBlocked(), 2);
    EXPECT_EQ(blocking->sourceBlocked(), 2);
    EXPECT_EQ(blocking->leechBlocked(), 2);
    EXPECT_EQ(blocking->locating(), 0);
    EXPECT_TRUE(geo->forBlocking());

    // The same again sends nothing.
    const qsizetype sends = engine.peerBlocksReceived.size();
    blocking->recompute();
    settle();
    EXPECT_EQ(engine.peerBlocksReceived.size(), sends);

    // Switched off: one empty set lifts every block, and only one.
    block(false, {QStringLiteral("DE")}, {}, {});
    EXPECT_EQ(engine.peerBlocksReceived.size(), sends + 1);
    EXPECT_TRUE(engine.peerBlocksReceived.last().isEmpty());
    EXPECT_FALSE(geo->forBlocking());
    blocking->recompute();
    settle();
    EXPECT_EQ(engine.peerBlocksReceived.size(), sends + 1);
}

TEST_F(BlockingTest, EnabledWithEmptyListsIsNotActive)
{
    blocking->start();
    meet({peer(1)});
    // Lists that are all empty count as inactive even while enabled, so no push is made.
    block(true, {}, {}, {});
    EXPECT_FALSE(blocking->active());
    EXPECT_FALSE(geo->forBlocking());
    EXPECT_TRUE(engine.peerBlocksReceived.isEmpty());
}

TEST_F(BlockingTest, TheNewestVerdictsLandLastWhilePushesWait)
{
    blocking->start();
    meet({peer(1), peer(2)});
    // Pushes are held in the engine until releasePeerBlocks(), which lets the test line up several
    // recomputations.
    engine.holdPeerBlocks = true;
    block(true, {QStringLiteral("DE")}, {}, {});                         // A: held
    block(true, {QStringLiteral("DE"), QStringLiteral("FR")}, {}, {});  // B: waits
    block(true, {QStringLiteral("FR")}, {}, {});                         // C: replaces B
    EXPECT_TRUE(engine.peerBlocksReceived.isEmpty());
    engine.releasePeerBlocks();
    settle();
    engine.releasePeerBlocks();
    settle();
    // B never reaches the engine. Only the held A and then the newest C land, and C is what the
    // controller records as sent.
    const QList<QHash<QString, int>> expected{{{peer(1), 1}}, {{peer(2), 1}}};
    EXPECT_EQ(engine.peerBlocksReceived, expected);
    EXPECT_EQ(blocking->sentVerdicts(), (QHash<QString, int>{{peer(2), 1}}));
}

TEST_F(BlockingTest, AFailedPushIsSentAgainByTheNextRecomputation)
{
    blocking->start();
    meet({peer(1)});
    engine.failOn(QStringLiteral("setPeerBlocks"));
    block(true, {QStringLiteral("DE")}, {}, {});
    EXPECT_TRUE(engine.peerBlocksReceived.isEmpty());
    // The failed push leaves the record of sent verdicts empty, so the next recompute does not see
    // "nothing changed".
    EXPECT_TRUE(blocking->sentVerdicts().isEmpty());
    engine.clearFailures();
    blocking->recompute();
    settle();
    ASSERT_EQ(engine.peerBlocksReceived.size(), 1);
    EXPECT_EQ(blocking->sentVerdicts(), (QHash<QString, int>{{peer(1), 1}}));
}

TEST_F(BlockingTest, KeepsTheNewestFiftyThousandAddresses)
{
    QList<QString> many;
    // kMaxAddresses + 1 distinct addresses, 250 per third byte, so exactly one must be dropped.
    for (int i = 0; i <= BlockingController::kMaxAddresses; ++i)
        many.append(QStringLiteral("198.51.%1.%2").arg(i / 250).arg(i % 250));
    meet(many);
    const QList<QString> seen = blocking->seenAddresses();
    ASSERT_EQ(seen.size(), BlockingController::kMaxAddresses);
    // The oldest, many[0], was dropped, and the rest keep their order.
    EXPECT_EQ(seen.first(), many.at(1));
    EXPECT_EQ(seen.last(), many.last());
    // Meeting a known address again keeps its place.
    meet({many.at(1)});
    EXPECT_EQ(blocking->seenAddresses().first(), many.at(1));
}

TEST(CountryTraffic, AddsUpDeltasPeaksAndRankings)
{
    // Trackers are shared per key across tests, so they are cleared first.
    CountryTracker::resetAll();
    GeoIpOptions options;
    options.startTimers = false;
    options.source = GeoSourceKind::offline;
    GeoIpService geo(QString(), options);
    auto table = std::make_shared<TableSource>();
    table->countries = {{1, QStringLiteral("DE")}, {2, QStringLiteral("FR")}};
    geo.useSource(table);

    auto peerEntry = [](int n, int port, std::int64_t down, std::int64_t up, std::int64_t downSpeed) {
        PeerEntry p;
        p.ip = peer(n);
        p.port = port;
        p.downloaded = down;
        p.uploaded = up;
        p.downSpeed = downSpeed;
        return p;
    };
    CountryTracker& tracker = CountryTracker::of(QStringLiteral("hash"));
    EXPECT_TRUE(tracker.topSources().isEmpty());
    tracker.update({peerEntry(1, 6881, 1000, 0, 300), peerEntry(1, 6882, 500, 10, 200), peerEntry(2, 6881, 50, 0, 10),
                    peerEntry(9, 6881, 99999, 0, 0)},
                   geo);
    // A counter that went back counts as restarted: 200 more, not −800.
    tracker.update({peerEntry(1, 6881, 200, 0, 100), peerEntry(2, 6881, 80, 0, 10)}, geo);

    const CountryTraffic& de = tracker.countries().value(QStringLiteral("DE"));
    EXPECT_EQ(de.downloaded, 1000 + 500 + 200);
    // The peak is the summed speed of one update: 300 + 200 in the first, against 100 in the
    // second.
    EXPECT_EQ(de.peakDown, 500);
    // The two ports of peer(1) share one address. Only one DE entry is in the latest update.
    EXPECT_EQ(de.peersNow, 1);
    EXPECT_EQ(de.ips.size(), 1);
    EXPECT_EQ(de.name, QStringLiteral("Country DE"));
    const QList<CountryTraffic> sources = tracker.topSources();
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].code, QStringLiteral("DE"));
    EXPECT_EQ(sources[1].downloaded, 80);
    // Only DE has uploaded anything, which is 10 bytes, so it is the sole leecher country.
    ASSERT_EQ(tracker.topLeechers().size(), 1);
    EXPECT_EQ(&CountryTracker::of(QStringLiteral("hash")), &tracker);
    EXPECT_TRUE(CountryTracker::of(QStringLiteral("other")).countries().isEmpty());
}

} // namespace
