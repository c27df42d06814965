/*
 * Exercises DemoTorrentEngine, a simulated engine whose four sample torrents, hashes, peers and
 * sizes are computed from names and a fixed clock, so each expected value can be worked out from
 * the inputs. Each torrents() call runs one simulation step and returns the stepped statuses,
 * while details() and stats() read without stepping; the fixture wraps both, so a test can choose
 * whether time moves. Asynchronous calls are driven to completion with test::await, and failures
 * are caught inside a coroutine by failureText. Tests that need a fresh engine for each table row
 * build their own instead of using the fixture's.
 */
#include "engine/demo_engine.h"

#include "support/coro.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

namespace hl {
namespace {

using test::await;

// Fixed epoch seconds returned by fixedClock; the added and completed times below are this value
// minus each sample's age.
constexpr std::int64_t kNow = 1'800'000'000;

const QString kUbuntu = QStringLiteral("ubuntu-26.04-desktop-amd64.iso");
const QString kDebian = QStringLiteral("debian-13.1.0-amd64-netinst.iso");
const QString kBunny = QStringLiteral("Big Buck Bunny (1080p)");
const QString kArch = QStringLiteral("archlinux-2026.10.01-x86_64.iso");

Clock fixedClock()
{
    return [] { return QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC); };
}

// Hashes depend only on the name, so a test can predict a torrent's hash before adding it.
QString hashOf(const QString& name)
{
    return DemoTorrentEngine::hashFor(name);
}

// Sentinel returned by failureText when the task completes without throwing, so a success compares
// as plain text.
const QString kNoError = QStringLiteral("<no error>");

// The engine's failure text, caught inside a coroutine: an exception that
// reaches test::await never ends its event loop.
template <typename T>
QCoro::Task<QString> failureText(QCoro::Task<T> task)
{
    try {
        co_await task;
    } catch (const EngineException& e) {
        co_return e.message();
    }
    co_return kNoError;
}

template <typename T>
QString errorOf(QCoro::Task<T>&& task)
{
    return await(failureText(std::move(task)));
}

class DemoEngineTest : public ::testing::Test {
protected:
    // The status without running a simulation step.
    TorrentStatus statusOf(const QString& name) { return await(engine.details(hashOf(name))).status; }

    // Runs one simulation step and answers the torrent's status from it.
    TorrentStatus stepAndRead(const QString& name)
    {
        const QList<TorrentStatus> all = await(engine.torrents());
        const auto it = std::find_if(all.begin(), all.end(), [&](const TorrentStatus& s) { return s.name == name; });
        // A missing name is reported as a test failure, but a default status is still returned so
        // the caller can go on.
        EXPECT_NE(it, all.end()) << name.toStdString();
        return it == all.end() ? TorrentStatus{} : *it;
    }

    QList<EngineEvent> eventsOfType(const QString& type)
    {
        QList<EngineEvent> out;
        // Drains the whole queue, so events of other types are discarded too and a later call sees
        // only newer events.
        for (const EngineEvent& e : await(engine.drainEvents()))
            if (e.type == type)
                out.append(e);
        return out;
    }

    // Each TEST_F gets a new fixture and so a new engine holding the four samples, with no earlier
    // steps.
    DemoTorrentEngine engine{fixedClock()};
};

TEST_F(DemoEngineTest, FirstDrainAnswersFourAddedEventsThenNone)
{
    const QList<EngineEvent> first = await(engine.drainEvents());
    // One added event per sample, in the order the samples are listed, each with an empty message.
    ASSERT_EQ(first.size(), 4);
    const QString names[] = {kUbuntu, kDebian, kBunny, kArch};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(first[i].type, "added");
        EXPECT_EQ(first[i].name, names[i]);
        EXPECT_EQ(first[i].hash, hashOf(names[i]));
        EXPECT_EQ(first[i].message, "");
    }
    // Draining empties the queue, and nothing new happened between the two calls.
    EXPECT_TRUE(await(engine.drainEvents()).isEmpty());
}

TEST_F(DemoEngineTest, NamesItselfAsTheSimulation)
{
    EXPECT_EQ(engine.name(), "Demo engine (simulated)");
    EXPECT_FALSE(engine.isNative());
}

struct SampleRow {
    QString name;
    std::int64_t size;
    std::int64_t addedAgo;
    double progress;
    bool paused;
    TorrentState state;
    std::int64_t queuePosition;
    std::int64_t eta;
};

TEST_F(DemoEngineTest, SampleTorrentsStartAsListed)
{
    // Each row gives a sample's age in seconds, progress, pause state and queue place. The
    // complete sample has queue -1 and eta 0; the others have eta -1 before any step.
    const SampleRow rows[] = {
        {kUbuntu, 6442450944, 3600, 0.42, false, TorrentState::downloading, 0, -1},
        {kDebian, 790626304, 172800, 1.0, false, TorrentState::seeding, -1, 0},
        {kBunny, 372244480, 600, 0.08, false, TorrentState::downloading, 2, -1},
        {kArch, 1258291200, 120, 0.0, true, TorrentState::paused, 3, -1},
    };
    const QString downloads = await(engine.defaultDownloadDir());
    EXPECT_FALSE(downloads.isEmpty());
    for (const SampleRow& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const TorrentStatus s = statusOf(row.name);
        EXPECT_EQ(s.hash, hashOf(row.name));
        EXPECT_EQ(s.totalSize, row.size);
        // Done bytes are size times progress, rounded to nearest: for kUbuntu, 6442450944 × 0.42 =
        // 2705829396.48, which gives 2705829396.
        EXPECT_EQ(s.totalDone, std::llround(static_cast<double>(row.size) * row.progress));
        EXPECT_EQ(s.addedTime, kNow - row.addedAgo);
        EXPECT_EQ(s.completedTime, 0);
        EXPECT_EQ(s.paused, row.paused);
        EXPECT_TRUE(s.autoManaged);
        EXPECT_EQ(s.state, row.state);
        EXPECT_EQ(s.queuePosition, row.queuePosition);
        EXPECT_EQ(s.eta, row.eta);
        EXPECT_EQ(s.savePath, downloads);
        EXPECT_EQ(s.isFinished, row.progress == 1.0);
    }
}

TEST_F(DemoEngineTest, CompleteSampleKeepsSeedingWithoutAFinishedEvent)
{
    // Over three steps in a row, an already complete torrent neither downloads nor gets a
    // completion time.
    for (int i = 0; i < 3; ++i) {
        const TorrentStatus s = stepAndRead(kDebian);
        EXPECT_EQ(s.state, TorrentState::seeding);
        EXPECT_TRUE(s.isSeeding);
        EXPECT_EQ(s.downloadRate, 0);
        EXPECT_EQ(s.completedTime, 0);
        EXPECT_EQ(s.progress, 1.0);
    }
    // No finished event is queued, because this sample starts complete rather than reaching
    // completion during a step.
    EXPECT_TRUE(eventsOfType("finished").isEmpty());
}

TEST_F(DemoEngineTest, StatusFieldsDerivedFromTheHash)
{
    const QString hash = hashOf(kUbuntu);
    const TorrentStatus s = statusOf(kUbuntu);
    // Each count takes one hash character's code unit modulo a range, plus a floor. For example,
    // numSeeds is the second character's code mod 20 plus 3, so it lies between 3 and 22.
    EXPECT_DOUBLE_EQ(s.availability, (hash.at(0).unicode() % 9) / 3.0 + 1.0);
    EXPECT_EQ(s.numSeeds, hash.at(1).unicode() % 20 + 3);
    EXPECT_EQ(s.numPeers, hash.at(2).unicode() % 15 + 1);
    EXPECT_EQ(s.numComplete, hash.at(3).unicode() % 400 + 120);
    EXPECT_EQ(s.numIncomplete, hash.at(4).unicode() % 90 + 10);
    EXPECT_EQ(s.listSeeds, 40);
    EXPECT_EQ(s.listPeers, 80);

    const TorrentStatus paused = statusOf(kArch);
    // A paused torrent reports no connected seeds or peers, whatever its hash.
    EXPECT_EQ(paused.numSeeds, 0);
    EXPECT_EQ(paused.numPeers, 0);
}

TEST_F(DemoEngineTest, FileCountFollowsTheNameLength)
{
    const QString names[] = {"abcd", "abcde", "abcdef", "abcdefg", "abcdefgh"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString hash = await(engine.addTorrentFile("/tmp/" + name + ".torrent", AddTorrentOptions{}));
        const TorrentDetails d = await(engine.details(hash));
        // Name length modulo 4, plus 1: "abcd" (4) gives 1 file, "abcde" 2, "abcdefg" 4, and
        // "abcdefgh" (8) wraps back to 1.
        const qsizetype count = name.size() % 4 + 1;
        ASSERT_EQ(d.files.size(), count);
        for (qsizetype i = 0; i < count; ++i) {
            EXPECT_EQ(d.files[i].index, i);
            // A single file takes the torrent's name; several files sit under that name as
            // part1.bin, part2.bin and so on.
            EXPECT_EQ(d.files[i].path, count == 1 ? name : name + "/part" + QString::number(i + 1) + ".bin");
            // Each file gets the integer quotient of the total size divided by the file count.
            EXPECT_EQ(d.files[i].size, d.status.totalSize / count);
            EXPECT_EQ(d.files[i].downloaded, 0);
            EXPECT_EQ(d.files[i].priority, FilePriority::normal);
        }
    }
}

TEST_F(DemoEngineTest, RecheckHoldsTransfersForThreeSteps)
{
    // A recheck holds the torrent in checking; statusOf reads without stepping, so the hold has
    // not started counting yet.
    await(engine.recheck(hashOf(kUbuntu)));
    const std::int64_t before = statusOf(kUbuntu).totalDone;
    EXPECT_EQ(statusOf(kUbuntu).state, TorrentState::checking);

    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        const TorrentStatus s = stepAndRead(kUbuntu);
        EXPECT_EQ(s.downloadRate, 0);
        EXPECT_EQ(s.uploadRate, 0);
        EXPECT_EQ(s.totalDone, before);
        // The third held step already reports downloading but still moves no data.
        EXPECT_EQ(s.state, step < 3 ? TorrentState::checking : TorrentState::downloading);
    }

    const TorrentStatus resumed = stepAndRead(kUbuntu);
    // The step after the hold transfers again, at no less than 204800 per step, and totalDone
    // grows by exactly that step's rate.
    EXPECT_GE(resumed.downloadRate, 204800);
    EXPECT_EQ(resumed.totalDone, before + resumed.downloadRate);
    EXPECT_EQ(resumed.state, TorrentState::downloading);
}

TEST_F(DemoEngineTest, SessionLimitIsSharedByHalfTheActiveTorrents)
{
    struct Row {
        int unpaused;
        std::int64_t cap;
    };
    // Expected per-torrent cap for each count of unpaused torrents: the limit divided by half the
    // count, rounded down and at least 1. With 1 torrent the cap is 1000000; with 5, 5/2 = 2 gives
    // 500000; with 6, 6/2 = 3 gives 333333.
    const Row rows[] = {{1, 1000000}, {5, 500000}, {6, 333333}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.unpaused);
        DemoTorrentEngine e(fixedClock());
        EngineSettings settings;
        settings.downloadRateLimit = 1000000;
        await(e.applySettings(settings));
        // Pausing every sample leaves only the added magnets active, so the count in the row is
        // exact.
        for (const QString& name : {kUbuntu, kDebian, kBunny, kArch})
            await(e.pause(hashOf(name)));
        // Each magnet has a distinct display name, so each adds its own torrent rather than
        // landing on an existing hash.
        for (int i = 0; i < row.unpaused; ++i)
            await(e.addMagnet("magnet:?dn=limited" + QString::number(i), AddTorrentOptions{}));

        std::int64_t highest = 0;
        // Ten steps give at least one torrent the chance to reach the cap, which the check on
        // highest then confirms.
        for (int step = 0; step < 10; ++step)
            for (const TorrentStatus& s : await(e.torrents())) {
                EXPECT_LE(s.downloadRate, row.cap) << s.name.toStdString();
                highest = std::max(highest, s.downloadRate);
            }
        EXPECT_EQ(highest, row.cap);
    }
}

TEST_F(DemoEngineTest, TorrentLimitCapsItsStep)
{
    // Per-torrent limits of 300000 down and 1000 up: the status reports both, and no step goes
    // above the download limit.
    await(engine.setLimits(hashOf(kUbuntu), 300000, 1000));
    std::int64_t highest = 0;
    for (int step = 0; step < 10; ++step) {
        const TorrentStatus s = stepAndRead(kUbuntu);
        EXPECT_LE(s.downloadRate, 300000);
        highest = std::max(highest, s.downloadRate);
        EXPECT_EQ(s.downloadLimit, 300000);
        EXPECT_EQ(s.uploadLimit, 1000);
    }
    EXPECT_EQ(highest, 300000);
}

TEST_F(DemoEngineTest, QueueMovesAndRenumbers)
{
    struct Row {
        QString target;
        QueueMove move;
        QList<QString> order;
    };
    // With kDebian removed, the queue is kUbuntu 0, kBunny 1, kArch 2. Moving the first up or the
    // last down changes nothing; the other moves swap with a neighbour or jump to an end.
    const QList<Row> rows = {
        {kUbuntu, QueueMove::up, {kUbuntu, kBunny, kArch}},
        {kArch, QueueMove::down, {kUbuntu, kBunny, kArch}},
        {kArch, QueueMove::up, {kUbuntu, kArch, kBunny}},
        {kUbuntu, QueueMove::down, {kBunny, kUbuntu, kArch}},
        {kArch, QueueMove::top, {kArch, kUbuntu, kBunny}},
        {kUbuntu, QueueMove::bottom, {kBunny, kArch, kUbuntu}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target.toStdString() + " " + queue_move::name(row.move).toStdString());
        DemoTorrentEngine e(fixedClock());
        // Without the complete sample the positions are 0, 2 and 3: renumbering closes the gap.
        await(e.remove(hashOf(kDebian), false));
        await(e.queue(hashOf(row.target), row.move));
        for (qsizetype i = 0; i < row.order.size(); ++i)
            EXPECT_EQ(await(e.details(hashOf(row.order[i]))).status.queuePosition, i)
                << row.order[i].toStdString();
    }
}

TEST_F(DemoEngineTest, CompleteTorrentsKeepAHiddenQueuePlace)
{
    // Moving the complete torrent to the top takes slot 0 for it, so kUbuntu moves from 0 to 1.
    // kBunny and kArch keep 2 and 3, since kDebian already sat before them.
    await(engine.queue(hashOf(kDebian), QueueMove::top));
    EXPECT_EQ(statusOf(kDebian).queuePosition, -1);
    EXPECT_EQ(statusOf(kUbuntu).queuePosition, 1);
    EXPECT_EQ(statusOf(kBunny).queuePosition, 2);
    EXPECT_EQ(statusOf(kArch).queuePosition, 3);
}

TEST_F(DemoEngineTest, AddingTheSameTorrentFileNameTwiceReplacesTheEntry)
{
    AddTorrentOptions first;
    first.savePath = "/data/first";
    AddTorrentOptions second;
    second.savePath = "/data/second";
    second.startPaused = true;

    // Only the file's base name feeds the hash, so show.torrent in two directories gives the same
    // hash.
    const QString a = await(engine.addTorrentFile("/one/show.torrent", first));
    const QString b = await(engine.addTorrentFile("/two/show.torrent", second));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, hashOf("show"));

    const QList<TorrentStatus> all = await(engine.torrents());
    // Four samples plus one: the second add replaced the first rather than adding a row.
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const TorrentStatus& s) { return s.hash == a; }), 1);
    const TorrentStatus s = statusOf("show");
    EXPECT_EQ(s.savePath, "/data/second");
    EXPECT_TRUE(s.paused);
    // Both adds still queue an added event, so the total is four samples plus two.
    EXPECT_EQ(eventsOfType("added").size(), 6);
}

TEST_F(DemoEngineTest, AddTorrentFileTakesItsNameFromThePath)
{
    AddTorrentOptions options;
    options.savePath = "/media/films";
    options.startPaused = true;
    const QString hash = await(engine.addTorrentFile("/home/me/My.Show.torrent.torrent", options));
    const TorrentStatus s = await(engine.details(hash)).status;
    // Both trailing .torrent parts are dropped, while the inner dot stays.
    EXPECT_EQ(s.name, "My.Show");
    EXPECT_EQ(s.savePath, "/media/films");
    EXPECT_TRUE(s.paused);
    EXPECT_EQ(s.state, TorrentState::paused);
    EXPECT_EQ(s.addedTime, kNow);
    EXPECT_EQ(s.totalDone, 0);
    // A new torrent-file entry is 209715200 bytes plus a whole number of 1048576-byte blocks,
    // fewer than 4000 of them.
    EXPECT_GE(s.totalSize, 209715200);
    EXPECT_LT(s.totalSize, 209715200 + 4000LL * 1048576);
    EXPECT_EQ((s.totalSize - 209715200) % 1048576, 0);

    const QList<EngineEvent> added = eventsOfType("added");
    ASSERT_FALSE(added.isEmpty());
    EXPECT_EQ(added.last().hash, hash);
    EXPECT_EQ(added.last().name, "My.Show");
}

TEST_F(DemoEngineTest, MagnetNameComesFromDisplayName)
{
    struct Row {
        QString link;
        QString name;
    };
    // Query decoding: %20 and + both become a space, %2B becomes a literal plus, and UTF-8 escapes
    // decode to the accented name. The hash follows the decoded name, not the btih value.
    const Row rows[] = {
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Foo%20Bar", "Foo Bar"},
        {"magnet:?xt=urn:btih:abc&dn=Foo+Bar%2B", "Foo Bar+"},
        {"magnet:?dn=%C3%A9t%C3%A9&tr=udp%3A%2F%2Fx", QString::fromUtf8("été")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link.toStdString());
        const QString hash = await(engine.addMagnet(row.link, AddTorrentOptions{}));
        EXPECT_EQ(hash, hashOf(row.name));
        const TorrentStatus s = await(engine.details(hash)).status;
        EXPECT_EQ(s.name, row.name);
        EXPECT_GE(s.totalSize, 104857600);
        EXPECT_LT(s.totalSize, 104857600 + 2000LL * 1048576);
        EXPECT_EQ(s.savePath, await(engine.defaultDownloadDir()));
    }
}

TEST_F(DemoEngineTest, MagnetWithoutDisplayNameIsNamedAfterTheLink)
{
    const QRegularExpression fallback(QStringLiteral("^magnet-[0-9a-f]{16}$"));
    // A link with no dn, one with an empty dn, and text that is not a valid URL all fall back to
    // "magnet-" plus 16 hex digits.
    const QString links[] = {"magnet:?xt=urn:btih:abc", "magnet:?xt=urn:btih:abc&dn=", "http://[::1"};
    QList<QString> names;
    for (const QString& link : links) {
        SCOPED_TRACE(link.toStdString());
        const QString hash = await(engine.addMagnet(link, AddTorrentOptions{}));
        const QString name = await(engine.details(hash)).status.name;
        EXPECT_TRUE(fallback.match(name).hasMatch()) << name.toStdString();
        names.append(name);
    }
    // The fallback depends on the link text: the first two links differ only by the empty dn, and
    // still get different names.
    EXPECT_NE(names[0], names[1]);

    // A separate engine given the same link picks the same name, so the fallback does not depend
    // on engine state.
    DemoTorrentEngine other(fixedClock());
    const QString again = await(other.addMagnet(links[0], AddTorrentOptions{}));
    EXPECT_EQ(await(other.details(again)).status.name, names[0]);
}

TEST_F(DemoEngineTest, OperationsOnAnAbsentTorrentRaise)
{
    const QString absent = QStringLiteral("nope");
    // Each listed operation reports the same message, with the missing hash appended.
    const std::pair<const char*, std::function<QString()>> operations[] = {
        {"details", [&] { return errorOf(engine.details(absent)); }},
        {"pause", [&] { return errorOf(engine.pause(absent)); }},
        {"resume", [&] { return errorOf(engine.resume(absent)); }},
        {"forceStart", [&] { return errorOf(engine.forceStart(absent)); }},
        {"recheck", [&] { return errorOf(engine.recheck(absent)); }},
        {"reannounce", [&] { return errorOf(engine.reannounce(absent)); }},
        {"scrape", [&] { return errorOf(engine.scrape(absent)); }},
        {"setLimits", [&] { return errorOf(engine.setLimits(absent, 1, 1)); }},
        {"setFilePriorities", [&] { return errorOf(engine.setFilePriorities(absent, {FilePriority::high})); }},
        {"setFileLevels", [&] { return errorOf(engine.setFileLevels(absent, {7})); }},
        {"setSequential", [&] { return errorOf(engine.setSequential(absent, true)); }},
        {"moveStorage", [&] { return errorOf(engine.moveStorage(absent, "/x")); }},
        {"addTrackers", [&] { return errorOf(engine.addTrackers(absent, {"udp://t"})); }},
        {"queue", [&] { return errorOf(engine.queue(absent, QueueMove::top)); }},
    };
    for (const auto& [label, run] : operations)
        EXPECT_EQ(run(), "torrent not found: nope") << label;
}

TEST_F(DemoEngineTest, RemoveQueuesAnEventWhetherOrNotTheTorrentExists)
{
    await(engine.drainEvents());
    // Removing an unknown hash does not throw; it still queues a removed event carrying that hash.
    EXPECT_EQ(errorOf(engine.remove("nope", true)), kNoError);
    await(engine.remove(hashOf(kBunny), false));

    const QList<EngineEvent> events = await(engine.drainEvents());
    ASSERT_EQ(events.size(), 2);
    // Removed events carry the hash only, with an empty name and message.
    EXPECT_EQ(events[0], (EngineEvent{.type = "removed", .hash = "nope", .name = "", .message = ""}));
    EXPECT_EQ(events[1], (EngineEvent{.type = "removed", .hash = hashOf(kBunny), .name = "", .message = ""}));

    const QList<TorrentStatus> all = await(engine.torrents());
    EXPECT_EQ(all.size(), 3);
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const TorrentStatus& s) { return s.name == kBunny; }));
    EXPECT_EQ(errorOf(engine.details(hashOf(kBunny))), "torrent not found: " + hashOf(kBunny));
}

TEST_F(DemoEngineTest, PauseResumeAndForceStartSetTheFlags)
{
    struct Row {
        const char* label;
        std::function<QCoro::Task<void>(DemoTorrentEngine&, QString)> apply;
        QString name;
        bool paused;
        bool autoManaged;
        bool forced;
        TorrentState state;
    };
    // Pausing a complete torrent shows finished rather than paused. Force start clears autoManaged
    // and sets forced, giving seeding for a complete torrent and downloading otherwise.
    const Row rows[] = {
        {"pause", &DemoTorrentEngine::pause, kUbuntu, true, false, false, TorrentState::paused},
        {"pause complete", &DemoTorrentEngine::pause, kDebian, true, false, false, TorrentState::finished},
        {"resume", &DemoTorrentEngine::resume, kArch, false, true, false, TorrentState::downloading},
        {"forceStart", &DemoTorrentEngine::forceStart, kArch, false, false, true, TorrentState::downloading},
        {"forceStart complete", &DemoTorrentEngine::forceStart, kDebian, false, false, true, TorrentState::seeding},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        DemoTorrentEngine e(fixedClock());
        await(row.apply(e, hashOf(row.name)));
        const TorrentStatus s = await(e.details(hashOf(row.name))).status;
        EXPECT_EQ(s.paused, row.paused);
        EXPECT_EQ(s.autoManaged, row.autoManaged);
        EXPECT_EQ(s.forced, row.forced);
        EXPECT_EQ(s.state, row.state);
        EXPECT_EQ(s.isSeeding, row.state == TorrentState::seeding);
    }
}

TEST_F(DemoEngineTest, PausedTorrentDoesNotTransfer)
{
    await(engine.pause(hashOf(kBunny)));
    // Read without a step, so the baseline is the value that each following step must keep.
    const std::int64_t before = statusOf(kBunny).totalDone;
    for (int i = 0; i < 3; ++i) {
        const TorrentStatus s = stepAndRead(kBunny);
        EXPECT_EQ(s.downloadRate, 0);
        EXPECT_EQ(s.uploadRate, 0);
        EXPECT_EQ(s.totalDone, before);
    }
}

TEST_F(DemoEngineTest, CompletingTorrentQueuesExactlyOneFinishedEvent)
{
    await(engine.drainEvents());
    const QString bunny = hashOf(kBunny);
    TorrentStatus s;
    // Steps until completion, with 5000 as a bound so a torrent that never finishes fails the
    // ASSERT instead of looping forever.
    for (int step = 0; step < 5000 && !s.isFinished; ++step)
        s = stepAndRead(kBunny);
    ASSERT_TRUE(s.isFinished);
    // With the fixed clock the completion time equals kNow; finishing also drops the queue place
    // to -1 and the eta to 0.
    EXPECT_EQ(s.completedTime, kNow);
    EXPECT_EQ(s.state, TorrentState::seeding);
    EXPECT_EQ(s.queuePosition, -1);
    EXPECT_EQ(s.eta, 0);
    EXPECT_EQ(s.totalDone, s.totalSize);
    // Further steps after completion must not queue a second finished event.
    for (int step = 0; step < 5; ++step)
        stepAndRead(kBunny);

    const QList<EngineEvent> finished = eventsOfType("finished");
    const auto isBunny = [&](const EngineEvent& e) { return e.hash == bunny; };
    EXPECT_EQ(std::count_if(finished.begin(), finished.end(), isBunny), 1);
    const auto it = std::find_if(finished.begin(), finished.end(), isBunny);
    ASSERT_NE(it, finished.end());
    EXPECT_EQ(it->name, kBunny);
    EXPECT_EQ(it->message, "");
}

TEST_F(DemoEngineTest, EtaFollowsTheLastStep)
{
    const TorrentStatus s = stepAndRead(kUbuntu);
    ASSERT_GE(s.downloadRate, 1);
    // Integer division of the bytes left by the last step's rate: for example, 1000 bytes left at
    // 300 per step gives 3.
    EXPECT_EQ(s.eta, (s.totalSize - s.totalDone) / s.downloadRate);
}

TEST_F(DemoEngineTest, FileLevelsAreStoredAsPriorities)
{
    // Seven code units: four files.
    const QString hash = await(engine.addTorrentFile("/t/abcdefg.torrent", AddTorrentOptions{}));
    struct Row {
        QList<int> levels;
        QList<FilePriority> expected;
    };
    // Levels map to priorities by range, as the rows show: 0 or below is skip, 1 to 3 low, 4 to 6
    // normal, 7 and above high. Files given no level become normal, including file 3, which the
    // previous row had set to high.
    const Row rows[] = {
        {{9, -2, 5, 2}, {FilePriority::high, FilePriority::skip, FilePriority::normal, FilePriority::low}},
        {{0, 1, 4, 7}, {FilePriority::skip, FilePriority::low, FilePriority::normal, FilePriority::high}},
        {{3, 6}, {FilePriority::low, FilePriority::normal, FilePriority::normal, FilePriority::normal}},
        {{}, {FilePriority::normal, FilePriority::normal, FilePriority::normal, FilePriority::normal}},
    };
    for (const Row& row : rows) {
        await(engine.setFileLevels(hash, row.levels));
        const TorrentDetails d = await(engine.details(hash));
        ASSERT_EQ(d.files.size(), 4);
        for (qsizetype i = 0; i < 4; ++i)
            EXPECT_EQ(d.files[i].priority, row.expected[i]) << "file " << i;
    }

    // Priorities are given by file index, so two entries set files 0 and 1.
    await(engine.setFilePriorities(hash, {FilePriority::skip, FilePriority::high}));
    const TorrentDetails d = await(engine.details(hash));
    EXPECT_EQ(d.files[0].priority, FilePriority::skip);
    EXPECT_EQ(d.files[1].priority, FilePriority::high);
    EXPECT_EQ(d.files[2].priority, FilePriority::normal);
}

TEST_F(DemoEngineTest, MakeDefaultHandlerChangesOnlyItsKind)
{
    // The first two reads agree, so reading the handlers changes nothing.
    const DefaultHandlers initial{.magnet = false, .torrent = false, .magnetApp = "Transmission",
                                  .torrentApp = "Transmission"};
    EXPECT_EQ(await(engine.defaultHandlers()), initial);
    EXPECT_EQ(await(engine.defaultHandlers()), initial);

    struct Row {
        bool magnet;
        DefaultHandlers expected;
    };
    const Row rows[] = {
        {true, {.magnet = true, .torrent = false, .magnetApp = "Harborline", .torrentApp = "Transmission"}},
        {false, {.magnet = false, .torrent = true, .magnetApp = "Transmission", .torrentApp = "Harborline"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.magnet);
        DemoTorrentEngine e(fixedClock());
        // Each call returns the whole new state; only the requested kind's flag and app name
        // change.
        EXPECT_EQ(await(e.makeDefaultHandler(row.magnet)), row.expected);
        EXPECT_EQ(await(e.defaultHandlers()), row.expected);
    }

    // Two calls on the same engine build on each other, ending with both kinds taken.
    await(engine.makeDefaultHandler(true));
    const DefaultHandlers both = await(engine.makeDefaultHandler(false));
    EXPECT_EQ(both, (DefaultHandlers{.magnet = true, .torrent = true, .magnetApp = "Harborline",
                                     .torrentApp = "Harborline"}));
}

TEST_F(DemoEngineTest, StatsSumTheTorrents)
{
    // Before any step or start, the totals are zero and four torrents are counted.
    SessionStats initial = await(engine.stats());
    EXPECT_EQ(initial.dhtNodes, 312);
    EXPECT_EQ(initial.listenPort, 6881);
    EXPECT_TRUE(initial.isListening);
    EXPECT_EQ(initial.totalDownload, 0);
    EXPECT_EQ(initial.totalUpload, 0);
    EXPECT_EQ(initial.numTorrents, 4);

    EngineSettings settings;
    settings.listenPort = 51413;
    // start takes the listen port from the settings, and the stats below report it.
    await(engine.start(settings, "/ignored"));

    std::int64_t allTimeDown = 0;
    std::int64_t allTimeUp = 0;
    std::int64_t downRate = 0;
    std::int64_t upRate = 0;
    for (int step = 0; step < 3; ++step) {
        // The sums are reset on each pass, so after the loop they hold what the third step
        // reported, which is the step stats should reflect.
        allTimeDown = allTimeUp = downRate = upRate = 0;
        for (const TorrentStatus& s : await(engine.torrents())) {
            allTimeDown += s.allTimeDownload;
            allTimeUp += s.allTimeUpload;
            downRate += s.downloadRate;
            upRate += s.uploadRate;
        }
    }
    const SessionStats stats = await(engine.stats());
    EXPECT_EQ(stats.listenPort, 51413);
    EXPECT_GT(stats.downloadRate, 0);
    EXPECT_EQ(stats.downloadRate, downRate);
    EXPECT_EQ(stats.uploadRate, upRate);
    EXPECT_EQ(stats.totalDownload, allTimeDown);
    EXPECT_EQ(stats.totalUpload, allTimeUp);
    EXPECT_FALSE(stats.hasIncomingConnections);
    EXPECT_EQ(stats.slowPeersDropped + stats.blockedSources + stats.blockedLeechers + stats.blockedDropped
                  + stats.blockedAddresses,
              0);

    // Reading stats runs no step.
    EXPECT_EQ(await(engine.stats()), stats);
}

TEST_F(DemoEngineTest, PieceMapFillsByProgress)
{
    struct Row {
        QString name;
        int full; // entries at 100 before the one at 50
    };
    // Entries before full are 100, the entry at full is 50, and the rest are 0, where full is
    // progress × 120 rounded down. kUbuntu at 0.42 gives 50.4, so 50; kBunny at 0.08 gives 9.6, so
    // 9; kArch at 0 still has 50 in entry 0; kDebian, being complete, fills all 120 and has no 50
    // entry.
    const Row rows[] = {{kUbuntu, 50}, {kBunny, 9}, {kArch, 0}, {kDebian, 120}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const TorrentDetails d = await(engine.details(hashOf(row.name)));
        ASSERT_EQ(d.pieceMap.size(), 120);
        for (int i = 0; i < 120; ++i)
            ASSERT_EQ(d.pieceMap[i], i < row.full ? 100 : i == row.full ? 50 : 0) << "entry " << i;
        EXPECT_EQ(d.pieceLength, 4194304);
        // Pieces are fixed at 4194304 bytes; numPieces is the integer quotient of the size, and
        // piecesHave is numPieces times progress, rounded.
        EXPECT_EQ(d.numPieces, d.status.totalSize / 4194304);
        EXPECT_EQ(d.piecesHave, std::llround(static_cast<double>(d.numPieces) * d.status.progress));
    }
}

TEST_F(DemoEngineTest, DetailsDescribeTheTorrent)
{
    const QString hash = hashOf(kBunny);
    const TorrentDetails d = await(engine.details(hash));
    EXPECT_EQ(d.status, statusOf(kBunny));
    EXPECT_EQ(d.comment, "Simulated torrent for UI preview");
    EXPECT_EQ(d.creator, "Harborline demo");
    // Created one day (86400 seconds) before the sample's added time, which is kNow minus 600.
    EXPECT_EQ(d.creationDate, kNow - 600 - 86400);
    EXPECT_FALSE(d.isPrivate);
    // The magnet is built from the hash and the percent-encoded name.
    EXPECT_EQ(d.magnet, "magnet:?xt=urn:btih:" + hash + "&dn=Big%20Buck%20Bunny%20(1080p)");
}

// The display name is encoded as a URI component: the marks such encoding
// leaves alone stay as they are, everything that means something in a query
// is escaped.
TEST_F(DemoEngineTest, MagnetEncodesTheNameAsAUriComponent)
{
    const struct {
        QString name;
        QString encoded;
    } cases[] = {
        {"Big Buck Bunny (1080p)", "Big%20Buck%20Bunny%20(1080p)"},
        {"a!b*c'd~e-f_g.h", "a!b*c'd~e-f_g.h"},
        {"x&y=z+w/v?u#t%s", "x%26y%3Dz%2Bw%2Fv%3Fu%23t%25s"},
        {QString::fromUtf8("été"), "%C3%A9t%C3%A9"},
    };
    for (const auto& c : cases) {
        // The input link is built with QUrl::toPercentEncoding, which escapes more marks than the
        // expected text does; the expectation shows the engine decodes the name and encodes it
        // afresh.
        const QString hash = await(engine.addMagnet("magnet:?xt=urn:btih:" + hashOf(c.name) + "&dn="
                                                        + QString::fromLatin1(QUrl::toPercentEncoding(c.name)),
                                                    AddTorrentOptions{}));
        const TorrentDetails d = await(engine.details(hash));
        EXPECT_EQ(d.magnet, "magnet:?xt=urn:btih:" + hash + "&dn=" + c.encoded) << c.name.toStdString();
    }
}

TEST_F(DemoEngineTest, DetailsListNinePeersUnlessPaused)
{
    const QString hash = hashOf(kUbuntu);
    // Peer speeds and totals are derived from the stepped status, so one step runs first and its
    // numbers are the base.
    const TorrentStatus stepped = stepAndRead(kUbuntu);
    const TorrentDetails d = await(engine.details(hash));
    ASSERT_EQ(d.peers.size(), 9);

    const QString addresses[] = {"8.8.8.8",     "1.1.1.1",         "9.9.9.9",      "208.67.222.222",
                                 "80.80.80.80", "77.88.8.8",       "114.114.114.114", "168.126.63.1",
                                 "200.221.11.100", "196.25.1.1",   "139.130.4.5"};
    const QString clients[] = {"qBittorrent 5.1", "Transmission 4.0", "libtorrent 2.0", "Deluge 2.1"};
    const QString flags[] = {"D E", "uD X", "U H", "D I E P"};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const PeerEntry& p = d.peers[i];
        // The address index mixes the peer number with one hash code unit, modulo the 11
        // addresses; port, client and flags cycle by index alone.
        EXPECT_EQ(p.ip, addresses[(5 * i + hash.at(i).unicode()) % 11]);
        EXPECT_EQ(p.port, 50000 + 13 * i);
        EXPECT_EQ(p.client, clients[i % 4]);
        EXPECT_EQ(p.flags, flags[i % 4]);
        // Peer progress climbs in sixths and caps at 1, so peers 5 to 8 show complete.
        EXPECT_DOUBLE_EQ(p.progress, std::min(1.0, (i + 1) / 6.0));
        // Even-numbered peers take a fifth of the download rate and every third peer takes a third
        // of the upload rate; the others report 0.
        EXPECT_EQ(p.downSpeed, i % 2 == 0 ? stepped.downloadRate / 5 : 0);
        EXPECT_EQ(p.upSpeed, i % 3 == 0 ? stepped.uploadRate / 3 : 0);
        EXPECT_EQ(p.downloaded, stepped.allTimeDownload / 6);
        EXPECT_EQ(p.uploaded, stepped.allTimeUpload / 6);
    }

    await(engine.pause(hash));
    // Pausing removes every peer, and a torrent that starts paused lists none.
    EXPECT_TRUE(await(engine.details(hash)).peers.isEmpty());
    EXPECT_TRUE(await(engine.details(hashOf(kArch))).peers.isEmpty());
}

TEST_F(DemoEngineTest, TrackersListPeerSourcesThenExtraTrackersAtTierOne)
{
    const QString hash = hashOf(kUbuntu);
    await(engine.addTrackers(hash, {"udp://a.example:1/announce"}));
    await(engine.addTrackers(hash, {"http://b.example/announce", "udp://c.example:2"}));

    const QList<TrackerEntry> trackers = await(engine.details(hash)).trackers;
    // Three fixed sources at tier 0 come first; added trackers follow at tier 1, in the order of
    // the calls and of each list.
    const QList<TrackerEntry> expected = {
        {.url = "[DHT]", .tier = 0, .status = "working", .message = "", .seeds = 80, .peers = 12,
         .downloaded = -1, .nextAnnounce = -1},
        {.url = "[PeX]", .tier = 0, .status = "working", .message = "", .seeds = -1, .peers = -1,
         .downloaded = -1, .nextAnnounce = -1},
        {.url = "udp://tracker.example.org:1337/announce", .tier = 0, .status = "working", .message = "",
         .seeds = 120, .peers = 40, .downloaded = -1, .nextAnnounce = 1500},
        {.url = "udp://a.example:1/announce", .tier = 1, .status = "not contacted", .message = "", .seeds = -1,
         .peers = -1, .downloaded = -1, .nextAnnounce = -1},
        {.url = "http://b.example/announce", .tier = 1, .status = "not contacted", .message = "", .seeds = -1,
         .peers = -1, .downloaded = -1, .nextAnnounce = -1},
        {.url = "udp://c.example:2", .tier = 1, .status = "not contacted", .message = "", .seeds = -1,
         .peers = -1, .downloaded = -1, .nextAnnounce = -1},
    };
    EXPECT_EQ(trackers, expected);
}

TEST_F(DemoEngineTest, PreviewIsAFixedThreeFileTorrent)
{
    // The preview is built from the file name alone: the name drops .torrent, and the hash is
    // hashOf that name.
    const TorrentPreview p = await(engine.inspectTorrentFile("/downloads/Film.torrent"));
    EXPECT_EQ(p.name, "Film");
    EXPECT_EQ(p.hash, hashOf("Film"));
    EXPECT_EQ(p.comment, "");
    EXPECT_FALSE(p.isPrivate);
    EXPECT_EQ(p.totalSize, 1610612736);
    const QList<TorrentFileEntry> expected = {
        {.index = 0, .path = "Film/video.mkv", .size = 1073741824, .downloaded = 0, .priority = FilePriority::normal},
        {.index = 1, .path = "Film/subs.srt", .size = 81920, .downloaded = 0, .priority = FilePriority::normal},
        {.index = 2, .path = "Film/extras.zip", .size = 536870912, .downloaded = 0, .priority = FilePriority::normal},
    };
    EXPECT_EQ(p.files, expected);
    // Inspecting adds nothing.
    EXPECT_EQ(await(engine.torrents()).size(), 4);
}

TEST_F(DemoEngineTest, ScrapeUnfinishedCountsIncompleteTorrents)
{
    // Incomplete torrents count whether paused or not, so kUbuntu, kBunny and kArch make 3;
    // removing the complete kDebian leaves the count unchanged.
    EXPECT_EQ(await(engine.scrapeUnfinished()), 3);
    await(engine.remove(hashOf(kBunny), false));
    EXPECT_EQ(await(engine.scrapeUnfinished()), 2);
    await(engine.remove(hashOf(kDebian), false));
    EXPECT_EQ(await(engine.scrapeUnfinished()), 2);
}

TEST_F(DemoEngineTest, StoresPerTorrentSettings)
{
    const QString hash = hashOf(kUbuntu);
    // Both settings show up in the status without a step.
    await(engine.setSequential(hash, true));
    await(engine.moveStorage(hash, "/mnt/archive"));
    const TorrentStatus s = statusOf(kUbuntu);
    EXPECT_TRUE(s.sequential);
    EXPECT_EQ(s.savePath, "/mnt/archive");
}

TEST_F(DemoEngineTest, PlatformOperationsAnswerHarmlessDefaults)
{
    CreateTorrentOptions options;
    options.sourcePath = "/src";
    options.outputPath = "/out/new.torrent";
    // createTorrent returns the output path it was given.
    EXPECT_EQ(await(engine.createTorrent(options)), "/out/new.torrent");
    const QString downloads = await(engine.defaultDownloadDir());
    EXPECT_FALSE(downloads.isEmpty());
    EXPECT_EQ(await(engine.defaultDownloadDir()), downloads);
    // The web proxy call reports false, and no snapshot is produced.
    EXPECT_FALSE(await(engine.setWebProxy(QStringLiteral("127.0.0.1"), 8080)));
    EXPECT_FALSE(await(engine.snapshotWebView(640)).has_value());
    EXPECT_TRUE(await(engine.drainPeerIps()).isEmpty());
    const QHash<QString, int> verdicts{{"1.2.3.4", 1}};
    // Block verdicts, tray updates and shutdown all finish without throwing.
    EXPECT_EQ(errorOf(engine.setPeerBlocks(verdicts)), kNoError);
    EXPECT_EQ(errorOf(engine.updateTray(QList<QString>{"line"}, "tip")), kNoError);
    EXPECT_EQ(errorOf(engine.shutdown()), kNoError);
}

TEST(DemoEngineHash, IsFortyLowerCaseHexDigitsAndDeterministic)
{
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{40}$"));
    // Different names, non-Latin text included, each get a distinct 40-digit hash, and hashing the
    // same name twice gives the same result.
    const QString names[] = {"", "a", kUbuntu, kBunny, QString::fromUtf8("日本語 ✓")};
    QList<QString> seen;
    for (const QString& name : names) {
        const QString h = DemoTorrentEngine::hashFor(name);
        EXPECT_TRUE(hex.match(h).hasMatch()) << h.toStdString();
        EXPECT_EQ(h, DemoTorrentEngine::hashFor(name));
        EXPECT_FALSE(seen.contains(h)) << name.toStdString();
        seen.append(h);
    }
}

} // namespace
} // namespace hl
