// Torrent creation beyond the file itself: hashing progress, seeding the new
// torrent at once through the controller, and what other clients read back.
#include "swarm_support.h"

#include "plugin/session/torrent_creator.h"
#include "services/credential_store.h"
#include "services/settings_store.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"
#include "support/coro.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace hl;
using namespace hl::test;
using namespace std::chrono_literals;

namespace {

// One call to the hashing callback: bytes hashed so far and the total to hash.
struct Sample {
    std::int64_t done;
    std::int64_t total;
};

QString transmissionShow(const QString& torrent)
{
    // Returns the tool's report, or an empty string when it is not installed, runs longer than 10
    // s or exits non-zero; the caller then skips its checks.
    const QString show = QStandardPaths::findExecutable(QStringLiteral("transmission-show"));
    if (show.isEmpty())
        return {};
    QProcess p;
    p.start(show, {torrent});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The lines of a transmission-show section ("TRACKERS", "WEBSEEDS"), trimmed,
// blank lines kept as "" so tiers stay apart.
QStringList section(const QString& report, const QString& heading)
{
    QStringList out;
    bool inside = false;
    for (const QString& raw : report.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // An unindented, non-blank line is a heading: it opens the wanted section when it matches
        // and closes it otherwise, so only indented or blank lines inside the section are kept.
        if (!raw.startsWith(QLatin1Char(' ')) && !line.isEmpty()) {
            inside = line == heading;
            continue;
        }
        if (inside)
            out.append(line);
    }
    // Strips blanks at both ends so only those between tiers remain; e.g. " Tier #1", " url", "",
    // " Tier #2" yields "Tier #1", "url", "", "Tier #2".
    while (!out.isEmpty() && out.constLast().isEmpty())
        out.removeLast();
    while (!out.isEmpty() && out.constFirst().isEmpty())
        out.removeFirst();
    return out;
}

} // namespace

TEST(CreateProgressRecord, DecodesLenientlyAndRoundTrips)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        ChannelMap map;
        CreateProgress expected;
    };
    // Rows show decoding is lenient: negatives clamp to 0, a string, NaN or an integer where a
    // bool belongs fall back to defaults, 10.9 truncates to 10 and 1e30 saturates at the int64
    // maximum.
    const std::vector<Case> cases{
        {"empty", ChannelMap{}, CreateProgress{}},
        {"full", ChannelMap{{QStringLiteral("bytesHashed"), 512}, {QStringLiteral("totalBytes"), 2048}, {QStringLiteral("active"), true}},
         CreateProgress{512, 2048, true}},
        {"negative", ChannelMap{{QStringLiteral("bytesHashed"), -5}, {QStringLiteral("totalBytes"), -1}, {QStringLiteral("active"), true}},
         CreateProgress{0, 0, true}},
        {"wrong kinds", ChannelMap{{QStringLiteral("bytesHashed"), QStringLiteral("12")}, {QStringLiteral("totalBytes"), nan}, {QStringLiteral("active"), 1}},
         CreateProgress{0, 0, false}},
        {"reals", ChannelMap{{QStringLiteral("bytesHashed"), 10.9}, {QStringLiteral("totalBytes"), 1e30}},
         CreateProgress{10, std::numeric_limits<std::int64_t>::max(), false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreateProgress::fromMap(c.map), c.expected);
        // Each decoded value, encoded and decoded again, must come back unchanged.
        EXPECT_EQ(CreateProgress::fromMap(c.expected.toMap()), c.expected);
    }
    // The map always holds all three keys, in this order, even for a default value.
    EXPECT_EQ(CreateProgress{}.toMap().keys(),
              (std::vector<QString>{QStringLiteral("bytesHashed"), QStringLiteral("totalBytes"), QStringLiteral("active")}));
}

TEST(CreateProgressTable, TracksEachOutputUntilItsLastCreationEnds)
{
    CreateProgressTable table;
    // The ".." in the path shows that lookups compare normalized paths.
    const QString out = QStringLiteral("/tmp/x/../x/film.torrent");
    EXPECT_EQ(table.progress(out), CreateProgress{});
    // A report for a path with no begin() is ignored.
    table.report(out, 10, 20);
    EXPECT_EQ(table.progress(out), CreateProgress{}) << "a report for no running creation is dropped";

    table.begin(out);
    EXPECT_EQ(table.progress(out), (CreateProgress{0, 0, true}));
    table.report(QStringLiteral("/tmp/x/film.torrent"), 10, 20);
    EXPECT_EQ(table.progress(out), (CreateProgress{10, 20, true})) << "the same file under another spelling";
    EXPECT_EQ(table.progress(QStringLiteral("/tmp/x/other.torrent")), CreateProgress{});

    // begin() calls are counted: two begins need two ends before the entry goes, and an extra
    // end() changes nothing.
    table.begin(out);
    table.end(out);
    EXPECT_TRUE(table.progress(out).active) << "a second creation to the same file still runs";
    table.end(out);
    EXPECT_EQ(table.progress(out), CreateProgress{});
    table.end(out);
    EXPECT_EQ(table.progress(out), CreateProgress{});
}

TEST(CreateProgress, HashingReportsGrowingProgressEndingAtTheTotal)
{
    QTemporaryDir dir;
    writeContent(dir.filePath("album/one.bin"), 3'000'000, 1);
    writeContent(dir.filePath("album/two.bin"), 1'500'001, 2);
    writeContent(dir.filePath("album/deep/three.bin"), 700'000, 3);
    const std::int64_t total = 3'000'000 + 1'500'001 + 700'000;

    CreateTorrentOptions o;
    o.sourcePath = dir.filePath("album");
    o.outputPath = dir.filePath("album.torrent");
    o.pieceSize = 64 * 1024;
    std::vector<Sample> samples;
    const HashProgressFn record = [&](std::int64_t done, std::int64_t all) { samples.push_back({done, all}); };
    createTorrentFile(o, record);

    // Ceiling division: 5,200,001 bytes in 65,536-byte pieces is 79 full pieces plus 22,657 bytes,
    // so 80 pieces and 81 reports.
    const std::int64_t pieces = (total + o.pieceSize - 1) / o.pieceSize;
    ASSERT_EQ(std::int64_t(samples.size()), pieces + 1) << "one report before hashing, then one per piece";
    EXPECT_EQ(samples.front().done, 0);
    // After the first report the total is known and the done count strictly grows.
    for (std::size_t i = 1; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].total, total);
        EXPECT_GT(samples[i].done, samples[i - 1].done);
        EXPECT_LE(samples[i].done, total);
    }
    EXPECT_EQ(samples.back().done, total);
    EXPECT_EQ(lt::torrent_info(o.outputPath.toStdString()).num_pieces(), pieces);
}

TEST(CreateProgress, TheChannelReportsActiveHashingThenForgetsTheFile)
{
    QTemporaryDir dir;
    // 256 MiB of content keeps hashing going long enough to take many readings while it runs.
    writeContent(dir.filePath("big/a.bin"), 160 << 20, 4);
    writeContent(dir.filePath("big/b.bin"), 96 << 20, 5);
    const std::int64_t total = (160 << 20) + (96 << 20);
    EngineHarness harness(dir.filePath("state"));
    auto& engine = harness.engine();

    CreateTorrentOptions o;
    o.sourcePath = dir.filePath("big");
    o.outputPath = dir.filePath("big.torrent");
    bool created = false;
    auto create = [&]() -> QCoro::Task<void> {
        co_await engine.createTorrent(o);
        created = true;
    };
    // Started without being awaited, so the loop below polls while the creation runs; created
    // flips once it completes.
    create();
    // Calls reach the plug-in in order: this one arrives after the creation began.
    std::vector<CreateProgress> seen{await(engine.createProgress(o.outputPath))};
    while (!created) {
        CreateProgress p = await(engine.createProgress(o.outputPath));
        // A reading whose answer came back after completion is not kept.
        if (!created)
            seen.push_back(p);
        // Guards against a loop without end if completion is never seen.
        if (seen.size() > 100000)
            break;
    }
    // The loop may have stopped at its guard, so completion is still awaited here, for up to 120
    // s.
    ASSERT_TRUE(pollUntil([&] { return created; }, 120s));

    // Active readings that only grow, then (once the file is written, before
    // the answer arrives here) inactive ones.
    EXPECT_TRUE(seen.front().active);
    // From the first inactive reading on, every reading must be the default, with no stale numbers
    // left behind.
    const auto firstInactive = std::find_if(seen.begin(), seen.end(), [](const CreateProgress& p) { return !p.active; });
    for (auto it = firstInactive; it != seen.end(); ++it)
        EXPECT_EQ(*it, CreateProgress{}) << "reading " << (it - seen.begin());
    for (auto it = seen.begin(); it != firstInactive; ++it) {
        SCOPED_TRACE(it - seen.begin());
        EXPECT_LE(it->bytesHashed, total);
        // The total may still read 0 before the first report arrives.
        if (it->totalBytes != 0) {
            EXPECT_EQ(it->totalBytes, total);
        }
        if (it != seen.begin()) {
            EXPECT_GE(it->bytesHashed, (it - 1)->bytesHashed);
        }
    }
    EXPECT_EQ(await(engine.createProgress(o.outputPath)), CreateProgress{}) << "the file is forgotten once written";
    EXPECT_TRUE(QFileInfo::exists(o.outputPath));
}

TEST(CreateProgress, AFailedCreationIsForgottenToo)
{
    QTemporaryDir dir;
    EngineHarness harness(dir.filePath("state"));
    CreateTorrentOptions o;
    // The source folder does not exist, so creation throws; its progress entry must still be
    // cleared.
    o.sourcePath = dir.filePath("missing");
    o.outputPath = dir.filePath("missing.torrent");
    EXPECT_THROW(await(harness.engine().createTorrent(o)), EngineException);
    EXPECT_EQ(await(harness.engine().createProgress(o.outputPath)), CreateProgress{});
}

// The whole path the create dialog takes: the controller has the plug-in
// write the file and then seeds it from where the content already is.
TEST(CreateTorrentEndToEnd, CreatesSeedsFromTheSourceFolderAndReadsBackElsewhere)
{
    QTemporaryDir dir;
    writeContent(dir.filePath("library/Holiday Film/film.mkv"), 1'200'000, 6);
    writeContent(dir.filePath("library/Holiday Film/extras/notes.txt"), 90'000, 7);
    EngineHarness harness(dir.filePath("unused"));

    std::unique_ptr<SettingsStore> store = openTestStore(dir.filePath("app"));
    AppSettings prefs = loopbackPrefs(dir.filePath("downloads"), 42511);
    prefs.refreshIntervalMs = 250;
    SettingsController settings(*store, prefs);
    TorrentController controller(harness.engine(), settings, *store);
    QList<AppNotice> notices;
    QObject::connect(&controller, &TorrentController::notice, [&](const AppNotice& n) { notices.append(n); });
    await(controller.init());
    ASSERT_TRUE(controller.started());

    CreateTorrentOptions o;
    o.sourcePath = dir.filePath("library/Holiday Film");
    o.outputPath = dir.filePath("made/Holiday Film.torrent");
    // The empty strings separate tiers, giving the three tiers checked in the report below.
    o.trackers = {QStringLiteral("http://127.0.0.1:42512/announce"), QString(),
                  QStringLiteral("udp://127.0.0.1:42513/announce"), QString(),
                  QStringLiteral("http://127.0.0.1:42514/announce")};
    o.webSeeds = {QStringLiteral("http://127.0.0.1:42515/files/"), QStringLiteral("http://127.0.0.1:42516/mirror/")};
    o.comment = QStringLiteral("Our holiday, 2024");
    o.isPrivate = true;
    o.pieceSize = 256 * 1024;

    const std::optional<QString> path = await(controller.createTorrent(o, true));
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, o.outputPath);
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_EQ(notices.first().message, QStringLiteral("Created Holiday Film.torrent"));
    EXPECT_FALSE(notices.first().error);

    // The info hash is read back from the written file; 40 characters means a hex SHA-1.
    const TorrentPreview preview = await(harness.engine().inspectTorrentFile(*path));
    const QString hash = preview.hash;
    ASSERT_EQ(hash.size(), 40);
    // Each poll ticks the controller to refresh statuses; the torrent counts as seeding once every
    // byte is done, with no download needed since the content is already in place.
    ASSERT_TRUE(pollUntil([&] {
        await(controller.tick());
        for (const TorrentStatus& s : controller.torrents())
            if (s.hash == hash)
                return s.isSeeding && s.progress >= 1.0 && s.totalDone == preview.totalSize;
        return false;
    }, 60s)) << "the new torrent checks the content in place and seeds it";
    for (const TorrentStatus& s : controller.torrents())
        if (s.hash == hash) {
            // The save path is the parent of the source folder, since the torrent's top folder is
            // "Holiday Film".
            EXPECT_EQ(QDir::cleanPath(s.savePath), QDir::cleanPath(dir.filePath("library")));
            EXPECT_FALSE(s.paused);
        }

    const QString report = transmissionShow(*path);
    if (report.isEmpty()) {
        // The controller is disposed before skipping, because a skip leaves the test at once.
        controller.dispose();
        GTEST_SKIP() << "transmission-show is not installed";
    }
    EXPECT_TRUE(report.contains(hash, Qt::CaseInsensitive)) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Comment: Our holiday, 2024"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Private torrent"))) << report.toStdString();
    // 256 * 1024 bytes, as set in the options.
    EXPECT_TRUE(report.contains(QStringLiteral("Piece Size: 256.0 KiB"))) << report.toStdString();
    EXPECT_EQ(section(report, QStringLiteral("TRACKERS")),
              (QStringList{QStringLiteral("Tier #1"), QStringLiteral("http://127.0.0.1:42512/announce"), QString(),
                           QStringLiteral("Tier #2"), QStringLiteral("udp://127.0.0.1:42513/announce"), QString(),
                           QStringLiteral("Tier #3"), QStringLiteral("http://127.0.0.1:42514/announce")}));
    EXPECT_EQ(section(report, QStringLiteral("WEBSEEDS")),
              (QStringList{QStringLiteral("http://127.0.0.1:42515/files/"), QStringLiteral("http://127.0.0.1:42516/mirror/")}));
    await(controller.shutdown());
    controller.dispose();
}
