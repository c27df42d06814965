/*
 * Exercises the engine's torrent creation, storage moves and removals, tracker scrapes and error
 * reporting end to end, each test going through an EngineHarness that drives the plug-in over its
 * method channel. Content comes from writeContent and makeTorrent inside a QTemporaryDir. Each
 * asynchronous engine call is either resolved with await or watched by polling getTorrents until a
 * condition holds. Tests that need a peer or a tracker bring up a TestPeer or opentracker on
 * loopback, and each test uses its own ports.
 */
#include "swarm_support.h"
#include "support/coro.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace hl;
using namespace hl::test;
using namespace std::chrono_literals;

TEST(CreateTorrent, WritesAFileThatReadsBack)
{
    QTemporaryDir dir;
    // Files of 100,000 and 300,000 bytes, so the torrent's total must come to 400,000. The second
    // sits in a subfolder to check that nested paths keep their folder.
    writeContent(dir.filePath("share/docs/a.txt"), 100'000, 1);
    writeContent(dir.filePath("share/docs/sub/b.txt"), 300'000, 2);
    // This test never calls start(), so it shows that createTorrent and inspectTorrentFile both
    // answer before the session is started.
    EngineHarness harness(dir.filePath("state"));

    CreateTorrentOptions o;
    o.sourcePath = dir.filePath("share/docs");
    o.outputPath = dir.filePath("out/docs.torrent");
    // The empty string between trackers is a tier break: of four entries, three trackers are
    // expected, the first two in tier 0 and the last in tier 1.
    o.trackers = {QStringLiteral("http://127.0.0.1:1/announce"), QStringLiteral("udp://127.0.0.1:2"), QString(),
                  QStringLiteral("http://127.0.0.1:3/announce")};
    o.webSeeds = {QStringLiteral("http://127.0.0.1:4/files/")};
    o.comment = QStringLiteral("made in a test");
    o.isPrivate = true;
    // 32 KiB pieces, read back below through piece_length to check that the option is honoured.
    o.pieceSize = 32 * 1024;
    const QString written = await(harness.engine().createTorrent(o));
    EXPECT_EQ(written, o.outputPath);

    const TorrentPreview preview = await(harness.engine().inspectTorrentFile(written));
    EXPECT_EQ(preview.name, QStringLiteral("docs"));
    EXPECT_EQ(preview.comment, QStringLiteral("made in a test"));
    EXPECT_EQ(preview.totalSize, 400'000);
    EXPECT_TRUE(preview.isPrivate);
    // 40 hex characters, the 20-byte v1 info hash.
    EXPECT_EQ(preview.hash.size(), 40);
    ASSERT_EQ(preview.files.size(), 2);
    // The order of files in the preview is not relied on, so the paths are sorted before
    // comparing; each path starts with the torrent name, "docs".
    QStringList paths{preview.files[0].path, preview.files[1].path};
    paths.sort();
    EXPECT_EQ(paths, (QStringList{QStringLiteral("docs/a.txt"), QStringLiteral("docs/sub/b.txt")}));

    // Reading the written file straight with libtorrent checks what the preview does not expose:
    // piece length, tiers, web seeds and the creator string.
    lt::torrent_info ti(written.toStdString());
    EXPECT_EQ(ti.piece_length(), 32 * 1024);
    ASSERT_EQ(ti.trackers().size(), 3u);
    EXPECT_EQ(ti.trackers()[0].tier, 0);
    EXPECT_EQ(ti.trackers()[1].tier, 0);
    EXPECT_EQ(ti.trackers()[2].tier, 1) << "an empty entry starts a new tier";
    ASSERT_EQ(ti.web_seeds().size(), 1u);
    EXPECT_EQ(ti.creator(), "Harborline/1.0");

    // A second, independent reader of the file; the block is skipped where transmission-show is
    // not installed.
    const QString show = QStandardPaths::findExecutable(QStringLiteral("transmission-show"));
    if (!show.isEmpty()) {
        QProcess p;
        p.start(show, {written});
        ASSERT_TRUE(p.waitForFinished(10000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(out.contains(preview.hash, Qt::CaseInsensitive)) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("made in a test")));
        EXPECT_TRUE(out.contains(QStringLiteral("http://127.0.0.1:3/announce")));
    }
}

TEST(CreateTorrent, HashingLeavesOtherCallsAnswering)
{
    QTemporaryDir dir;
    // 256 << 20 is 256 MiB, large enough that hashing is still busy when the stats call below is
    // made.
    writeContent(dir.filePath("big.bin"), 256 << 20, 3);
    EngineHarness harness(dir.filePath("state"));
    harness.start(EngineHarness::loopbackSettings(41501));

    CreateTorrentOptions o;
    o.sourcePath = dir.filePath("big.bin");
    o.outputPath = dir.filePath("big.torrent");
    bool created = false;
    bool answeredDuringHashing = false;
    // Each lambda is a coroutine started by its call. create() runs until its co_await suspends,
    // which lets poll() issue stats() while creation is still pending.
    auto create = [&]() -> QCoro::Task<void> {
        co_await harness.engine().createTorrent(o);
        created = true;
    };
    auto poll = [&]() -> QCoro::Task<void> {
        co_await harness.engine().stats();
        // True only if stats() answered before createTorrent finished, that is, hashing did not
        // hold other calls back.
        answeredDuringHashing = !created;
    };
    create();
    poll();
    // The 120 s deadline allows for hashing 256 MiB on a slow machine; pollUntil runs the event
    // loop that resumes both coroutines.
    ASSERT_TRUE(pollUntil([&] { return created; }, 120s));
    EXPECT_TRUE(answeredDuringHashing);
}

TEST(TorrentStorage, MoveStorageAndRemoveWithDataActOnDisk)
{
    QTemporaryDir dir;
    writeContent(dir.filePath("a/film/one.bin"), 200'000, 1);
    writeContent(dir.filePath("a/film/two.bin"), 300'000, 2);
    // The content is already in place, so adding the torrents with save paths "a" and "k" finds
    // complete data and both go to seeding.
    makeTorrent(dir.filePath("a/film"), dir.filePath("film.torrent"));
    writeContent(dir.filePath("k/keep.bin"), 100'000, 3);
    makeTorrent(dir.filePath("k/keep.bin"), dir.filePath("keep.torrent"));

    EngineHarness harness(dir.filePath("state"));
    harness.start(EngineHarness::loopbackSettings(41601));
    AddTorrentOptions o;
    o.savePath = dir.filePath("a");
    const QString film = await(harness.engine().addTorrentFile(dir.filePath("film.torrent"), o));
    o.savePath = dir.filePath("k");
    const QString keep = await(harness.engine().addTorrentFile(dir.filePath("keep.torrent"), o));
    ASSERT_TRUE(harness.waitForTorrent(film, [](const TorrentStatus& s) { return s.isSeeding; }));
    ASSERT_TRUE(harness.waitForTorrent(keep, [](const TorrentStatus& s) { return s.isSeeding; }));

    await(harness.engine().moveStorage(film, dir.filePath("b")));
    // The poll checks both that the file appeared in b and that it vanished from a, so a copy
    // without removal would fail.
    ASSERT_TRUE(pollUntil([&] { return QFileInfo::exists(dir.filePath("b/film/two.bin")) && !QFileInfo::exists(dir.filePath("a/film/two.bin")); }));
    ASSERT_TRUE(harness.waitForTorrent(film, [&](const TorrentStatus& s) { return s.savePath == dir.filePath("b"); }));

    // film is removed with its data and keep without it; afterwards the session must list no
    // torrents, and keep.bin must still be on disk.
    await(harness.engine().remove(film, true));
    await(harness.engine().remove(keep, false));
    ASSERT_TRUE(pollUntil([&] { return !QFileInfo::exists(dir.filePath("b/film/one.bin")) && !QFileInfo::exists(dir.filePath("b/film/two.bin")); }));
    ASSERT_TRUE(pollUntil([&] { return await(harness.engine().torrents()).isEmpty(); }));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("k/keep.bin"))) << "removal without deletion keeps the data";
    // Exactly one "removed" event per torrent, whether or not its data was deleted.
    EXPECT_EQ(harness.countEvents(QStringLiteral("removed"), film), 1);
    EXPECT_EQ(harness.countEvents(QStringLiteral("removed"), keep), 1);
}

TEST(TorrentSwarm, ScrapeBringsSwarmCounts)
{
    if (!trackerAvailable())
        GTEST_SKIP() << "opentracker is not installed";
    QTemporaryDir dir;
    writeContent(dir.filePath("s/x.bin"), 300'000, 8);
    auto ti = makeTorrent(dir.filePath("s/x.bin"), dir.filePath("x.torrent"), {QStringLiteral("http://127.0.0.1:41701/announce")});
    Tracker tracker(41701, {hashOf(*ti)});
    ASSERT_TRUE(tracker.running());
    TestPeer seed(QStringLiteral("127.0.0.2"), 42701);
    auto seeded = seed.addSeed(ti, dir.filePath("s"));
    // Waits until the seed has sent its start announce for the v1 hash, so the tracker already
    // counts one seed when the engine scrapes.
    ASSERT_TRUE(pollUntil([&] {
        for (const auto& t : seeded.trackers())
            for (const auto& ep : t.endpoints)
                if (ep.info_hashes[lt::protocol_version::V1].start_sent)
                    return true;
        return false;
    }));

    EngineHarness harness(dir.filePath("state"));
    harness.start(EngineHarness::loopbackSettings(41702));
    AddTorrentOptions o;
    o.savePath = dir.filePath("d");
    // Added paused, so the swarm counts checked below have to arrive through the scrape.
    o.startPaused = true;
    const QString hash = await(harness.engine().addTorrentFile(dir.filePath("x.torrent"), o));
    // Answers how many torrents were scraped: only the one just added, which has no data yet.
    EXPECT_EQ(await(harness.engine().scrapeUnfinished()), 1);
    ASSERT_TRUE(harness.waitForTorrent(hash, [](const TorrentStatus& s) { return s.numComplete >= 1 && s.numIncomplete >= 0; }));
    await(harness.engine().scrape(hash));
    const auto details = await(harness.engine().details(hash));
    ASSERT_FALSE(details.trackers.isEmpty());
    EXPECT_EQ(details.trackers[0].url, tracker.announceUrl());
    EXPECT_GE(details.trackers[0].seeds, 1);
}

TEST(EngineErrors, BadInputAnswersAClearPlatformError)
{
    QTemporaryDir dir;
    writeContent(dir.filePath("junk.torrent"), 1000, 1);
    writeContent(dir.filePath("ok/file.bin"), 50'000, 2);
    makeTorrent(dir.filePath("ok/file.bin"), dir.filePath("ok.torrent"));
    // 1000 pseudo-random bytes under a .torrent name make a file that exists but does not parse.
    QFile readOnlyMarker(dir.filePath("ro"));
    QDir().mkpath(dir.filePath("ro"));
    // Owner read and execute only, so "ro/sub" cannot be created inside it.
    QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner);

    EngineHarness harness(dir.filePath("state"));
    harness.start(EngineHarness::loopbackSettings(41801));
    auto& engine = harness.engine();
    AddTorrentOptions into;
    into.savePath = dir.filePath("down");
    // A well-formed 40-character hash that no torrent in the session has.
    const QString unknown = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    CreateTorrentOptions missing;
    missing.sourcePath = dir.filePath("nothing-here");
    missing.outputPath = dir.filePath("x.torrent");

    struct Case {
        const char* name;
        std::function<void()> call;
        QString expected;
    };
    // root bypasses permission bits, so the unwritable-folder case is only added for other users.
    const bool root = ::geteuid() == 0;
    std::vector<Case> cases{
        {"not a torrent", [&] { await(engine.addTorrentFile(dir.filePath("junk.torrent"), into)); }, QStringLiteral("not a torrent file")},
        {"inspect not a torrent", [&] { await(engine.inspectTorrentFile(dir.filePath("junk.torrent"))); }, QStringLiteral("not a torrent file")},
        {"missing file", [&] { await(engine.inspectTorrentFile(dir.filePath("gone.torrent"))); }, QStringLiteral("torrent file not found")},
        {"bad magnet", [&] { await(engine.addMagnet(QStringLiteral("magnet:?xt=urn:btih:zz"), into)); }, QStringLiteral("malformed magnet link")},
        {"not a magnet", [&] { await(engine.addMagnet(QStringLiteral("http://example.invalid/x"), into)); }, QStringLiteral("malformed magnet link")},
        {"unknown hash", [&] { await(engine.pause(unknown)); }, QStringLiteral("torrent not found: ") + unknown},
        {"unknown hash details", [&] { await(engine.details(unknown)); }, QStringLiteral("torrent not found: ") + unknown},
        {"missing source", [&] { await(engine.createTorrent(missing)); }, QStringLiteral("source not found")},
    };
    if (!root) {
        AddTorrentOptions readOnly;
        readOnly.savePath = dir.filePath("ro/sub");
        // readOnly is captured by copy because the local ends with this block, while the lambda
        // runs later in the loop.
        cases.push_back({"unwritable target", [&, readOnly] { await(engine.addTorrentFile(dir.filePath("ok.torrent"), readOnly)); },
                         QStringLiteral("cannot write to folder")});
    }
    // Each case must throw EngineException, and a call that returns normally is recorded as a
    // failure. The message need only start with the expected text, so details may follow it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const EngineException& e) {
            EXPECT_TRUE(e.message().startsWith(c.expected)) << e.message().toStdString();
        }
    }
    // The engine still works afterwards.
    EXPECT_EQ(await(engine.addTorrentFile(dir.filePath("ok.torrent"), into)).size(), 40);
}

TEST(EngineErrors, ListenPortInUseFailsStartAndQueuesAnEvent)
{
    QTemporaryDir dir;
    // Both harnesses ask for port 41901; the first takes it, so the second's start must fail.
    EngineHarness first(dir.filePath("one"));
    first.start(EngineHarness::loopbackSettings(41901));
    EngineHarness second(dir.filePath("two"));
    try {
        second.start(EngineHarness::loopbackSettings(41901));
        ADD_FAILURE() << "start succeeded on a port in use";
    } catch (const EngineException& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("41901"))) << e.message().toStdString();
    }
    // The hash is empty because listen_failed belongs to the session rather than to a torrent, and
    // it must be queued exactly once.
    EXPECT_EQ(second.countEvents(QStringLiteral("listen_failed"), {}), 1);
}
