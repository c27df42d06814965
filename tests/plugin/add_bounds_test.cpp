/*
 * Tests that the tracker and web seed lists of an added torrent are capped at the add_limits
 * bounds. boundTorrentLists trims an add_torrent_params in place and reports what it dropped, and
 * trackersThatFit limits trackers added to a torrent that already has some. A live engine run then
 * adds a .torrent file and a magnet link carrying thousands of trackers and checks that each is
 * added promptly with a capped list and exactly one warning event. It also checks that hand-added
 * trackers stop at the cap and that an over-long magnet link is refused with a short message.
 */
#include "models/add_limits.h"
#include "plugin/session/add_bounds.h"
#include "swarm_support.h"
#include "support/coro.h"

#include <libtorrent/announce_entry.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/magnet_uri.hpp>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::test;

namespace {

// Paused: no announces to the thousands of made-up trackers, so the session
// also closes at once.
AddTorrentOptions pausedInto(const QString& folder)
{
    AddTorrentOptions o = into(folder);
    o.startPaused = true;
    return o;
}

std::string trackerUrl(int i)
{
    // Ports cycle through 20000–24999 via i % 5000 while the path suffix keeps every URL distinct;
    // e.g. i = 5001 gives port 20001 and path "/announce5001".
    return "http://127.0.0.1:" + std::to_string(20000 + i % 5000) + "/announce" + std::to_string(i);
}

// A .torrent (written to `path`) for one small file named after `seed`, with
// the given trackers one per tier, and as many web seeds.
void writeTorrentWithLists(const QString& path, int seed, int trackers, int webSeeds)
{
    lt::file_storage fs;
    // The seed number in the folder name gives each generated torrent its own info hash.
    fs.add_file("bounded" + std::to_string(seed) + "/data.bin", 16 * 1024);
    lt::create_torrent ct(fs, 16 * 1024, lt::create_torrent::v1_only);
    // The file fits in one 16 KiB piece, so a single fixed 20-byte hash is set directly instead of
    // hashing real content; the data is never downloaded in these tests.
    ct.set_hash(lt::piece_index_t(0), lt::sha1_hash("0123456789abcdefghij"));
    for (int i = 0; i < trackers; ++i)
        ct.add_tracker(trackerUrl(i), i);
    for (int i = 0; i < webSeeds; ++i)
        ct.add_url_seed("http://127.0.0.1:1/seed" + std::to_string(i) + "/");
    std::vector<char> bytes;
    lt::bencode(std::back_inserter(bytes), ct.generate());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.data(), qint64(bytes.size()));
}

int realTrackers(const TorrentDetails& d)
{
    int n = 0;
    // Only URLs starting with "http" count, so any other entries the details list may hold are
    // left out of the tally.
    for (const TrackerEntry& t : d.trackers)
        if (t.url.startsWith(QLatin1String("http")))
            ++n;
    return n;
}

} // namespace

TEST(AddBounds, KeepsTheFirstDistinctTrackersWithTheirTiers)
{
    lt::add_torrent_params p;
    for (int i = 0; i < 1000; ++i) {
        // With i % 400, URLs 0–199 occur three times (i = k, k+400, k+800) and 200–399 twice,
        // always in first-seen order with tier equal to the URL's index.
        p.trackers.push_back(trackerUrl(i % 400)); // 400 distinct, each up to three times
        p.tracker_tiers.push_back(i % 400);
    }
    // An empty URL placed after every real one, with a tier of its own.
    p.trackers.push_back("");
    p.tracker_tiers.push_back(7);
    for (int i = 0; i < 150; ++i)
        p.url_seeds.push_back("http://seed/" + std::to_string(i % 120));

    const BoundsDropped dropped = boundTorrentLists(p);
    ASSERT_EQ(p.trackers.size(), std::size_t(add_limits::kMaxTrackers));
    ASSERT_EQ(p.tracker_tiers.size(), p.trackers.size());
    // The kept entries must be the first distinct URLs in their original order, each still paired
    // with its own tier.
    for (int i = 0; i < add_limits::kMaxTrackers; ++i) {
        EXPECT_EQ(p.trackers[std::size_t(i)], trackerUrl(i));
        EXPECT_EQ(p.tracker_tiers[std::size_t(i)], i);
    }
    EXPECT_EQ(dropped.trackers, 100); // distinct ones beyond the limit; duplicates are not counted
    EXPECT_EQ(p.url_seeds.size(), std::size_t(add_limits::kMaxWebSeeds));
    EXPECT_EQ(dropped.webSeeds, 20);
    EXPECT_TRUE(dropped.any());
}

TEST(AddBounds, ShortListsAreLeftAsTheyAre)
{
    lt::add_torrent_params p;
    // Both lists are well under any cap, so nothing may change, including the tier pairing.
    p.trackers = {"udp://a:1", "http://b/announce"};
    p.tracker_tiers = {0, 1};
    const BoundsDropped dropped = boundTorrentLists(p);
    EXPECT_FALSE(dropped.any());
    EXPECT_EQ(p.trackers, (std::vector<std::string>{"udp://a:1", "http://b/announce"}));
    EXPECT_EQ(p.tracker_tiers, (std::vector<int>{0, 1}));
}

TEST(AddBounds, TrackersAddedLaterOnlyFillTheRoomLeft)
{
    std::vector<lt::announce_entry> existing;
    // Two slots short of the cap, leaving room for exactly two more trackers.
    for (int i = 0; i < add_limits::kMaxTrackers - 2; ++i)
        existing.emplace_back(trackerUrl(i));
    const std::vector<std::string> requested = {trackerUrl(0), "udp://new:1", "udp://new:1", "udp://new:2",
                                                "udp://new:3", "udp://new:4"};
    // Starts at -1 so the check below proves the out-parameter was written.
    int dropped = -1;
    EXPECT_EQ(trackersThatFit(existing, requested, &dropped), (std::vector<std::string>{"udp://new:1", "udp://new:2"}));
    // Only new:3 and new:4 are counted as dropped; the already-present and repeated entries are
    // skipped without being counted.
    EXPECT_EQ(dropped, 2);
}

// A .torrent or magnet link with thousands of trackers is added with the
// first few hundred, promptly, with a notice; a magnet link over 64 KiB is
// refused.
TEST(AddBoundsLive, HugeTrackerListsAreBoundedOnEveryAddPath)
{
    QTemporaryDir dir;
    EngineHarness harness(dir.filePath("state"));
    harness.start(EngineHarness::loopbackSettings(42801));
    auto& engine = harness.engine();

    // 20000 trackers and 500 web seeds, far above both caps.
    writeTorrentWithLists(dir.filePath("many.torrent"), 1, 20000, 500);
    QElapsedTimer timer;
    timer.start();
    const QString fromFile = await(engine.addTorrentFile(dir.filePath("many.torrent"), pausedInto(dir.filePath("save"))));
    // Listing after the add means the worker has finished it, so the timing covers the whole add.
    const QList<TorrentStatus> listed = await(engine.torrents());
    const qint64 addMs = timer.elapsed();
    // Recorded as a test property so the add time shows in the test report.
    RecordProperty("add_with_20000_trackers_ms", int(addMs));
    EXPECT_LT(addMs, 5000) << "the worker was held for " << addMs << " ms";
    EXPECT_EQ(listed.size(), 1);
    TorrentDetails details = await(engine.details(fromFile));
    EXPECT_EQ(realTrackers(details), add_limits::kMaxTrackers);
    // Exactly one warning event is expected for a torrent whose lists were cut.
    ASSERT_TRUE(pollUntil([&] { return harness.countEvents(QStringLiteral("warning"), fromFile) == 1; }));

    // Distinct short trackers filling most of the 64 KiB a magnet may have.
    QString magnet = QStringLiteral("magnet:?xt=urn:btih:") + QString(40, QLatin1Char('7')) + QStringLiteral("&dn=m");
    int count = 0;
    // Grows the link to about 60 KiB, staying under the 64 KiB limit so it is accepted.
    while (magnet.size() < 60 * 1024)
        magnet += QStringLiteral("&tr=http://127.0.0.1:1/a%1").arg(count++);
    // Makes sure the link carries well beyond the cap, so the bound is what limits the list.
    ASSERT_GT(count, add_limits::kMaxTrackers * 3);
    const QString fromMagnet = await(engine.addMagnet(magnet, pausedInto(dir.filePath("save"))));
    details = await(engine.details(fromMagnet));
    EXPECT_EQ(realTrackers(details), add_limits::kMaxTrackers);
    ASSERT_TRUE(pollUntil([&] { return harness.countEvents(QStringLiteral("warning"), fromMagnet) == 1; }));
    bool named = false;
    for (const EngineEvent& e : harness.events())
        if (e.type == QLatin1String("warning") && e.hash == fromMagnet)
            named = e.message.contains(QString::number(add_limits::kMaxTrackers));
    EXPECT_TRUE(named);

    // Trackers added by hand fill the room left, no more.
    QList<QString> extra;
    for (int i = 0; i < 10; ++i)
        extra.append(QStringLiteral("udp://127.0.0.1:2/extra%1").arg(i));
    await(engine.addTrackers(fromMagnet, extra));
    // The magnet torrent is already at the cap, so the ten extra trackers add nothing and the
    // count is unchanged.
    EXPECT_EQ(await(engine.details(fromMagnet)).trackers.size(), details.trackers.size());

    // Over 64 KiB: refused outright.
    QString tooLong = magnet;
    // The limit is measured in UTF-8 bytes, not QString characters, so the loop grows until the
    // byte size passes it.
    while (tooLong.toUtf8().size() <= add_limits::kMaxMagnetBytes)
        tooLong += QStringLiteral("&tr=http://127.0.0.1:1/b%1").arg(count++);
    try {
        await(engine.addMagnet(tooLong, pausedInto(dir.filePath("save"))));
        ADD_FAILURE() << "an over-long magnet link was added";
    } catch (const EngineException& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("too long"))) << e.message().toStdString();
        // The message stays short rather than echoing the whole link back.
        EXPECT_LT(e.message().size(), 300);
    }
    // The refused link adds no torrent, leaving the two added above.
    EXPECT_EQ(await(engine.torrents()).size(), 2);
    harness.shutdown();
}
