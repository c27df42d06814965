/*
 * Checks real transfers between the engine and a plain libtorrent TestPeer on loopback:
 * downloading from a seed by .torrent file, downloading by magnet link through a local
 * opentracker, and seeding to a leecher. The engine runs without DHT or local discovery, so peers
 * meet either through an explicit connect() or through the tracker. Each test polls getTorrents
 * through EngineHarness, compares the downloaded bytes with the source, and counts drained events
 * to see that "finished" is reported once.
 */
#include "swarm_support.h"
#include "support/coro.h"

#include <QFile>
#include <QUrl>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::test;
using namespace std::chrono_literals;

TEST(EngineTransfer, DownloadsATorrentFileToCompletionWithOneFinishedEvent)
{
    QTemporaryDir dir;
    // 3 << 20 is 3 MiB; with makeTorrent's default 16 KiB pieces that gives 192 pieces, the count
    // checked in details below.
    writeContent(dir.filePath("seed/movie.bin"), 3 << 20, 7);
    auto ti = makeTorrent(dir.filePath("seed/movie.bin"), dir.filePath("movie.torrent"));

    TestPeer seed(QStringLiteral("127.0.0.2"), 42101);
    auto seeded = seed.addSeed(ti, dir.filePath("seed"));

    EngineHarness harness(dir.filePath("state"));
    harness.start(EngineHarness::loopbackSettings(41101));
    const QString hash = await(harness.engine().addTorrentFile(dir.filePath("movie.torrent"), into(dir.filePath("down"))));
    ASSERT_EQ(hash.size(), 40);
    ASSERT_TRUE(harness.torrent(hash).has_value()) << "listed by the next getTorrents";
    // With no tracker or DHT, the seed dials the engine's listen port 41101 itself; nothing else
    // brings the two peers together.
    seed.connect(seeded, 41101);

    ASSERT_TRUE(harness.waitForTorrent(hash, [](const TorrentStatus& s) { return s.isFinished && s.state == TorrentState::seeding; }));
    EXPECT_EQ(fileBytes(dir.filePath("down/movie.bin")), fileBytes(dir.filePath("seed/movie.bin")));
    const auto status = *harness.torrent(hash);
    EXPECT_EQ(status.name, QStringLiteral("movie.bin"));
    EXPECT_EQ(status.totalWantedDone, 3 << 20);
    EXPECT_DOUBLE_EQ(status.progress, 1.0);
    EXPECT_GT(status.completedTime, 0);
    EXPECT_EQ(harness.countEvents(QStringLiteral("added"), hash), 1);
    // The "finished" event is waited for on its own, with a shorter deadline, after the status
    // already reads seeding.
    ASSERT_TRUE(pollUntil([&] { return harness.countEvents(QStringLiteral("finished"), hash) >= 1; }, 10s));
    // A few more polls: the completion is reported once.
    for (int i = 0; i < 3; ++i)
        harness.torrent(hash);
    // Each harness.torrent() call polls getTorrents again and drains events, so a second
    // "finished" here would mean the completion was reported on a later poll.
    EXPECT_EQ(harness.countEvents(QStringLiteral("finished"), hash), 1);

    const auto details = await(harness.engine().details(hash));
    ASSERT_EQ(details.files.size(), 1);
    EXPECT_EQ(details.files[0].downloaded, 3 << 20);
    EXPECT_EQ(details.numPieces, (3 << 20) / (16 * 1024));
    EXPECT_FALSE(details.pieceMap.isEmpty());
    // With every piece held, each group of the piece map reads 100.
    for (auto group : details.pieceMap)
        EXPECT_EQ(group, 100);
    ASSERT_GE(details.trackers.size(), 2);
    // The last two tracker rows are [DHT] and [PeX], placed after any real trackers.
    EXPECT_EQ(details.trackers[details.trackers.size() - 2].url, QStringLiteral("[DHT]"));
    EXPECT_EQ(details.trackers.last().url, QStringLiteral("[PeX]"));
    EXPECT_TRUE(details.magnet.startsWith(QStringLiteral("magnet:?xt=urn:btih:") + hash));
}

TEST(EngineTransfer, DownloadsAMagnetFoundThroughTheTracker)
{
    if (!trackerAvailable())
        GTEST_SKIP() << "opentracker is not installed";
    QTemporaryDir dir;
    writeContent(dir.filePath("seed/album/a.bin"), 1 << 20, 3);
    // (1 << 20) + 123 leaves the second file off a piece boundary, so its last piece is short; it
    // is the file compared below.
    writeContent(dir.filePath("seed/album/b.bin"), (1 << 20) + 123, 4);
    const QString announce = QStringLiteral("http://127.0.0.1:41201/announce");
    auto ti = makeTorrent(dir.filePath("seed/album"), dir.filePath("album.torrent"), {announce});
    Tracker tracker(41201, {hashOf(*ti)});
    ASSERT_TRUE(tracker.running());

    TestPeer seed(QStringLiteral("127.0.0.2"), 42201);
    seed.addSeed(ti, dir.filePath("seed"));

    EngineHarness harness(dir.filePath("state"));
    harness.start(EngineHarness::loopbackSettings(41202));
    // The v1 info hash is 20 bytes, giving 40 hex characters that must equal the hash addMagnet
    // answers.
    const QString hex = QString::fromLatin1(QByteArray(ti->info_hashes().v1.data(), 20).toHex());
    // The tracker URL is percent-encoded because its ':' and '/' sit inside the magnet's tr
    // parameter.
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:%1&dn=album&tr=%2").arg(hex, QString::fromUtf8(QUrl::toPercentEncoding(tracker.announceUrl())));
    const QString hash = await(harness.engine().addMagnet(magnet, into(dir.filePath("down"))));
    EXPECT_EQ(hash, hex);

    // 60 s, because the metadata has to come from the seed, found through the tracker, before any
    // data can flow.
    ASSERT_TRUE(harness.waitForTorrent(hash, [](const TorrentStatus& s) { return s.isFinished; }, 60s));
    const auto status = *harness.torrent(hash);
    EXPECT_TRUE(status.hasMetadata);
    EXPECT_EQ(status.name, QStringLiteral("album"));
    EXPECT_EQ(fileBytes(dir.filePath("down/album/b.bin")), fileBytes(dir.filePath("seed/album/b.bin")));
    ASSERT_TRUE(pollUntil([&] { return harness.countEvents(QStringLiteral("finished"), hash) >= 1; }, 10s));
    EXPECT_EQ(harness.countEvents(QStringLiteral("finished"), hash), 1);
}

TEST(EngineTransfer, SeedsToAnotherPeer)
{
    QTemporaryDir dir;
    writeContent(dir.filePath("have/song.bin"), 2 << 20, 11);
    auto ti = makeTorrent(dir.filePath("have/song.bin"), dir.filePath("song.torrent"));

    EngineHarness harness(dir.filePath("state"));
    harness.start(EngineHarness::loopbackSettings(41301));
    const QString hash = await(harness.engine().addTorrentFile(dir.filePath("song.torrent"), into(dir.filePath("have"))));
    // The save folder is where the content already lies, so the torrent reaches seeding without
    // downloading anything.
    ASSERT_TRUE(harness.waitForTorrent(hash, [](const TorrentStatus& s) { return s.isSeeding; }));
    EXPECT_EQ(harness.countEvents(QStringLiteral("finished"), hash), 1) << "complete content found on add counts once";

    TestPeer leecher(QStringLiteral("127.0.0.3"), 42301);
    auto leeching = leecher.addLeecher(ti, dir.filePath("got"));
    leecher.connect(leeching, 41301);
    ASSERT_TRUE(pollUntil([&] { return leeching.status().is_seeding; }));
    EXPECT_EQ(fileBytes(dir.filePath("got/song.bin")), fileBytes(dir.filePath("have/song.bin")));
    ASSERT_TRUE(harness.waitForTorrent(hash, [](const TorrentStatus& s) { return s.allTimeUpload >= (2 << 20); }));
    // The session totals must also reflect the 2 MiB sent, with exactly one torrent in the
    // session.
    ASSERT_TRUE(harness.waitForStats([](const SessionStats& s) { return s.totalUpload >= (2 << 20) && s.numTorrents == 1; }));
}
