// The poll's per-torrent bookkeeping: histories, swarm counts and the
// seen-downloading set follow their torrent when the engine's order changes,
// and the remembered view reads follow every change they depend on.
#include "state/torrent_controller_tracks.h"
#include "support/controller_fixture.h"

using namespace hl;
using namespace hl::test;

namespace {

// Three distinct hashes. The tests reorder them in engine.list to show that per-torrent state is
// keyed by hash, not by position.
const QString kA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kB = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
const QString kC = QStringLiteral("cccccccccccccccccccccccccccccccccccccccc");

// Adds lookups over the fixture's scripted engine list and the controller's visible rows. The
// engine, controller, started(), tick() and later() come from ControllerFixture.
class TorrentControllerPoll : public ControllerFixture {
protected:
    // The status of `hash` in the scripted list.
    TorrentStatus& scripted(const QString& hash)
    {
        // Returns a reference, so a test can edit the very entry the next poll reads. A hash that
        // is not listed fails the test, and the first entry is returned so the caller still gets a
        // reference.
        for (TorrentStatus& s : engine.list)
            if (s.hash == hash)
                return s;
        ADD_FAILURE() << "no scripted torrent " << hash.toStdString();
        return engine.list.first();
    }

    // Reduces controller->visible() to hashes in row order. The filter tests can then check order
    // and duplicates as well as membership.
    QList<QString> visibleHashes() const
    {
        QList<QString> out;
        for (const TorrentStatus& s : controller->visible())
            out.append(s.hash);
        return out;
    }
};

// A "finished" engine event for `hash`. "done" is the text that appears in the notice, as in
// "Download complete: done" below.
EngineEvent finished(const QString& hash)
{
    return EngineEvent{QStringLiteral("finished"), hash, QStringLiteral("done"), QString()};
}

// Expected contents of a ring after appends first..last, each {i, -i} as the tests feed them. For
// example, (3, 5) gives {3,-3}, {4,-4}, {5,-5}, and the list is empty when first > last.
QList<SpeedSample> samplesFrom(int first, int last)
{
    QList<SpeedSample> out;
    for (int i = first; i <= last; ++i)
        out.append(SpeedSample{i, -i});
    return out;
}

} // namespace

TEST(SpeedRing, KeepsTheNewestSamplesOldestFirst)
{
    struct Case {
        qsizetype limit;
        int appended;
    };
    // Each case is a limit and a number of appends. {0, 2} checks that a zero limit still keeps
    // one sample, and {300, 905} wraps the ring more than three times.
    const Case cases[] = {{300, 0}, {300, 2}, {300, 300}, {300, 301}, {300, 905}, {1, 4}, {3, 7}, {0, 2}};
    for (const Case& k : cases) {
        SpeedRing ring(k.limit);
        for (int i = 1; i <= k.appended; ++i)
            ring.append(SpeedSample{i, -i});
        // The kept count is the number of appends, capped at the limit, where a limit below 1
        // counts as 1. Limit 300 with 905 appends keeps 300; limit 0 with 2 appends keeps 1.
        const int kept = std::min<int>(k.appended, static_cast<int>(std::max<qsizetype>(k.limit, 1)));
        EXPECT_EQ(ring.size(), kept) << k.limit << " " << k.appended;
        // The newest samples come out oldest first. Limit 3 with 7 appends gives samples 5, 6, 7,
        // and limit 300 with 905 appends gives 606..905.
        EXPECT_EQ(ring.toList(), samplesFrom(k.appended - kept + 1, k.appended)) << k.limit << " " << k.appended;
    }
}

TEST_F(TorrentControllerPoll, HistoriesFollowTheirTorrentWhenTheOrderChanges)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a")), ScriptedEngine::torrent(kB, QStringLiteral("b"))};
    TorrentController& c = started(); // first sample of both
    // Ticks 2..305 add 304 samples to the one taken at start, 305 in all. The 300-sample cap drops
    // the first five, so kA's history starts at {6, -6}.
    for (int i = 2; i <= 305; ++i) {
        scripted(kA).downloadRate = i;
        scripted(kA).uploadRate = -i;
        scripted(kB).downloadRate = 1000 + i;
        tick();
    }
    ASSERT_EQ(c.torrentHistory(kA).size(), 300);
    EXPECT_EQ(c.torrentHistory(kA).first(), (SpeedSample{6, -6}));

    // A new torrent in front and the two swapped: each keeps its own samples.
    engine.list = {ScriptedEngine::torrent(kC, QStringLiteral("c")), engine.list[1], engine.list[0]};
    // Five more ticks after kC is added in front and kA and kB swap places. kA now sits at index
    // 2, yet its history slides on to 11..310. kC, being new, has exactly these five samples.
    for (int i = 306; i <= 310; ++i) {
        scripted(kA).downloadRate = i;
        scripted(kA).uploadRate = -i;
        scripted(kB).downloadRate = 1000 + i;
        tick();
    }
    EXPECT_EQ(c.torrentHistory(kA), samplesFrom(11, 310));
    // Only kB's download rate is scripted, so its newest sample is {1310, 0}.
    EXPECT_EQ(c.torrentHistory(kB).last(), (SpeedSample{1310, 0}));
    EXPECT_EQ(c.torrentHistory(kB).size(), 300);
    EXPECT_EQ(c.torrentHistory(kC).size(), 5);

    // A torrent that leaves loses its history; coming back it starts afresh.
    const TorrentStatus b = scripted(kB);
    engine.list.removeIf([](const TorrentStatus& s) { return s.hash == kB; });
    // One poll without kB is enough to drop its 300 samples.
    tick();
    EXPECT_TRUE(c.torrentHistory(kB).isEmpty());
    engine.list.append(b);
    tick();
    // Back in the list, kB restarts from only the sample of this poll.
    EXPECT_EQ(c.torrentHistory(kB), (QList<SpeedSample>{SpeedSample{1310, 0}}));
    // A hash never listed reads as an empty history, not an error.
    EXPECT_TRUE(c.torrentHistory(QStringLiteral("unknown")).isEmpty());
}

TEST_F(TorrentControllerPoll, SwarmCountsFollowTheirTorrentWhenTheOrderChanges)
{
    // An entry from the last run fills in a torrent that reports nothing yet.
    writeFile(QStringLiteral("swarm.json"), QByteArray(R"({")") + kC.toLatin1() + R"(": [7, 8, 1000]})");
    TorrentStatus a = ScriptedEngine::torrent(kA, QStringLiteral("a"));
    a.numComplete = 12;
    a.numIncomplete = 3;
    TorrentStatus b = ScriptedEngine::torrent(kB, QStringLiteral("b"));
    b.numComplete = 1;
    b.numIncomplete = 2;
    // kC gets no swarm counts here, so the 7 and 8 checked next come from the stored swarm.json
    // entry.
    engine.list = {a, b, ScriptedEngine::torrent(kC, QStringLiteral("c"))};
    TorrentController& c = started();
    EXPECT_EQ(c.byHash(kC)->numComplete, 7);
    EXPECT_EQ(c.byHash(kC)->numIncomplete, 8);

    // Each step gives the engine order to poll with and kA's reported seed count. It then gives
    // the counts the controller must show for kA and the entry it must cache for kA.
    struct Step {
        QList<QString> order;
        std::int64_t reportedSeeds; // of kA; its leechers stay unknown from here on
        std::int64_t shownSeeds;
        std::int64_t shownLeechers;
        // Compared against c.swarm().value(kA). It holds seeds, leechers and a time in clock
        // milliseconds.
        SwarmEntry cached;
    };
    const std::int64_t t0 = clockNow.toMSecsSinceEpoch();
    // Steps 1–2 report -1 seeds, so the 12/3 from the start stay shown and cached. Step 3 reports
    // 20 seeds with unknown leechers: the row shows 20/-1, but the cache merges this into 20/3
    // with a new time. Step 4 reports unknown again and shows the cached 20/3. Step 5 drops kB
    // from the list.
    const Step steps[] = {
        {{kB, kA, kC}, -1, 12, 3, {12, 3, t0}},
        {{kB, kA, kC}, -1, 12, 3, {12, 3, t0}},
        {{kA, kC, kB}, 20, 20, -1, {20, 3, t0 + 9000}},
        {{kA, kC, kB}, -1, 20, 3, {20, 3, t0 + 9000}},
        {{kC, kA}, -1, 20, 3, {20, 3, t0 + 9000}},
    };
    for (const Step& step : steps) {
        QList<TorrentStatus> next;
        for (const QString& hash : step.order) {
            TorrentStatus s = scripted(hash);
            // Only kA's counts are rewritten each step. kB and kC keep the statuses they were
            // scripted with.
            if (hash == kA) {
                s.numComplete = step.reportedSeeds;
                s.numIncomplete = -1;
            }
            next.append(s);
        }
        engine.list = next;
        later();
        EXPECT_EQ(c.byHash(kA)->numComplete, step.shownSeeds);
        EXPECT_EQ(c.byHash(kA)->numIncomplete, step.shownLeechers);
        EXPECT_EQ(c.swarm().value(kA), step.cached);
        EXPECT_EQ(c.byHash(kC)->numComplete, 7); // whatever moves around it
    }
    EXPECT_FALSE(c.swarm().contains(kB)); // left with the last step
}

TEST_F(TorrentControllerPoll, EachDownloadGivesOneNoticeAlsoAfterTheOrderChanges)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a")),
                   ScriptedEngine::torrent(kB, QStringLiteral("b"), TorrentState::seeding)};
    started();
    // The order is swapped before the events arrive, so the seen-downloading mark has to be found
    // by hash.
    engine.list = {engine.list[1], engine.list[0]};
    // kA finishes twice, and kB, which was seeding from the start and never seen downloading,
    // finishes once. The only notice is kA's first completion.
    engine.events = {finished(kA), finished(kA), finished(kB)};
    tick();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Download complete: done")});

    // Still listed as downloading after its event, and then again later: it
    // was seen downloading once more, so its next completion is announced.
    tick();
    engine.events = {finished(kA)};
    tick();
    EXPECT_EQ(messages().size(), 2);

    // Once kA is seeding, this tick no longer sees it downloading. Its next finished event is
    // therefore silent, and the count stays at 2.
    scripted(kA).state = TorrentState::seeding;
    tick();
    engine.events = {finished(kA)};
    tick();
    EXPECT_EQ(messages().size(), 2);
}

TEST_F(TorrentControllerPoll, ViewReadsFollowTheListTheLabelsAndTheViewState)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("Ubuntu ISO")),
                   ScriptedEngine::torrent(kB, QStringLiteral("Debian"), TorrentState::seeding),
                   ScriptedEngine::torrent(kC, QStringLiteral("film"), TorrentState::paused)};
    TorrentController& c = started();
    // kA and kB get the label "linux"; kC stays unlabelled.
    c.select({kA, kB});
    test::await(c.setLabel(QStringLiteral("linux")));

    // "ubuntu" matches "Ubuntu ISO", so the search ignores case.
    c.setSearch(QStringLiteral("ubuntu"));
    EXPECT_EQ(visibleHashes(), QList<QString>{kA});
    EXPECT_EQ(visibleHashes(), QList<QString>{kA}); // asked twice, same answer

    // A renamed torrent is searched again.
    scripted(kC).name = QStringLiteral("ubuntu docs");
    // The poll picks up kC's new name "ubuntu docs", and the remembered search result has to be
    // recomputed.
    tick();
    EXPECT_EQ(visibleHashes(), (QList<QString>{kA, kC}));
    // Leading and trailing blanks in the search text do not change the result.
    c.setSearch(QStringLiteral(" ubuntu  "));
    EXPECT_EQ(visibleHashes(), (QList<QString>{kA, kC}));
    // A search matches part of a name: "deb" finds "Debian".
    c.setSearch(QStringLiteral("deb"));
    EXPECT_EQ(visibleHashes(), QList<QString>{kB});

    c.setSearch(QString());
    // With the search cleared, "completed" shows only the seeding kB at first.
    c.setCategory(TorrentCategory::completed);
    EXPECT_EQ(visibleHashes(), QList<QString>{kB});
    // kA becomes finished. After the next poll it also counts as completed, and the view follows
    // without any call on the controller.
    scripted(kA) = ScriptedEngine::torrent(kA, QStringLiteral("Ubuntu ISO"), TorrentState::finished);
    tick();
    EXPECT_EQ(visibleHashes(), (QList<QString>{kA, kB}));

    // The label filter and the category apply together: "linux" and completed give kA and kB.
    // Relabelling kB as "debian" leaves only kA.
    c.setLabelFilter(QStringLiteral("linux"));
    EXPECT_EQ(visibleHashes(), (QList<QString>{kA, kB}));
    c.select({kB});
    test::await(c.setLabel(QStringLiteral("debian")));
    EXPECT_EQ(visibleHashes(), QList<QString>{kA});
    c.setLabelFilter(QString());
    EXPECT_EQ(visibleHashes(), QList<QString>{kC});

    // Counts: a torrent without a label counts as "".
    EXPECT_EQ(c.allLabels(), (QList<QString>{QStringLiteral("debian"), QStringLiteral("linux")}));
    EXPECT_EQ(c.countForLabel(QStringLiteral("linux")), 1);
    EXPECT_EQ(c.countForLabel(QStringLiteral("debian")), 1);
    EXPECT_EQ(c.countForLabel(QString()), 1);
    EXPECT_EQ(c.countForLabel(QStringLiteral("none")), 0);
    EXPECT_EQ(c.countForCategory(TorrentCategory::all), 3);
    EXPECT_EQ(c.countForCategory(TorrentCategory::completed), 2);
    EXPECT_EQ(c.countForCategory(TorrentCategory::stopped), 2); // the finished one and the paused one

    // A torrent gone from the list no longer counts, though its label stays.
    engine.simulateCommands = false;
    engine.list.removeIf([](const TorrentStatus& s) { return s.hash == kA; });
    tick();
    // kA's label outlives its removal from the list. The label and category counts, and the
    // filtered view, use listed torrents only.
    EXPECT_EQ(c.labelOf(kA), QStringLiteral("linux"));
    EXPECT_EQ(c.countForLabel(QStringLiteral("linux")), 0);
    EXPECT_EQ(c.countForLabel(QString()), 1);
    EXPECT_EQ(c.countForCategory(TorrentCategory::all), 2);
    EXPECT_EQ(c.countForCategory(TorrentCategory::completed), 1);
    c.setLabelFilter(QStringLiteral("linux"));
    EXPECT_TRUE(visibleHashes().isEmpty());
}

TEST_F(TorrentControllerPoll, CategoryCountsAgreeWithTheVisibleRows)
{
    TorrentStatus active = ScriptedEngine::torrent(kA, QStringLiteral("a"), TorrentState::seeding);
    active.uploadRate = 5;
    engine.list = {active, ScriptedEngine::torrent(kB, QStringLiteral("b"), TorrentState::error),
                   ScriptedEngine::torrent(kC, QStringLiteral("c"), TorrentState::paused)};
    TorrentController& c = started();
    // For every category, the count must equal the rows shown when that category is selected. The
    // torrents are a seeding one with an upload rate, one in error and a paused one.
    for (const TorrentCategory category : torrent_category::values()) {
        c.setCategory(category);
        EXPECT_EQ(c.countForCategory(category), c.visible().size()) << static_cast<int>(category);
    }
    // A value outside the categories counts nothing.
    EXPECT_EQ(c.countForCategory(static_cast<TorrentCategory>(42)), 0);
}

TEST_F(TorrentControllerPoll, SelectionDropsHashesThatAreNotListed)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a")), ScriptedEngine::torrent(kB, QStringLiteral("b"))};
    TorrentController& c = started();
    c.select({kA, QStringLiteral("gone"), kB}); // same list, same order as before
    tick();
    // After a poll, the unlisted "gone" is dropped and the order of the rest is kept.
    EXPECT_EQ(c.selected(), (QList<QString>{kA, kB}));
    // Removing kA from the engine drops it from the selection on the next poll.
    engine.list.removeFirst();
    tick();
    EXPECT_EQ(c.selected(), QList<QString>{kB});
}

TEST_F(TorrentControllerPoll, ARepeatedHashInTheEngineListIsHarmless)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a")), ScriptedEngine::torrent(kA, QStringLiteral("a")),
                   ScriptedEngine::torrent(kB, QStringLiteral("b"))};
    TorrentController& c = started();
    c.select({kA});
    test::await(c.setLabel(QStringLiteral("x")));
    tick();
    // Both copies of kA stay as rows, so torrents() has 3 entries. byHash and the history still
    // resolve kA, and the label set on kA counts twice.
    EXPECT_EQ(c.torrents().size(), 3);
    EXPECT_NE(c.byHash(kA), nullptr);
    EXPECT_FALSE(c.torrentHistory(kA).isEmpty());
    EXPECT_EQ(c.countForLabel(QStringLiteral("x")), 2);
    c.setLabelFilter(QStringLiteral("x"));
    EXPECT_EQ(visibleHashes(), (QList<QString>{kA, kA}));
    // Dropping one copy leaves one row and a count of 1, so label counts follow listed rows.
    engine.list.removeFirst();
    tick();
    EXPECT_EQ(c.countForLabel(QStringLiteral("x")), 1);
    EXPECT_EQ(visibleHashes(), QList<QString>{kA});
}
