/*
 * Tests TorrentController's core loop against the fixture's scripted engine. init loads stored
 * JSON state for labels, schedule marks, seed overrides and file order, fills in settings, starts
 * the engine and polls. Each tick drains events, fetches the list and stats, and updates the swarm
 * cache, speed histories, badge and selection. It also fetches details when exactly one torrent is
 * selected and the panel is shown. Further tests cover filtering, labels, per-torrent actions,
 * settings changes, disposal and shutdown, using the fixture's clock, tick(), later() and
 * eventually(), and a final test drives the demo engine directly.
 */
#include "engine/demo_engine.h"
#include "support/controller_fixture.h"

#include <QTimer>

using namespace hl;
using namespace hl::test;

namespace {

// Forty-character hashes, the same form as the keys written into the stored JSON files below.
const QString kA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kB = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
const QString kC = QStringLiteral("cccccccccccccccccccccccccccccccccccccccc");

class TorrentControllerCore : public ControllerFixture {};

// Builds an engine event of the given type. Fields that are not passed stay empty.
EngineEvent event(const char* type, const QString& hash, const QString& name = {}, const QString& message = {})
{
    return EngineEvent{QString::fromLatin1(type), hash, name, message};
}

} // namespace

TEST_F(TorrentControllerCore, InitLoadsStoredStateStartsTheEngineAndPollsOnce)
{
    writeFile(QStringLiteral("labels.json"), R"({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": "linux"})");
    writeFile(QStringLiteral("scheduler.json"),
              R"({"schedulePaused": {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": true},
                  "goalDone": ["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "gone"]})");
    // Goal 1 loads as the ratio goal, as checked below.
    writeFile(QStringLiteral("seed_overrides.json"), R"({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": {"goal": 1, "ratio": 3}})");
    // The "empty" entry has an empty order and is dropped when loaded.
    writeFile(QStringLiteral("file_order.json"),
              R"({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": {"order": [2, 0]}, "empty": {"order": []}})");
    // Paused, as the schedule left it. "gone" was never in a list of this run
    // (its engine may not have restored it yet), so its mark stays.
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("ubuntu"), TorrentState::paused)};

    AppSettings s = baseSettings();
    s.dlScheduleEnabled = true; // 12:00 is outside the window: the torrent stays paused
    TorrentController& c = started(s);

    EXPECT_TRUE(c.started());
    EXPECT_EQ(c.labelOf(kA), QStringLiteral("linux"));
    EXPECT_TRUE(c.schedulePaused().value(kA));
    EXPECT_EQ(c.goalDone(), (QList<QString>{kA, QStringLiteral("gone")}));
    ASSERT_TRUE(c.seedOverrideFor(kA));
    EXPECT_EQ(c.seedOverrideFor(kA)->goal, SeedGoal::ratio);
    EXPECT_DOUBLE_EQ(c.seedOverrideFor(kA)->ratio, 3.0);
    ASSERT_TRUE(c.fileOrderFor(kA));
    EXPECT_EQ(c.fileOrderFor(kA)->order, (QList<std::int64_t>{2, 0}));
    EXPECT_FALSE(c.fileOrderFor(QStringLiteral("empty"))); // empty orders are dropped
    ASSERT_TRUE(engine.startedWith);
    // 6881 comes from baseSettings.
    EXPECT_EQ(engine.startedWith->listenPort, 6881);
    EXPECT_EQ(engine.startedStateDir, store->engineStateDir());
    EXPECT_EQ(c.listenPort(), 6881);
    EXPECT_EQ(c.torrents().size(), 1);
    EXPECT_NE(c.byHash(kA), nullptr);
    EXPECT_TRUE(c.isPolling());
    // changes counts the change notifications the fixture observed.
    EXPECT_GT(changes, 0);
}

TEST_F(TorrentControllerCore, AnEmptySaveFolderIsFilledFromTheEngineOrTheHomeFolder)
{
    struct Case {
        QString engineAnswer;
        bool engineFails;
        QString expected;
    };
    // Same fallback as the controller's: HOME, or /tmp when HOME is unset.
    const QString home = qEnvironmentVariable("HOME").isEmpty() ? QStringLiteral("/tmp") : qEnvironmentVariable("HOME");
    const Case cases[] = {
        {QStringLiteral("/srv/dl"), false, QStringLiteral("/srv/dl")},
        {QString(), false, home + QStringLiteral("/Downloads")},
        {QStringLiteral("/ignored"), true, home + QStringLiteral("/Downloads")},
    };
    for (const Case& k : cases) {
        engine.downloadDir = k.engineAnswer;
        engine.clearFailures();
        if (k.engineFails)
            engine.failOn(QStringLiteral("defaultDownloadDir"));
        // Default settings with the save folder cleared, not baseSettings.
        AppSettings s;
        s.defaultSavePath.clear();
        // started(s) builds a fresh controller each round, and the fixture's controller member
        // points to it.
        started(s);
        EXPECT_EQ(controller->defaultSavePath(), k.expected);
        const AppSettings saved = test::await(store->loadSettings());
        // The filled-in folder is also written back to the stored settings.
        EXPECT_EQ(saved.defaultSavePath, k.expected);
    }
}

TEST_F(TorrentControllerCore, ARandomPortIsChosenInRange)
{
    AppSettings s = baseSettings();
    s.randomizePort = true;
    started(s);
    // The random port lies between 10000 and 59999 inclusive.
    EXPECT_GE(controller->listenPort(), 10000);
    EXPECT_LE(controller->listenPort(), 59999);
    EXPECT_EQ(engine.startedWith->listenPort, controller->listenPort());
}

TEST_F(TorrentControllerCore, AFailedStartIsReportedAndEventsStillFlow)
{
    engine.failOn(QStringLiteral("start"), QStringLiteral("no session"));
    engine.events = {event("open_magnet", {}, {}, QStringLiteral("magnet:?xt=urn:btih:abc")),
                     event("open_file", {}, {}, QStringLiteral("/tmp/x.torrent")),
                     event("open_file", {}, {}, QString())};
    TorrentController& c = started();

    EXPECT_FALSE(c.started());
    EXPECT_EQ(c.startError(), QStringLiteral("no session"));
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_EQ(notices.first(), (AppNotice{QStringLiteral("Engine failed to start: no session"), true}));
    // After a failed start the torrent list is never polled.
    EXPECT_EQ(engine.countOf(QStringLiteral("torrents")), 0);
    // Open requests from events still reach listeners. The open_file event with an empty path is
    // dropped, leaving two.
    ASSERT_EQ(openRequests.size(), 2);
    EXPECT_EQ(openRequests[0], OpenRequest(OpenMagnetRequest{QStringLiteral("magnet:?xt=urn:btih:abc")}));
    EXPECT_EQ(openRequests[1], OpenRequest(OpenTorrentFileRequest{QStringLiteral("/tmp/x.torrent")}));
}

TEST_F(TorrentControllerCore, ThePollIntervalIsClamped)
{
    // Worked cases: 100 rises to the 250 floor, 60000 drops to the 10000 ceiling, 1000 is kept,
    // and -5 becomes 250.
    const std::pair<std::int64_t, std::int64_t> cases[] = {{100, 250}, {60000, 10000}, {1000, 1000}, {-5, 250}};
    for (const auto& [setting, expected] : cases) {
        EXPECT_EQ(TorrentController::clampPollInterval(setting), expected);
        AppSettings s = baseSettings();
        s.refreshIntervalMs = setting;
        started(s);
        EXPECT_EQ(controller->pollIntervalMs(), expected) << setting;
    }
}

TEST_F(TorrentControllerCore, ChangingTheRefreshIntervalRestartsThePoll)
{
    started();
    // The new interval takes effect at once, and polling carries on.
    update([](AppSettings& s) { s.refreshIntervalMs = 5000; });
    EXPECT_EQ(controller->pollIntervalMs(), 5000);
    EXPECT_TRUE(controller->isPolling());
}

TEST_F(TorrentControllerCore, DetailsAreFetchedOnlyForASingleSelectionWithThePanelShown)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a")), ScriptedEngine::torrent(kB, QStringLiteral("b"))};
    engine.detailsByHash.insert(kA, TorrentDetails{});
    engine.detailsByHash.insert(kB, TorrentDetails{});
    TorrentController& c = started();
    engine.clearCalls();

    // With two torrents selected, no details call is made.
    c.select({kA, kB});
    tick();
    EXPECT_FALSE(c.details());
    EXPECT_EQ(engine.countOf(QStringLiteral("details")), 0);

    c.select({kA}); // starts a tick at once; the scripted engine answers synchronously
    EXPECT_EQ(engine.callsTo(QStringLiteral("details")), QStringList{QStringLiteral("details ") + kA});
    ASSERT_TRUE(c.details());
    EXPECT_EQ(c.details()->status.hash, kA);

    // Hiding the panel clears the details on the next tick.
    c.setDetailsVisible(false);
    tick();
    EXPECT_FALSE(c.details());

    c.setDetailsVisible(true);
    engine.failOn(QStringLiteral("details"));
    tick();
    EXPECT_FALSE(c.details()); // a failed request clears them
    // A failed details request posts no notice.
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(TorrentControllerCore, SelectionDropsTorrentsThatDisappear)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a")), ScriptedEngine::torrent(kB, QStringLiteral("b"))};
    TorrentController& c = started();
    c.select({kB, kA});
    // The selection keeps the order it was given.
    EXPECT_EQ(c.selected(), (QList<QString>{kB, kA}));
    engine.list.removeFirst();
    tick();
    // kA is dropped from the selection on the first tick after it leaves the list.
    EXPECT_EQ(c.selected(), QList<QString>{kB});
    EXPECT_EQ(c.selectedTorrents().size(), 1);
}

TEST_F(TorrentControllerCore, FinishedNoticesOnlyForTorrentsSeenDownloading)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("was complete"), TorrentState::seeding),
                   ScriptedEngine::torrent(kB, QStringLiteral("downloading"))};
    started();
    // kA was already seeding at the first poll, so its finish is not announced. kB's second finish
    // event adds no second message.
    engine.events = {event("finished", kA), event("finished", kB), event("finished", kB)};
    tick();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Download complete: downloading")});

    // The event's own name wins; the hash stands in when nothing is known.
    engine.list.append(ScriptedEngine::torrent(kC, QString(), TorrentState::metadata));
    tick();
    engine.events = {event("finished", kC)};
    tick();
    EXPECT_EQ(messages().last(), QStringLiteral("Download complete: ") + kC);
}

TEST_F(TorrentControllerCore, ErrorAndListenEventsBecomeErrorNotices)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("ubuntu"))};
    started();
    engine.events = {event("error", kA, {}, QStringLiteral("disk full")),
                     event("error", kC, {}, QStringLiteral("tracker gone")),
                     event("error", kB, QStringLiteral("debian"), QStringLiteral("could not be restored")),
                     event("warning", kA, {}, QStringLiteral("Kept the first 300 trackers")),
                     event("listen_failed", {}, {}, QStringLiteral("port 6881 in use")),
                     event("added", kA), event("something_new", kA)};
    tick();
    // Seven events give five notices, because "added" and the unknown type post nothing.
    ASSERT_EQ(notices.size(), 5);
    EXPECT_EQ(notices[0], (AppNotice{QStringLiteral("ubuntu: disk full"), true}));
    // An unlisted hash with no name in the event is called "Torrent".
    EXPECT_EQ(notices[1], (AppNotice{QStringLiteral("Torrent: tracker gone"), true}));
    // A torrent not (or no longer) listed is named as the engine named it.
    EXPECT_EQ(notices[2], (AppNotice{QStringLiteral("debian: could not be restored"), true}));
    // A warning becomes a notice with error false.
    EXPECT_EQ(notices[3], (AppNotice{QStringLiteral("ubuntu: Kept the first 300 trackers"), false}));
    // A listen failure is an error notice with a fixed prefix.
    EXPECT_EQ(notices[4], (AppNotice{QStringLiteral("Could not open listening port: port 6881 in use"), true}));
}

TEST_F(TorrentControllerCore, TheSwarmCacheFillsInUnknownCountsAndFollowsRealOnes)
{
    TorrentStatus a = ScriptedEngine::torrent(kA, QStringLiteral("a"));
    a.numComplete = 12;
    a.numIncomplete = 3;
    engine.list = {a};
    TorrentController& c = started();
    // An entry holds complete, incomplete and the time of the check in milliseconds.
    EXPECT_EQ(c.swarm().value(kA), (SwarmEntry{12, 3, clockNow.toMSecsSinceEpoch()}));
    ASSERT_TRUE(c.swarmCheckedAt(kA));
    EXPECT_EQ(*c.swarmCheckedAt(kA), clockNow);
    // The cache file is saved asynchronously, hence eventually.
    EXPECT_TRUE(eventually([&] { return readJson(QStringLiteral("swarm.json")).contains(kA.toStdString()); }));

    // Unknown counts show the cached ones.
    engine.list[0].numComplete = -1;
    engine.list[0].numIncomplete = -1;
    later();
    EXPECT_EQ(c.byHash(kA)->numComplete, 12);
    EXPECT_EQ(c.byHash(kA)->numIncomplete, 3);

    // One side unknown keeps the cached other side; real counts update the entry.
    engine.list[0].numComplete = 20;
    later();
    EXPECT_EQ(c.byHash(kA)->numIncomplete, -1); // the status itself passes unchanged
    // The real count 20 replaces 12, and the unknown side keeps the cached 3.
    EXPECT_EQ(c.swarm().value(kA)[0], 20);
    EXPECT_EQ(c.swarm().value(kA)[1], 3);

    // An empty list keeps the cache; a list without the torrent drops it.
    engine.list.clear();
    later();
    // An empty list keeps the cached entry for kA.
    EXPECT_TRUE(c.swarm().contains(kA));
    engine.list = {ScriptedEngine::torrent(kB, QStringLiteral("b"))};
    later();
    // A list without kA drops its entry.
    EXPECT_FALSE(c.swarm().contains(kA));
}

TEST_F(TorrentControllerCore, TheSwarmCacheIsSavedAtMostEvery30SecondsAndAtShutdown)
{
    TorrentStatus a = ScriptedEngine::torrent(kA, QStringLiteral("a"));
    a.numComplete = 1;
    a.numIncomplete = 1;
    engine.list = {a};
    started();
    // The first save happens right after start.
    EXPECT_TRUE(eventually([&] { return readJson(QStringLiteral("swarm.json"))[kA.toStdString()][0] == 1; }));

    engine.list[0].numComplete = 2;
    later(10);
    EXPECT_EQ(controller->swarm().value(kA)[0], 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(readJson(QStringLiteral("swarm.json"))[kA.toStdString()][0], 1); // not yet: saved 10 s ago

    test::await(controller->shutdown());
    // Shutdown writes the pending cache regardless of the 30 second spacing.
    EXPECT_EQ(readJson(QStringLiteral("swarm.json"))[kA.toStdString()][0], 2);
    EXPECT_EQ(engine.countOf(QStringLiteral("shutdown")), 1);
    EXPECT_FALSE(controller->isPolling());
    // A second shutdown makes no further engine call.
    test::await(controller->shutdown());
    EXPECT_EQ(engine.countOf(QStringLiteral("shutdown")), 1);
}

TEST_F(TorrentControllerCore, HistoriesAreCappedAndDroppedWithTheirTorrent)
{
    TorrentStatus a = ScriptedEngine::torrent(kA, QStringLiteral("a"));
    a.downloadRate = 7;
    engine.list = {a, ScriptedEngine::torrent(kB, QStringLiteral("b"))};
    engine.sessionStats.downloadRate = 100;
    TorrentController& c = started();
    // 320 ticks, of which only the last 300 samples are kept. The newest sample has upload rate
    // 319.
    for (int i = 0; i < 320; ++i) {
        engine.sessionStats.uploadRate = i;
        tick();
    }
    EXPECT_EQ(c.history().size(), 300);
    EXPECT_EQ(c.history().last(), (SpeedSample{100, 319}));
    EXPECT_EQ(c.torrentHistory(kA).size(), 300);
    // A torrent sample takes download 7 and upload 0 from the torrent's own status.
    EXPECT_EQ(c.torrentHistory(kA).last(), (SpeedSample{7, 0}));
    engine.list.removeLast();
    tick();
    // Once kB leaves the list, its history is dropped.
    EXPECT_TRUE(c.torrentHistory(kB).isEmpty());
}

TEST_F(TorrentControllerCore, TheBadgeCountsActiveDownloadsAndIsSentOnlyOnChange)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a")), ScriptedEngine::torrent(kB, QStringLiteral("b")),
                   ScriptedEngine::torrent(kC, QStringLiteral("c"), TorrentState::paused)};
    started();
    tick();
    // Two active downloads: the paused kC is not counted.
    EXPECT_EQ(engine.callsTo(QStringLiteral("setBadge")), QStringList{QStringLiteral("setBadge 2")});
    engine.list.removeFirst();
    engine.list.removeFirst();
    tick();
    // When the count drops to zero, setBadge is sent with no argument.
    EXPECT_EQ(engine.callsTo(QStringLiteral("setBadge")).last(), QStringLiteral("setBadge"));
    engine.failOn(QStringLiteral("setBadge"));
    engine.list.append(ScriptedEngine::torrent(kA, QStringLiteral("a")));
    tick(); // a failing badge does not fail the tick
    EXPECT_NE(controller->byHash(kA), nullptr);

    // With the dock badge turned off, the next settings update sends the empty setBadge even
    // though the change itself is unrelated.
    update([](AppSettings& s) { s.showDockBadge = false; });
    engine.clearFailures();
    engine.clearCalls();
    update([](AppSettings& s) { s.listenPort = 7000; });
    EXPECT_EQ(engine.callsTo(QStringLiteral("setBadge")), QStringList{QStringLiteral("setBadge")});
}

TEST_F(TorrentControllerCore, AFailedTickKeepsThePreviousState)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a"))};
    TorrentController& c = started();
    engine.list = {ScriptedEngine::torrent(kB, QStringLiteral("b"))};
    // The list fetch succeeds but stats fail, so the new list is not applied: the tick's result is
    // all or nothing.
    engine.failOn(QStringLiteral("stats"));
    const int before = changes;
    tick();
    EXPECT_NE(c.byHash(kA), nullptr);
    EXPECT_EQ(c.byHash(kB), nullptr);
    // A failed tick posts no change notification and no notice.
    EXPECT_EQ(changes, before);
    EXPECT_TRUE(notices.isEmpty());
    engine.clearFailures();
    tick();
    EXPECT_NE(c.byHash(kB), nullptr);
}

TEST_F(TorrentControllerCore, VisibleAppliesCategoryLabelAndSearch)
{
    TorrentStatus seeding = ScriptedEngine::torrent(kA, QStringLiteral("Ubuntu ISO"), TorrentState::seeding);
    seeding.uploadRate = 10;
    TorrentStatus stopped = ScriptedEngine::torrent(kB, QStringLiteral("Debian netinst"), TorrentState::paused);
    TorrentStatus broken = ScriptedEngine::torrent(kC, QStringLiteral("ubuntu server"), TorrentState::error);
    engine.list = {seeding, stopped, broken};
    TorrentController& c = started();
    c.select({kA, kB});
    // The label goes to the selected kA and kB.
    test::await(c.setLabel(QStringLiteral("linux")));

    struct Case {
        TorrentCategory category;
        std::optional<QString> label;
        QString search;
        QList<QString> expected;
    };
    // Per these cases, paused and errored unfinished torrents count as downloading. Seeding counts
    // as completed, only the torrent with a nonzero rate is active, and the search is trimmed and
    // matched without regard to case.
    const Case cases[] = {
        {TorrentCategory::all, std::nullopt, QString(), {kA, kB, kC}},
        {TorrentCategory::downloading, std::nullopt, QString(), {kB, kC}},
        {TorrentCategory::seeding, std::nullopt, QString(), {kA}},
        {TorrentCategory::completed, std::nullopt, QString(), {kA}},
        {TorrentCategory::active, std::nullopt, QString(), {kA}},
        {TorrentCategory::inactive, std::nullopt, QString(), {kB, kC}},
        {TorrentCategory::stopped, std::nullopt, QString(), {kB}},
        {TorrentCategory::error, std::nullopt, QString(), {kC}},
        {TorrentCategory::all, QStringLiteral("linux"), QString(), {kA, kB}},
        {TorrentCategory::all, QString(), QString(), {kC}}, // no label counts as ""
        {TorrentCategory::all, std::nullopt, QStringLiteral("  UBUNTU "), {kA, kC}},
        {TorrentCategory::all, QStringLiteral("linux"), QStringLiteral("ubuntu"), {kA}},
    };
    for (const Case& k : cases) {
        c.setLabelFilter(k.label);
        c.setCategory(k.category);
        if (k.label)
            c.setLabelFilter(k.label); // resets the category, so only for category all
        c.setSearch(k.search);
        QList<QString> hashes;
        for (const TorrentStatus& s : c.visible())
            hashes.append(s.hash);
        EXPECT_EQ(hashes, k.expected) << static_cast<int>(k.category) << k.search.toStdString();
    }
    c.setSearch(QStringLiteral("debian"));
    // Only torrents that pass the current search are selected.
    c.selectAllVisible();
    EXPECT_EQ(c.selected(), QList<QString>{kB});
}

TEST_F(TorrentControllerCore, FiltersResetEachOther)
{
    TorrentController& c = started();
    c.setCategory(TorrentCategory::seeding);
    c.setLabelFilter(QStringLiteral("x"));
    // Setting a label resets the category to all.
    EXPECT_EQ(c.category(), TorrentCategory::all);
    EXPECT_EQ(c.labelFilter(), QStringLiteral("x"));
    c.setCategory(TorrentCategory::error);
    // Setting a category clears the label filter.
    EXPECT_FALSE(c.labelFilter());
    EXPECT_EQ(c.category(), TorrentCategory::error);
}

TEST_F(TorrentControllerCore, LabelsAreListedCountedAndRemovedBothWays)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a")), ScriptedEngine::torrent(kB, QStringLiteral("b")),
                   ScriptedEngine::torrent(kC, QStringLiteral("c"))};
    TorrentController& c = started();
    c.select({kA, kB});
    test::await(c.setLabel(QStringLiteral("tv")));
    c.select({kC});
    test::await(c.setLabel(QStringLiteral("film")));
    // Labels come back sorted, not in the order they were first set.
    EXPECT_EQ(c.allLabels(), (QList<QString>{QStringLiteral("film"), QStringLiteral("tv")}));
    EXPECT_EQ(c.countForLabel(QStringLiteral("tv")), 2);
    EXPECT_EQ(readJson(QStringLiteral("labels.json"))[kA.toStdString()], "tv");

    // Through remove.
    c.select({kA});
    test::await(c.remove(true));
    // The flag passed to remove reaches the engine call unchanged.
    EXPECT_EQ(engine.callsTo(QStringLiteral("remove")), QStringList{QStringLiteral("remove ") + kA + " true"});
    EXPECT_TRUE(c.selected().isEmpty());
    // The label is removed from the file as part of the removal.
    EXPECT_FALSE(readJson(QStringLiteral("labels.json")).contains(kA.toStdString()));

    // Through the engine's "removed" event.
    engine.list.removeIf([&](const TorrentStatus& s) { return s.hash == kB; });
    engine.events = {event("removed", kB)};
    tick();
    EXPECT_EQ(c.labelOf(kB), QString());
    // After the removed event, the file is saved asynchronously, hence eventually.
    EXPECT_TRUE(eventually([&] { return !readJson(QStringLiteral("labels.json")).contains(kB.toStdString()); }));
    EXPECT_EQ(c.countForLabel(QStringLiteral("tv")), 0);

    // An empty label removes it.
    c.select({kC});
    test::await(c.setLabel(QString()));
    EXPECT_TRUE(c.allLabels().isEmpty());
}

TEST_F(TorrentControllerCore, MagnetForPrefersTheDetailsLinkAndFallsBack)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("Big Buck & Bunny")),
                   ScriptedEngine::torrent(kB, QString())};
    TorrentDetails details;
    details.magnet = QStringLiteral("magnet:?xt=urn:btih:from-details");
    engine.detailsByHash.insert(kA, details);
    TorrentController& c = started();

    // The fallback builds the link from the hash and name, percent-encoding the name: "Big Buck &
    // Bunny" becomes "Big%20Buck%20%26%20Bunny".
    EXPECT_EQ(c.magnetFor(kA), QStringLiteral("magnet:?xt=urn:btih:") + kA + QStringLiteral("&dn=Big%20Buck%20%26%20Bunny"));
    // Without a name, or for an unknown hash, there is no dn part.
    EXPECT_EQ(c.magnetFor(kB), QStringLiteral("magnet:?xt=urn:btih:") + kB);
    EXPECT_EQ(c.magnetFor(kC), QStringLiteral("magnet:?xt=urn:btih:") + kC);
    c.select({kA});
    // Details are fetched once kA is selected, and their link then takes precedence.
    EXPECT_EQ(c.magnetFor(kA), QStringLiteral("magnet:?xt=urn:btih:from-details"));
}

TEST_F(TorrentControllerCore, PauseWithoutSelectionCallsNothingButTicks)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a"))};
    started();
    engine.clearCalls();
    test::await(controller->pause());
    EXPECT_EQ(engine.countOf(QStringLiteral("pause")), 0);
    // Even with nothing to pause, the list is refreshed once.
    EXPECT_EQ(engine.countOf(QStringLiteral("torrents")), 1);
}

TEST_F(TorrentControllerCore, ActionsSendTheirEngineCalls)
{
    TorrentStatus paused = ScriptedEngine::torrent(kB, QStringLiteral("b"), TorrentState::paused);
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a")), paused};
    TorrentController& c = started();
    c.select({kA, kB});

    struct Case {
        const char* name;
        std::function<QCoro::Task<void>()> run;
        QStringList expected;
    };
    const QString a = kA, b = kB;
    // setLimits multiplies by 1024: 100 gives 102400 and 50 gives 51200. Trackers are joined with
    // commas.
    const Case cases[] = {
        {"pause", [&] { return c.pause(); }, {"pause " + a, "pause " + b}},
        {"start", [&] { return c.start(); }, {"resume " + a, "resume " + b}},
        {"forceStart", [&] { return c.forceStart(); }, {"forceStart " + a, "forceStart " + b}},
        {"recheck", [&] { return c.recheck(QList<QString>{b}); }, {"recheck " + b}},
        {"setLimits", [&] { return c.setLimits(a, 100, 50); }, {"setLimits " + a + " 102400 51200"}},
        {"setSequential", [&] { return c.setSequential(a, true); }, {"setSequential " + a + " true"}},
        {"addTrackers", [&] { return c.addTrackers(a, {QStringLiteral("udp://t:1"), QStringLiteral("http://u/a")}); },
         {"addTrackers " + a + " udp://t:1,http://u/a"}},
        {"moveStorage", [&] { return c.moveStorage(QStringLiteral("/new")); },
         {"moveStorage " + a + " /new", "moveStorage " + b + " /new"}},
    };
    for (const Case& k : cases) {
        // The list is reset and ticked before each case, so an earlier action's state does not
        // carry into the next one.
        engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a")), paused};
        tick();
        engine.clearCalls();
        test::await(k.run());
        QStringList commands;
        // Polling calls are filtered out, leaving only the calls made by the action.
        for (const QString& call : engine.calls)
            if (!call.startsWith(QLatin1String("drainEvents")) && !call.startsWith(QLatin1String("torrents"))
                && !call.startsWith(QLatin1String("stats")) && !call.startsWith(QLatin1String("setBadge"))
                && !call.startsWith(QLatin1String("details")))
                commands.append(call);
        EXPECT_EQ(commands, k.expected) << k.name;
        EXPECT_GE(engine.countOf(QStringLiteral("torrents")), 1) << k.name << " refreshes the list";
    }
}

// The engine hands each event out once: a poll that fails after draining
// them must still act on them.
TEST_F(TorrentControllerCore, EventsDrainedByAFailedPollAreStillHandled)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("ubuntu"))};
    writeFile(QStringLiteral("seed_overrides.json"), R"({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": {"goal": 2}})");
    TorrentController& c = started();
    ASSERT_TRUE(c.seedOverrideFor(kA));
    engine.list.clear();
    engine.events = {event("error", kB, QStringLiteral("debian"), QStringLiteral("disk full")),
                     event("removed", kA)};
    // The list fetch fails after the events were already drained.
    engine.failOn(QStringLiteral("torrents"), QStringLiteral("channel closed"));
    tick();
    // The error event is still posted, and the removed event still clears kA's seed override.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("debian: disk full")});
    EXPECT_FALSE(c.seedOverrideFor(kA));
}

TEST_F(TorrentControllerCore, AFailedReannounceStillScrapesAndIsReported)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a")), ScriptedEngine::torrent(kB, QStringLiteral("b"))};
    TorrentController& c = started();
    engine.clearCalls();
    // The failure applies to kA only.
    engine.failOn(QStringLiteral("reannounce"), QStringLiteral("tracker unreachable"), kA);
    test::await(c.reannounce(QList<QString>{kA, kB}));
    QStringList scrapes = engine.callsTo(QStringLiteral("scrape"));
    scrapes.sort();
    // Both torrents are scraped although kA's reannounce failed. The order is not fixed, so the
    // calls are sorted before comparing.
    EXPECT_EQ(scrapes, (QStringList{"scrape " + kA, "scrape " + kB}));
    EXPECT_EQ(engine.callsTo(QStringLiteral("reannounce")), (QStringList{"reannounce " + kA, "reannounce " + kB}));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].error);
    EXPECT_TRUE(notices[0].message.contains(QStringLiteral("tracker unreachable"))) << notices[0].message.toStdString();
}

TEST_F(TorrentControllerCore, ReannounceScrapesPausedTorrentsOnly)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a")),
                   ScriptedEngine::torrent(kB, QStringLiteral("b"), TorrentState::paused)};
    TorrentController& c = started();
    engine.clearCalls();
    test::await(c.reannounce(QList<QString>{kA, kB, kC}));
    // Worked: kA is active and gets both reannounce and scrape. The paused kB is only scraped, and
    // the unlisted kC gets both like an active torrent.
    QStringList expected{"reannounce " + kA, "scrape " + kA, "scrape " + kB, "reannounce " + kC, "scrape " + kC};
    QStringList got = engine.callsTo(QStringLiteral("reannounce")) + engine.callsTo(QStringLiteral("scrape"));
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
}

TEST_F(TorrentControllerCore, AFailureForOneTorrentDoesNotStopTheOthers)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a")), ScriptedEngine::torrent(kB, QStringLiteral("b")),
                   ScriptedEngine::torrent(kC, QStringLiteral("c"))};
    TorrentController& c = started();
    engine.failOn(QStringLiteral("pause"), QStringLiteral("invalid torrent handle"), kB);
    test::await(c.pauseAll());
    EXPECT_EQ(engine.callsTo(QStringLiteral("pause")),
              (QStringList{"pause " + kA, "pause " + kB, "pause " + kC}));
    EXPECT_EQ(notices, (QList<AppNotice>{{QStringLiteral("invalid torrent handle"), true}}));
    // After the refresh, the torrents whose pause succeeded show as paused.
    EXPECT_TRUE(c.byHash(kA)->paused);
    EXPECT_TRUE(c.byHash(kC)->paused);
    test::await(c.startAll());
    EXPECT_EQ(engine.countOf(QStringLiteral("resume")), 3);
}

TEST_F(TorrentControllerCore, QueueMovesKeepTheSelectionsRelativeOrder)
{
    QList<TorrentStatus> list;
    const QString hashes[] = {kA, kB, kC};
    for (int i = 0; i < 3; ++i) {
        TorrentStatus s = ScriptedEngine::torrent(hashes[i], QString::number(i));
        s.queuePosition = 2 - i; // c first in the queue, a last
        list.append(s);
    }
    engine.list = list;
    TorrentController& c = started();
    c.select({kA, kC, kB});
    // Queue positions are c 0, b 1, a 2. Up and bottom send the moves in ascending position (c, b,
    // a), while down and top send them in descending position (a, b, c), so the selected torrents
    // keep their relative order.
    const std::pair<QueueMove, QStringList> cases[] = {
        {QueueMove::up, {kC, kB, kA}},
        {QueueMove::bottom, {kC, kB, kA}},
        {QueueMove::down, {kA, kB, kC}},
        {QueueMove::top, {kA, kB, kC}},
    };
    for (const auto& [move, order] : cases) {
        engine.clearCalls();
        test::await(c.queueMove(move));
        QStringList expected;
        for (const QString& h : order)
            expected.append(QStringLiteral("queue ") + h + QLatin1Char(' ') + queue_move::name(move));
        EXPECT_EQ(engine.callsTo(QStringLiteral("queue")), expected) << queue_move::name(move).toStdString();
    }
}

TEST_F(TorrentControllerCore, OpenAndRevealUseTheContentPath)
{
    TorrentStatus s = ScriptedEngine::torrent(kA, QStringLiteral("movie"));
    s.savePath = dir.path();
    engine.list = {s};
    TorrentController& c = started();
    // The content path is the save folder joined with the torrent's name.
    EXPECT_EQ(TorrentController::contentPath(s), dir.path() + QStringLiteral("/movie"));
    test::await(c.openContent(kA));
    test::await(c.openContent(kA, QStringLiteral("movie/a.mkv")));
    test::await(c.reveal(kA)); // nothing at the content path yet: the folder
    QDir(dir.path()).mkdir(QStringLiteral("movie"));
    // Once the folder exists, reveal points at it instead of its parent.
    test::await(c.reveal(kA));
    test::await(c.openContent(kC)); // unknown: nothing
    EXPECT_EQ(engine.callsTo(QStringLiteral("openPath")),
              (QStringList{"openPath " + dir.path() + "/movie", "openPath " + dir.path() + "/movie/a.mkv"}));
    EXPECT_EQ(engine.callsTo(QStringLiteral("revealInFinder")),
              (QStringList{"revealInFinder " + dir.path(), "revealInFinder " + dir.path() + "/movie"}));
    engine.failOn(QStringLiteral("openPath"), QStringLiteral("no application"));
    test::await(c.openContent(kA));
    // An openPath failure becomes an error notice carrying the engine's message.
    EXPECT_EQ(notices.last(), (AppNotice{QStringLiteral("no application"), true}));
}

TEST_F(TorrentControllerCore, SettingsChangesReachTheEngine)
{
    started();
    engine.appliedSettings.clear();
    update([](AppSettings& s) { s.listenPort = 7001; s.enablePex = false; });
    ASSERT_FALSE(engine.appliedSettings.isEmpty());
    EXPECT_EQ(engine.appliedSettings.first().listenPort, 7001);
    EXPECT_FALSE(engine.appliedSettings.first().enablePex);
    EXPECT_EQ(controller->listenPort(), 7001);
    // Changes that need a restart produce an informational message.
    EXPECT_TRUE(messages().contains(
        QStringLiteral("Some changes (peer exchange, port randomization) apply after restarting Harborline.")));

    engine.failOn(QStringLiteral("applySettings"), QStringLiteral("bad proxy"));
    update([](AppSettings& s) { s.proxyType = 1; });
    // An applySettings failure is posted as an error notice.
    EXPECT_EQ(notices.last(), (AppNotice{QStringLiteral("bad proxy"), true}));
}

TEST_F(TorrentControllerCore, SettingsNoticesJoinTheNoticeStream)
{
    started();
    // Notices from the settings controller are forwarded unchanged.
    emit settings->notice(AppNotice{QStringLiteral("keyring"), true});
    EXPECT_EQ(notices.last(), (AppNotice{QStringLiteral("keyring"), true}));
    // notify posts a notice that is not an error.
    controller->notify(QStringLiteral("hello"));
    EXPECT_EQ(notices.last(), (AppNotice{QStringLiteral("hello"), false}));
}

TEST_F(TorrentControllerCore, AfterDisposeNothingIsPostedOrPolled)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a"))};
    started();
    controller->dispose();
    engine.clearCalls();
    engine.events = {event("error", kA, {}, QStringLiteral("x"))};
    tick();
    controller->notify(QStringLiteral("late"));
    // After dispose, a tick makes no engine calls and notices are dropped.
    EXPECT_TRUE(engine.calls.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_FALSE(controller->isPolling());
}

TEST_F(TorrentControllerCore, DrivesTheDemoEngine)
{
    DemoTorrentEngine demo([this] { return clockNow; });
    settings = std::make_unique<SettingsController>(*store, baseSettings());
    // Built directly instead of through started(), reusing the fixture's store and clock.
    TorrentController c(demo, *settings, *store, [this] { return clockNow; });
    test::await(c.init());
    ASSERT_TRUE(c.started());
    // The demo engine starts with four torrents.
    ASSERT_EQ(c.torrents().size(), 4);
    const QString first = c.torrents().first().hash;
    c.select({first});
    // Selecting one torrent fetches its details at once.
    ASSERT_TRUE(c.details());
    test::await(c.pause());
    EXPECT_TRUE(c.byHash(first)->paused);
    test::await(c.start());
    EXPECT_FALSE(c.byHash(first)->paused);
    test::await(c.remove(false));
    EXPECT_EQ(c.byHash(first), nullptr);
    const std::optional<QString> added = test::await(c.addMagnet(QStringLiteral(" magnet:?xt=urn:btih:1234&dn=Film ")));
    ASSERT_TRUE(added);
    // The magnet is trimmed, and its dn value becomes the torrent's name.
    EXPECT_EQ(c.byHash(*added)->name, QStringLiteral("Film"));
    // dispose is called before shutdown here.
    c.dispose();
    test::await(c.shutdown());
}
