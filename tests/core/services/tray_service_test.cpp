/*
 * Tests a tray service that turns session figures into two text lines and a tooltip, sends them to
 * the engine's tray plugin no more than once per 900 ms, passes on the close-to-tray setting, and
 * answers tray-channel calls. The fixture starts the controller and the service with an injected
 * clock, then moves that clock and polls to check the throttling. Tests read what the scripted
 * engine recorded, such as tray updates, engine calls and close-to-tray values. They also send
 * method calls over the messenger channel, which must be released when the service is destroyed.
 */
#include "services/tray_service.h"

#include "support/controller_fixture.h"

#include <QCoreApplication>

#include <limits>

using namespace hl;
using hl::test::ScriptedEngine;

namespace {

// Two distinct hashes, so that per-torrent engine calls can be told apart in the recorded call
// lists.
const QString kHashA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kHashB = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");

class TrayServiceTest : public hl::test::ControllerFixture {
protected:
    // The service was built over the fixture's settings, controller and messenger, so it is
    // destroyed before the base teardown runs.
    void TearDown() override
    {
        tray.reset();
        ControllerFixture::TearDown();
    }

    // A started controller and a started tray service over it.
    TrayService& startTray(AppSettings initial = baseSettings())
    {
        // The controller must be started before the service is built over it.
        started(std::move(initial));
        // The lambda reads clockNow through this on each call, so pollAfter moving clockNow
        // changes the time the service sees.
        tray = std::make_unique<TrayService>(*settings, *controller, &messenger, [this] { return clockNow; });
        tray->start();
        return *tray;
    }

    // Moves the clock, changes the figures and lets the controller poll once.
    void pollAfter(int milliseconds, std::int64_t downloadRate)
    {
        clockNow = clockNow.addMSecs(milliseconds);
        // Only the download rate changes and the upload rate stays put, so the upload part of line
        // one stays "0 B/s" in these tests.
        engine.sessionStats.downloadRate = downloadRate;
        tick();
    }

    QStringList sentFirstLines() const
    {
        QStringList out;
        // value(0) yields an empty string for an update that carries no lines.
        for (const ScriptedEngine::TrayUpdate& u : engine.trayUpdates)
            out << u.lines.value(0);
        return out;
    }

    void sendTrayCall(const QString& method, const ChannelValue& argument)
    {
        // The call is not awaited here, so tests check its effect with eventually or a marker
        // call.
        messenger.send(QString::fromLatin1(TrayService::kChannelName), MethodCall{method, argument});
    }

    Messenger messenger;
    std::unique_ptr<TrayService> tray;
};

QString line1(const QString& down, const QString& up)
{
    // Builds the expected first line; the three spaces before the up arrow must match exactly.
    return QStringLiteral("↓ ") + down + QStringLiteral("   ↑ ") + up;
}

} // namespace

TEST_F(TrayServiceTest, StartSendsTheFirstUpdateAtOnce)
{
    startTray();
    ASSERT_EQ(engine.trayUpdates.size(), 1);
    const ScriptedEngine::TrayUpdate& first = engine.trayUpdates.first();
    EXPECT_EQ(first.lines, QStringList({line1(QStringLiteral("0 B/s"), QStringLiteral("0 B/s")),
                                        QStringLiteral("0 active · 0 peers")}));
    EXPECT_EQ(first.tooltip, QStringLiteral("Harborline\n↓ 0 B/s   ↑ 0 B/s\n0 active · 0 peers"));
    EXPECT_EQ(tray->lastTooltip(), first.tooltip);
}

// Trace: t=0 start is sent, t=1000 is sent, t=1300 is held, t=1899 is held (899 ms since the last
// send), and t=1900 is sent, so exactly 900 ms is enough.
TEST_F(TrayServiceTest, UpdatesAreAtLeast900MillisecondsApart)
{
    startTray();
    pollAfter(1000, 1024); // 1000 ms after the first update: sent
    ASSERT_EQ(engine.trayUpdates.size(), 2);

    pollAfter(300, 2048); // 300 ms later, changed figures: held back
    EXPECT_EQ(engine.trayUpdates.size(), 2);
    pollAfter(599, 2048); // 899 ms after the last one sent: still held back
    EXPECT_EQ(engine.trayUpdates.size(), 2);

    pollAfter(1, 2048); // 900 ms: the held-back change goes out now
    EXPECT_EQ(sentFirstLines(), QStringList({line1(QStringLiteral("0 B/s"), QStringLiteral("0 B/s")),
                                             line1(QStringLiteral("1.0 kB/s"), QStringLiteral("0 B/s")),
                                             line1(QStringLiteral("2.0 kB/s"), QStringLiteral("0 B/s"))}));
}

TEST_F(TrayServiceTest, UnchangedTextSendsNothingAndKeepsTheInterval)
{
    startTray();
    // Identical text is not sent, so the last send time stays at the start; at t=1100 the new text
    // therefore goes out at once.
    pollAfter(1000, 0); // same text: nothing, and the interval still counts from the start
    EXPECT_EQ(engine.trayUpdates.size(), 1);
    pollAfter(100, 4096); // 1100 ms after the only update sent: goes out
    ASSERT_EQ(engine.trayUpdates.size(), 2);
    EXPECT_EQ(engine.trayUpdates.last().lines.value(0), line1(QStringLiteral("4.0 kB/s"), QStringLiteral("0 B/s")));
}

TEST_F(TrayServiceTest, AClockSetBackDoesNotSilenceTheTray)
{
    startTray();
    // Moving the clock back an hour makes the elapsed time negative; the update must still go out
    // rather than wait for the clock to catch up.
    pollAfter(-60 * 60 * 1000, 1024);
    EXPECT_EQ(engine.trayUpdates.size(), 2);
}

TEST_F(TrayServiceTest, AFailingPluginIsIgnored)
{
    // Both plugin calls fail; each is still made exactly once and raises no notice.
    engine.failOn(QStringLiteral("updateTray"));
    engine.failOn(QStringLiteral("setCloseToTray"));
    startTray();
    EXPECT_EQ(engine.countOf(QStringLiteral("updateTray")), 1);
    EXPECT_EQ(engine.countOf(QStringLiteral("setCloseToTray")), 1);
    EXPECT_TRUE(notices.isEmpty());
}

TEST(TrayServiceTexts, LinesForTheFigures)
{
    const auto torrent = [](const QString& hash, std::int64_t down, std::int64_t up, std::int64_t seeds,
                            std::int64_t peers) {
        TorrentStatus t = ScriptedEngine::torrent(hash, QStringLiteral("t"));
        t.downloadRate = down;
        t.uploadRate = up;
        t.numSeeds = seeds;
        t.numPeers = peers;
        return t;
    };
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        QList<TorrentStatus> torrents;
        std::int64_t down;
        std::int64_t up;
        QString line1;
        QString line2;
    };
    // Active counts torrents with a nonzero per-torrent rate, while the top line uses the session
    // rates. In "peers summed", A downloads and B uploads, so 2 are active, and seeds plus peers
    // give 1+1=2. A rate of 1536 shows as "1.5 kB/s" and a rate of -5 as "0 B/s". In "bad counts",
    // huge+huge stays capped at huge and the negative counts add nothing.
    const QList<Case> cases{
        {"nothing", {}, 0, 0, line1(QStringLiteral("0 B/s"), QStringLiteral("0 B/s")),
         QStringLiteral("0 active · 0 peers")},
        {"one peer", {torrent(kHashA, 0, 0, 0, 1)}, 0, 0, line1(QStringLiteral("0 B/s"), QStringLiteral("0 B/s")),
         QStringLiteral("0 active · 1 peer")},
        {"one seed counts as one peer", {torrent(kHashA, 0, 0, 1, 0)}, 0, 0,
         line1(QStringLiteral("0 B/s"), QStringLiteral("0 B/s")), QStringLiteral("0 active · 1 peer")},
        {"peers summed over torrents", {torrent(kHashA, 1, 0, 1, 1), torrent(kHashB, 0, 1, 0, 0)}, 1536, 512,
         line1(QStringLiteral("1.5 kB/s"), QStringLiteral("512 B/s")), QStringLiteral("2 active · 2 peers")},
        {"idle torrents are not active", {torrent(kHashA, 0, 0, 3, 4)}, -5, 0,
         line1(QStringLiteral("0 B/s"), QStringLiteral("0 B/s")), QStringLiteral("0 active · 7 peers")},
        {"bad counts", {torrent(kHashA, 0, 0, huge, huge), torrent(kHashB, 0, 0, -1, -2)}, 0, 0,
         line1(QStringLiteral("0 B/s"), QStringLiteral("0 B/s")),
         QStringLiteral("0 active · %1 peers").arg(huge)},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case name.
        SCOPED_TRACE(c.name);
        SessionStats stats;
        stats.downloadRate = c.down;
        stats.uploadRate = c.up;
        // textsFor is static, so it is checked without a started service.
        const TrayService::Texts texts = TrayService::textsFor(c.torrents, stats);
        EXPECT_EQ(texts.lines, QStringList({c.line1, c.line2}));
        EXPECT_EQ(texts.tooltip, QStringLiteral("Harborline\n") + c.line1 + QLatin1Char('\n') + c.line2);
    }
}

// startAll maps to one resume and pauseAll to one pause per torrent, in list order, whatever each
// torrent's current state is.
TEST_F(TrayServiceTest, TrayActionsStartOrPauseEveryTorrent)
{
    engine.list = {ScriptedEngine::torrent(kHashA, QStringLiteral("a"), TorrentState::paused),
                   ScriptedEngine::torrent(kHashB, QStringLiteral("b"), TorrentState::downloading)};
    startTray();
    // One poll runs before any tray action arrives.
    tick();
    struct Case {
        const char* action;
        const char* engineCall;
    };
    for (const Case& c : {Case{"startAll", "resume"}, Case{"pauseAll", "pause"}}) {
        SCOPED_TRACE(c.action);
        // Clears the recorded calls, so the counts and list below reflect only this action.
        engine.clearCalls();
        sendTrayCall(QStringLiteral("trayAction"), QString::fromLatin1(c.action));
        // Handling is asynchronous, so the test waits until both torrents have received the call.
        ASSERT_TRUE(eventually([&] { return engine.countOf(QString::fromLatin1(c.engineCall)) == 2; }));
        const QString call = QString::fromLatin1(c.engineCall);
        EXPECT_EQ(engine.callsTo(call), QStringList({call + QLatin1Char(' ') + kHashA, call + QLatin1Char(' ') + kHashB}));
    }
}

TEST_F(TrayServiceTest, OtherTrayCallsAreIgnored)
{
    engine.list = {ScriptedEngine::torrent(kHashA, QStringLiteral("a"), TorrentState::paused)};
    startTray();
    tick();
    engine.clearCalls();
    // Only the exact, case-sensitive strings startAll and pauseAll, sent as a string argument of
    // the method trayAction, trigger anything.
    sendTrayCall(QStringLiteral("trayAction"), QStringLiteral("stopAll"));
    sendTrayCall(QStringLiteral("trayAction"), QStringLiteral("StartAll"));
    sendTrayCall(QStringLiteral("trayAction"), ChannelValue(std::int64_t{1}));
    sendTrayCall(QStringLiteral("trayAction"), ChannelValue());
    sendTrayCall(QStringLiteral("startAll"), QStringLiteral("startAll"));
    sendTrayCall(QStringLiteral("other"), QStringLiteral("pauseAll"));
    // A marker call behind them: once it has run, every call before it has too.
    sendTrayCall(QStringLiteral("trayAction"), QStringLiteral("pauseAll"));
    ASSERT_TRUE(eventually([&] { return engine.countOf(QStringLiteral("pause")) == 1; }));
    EXPECT_EQ(engine.countOf(QStringLiteral("resume")), 0);
    EXPECT_EQ(engine.countOf(QStringLiteral("pause")), 1);
}

TEST_F(TrayServiceTest, TrayCallsAnswerNothing)
{
    startTray();
    // Even an unknown method is answered with a null value.
    const ChannelValue answer = test::await(messenger.invoke(
        QString::fromLatin1(TrayService::kChannelName), MethodCall{QStringLiteral("nonsense"), ChannelValue()}));
    EXPECT_TRUE(answer.isNull());
}

TEST_F(TrayServiceTest, TheChannelIsReleasedWithTheService)
{
    startTray();
    // The handler exists after start and is removed when the service is destroyed.
    EXPECT_TRUE(messenger.hasHandler(QString::fromLatin1(TrayService::kChannelName)));
    tray.reset();
    EXPECT_FALSE(messenger.hasHandler(QString::fromLatin1(TrayService::kChannelName)));
}

TEST_F(TrayServiceTest, CloseToTrayIsPassedFirstThenOnlyOnChange)
{
    for (const bool initial : {true, false}) {
        SCOPED_TRACE(initial);
        // Destroys the previous round's service before a new one is started.
        tray.reset();
        engine.closeToTraySent.clear();
        AppSettings settingsValue = baseSettings();
        settingsValue.closeToTray = initial;
        startTray(settingsValue);
        EXPECT_EQ(engine.closeToTraySent, QList<bool>({initial}));

        // A change to another setting must not resend close-to-tray.
        update([](AppSettings& s) { s.refreshIntervalMs = 2000; }); // another setting: nothing
        EXPECT_EQ(engine.closeToTraySent, QList<bool>({initial}));

        update([initial](AppSettings& s) { s.closeToTray = !initial; });
        EXPECT_EQ(engine.closeToTraySent, QList<bool>({initial, !initial}));

        update([](AppSettings& s) { s.refreshIntervalMs = 3000; });
        // Assigning closeToTray the value it already has sends nothing, even with another setting
        // change just before it.
        update([initial](AppSettings& s) { s.closeToTray = !initial; }); // same value again
        EXPECT_EQ(engine.closeToTraySent, QList<bool>({initial, !initial}));
    }
}
