/*
 * Drives the plug-in's per-peer policies over loopback swarms. The parameterized test gives one
 * address a verdict flag through setPeerBlocks and connects that peer and an unflagged one. It
 * then checks the matching SessionStats counter, that no payload moved to or from the flagged
 * peer, and that drainPeerIps lists the unflagged peer once. The second test turns on the
 * fast-peers rule with six rate-limited seeds and checks that only the slowest is dropped and kept
 * out while the download still finishes.
 */
#include "swarm_support.h"
#include "support/coro.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::test;
using namespace std::chrono_literals;

namespace {

struct VerdictCase {
    const char* name;
    int flags;
    // The plug-in seeds to two leechers, else downloads from two seeds; one
    // of the two other peers carries the verdict.
    bool pluginSeeds;
    // A member pointer into SessionStats, read as s.*(c.counter), so each case waits on its own
    // counter.
    std::int64_t SessionStats::*counter;
};

class VerdictTest : public ::testing::TestWithParam<VerdictCase> {};

} // namespace

TEST_P(VerdictTest, RefusesWhatTheFlagSaysAndCountsIt)
{
    const VerdictCase& c = GetParam();
    // Ports are spread per case, e.g. flags 4 with the plug-in seeding gives 43000 + 40 + 100 =
    // 43140, with the peers on 43141 and 43142.
    const int base = 43000 + 10 * c.flags + (c.pluginSeeds ? 100 : 0);
    QTemporaryDir dir;
    writeContent(dir.filePath("src/data.bin"), 2 << 20, 5);
    auto ti = makeTorrent(dir.filePath("src/data.bin"), dir.filePath("data.torrent"));

    EngineHarness harness(dir.filePath("state"));
    EngineSettings settings = EngineHarness::loopbackSettings(base);
    settings.enablePex = false; // the two other peers must not meet each other
    harness.start(settings);
    QHash<QString, int> verdicts{{QStringLiteral("127.0.0.2"), c.flags}, {QStringLiteral("10.9.9.9"), 0}};
    await(harness.engine().setPeerBlocks(verdicts));

    TestPeer blocked(QStringLiteral("127.0.0.2"), base + 1);
    TestPeer allowed(QStringLiteral("127.0.0.3"), base + 2);
    AddTorrentOptions o;
    // Seeding cases point the engine at src, where the data already sits; the others download into
    // an empty folder.
    o.savePath = c.pluginSeeds ? dir.filePath("src") : dir.filePath("down");
    const QString hash = await(harness.engine().addTorrentFile(dir.filePath("data.torrent"), o));

    lt::torrent_handle blockedHandle;
    lt::torrent_handle allowedHandle;
    if (c.pluginSeeds) {
        // Leechers are added only once the plug-in is seeding, so there is data it could upload to
        // them.
        ASSERT_TRUE(harness.waitForTorrent(hash, [](const TorrentStatus& s) { return s.isSeeding; }));
        blockedHandle = blocked.addLeecher(ti, dir.filePath("blocked"));
        allowedHandle = allowed.addLeecher(ti, dir.filePath("allowed"));
    } else {
        blockedHandle = blocked.addSeed(ti, dir.filePath("src"));
        allowedHandle = allowed.addSeed(ti, dir.filePath("src"));
    }
    blocked.connect(blockedHandle, base);
    allowed.connect(allowedHandle, base);

    // The case's counter must reach one before the transfers are judged.
    ASSERT_TRUE(harness.waitForStats([&](const SessionStats& s) { return s.*(c.counter) >= 1; })) << c.name;
    if (c.pluginSeeds) {
        ASSERT_TRUE(pollUntil([&] { return allowedHandle.status().is_seeding; }));
        // The allowed leecher completes while the blocked one received no payload at all.
        EXPECT_EQ(blockedHandle.status().total_payload_download, 0) << "nothing was uploaded to the blocked peer";
    } else {
        ASSERT_TRUE(harness.waitForTorrent(hash, [](const TorrentStatus& s) { return s.isFinished; }));
        // The torrent finishes on the allowed seed's data alone: the blocked seed uploaded nothing
        // and the allowed one did.
        EXPECT_EQ(blockedHandle.status().total_payload_upload, 0) << "nothing was downloaded from the blocked peer";
        EXPECT_GT(allowedHandle.status().total_payload_upload, 0);
    }
    const SessionStats stats = await(harness.engine().stats());
    EXPECT_EQ(stats.blockedAddresses, 1) << "only addresses with a verdict count";
    const QList<QString> met = await(harness.engine().drainPeerIps());
    EXPECT_TRUE(met.contains(QStringLiteral("127.0.0.3")));
    // The allowed peer is expected exactly once in the drained list.
    EXPECT_EQ(met.count(QStringLiteral("127.0.0.3")), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, VerdictTest,
    ::testing::Values(VerdictCase{"no connection", 1, false, &SessionStats::blockedDropped},
                      VerdictCase{"no download", 2, false, &SessionStats::blockedSources},
                      VerdictCase{"no upload", 4, true, &SessionStats::blockedLeechers}),
    [](const auto& info) { return std::string(info.param.flags == 1 ? "NoConnection" : info.param.flags == 2 ? "NoDownload" : "NoUpload"); });

// Six seeds, one throttled: after its grace the slow one is sent away and
// kept away; the fast ones stay.
TEST(FastPeersRule, DropsAThrottledPeerAfterItsGrace)
{
    QTemporaryDir dir;
    writeContent(dir.filePath("src/big.bin"), 6 << 20, 9);
    auto ti = makeTorrent(dir.filePath("src/big.bin"), dir.filePath("big.torrent"));

    EngineHarness harness(dir.filePath("state"));
    EngineSettings settings = EngineHarness::loopbackSettings(44000);
    settings.fastPeersOnly = true;
    // The minimum rate is 8 * 1024, between the slow seed's limit of 1024 and the others' 100 *
    // 1024.
    settings.fastPeerMinRate = 8 * 1024;
    // Two seconds of grace before a peer below the minimum may be dropped.
    settings.fastPeerGraceSeconds = 2;
    settings.enablePex = false;
    harness.start(settings);

    std::vector<std::unique_ptr<TestPeer>> seeds;
    std::vector<lt::torrent_handle> handles;
    for (int i = 0; i < 6; ++i) {
        // 127.0.0.2 crawls; the others deliver well above the minimum but
        // slowly enough that the download outlasts the grace.
        const int limit = i == 0 ? 1024 : 100 * 1024;
        seeds.push_back(std::make_unique<TestPeer>(QStringLiteral("127.0.0.%1").arg(2 + i), 44001 + i, limit));
        handles.push_back(seeds.back()->addSeed(ti, dir.filePath("src")));
    }
    AddTorrentOptions o;
    o.savePath = dir.filePath("down");
    const QString hash = await(harness.engine().addTorrentFile(dir.filePath("big.torrent"), o));
    for (std::size_t i = 0; i < seeds.size(); ++i)
        seeds[i]->connect(handles[i], 44000);

    // Waits up to 60 seconds for the first drop.
    ASSERT_TRUE(harness.waitForStats([](const SessionStats& s) { return s.slowPeersDropped >= 1; }, 60s));
    const auto details = await(harness.engine().details(hash));
    for (const PeerEntry& p : details.peers)
        EXPECT_NE(p.ip, QStringLiteral("127.0.0.2")) << "the slow peer is kept away";
    // The five fast seeds are expected to stay connected.
    EXPECT_GE(details.peers.size(), 5);
    // It comes back and is refused again within its ban.
    seeds[0]->connect(handles[0], 44000);
    ASSERT_TRUE(harness.waitForTorrent(hash, [](const TorrentStatus& s) { return s.isFinished; }, 90s));
    // Exactly one drop: the slow seed's reconnect is refused without a second count, and no fast
    // seed is dropped.
    EXPECT_EQ(await(harness.engine().stats()).slowPeersDropped, 1) << "at least five peers kept; the rest were fast";
}
