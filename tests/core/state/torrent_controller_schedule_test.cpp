/*
 * Drives TorrentController through ControllerFixture's scripted engine and settable clock to test
 * the scheduling policy: download and seed time windows, seeding goals by ratio or time,
 * per-torrent seed overrides, and pruning of stored per-torrent state. Each test scripts
 * engine.list and starts the controller with some settings. It then moves clockNow through at(),
 * tick() or later(). Finally it checks the engine commands recorded (callsTo, countOf,
 * appliedSettings), the notices, and the JSON files the controller writes. Window bounds are
 * minutes of the day, so 60 and 420 mean 01:00 to 07:00, as the summaries show.
 */
#include "support/controller_fixture.h"

using namespace hl;
using namespace hl::test;

namespace {

const QString kA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kB = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
const QString kC = QStringLiteral("cccccccccccccccccccccccccccccccccccccccc");

class TorrentControllerSchedule : public ControllerFixture {
protected:
    // A download window from 01:00 to 07:00 that pauses downloads outside it. It takes an existing
    // settings value, so update() can lay the window over the current settings.
    static AppSettings withDownloadWindow(AppSettings s = baseSettings())
    {
        s.dlScheduleEnabled = true;
        s.dlScheduleStart = 60;
        s.dlScheduleEnd = 420;
        s.dlSchedulePauseOutside = true;
        return s;
    }

    // Sets the clock to hour:minute on a day counted from a fixed base day, then polls once. at(0,
    // 20) is 20:00 on the starting day; at(1, 1) is 01:00 the next day.
    void at(int day, int hour, int minute = 0)
    {
        clockNow = QDateTime(QDate(2024, 3, 5 + day), QTime(hour, minute));
        tick();
    }

    // A seeding torrent named "seeded" with the given share ratio. The goal tests compare this
    // ratio with seedRatio.
    static TorrentStatus seeding(const QString& hash, double ratio)
    {
        TorrentStatus s = ScriptedEngine::torrent(hash, QStringLiteral("seeded"), TorrentState::seeding);
        s.ratio = ratio;
        return s;
    }
};

} // namespace

TEST_F(TorrentControllerSchedule, TheDownloadWindowPausesAndResumesWithNotices)
{
    // Forced and not auto-managed, so when the window opens the torrent must be restored with
    // forceStart rather than resume.
    TorrentStatus forced = ScriptedEngine::torrent(kA, QStringLiteral("a"));
    forced.forced = true;
    forced.autoManaged = false;
    engine.list = {forced};
    started();
    EXPECT_TRUE(notices.isEmpty());

    // Turning the window on while the clock is outside it pauses kA at once. kA is recorded in
    // schedulePaused as true because it was forced, and this is announced and written to
    // scheduler.json.
    update([](AppSettings& s) { s = withDownloadWindow(s); });
    EXPECT_EQ(engine.callsTo(QStringLiteral("pause")), QStringList{"pause " + kA});
    EXPECT_EQ(controller->schedulePaused(), (QMap<QString, bool>{{kA, true}}));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Download schedule: downloads paused until 01:00")});
    EXPECT_EQ(readJson(QStringLiteral("scheduler.json"))["schedulePaused"][kA.toStdString()], true);
    EXPECT_EQ(controller->scheduleSummary(), QStringLiteral("Downloads paused until 01:00"));

    // At 01:00 the window opens. kA is force-started with no resume, schedulePaused empties, and
    // the summary switches to the window's 07:00 end.
    at(1, 1);
    EXPECT_EQ(engine.callsTo(QStringLiteral("forceStart")), QStringList{"forceStart " + kA});
    EXPECT_EQ(engine.countOf(QStringLiteral("resume")), 0);
    EXPECT_TRUE(controller->schedulePaused().isEmpty());
    EXPECT_EQ(messages().last(), QStringLiteral("Download schedule: downloads resumed"));
    EXPECT_EQ(controller->scheduleSummary(), QStringLiteral("Downloads unlimited until 07:00"));
}

TEST_F(TorrentControllerSchedule, AUserStartedTorrentRunsUntilTheNextChange)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a"))};
    // Starting outside the window pauses kA once.
    started(withDownloadWindow());
    EXPECT_EQ(engine.countOf(QStringLiteral("pause")), 1);
    EXPECT_TRUE(notices.isEmpty()); // the first step only records the state

    // A user start while the window is closed marks kA user-resumed and removes it from
    // schedulePaused. The later polls and 20:00 do not pause it again, because the window has not
    // changed state.
    test::await(controller->start(QList<QString>{kA}));
    later();
    EXPECT_TRUE(controller->isUserResumed(kA));
    EXPECT_TRUE(controller->schedulePaused().isEmpty());
    later();
    at(0, 20);
    EXPECT_EQ(engine.countOf(QStringLiteral("pause")), 1); // left alone

    at(1, 1, 30); // the window opens: a change
    EXPECT_FALSE(controller->isUserResumed(kA));
    // Closing again pauses kA a second time. Its schedulePaused value is false because it was not
    // forced.
    at(1, 7, 30); // and closes again
    EXPECT_EQ(engine.countOf(QStringLiteral("pause")), 2);
    EXPECT_TRUE(controller->schedulePaused().contains(kA));
    EXPECT_FALSE(controller->schedulePaused().value(kA)); // was not forced: resumed plainly later
    // 02:00 on day 2 is inside the window, so kA comes back with a plain resume.
    at(2, 2);
    EXPECT_EQ(engine.callsTo(QStringLiteral("resume")).last(), "resume " + kA);
}

TEST_F(TorrentControllerSchedule, ATorrentTheUserStoppedIsNotResumedByTheWindow)
{
    // Already paused before the window applied, kA is left alone throughout: it is never paused,
    // resumed or force-started.
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a"), TorrentState::paused)};
    started(withDownloadWindow());
    at(1, 2);
    at(1, 3);
    EXPECT_EQ(engine.countOf(QStringLiteral("resume")), 0);
    EXPECT_EQ(engine.countOf(QStringLiteral("forceStart")), 0);
    EXPECT_EQ(engine.countOf(QStringLiteral("pause")), 0);
}

TEST_F(TorrentControllerSchedule, TheSeedWindowPausesFinishedTorrentsOnly)
{
    // kA is seeding and kB downloading. Starting outside the seed window pauses kA only.
    engine.list = {seeding(kA, 0.1), ScriptedEngine::torrent(kB, QStringLiteral("b"))};
    AppSettings s = baseSettings();
    s.seedScheduleEnabled = true;
    s.seedScheduleStart = 60;
    s.seedScheduleEnd = 420;
    // Inside the window, seeding is limited to 30 kB/s rather than unlimited.
    s.seedScheduleUnlimited = false;
    s.seedScheduleLimitKBs = 30;
    started(s);
    EXPECT_EQ(engine.callsTo(QStringLiteral("pause")), QStringList{"pause " + kA});
    at(1, 2);
    EXPECT_EQ(engine.callsTo(QStringLiteral("resume")), QStringList{"resume " + kA});
    EXPECT_EQ(messages().last(), QStringLiteral("Seed schedule: seeding resumed"));
    EXPECT_EQ(controller->scheduleSummary(), QStringLiteral("Seeding 30 kB/s until 07:00"));
    // The pair is download then upload: the seed window sets the upload side to 30, and the
    // download side is 0.
    EXPECT_EQ(controller->effectiveRates(), (std::pair<std::int64_t, std::int64_t>{0, 30}));
}

TEST_F(TorrentControllerSchedule, RatesFollowTheWindowsAndAreSentOnlyOnChange)
{
    AppSettings s = baseSettings();
    s.dlScheduleEnabled = true;
    s.dlSchedulePauseOutside = false;
    s.dlScheduleUnlimited = true;
    // Outside the window, the global 300 kB/s is given to the engine at start in bytes per second
    // (300 * 1024 = 307200), with no later settings update.
    s.downloadLimitKBs = 300;
    started(s);
    EXPECT_EQ(engine.startedWith->downloadRateLimit, 300 * 1024);
    EXPECT_TRUE(engine.appliedSettings.isEmpty());
    EXPECT_FALSE(controller->scheduleSummary()); // outside a window that does not pause
    // At 03:00, inside an unlimited window, exactly one update is sent with a download limit of 0.
    // At 04:00 nothing has changed, so nothing is sent. At 08:00, past the 07:00 end, 300 kB/s is
    // sent again.
    at(1, 3);
    ASSERT_EQ(engine.appliedSettings.size(), 1);
    EXPECT_EQ(engine.appliedSettings.last().downloadRateLimit, 0);
    at(1, 4);
    EXPECT_EQ(engine.appliedSettings.size(), 1);
    at(1, 8);
    ASSERT_EQ(engine.appliedSettings.size(), 2);
    EXPECT_EQ(engine.appliedSettings.last().downloadRateLimit, 300 * 1024);
}

TEST_F(TorrentControllerSchedule, APolicyStepRunsAtMostEveryTwoSeconds)
{
    AppSettings s = baseSettings();
    s.seedGoal = 1;
    s.seedRatio = 2.0;
    engine.list = {seeding(kA, 1.0)};
    started(s);
    // Ratio 2.5 passes the 2.0 goal. The step at start saw 1.0, so the next step has to pause kA,
    // but only once 2000 ms have passed: 1999 ms is too early.
    engine.list[0].ratio = 2.5;
    clockNow = clockNow.addMSecs(1999);
    tick();
    EXPECT_EQ(engine.countOf(QStringLiteral("pause")), 0);
    clockNow = clockNow.addMSecs(1);
    tick();
    EXPECT_EQ(engine.countOf(QStringLiteral("pause")), 1);
}

TEST_F(TorrentControllerSchedule, AGoalStopsATorrentOnce)
{
    AppSettings s = baseSettings();
    s.seedGoal = 1;
    s.seedRatio = 2.0;
    engine.list = {seeding(kA, 2.01)};
    started(s);
    EXPECT_EQ(engine.callsTo(QStringLiteral("pause")), QStringList{"pause " + kA});
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Seeding goal reached, stopped: seeded")});
    // goalDone keeps kA, which stops the goal from acting on it again.
    EXPECT_EQ(controller->goalDone(), QList<QString>{kA});

    // After the user restarts kA, two more polls leave it running although its ratio is still
    // 2.01, because it is already in goalDone.
    test::await(controller->start(QList<QString>{kA}));
    later();
    later();
    EXPECT_EQ(engine.countOf(QStringLiteral("pause")), 1);
    EXPECT_FALSE(controller->byHash(kA)->paused);
}

TEST_F(TorrentControllerSchedule, GoalChecks)
{
    // The goal numbers follow the case names: 1 is a ratio goal, 2 a time goal after completion, 0
    // is indefinitely, and 7 is not a goal.
    struct Case {
        const char* name;
        std::int64_t goal;
        double ratioSetting;
        std::int64_t hours;
        double ratio;
        std::int64_t completedAgoSeconds; // -1: completion time unknown
        bool reached;
    };
    // A ratio goal is met when ratio >= seedRatio (2.0 meets it, 1.99 does not) and never when
    // seedRatio is 0. A time goal needs seedHours to have passed since completion: 24*3600 s meets
    // it, one minute less does not, and an unknown completion never does. Hours near the int64
    // maximum must not make a goal reached.
    const Case cases[] = {
        {"ratio reached", 1, 2.0, 24, 2.0, 0, true},
        {"ratio below", 1, 2.0, 24, 1.99, 0, false},
        {"ratio zero never", 1, 0.0, 24, 5.0, 0, false},
        {"time reached", 2, 2.0, 24, 0.0, 24 * 3600, true},
        {"time short by a minute", 2, 2.0, 24, 0.0, 24 * 3600 - 60, false},
        {"time unknown completion", 2, 2.0, 24, 0.0, -1, false},
        {"indefinitely", 0, 2.0, 24, 99.0, 999999, false},
        {"unknown goal number", 7, 2.0, 24, 99.0, 999999, false},
        {"huge hours", 2, 2.0, std::numeric_limits<std::int64_t>::max(), 0.0, 999999, false},
    };
    for (const Case& k : cases) {
        engine.clearCalls();
        AppSettings s = baseSettings();
        s.seedGoal = k.goal;
        s.seedRatio = k.ratioSetting;
        s.seedHours = k.hours;
        TorrentStatus t = seeding(kA, k.ratio);
        // completedTime is in epoch seconds, with 0 standing for an unknown completion time.
        t.completedTime = k.completedAgoSeconds < 0 ? 0 : clockNow.toSecsSinceEpoch() - k.completedAgoSeconds;
        engine.list = {t};
        started(s);
        EXPECT_EQ(engine.countOf(QStringLiteral("pause")), k.reached ? 1 : 0) << k.name;
        test::await(controller->setSeedOverride(std::nullopt, {kA})); // forget the goal-done mark
    }
}

TEST_F(TorrentControllerSchedule, AnOverrideReplacesTheGlobalGoal)
{
    AppSettings s = baseSettings();
    s.seedGoal = 1;
    s.seedRatio = 2.0;
    engine.list = {seeding(kA, 2.5)};
    // The stored override gives kA goal 0, which replaces the global ratio goal. Ratio 2.5
    // therefore pauses nothing.
    writeFile(QStringLiteral("seed_overrides.json"),
              R"({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": {"goal": 0, "ratio": 2.0, "hours": 24, "uploadKBs": 0}})");
    started(s);
    EXPECT_EQ(engine.countOf(QStringLiteral("pause")), 0);
}

TEST_F(TorrentControllerSchedule, AnOverrideCapsUploadOnceCompleteAndRemovingItLiftsTheCap)
{
    engine.list = {seeding(kA, 0.5), ScriptedEngine::torrent(kB, QStringLiteral("b"))};
    TorrentController& c = started();
    SeedOverride cap;
    cap.uploadKBs = 50;
    // The override is set on both torrents, but only the complete kA gets setLimits: download 0
    // and upload 50 * 1024 = 51200 bytes/s. The override is also stored in seed_overrides.json.
    test::await(c.setSeedOverride(cap, {kA, kB}));
    EXPECT_EQ(engine.callsTo(QStringLiteral("setLimits")), QStringList{"setLimits " + kA + " 0 51200"});
    EXPECT_TRUE(c.isSeedLimited(kA));
    EXPECT_FALSE(c.isSeedLimited(kB)); // not complete yet
    EXPECT_EQ(readJson(QStringLiteral("seed_overrides.json"))[kA.toStdString()]["uploadKBs"], 50);
    later();
    EXPECT_EQ(engine.countOf(QStringLiteral("setLimits")), 1); // already in force

    // Removing the override sends setLimits 0 0 to lift the cap and leaves no overrides.
    test::await(c.setSeedOverride(std::nullopt, {kA, kB}));
    EXPECT_EQ(engine.callsTo(QStringLiteral("setLimits")).last(), "setLimits " + kA + " 0 0");
    EXPECT_FALSE(c.isSeedLimited(kA));
    EXPECT_TRUE(c.seedOverrides().isEmpty());
}

TEST_F(TorrentControllerSchedule, ACapAlreadyInForceAfterARestartIsStillLiftedWithItsOverride)
{
    TorrentStatus t = seeding(kA, 0.5);
    // The engine already reports an upload limit of 51200, which matches the stored 50 kB/s. Start
    // sends no setLimits, yet kA still counts as limited, so removing the override must still send
    // 0 0.
    t.uploadLimit = 51200;
    engine.list = {t};
    writeFile(QStringLiteral("seed_overrides.json"), R"({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": {"goal": null, "uploadKBs": 50}})");
    TorrentController& c = started();
    EXPECT_EQ(engine.countOf(QStringLiteral("setLimits")), 0);
    EXPECT_TRUE(c.isSeedLimited(kA));
    test::await(c.setSeedOverride(std::nullopt, {kA}));
    EXPECT_EQ(engine.callsTo(QStringLiteral("setLimits")), QStringList{"setLimits " + kA + " 0 0"});
}

TEST_F(TorrentControllerSchedule, SeedingIndefinitelyResumesAGoalStoppedTorrent)
{
    AppSettings s = baseSettings();
    s.seedGoal = 1;
    s.seedRatio = 2.0;
    engine.list = {seeding(kA, 3.0)};
    TorrentController& c = started(s);
    ASSERT_EQ(c.goalDone(), QList<QString>{kA});
    // One more poll so that byHash reflects the goal's pause.
    tick();
    ASSERT_TRUE(c.byHash(kA)->paused);
    SeedOverride always;
    always.goal = SeedGoal::indefinitely;
    // Setting "indefinitely" on a goal-stopped torrent resumes it and clears goalDone. The next
    // policy step does not pause it again, so the pause count stays 1.
    test::await(c.setSeedOverride(always, {kA}));
    EXPECT_EQ(engine.callsTo(QStringLiteral("resume")), QStringList{"resume " + kA});
    EXPECT_TRUE(c.goalDone().isEmpty());
    EXPECT_FALSE(c.byHash(kA)->paused);
    later();
    EXPECT_EQ(engine.countOf(QStringLiteral("pause")), 1);
}

TEST_F(TorrentControllerSchedule, TorrentsThatLeaveTheListArePrunedButAnEmptyReplyPrunesNothing)
{
    engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("a"), TorrentState::paused),
                   ScriptedEngine::torrent(kB, QStringLiteral("b"))};
    // kA has stored schedule, override and file-order state; kB has only an override.
    writeFile(QStringLiteral("scheduler.json"),
              R"({"schedulePaused": {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": false}, "goalDone": []})");
    writeFile(QStringLiteral("seed_overrides.json"),
              R"({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": {"goal": 2}, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb": {"goal": 0}})");
    writeFile(QStringLiteral("file_order.json"), R"({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": {"order": [1]}})");
    TorrentController& c = started(withDownloadWindow());
    ASSERT_TRUE(c.schedulePaused().contains(kA));

    // An engine still restoring its torrents answers an empty list.
    engine.list.clear();
    later();
    EXPECT_TRUE(c.schedulePaused().contains(kA));
    EXPECT_EQ(c.seedOverrides().size(), 2);
    EXPECT_TRUE(c.fileOrderFor(kA));

    // A non-empty reply without kA prunes kA's entries. This happens at once in memory and,
    // eventually, in each of the three files, while kB's override is kept.
    engine.list = {ScriptedEngine::torrent(kB, QStringLiteral("b"))};
    later();
    EXPECT_FALSE(c.schedulePaused().contains(kA));
    EXPECT_FALSE(c.seedOverrideFor(kA));
    EXPECT_FALSE(c.fileOrderFor(kA));
    EXPECT_TRUE(c.seedOverrideFor(kB));
    EXPECT_TRUE(eventually([&] {
        const Json stored = readJson(QStringLiteral("seed_overrides.json"));
        return !stored.contains(kA.toStdString()) && stored.contains(kB.toStdString());
    }));
    EXPECT_TRUE(eventually([&] { return !readJson(QStringLiteral("file_order.json")).contains(kA.toStdString()); }));
    EXPECT_TRUE(eventually([&] {
        return !readJson(QStringLiteral("scheduler.json"))["schedulePaused"].contains(kA.toStdString());
    }));
}

// An engine restoring its torrents answers a growing list over several polls
// (and may never restore some). Nothing it has not yet answered loses its
// stored state; a torrent that was listed and then left does.
TEST_F(TorrentControllerSchedule, ARestoreSpreadOverSeveralPollsPrunesNothing)
{
    const QString kD = QStringLiteral("dddddddddddddddddddddddddddddddddddddddd");
    writeFile(QStringLiteral("seed_overrides.json"),
              R"({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": {"goal": 2},
                  "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb": {"goal": 2},
                  "cccccccccccccccccccccccccccccccccccccccc": {"goal": 2},
                  "dddddddddddddddddddddddddddddddddddddddd": {"goal": 2}})");
    writeFile(QStringLiteral("file_order.json"),
              R"({"cccccccccccccccccccccccccccccccccccccccc": {"order": [1, 0]},
                  "dddddddddddddddddddddddddddddddddddddddd": {"order": [1, 0]}})");
    writeFile(QStringLiteral("scheduler.json"),
              R"({"schedulePaused": {}, "goalDone": ["cccccccccccccccccccccccccccccccccccccccc",
                                                     "dddddddddddddddddddddddddddddddddddddddd"]})");
    // The controller starts with an empty list and then sees a growing one.
    engine.list.clear();
    TorrentController& c = started();

    // Two polls per step. kA, kB and kC appear one by one in changing order, and kD never appears.
    const QList<QList<TorrentStatus>> restoring = {
        {},
        {seeding(kA, 0.1)},
        {seeding(kA, 0.1), seeding(kB, 0.1)},
        {seeding(kB, 0.1), seeding(kA, 0.1), seeding(kC, 0.1)},
    };
    for (const QList<TorrentStatus>& partial : restoring) {
        engine.list = partial;
        later();
        later();
    }
    // All four overrides, kC's and kD's file orders, and kD's goal mark survive the partial
    // replies.
    EXPECT_EQ(c.seedOverrides().size(), 4);
    EXPECT_TRUE(c.fileOrderFor(kC));
    EXPECT_TRUE(c.fileOrderFor(kD)); // never restored: kept for when it is
    EXPECT_TRUE(c.goalDone().contains(kD));

    // C leaves the list: its state goes, D's (never seen) stays.
    engine.list = {seeding(kA, 0.1), seeding(kB, 0.1)};
    later();
    EXPECT_FALSE(c.seedOverrideFor(kC));
    EXPECT_FALSE(c.fileOrderFor(kC));
    EXPECT_FALSE(c.goalDone().contains(kC));
    EXPECT_TRUE(c.seedOverrideFor(kD));
    EXPECT_TRUE(c.fileOrderFor(kD));
    EXPECT_TRUE(c.goalDone().contains(kD));
    EXPECT_TRUE(eventually([&] {
        const Json stored = readJson(QStringLiteral("seed_overrides.json"));
        // Three stored overrides remain: those of kA, kB and kD.
        return !stored.contains(kC.toStdString()) && stored.contains(kD.toStdString()) && stored.size() == 3;
    }));
    EXPECT_TRUE(eventually([&] {
        const Json stored = readJson(QStringLiteral("file_order.json"));
        return !stored.contains(kC.toStdString()) && stored.contains(kD.toStdString());
    }));
}

TEST_F(TorrentControllerSchedule, ARemovedEventForgetsTheTorrentsPolicyState)
{
    engine.list = {seeding(kA, 0.1)};
    writeFile(QStringLiteral("seed_overrides.json"), R"({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": {"goal": 2}})");
    TorrentController& c = started();
    ASSERT_TRUE(c.seedOverrideFor(kA));
    // The list is emptied and kA's "removed" event arrives in the same poll. The event, not the
    // empty reply, drops the override in memory and in seed_overrides.json.
    engine.list.clear();
    engine.events = {EngineEvent{QStringLiteral("removed"), kA, {}, {}}};
    tick();
    EXPECT_FALSE(c.seedOverrideFor(kA));
    EXPECT_TRUE(eventually([&] { return !readJson(QStringLiteral("seed_overrides.json")).contains(kA.toStdString()); }));
}

TEST_F(TorrentControllerSchedule, ScheduleSummaryJoinsBothSchedules)
{
    AppSettings s = withDownloadWindow();
    s.seedScheduleEnabled = true;
    // A seed window from 10:00 to 15:00 limited to 120 kB/s. Joined with the paused download
    // window, the summary shows both parts separated by " · ".
    s.seedScheduleStart = 600;
    s.seedScheduleEnd = 900;
    s.seedSchedulePauseOutside = false;
    s.seedScheduleUnlimited = false;
    s.seedScheduleLimitKBs = 120;
    started(s);
    EXPECT_EQ(controller->scheduleSummary(),
              QStringLiteral("Downloads paused until 01:00 · Seeding 120 kB/s until 15:00"));
    // With both schedules off, scheduleSummary is empty or unset and tests false.
    update([](AppSettings& x) { x.dlScheduleEnabled = false; x.seedScheduleEnabled = false; });
    EXPECT_FALSE(controller->scheduleSummary());
}
