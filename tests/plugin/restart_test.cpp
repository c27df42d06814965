/*
 * Checks that per-torrent state survives an engine restart on the same state folder. A first
 * harness, in its own scope, adds three torrents that have no peers and gives them different
 * state: paused, forced, limits, file levels, sequential and queue top. Once none is checking it
 * snapshots their status and shuts down. A second harness on the same folder must list all three
 * again with matching fields and file priorities, and report no added events.
 */
#include "swarm_support.h"
#include "support/coro.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::test;
using namespace std::chrono_literals;

// Everything the user set on a torrent survives a shutdown and a new
// plug-in started on the same state folder.
TEST(EngineRestart, KeepsEveryTorrentAndItsState)
{
    QTemporaryDir dir;
    // Three incomplete torrents (no peers): they stay in the download queue.
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("part%1").arg(i);
        // Each torrent holds two files, so the levels {0, 6} below address both.
        writeContent(dir.filePath("src/%1/x.bin").arg(name), 256 << 10, 20 + i);
        writeContent(dir.filePath("src/%1/y.bin").arg(name), 128 << 10, 40 + i);
        makeTorrent(dir.filePath("src/%1").arg(name), dir.filePath("%1.torrent").arg(name));
        files << dir.filePath("%1.torrent").arg(name);
    }

    EngineSettings settings = EngineHarness::loopbackSettings(41401);
    // The active limits of 10 and 20 exceed the three torrents added.
    settings.activeDownloads = 10;
    settings.activeLimit = 20;
    QHash<QString, TorrentStatus> before;
    QStringList hashes;
    {
        EngineHarness harness(dir.filePath("state"));
        harness.start(settings);
        auto& engine = harness.engine();
        for (int i = 0; i < 3; ++i) {
            AddTorrentOptions o;
            o.savePath = dir.filePath("save%1").arg(i);
            hashes << await(engine.addTorrentFile(files[i], o));
        }
        await(engine.pause(hashes[0]));
        await(engine.forceStart(hashes[1]));
        await(engine.setLimits(hashes[2], 50'000, 70'000));
        // Level 0 for the first file and 6 for the second; after the restart they are expected
        // back as skip and normal.
        await(engine.setFileLevels(hashes[2], {0, 6}));
        await(engine.setSequential(hashes[2], true));
        await(engine.queue(hashes[2], QueueMove::top));
        // The queue move is confirmed through status before the snapshot, so the saved position is
        // the final one.
        ASSERT_TRUE(harness.waitForTorrent(hashes[2], [](const TorrentStatus& s) { return s.queuePosition == 0; }));
        // The snapshot waits until all three are listed and none is checking, so later comparisons
        // run against settled state.
        ASSERT_TRUE(pollUntil([&] {
            const auto list = await(engine.torrents());
            return list.size() == 3 && std::all_of(list.begin(), list.end(), [](const TorrentStatus& s) { return s.state != TorrentState::checking; });
        }));
        for (const TorrentStatus& s : await(engine.torrents()))
            before.insert(s.hash, s);
        // Shut down inside the scope, before the harness is destroyed, so the second harness
        // starts on a folder the first has finished with.
        harness.shutdown();
    }
    ASSERT_EQ(before.size(), 3);
    // Sanity checks on the snapshot itself, so the comparisons after the restart are against the
    // intended state.
    EXPECT_TRUE(before[hashes[0]].paused && !before[hashes[0]].autoManaged);
    EXPECT_TRUE(before[hashes[1]].forced);

    EngineHarness again(dir.filePath("state"));
    again.start(settings);
    ASSERT_TRUE(pollUntil([&] { return await(again.engine().torrents()).size() == 3; }));
    ASSERT_TRUE(again.waitForTorrent(hashes[0], [](const TorrentStatus& s) { return s.state != TorrentState::checking; }));
    for (const QString& hash : hashes) {
        SCOPED_TRACE(hash.toStdString());
        // Restored queue positions may not match straight away, so each is awaited before its
        // fields are compared.
        ASSERT_TRUE(again.waitForTorrent(hash, [&](const TorrentStatus& s) { return s.queuePosition == before[hash].queuePosition; }));
        const TorrentStatus now = *again.torrent(hash);
        const TorrentStatus& was = before[hash];
        EXPECT_EQ(now.name, was.name);
        EXPECT_EQ(now.savePath, was.savePath);
        EXPECT_EQ(now.paused, was.paused);
        EXPECT_EQ(now.autoManaged, was.autoManaged);
        EXPECT_EQ(now.forced, was.forced);
        EXPECT_EQ(now.sequential, was.sequential);
        EXPECT_EQ(now.downloadLimit, was.downloadLimit);
        EXPECT_EQ(now.uploadLimit, was.uploadLimit);
        EXPECT_EQ(now.addedTime, was.addedTime);
    }
    // Explicit values catch the limits and the sequential flag being lost both before and after
    // the restart, which the equality checks alone would miss.
    EXPECT_EQ(again.torrent(hashes[2])->downloadLimit, 50'000);
    EXPECT_EQ(again.torrent(hashes[2])->uploadLimit, 70'000);
    EXPECT_TRUE(again.torrent(hashes[2])->sequential);
    const auto details = await(again.engine().details(hashes[2]));
    ASSERT_EQ(details.files.size(), 2);
    EXPECT_EQ(details.files[0].priority, FilePriority::skip);
    EXPECT_EQ(details.files[1].priority, FilePriority::normal);
    // Restored torrents are not announced as newly added.
    EXPECT_EQ(again.countEvents(QStringLiteral("added"), {}), 0);
}
