/*
 * Checks the details panel tab by tab against the scripted engine that DetailsFixture sets up.
 * Tests shape the engine's statuses and details records with addTorrent and statusOf, start the
 * controller, show the panel and select torrents. They then open a tab with page<T>() and read its
 * widgets. Selection drives the empty states: without a single torrent that has details, the
 * per-torrent tabs have no page and show a message, while the Speed tab falls back to the
 * session's history. Engine changes reach the panel only through polls, so tests that change state
 * midway wait with pollUntil rather than a single tick.
 */
#include "app/ui/details/details_text.h"
#include "app/ui/details/files_tab.h"
#include "app/ui/details/general_tab.h"
#include "app/ui/details/peers_tab.h"
#include "app/ui/details/pieces_tab.h"
#include "app/ui/details/speed_tab.h"
#include "app/ui/details/trackers_tab.h"
#include "app/ui/graphs/piece_bar.h"
#include "app/ui/graphs/piece_grid.h"
#include "app/ui/graphs/speed_graph.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/cell_progress.h"
#include "details_fixture.h"

#include <QClipboard>
#include <QLabel>
#include <QGuiApplication>
#include <QPointer>
#include <QToolButton>

using namespace hl;
using namespace hl::test;

namespace {

// The tabs that need a single selected torrent; Speed is left out because it keeps a page and
// draws session rates when no torrent is chosen.
const QStringList kDetailTabs{"General", "Trackers", "Peers", "Pieces", "Files", "Network"};

} // namespace

class DetailsPanelTest : public DetailsFixture {};

TEST_F(DetailsPanelTest, HasTheTabsInOrderBelowA30PixelBar)
{
    addTorrent(1);
    showPanel();
    QStringList titles;
    for (int i = 0; i < panel->tabBar()->count(); ++i)
        titles.append(panel->tabBar()->tabText(i));
    // Speed sits between Files and Network in the bar even though it is absent from kDetailTabs.
    EXPECT_EQ(titles, (QStringList{"General", "Trackers", "Peers", "Pieces", "Files", "Speed", "Network"}));
    EXPECT_EQ(panel->tabBar()->height(), 30);
    EXPECT_EQ(panel->tabBar()->objectName(), QStringLiteral("detailsTabs"));
}

TEST_F(DetailsPanelTest, EmptyStatesFollowTheSelection)
{
    addTorrent(1);
    addTorrent(2);
    // Both torrents stay idle, so a non-zero rate on the graph can only come from the session
    // stats.
    engine.sessionStats.downloadRate = 4096;
    started();
    tick();
    showPanel();

    struct Case {
        QList<int> selection;
        const char* text;
    };
    const Case cases[] = {
        {{}, details_text::kNothingSelected},
        {{1, 2}, details_text::kNotSingle},
    };
    // An empty selection and a two-torrent selection each leave every per-torrent tab blank with
    // its own message.
    for (const Case& c : cases) {
        select(c.selection);
        for (const QString& tab : kDetailTabs) {
            ASSERT_TRUE(panel->showTab(tab));
            EXPECT_EQ(panel->currentPage(), nullptr) << tab.toStdString();
            EXPECT_EQ(panel->emptyText(), QString::fromUtf8(c.text)) << tab.toStdString();
        }
        // Speed shows the session's history instead.
        auto* speed = page<SpeedTab>(QStringLiteral("Speed"));
        ASSERT_NE(speed, nullptr);
        EXPECT_EQ(panel->emptyText(), QString());
        // The session's rate, not a torrent's (both torrents are idle).
        ASSERT_FALSE(speed->graph()->history().isEmpty());
        EXPECT_EQ(speed->graph()->history().last(), (SpeedSample{4096, 0}));
        // 4096 B/s shows as "4.0 kB/s", so rates use 1024-byte units.
        EXPECT_EQ(speed->graph()->downloadLegend(), QStringLiteral("Download 4.0 kB/s"));
    }
}

TEST_F(DetailsPanelTest, OneSelectedTorrentWithoutDetailsYetAsksForASingleTorrent)
{
    addTorrent(1);
    // Without a details record a single selection gets the same text as a multiple one, asking for
    // a single torrent.
    engine.detailsByHash.clear(); // the details request fails
    started();
    showPanel();
    select({1});
    EXPECT_EQ(panel->emptyText(), QString::fromUtf8(details_text::kNotSingle));
}

TEST_F(DetailsPanelTest, GeneralTabShowsTheDetailsRecord)
{
    TorrentDetails& d = addTorrent(1);
    TorrentStatus& s = statusOf(1);
    // Two days and five hours before the fixture clock, giving the "2d 5h" elapsed text.
    s.addedTime = clockNow.toSecsSinceEpoch() - 2 * 86400 - 5 * 3600;
    s.eta = 3600 * 3;
    s.numSeeds = 2;
    s.numPeers = 5;
    // With both swarm counts at -1 the expected totals match the list counts: 9 seeds, and 14
    // minus 9 gives 5 peers, hence "2 of 9" and "5 of 5" connected.
    s.numComplete = -1;
    s.numIncomplete = -1;
    s.listSeeds = 9;
    s.listPeers = 14;
    s.allTimeDownload = 1536;
    s.allTimeUpload = 0;
    s.downloadRate = 0;
    s.uploadRate = 2048;
    s.ratio = 1.25;
    // A zero download limit reads as "∞", while 51200 B/s reads as "50.0 kB/s".
    s.downloadLimit = 0;
    s.uploadLimit = 51200;
    s.sequential = true;
    s.currentTracker = QStringLiteral("udp://tracker.example:1337");
    // An availability of 1.5 fills the bar only to 1.0, but its text still prints "1.500".
    s.availability = 1.5;
    // Half of 1 MiB done reads "1.0 MB (512 kB done)", yet the progress label reads 25.0%, which
    // matches 30 of 120 pieces rather than the byte count.
    s.totalSize = 1024 * 1024;
    s.totalDone = 512 * 1024;
    d.comment = QStringLiteral("A comment");
    d.creator = QStringLiteral("mktorrent 1.1");
    // A creation date of 0 leaves Created On empty.
    d.creationDate = 0;
    d.isPrivate = true;
    d.pieceMap = {100, 50, 0};
    started();
    showPanel();
    select({1});
    auto* general = page<GeneralTab>(QStringLiteral("General"));
    ASSERT_NE(general, nullptr);

    const QList<std::pair<QString, QString>> expected{
        {"Time Elapsed", "2d 5h"},
        {"Remaining", "3h 0m"},
        {"Seeds", "2 of 9 connected"},
        {"Peers", "5 of 5 connected"},
        {"Downloaded", "1.5 kB"},
        {"Uploaded", "0 B"},
        {"Download Speed", "0 B/s"},
        {"Upload Speed", "2.0 kB/s"},
        {"Share Ratio", "1.250"},
        {"Down Limit", "∞"},
        {"Up Limit", "50.0 kB/s"},
        {"Seeding", "Global setting"},
        {"Status", "Downloading"},
        {"Sequential", "Yes"},
        {"Tracker", "udp://tracker.example:1337"},
        {"Save As", "/downloads/Torrent 1"},
        {"Pieces", "120 x 256 kB (have 30)"},
        {"Total Size", "1.0 MB (512 kB done)"},
        {"Hash", hashOf(1)},
        {"Created On", ""},
        {"Comment", "A comment"},
        {"Created By", "mktorrent 1.1"},
        {"Private", "Yes"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(general->valueText(key), value) << key.toStdString();
    EXPECT_EQ(general->errorText(), QString());
    EXPECT_EQ(general->pieceBar()->pieceMap(), (QList<std::int64_t>{100, 50, 0}));
    EXPECT_EQ(general->findChild<QLabel*>("generalProgress")->text(), QStringLiteral("25.0%"));
    EXPECT_DOUBLE_EQ(general->availabilityBar()->value(), 1.0);
    EXPECT_EQ(general->availabilityBar()->text(), QStringLiteral("1.500"));
    EXPECT_EQ(general->availabilityBar()->color(), HlColors::upload);
}

TEST_F(DetailsPanelTest, GeneralTabFollowsOverridesErrorsAndCompletion)
{
    addTorrent(1);
    TorrentStatus& s = statusOf(1);
    s.state = TorrentState::error;
    s.error = QStringLiteral("disk full");
    s.isFinished = true;
    s.eta = 100;
    s.addedTime = 0;
    // An availability of -1 gives a dash and an empty bar, and an addedTime of 0 on a finished
    // torrent leaves Time Elapsed and Remaining blank despite an eta of 100.
    s.availability = -1;
    started();
    SeedOverride o;
    o.goal = SeedGoal::ratio;
    o.ratio = 3.0;
    // The override is awaited before the panel opens, so the Seeding row reads its summary instead
    // of "Global setting".
    test::await(controller->setSeedOverride(o, {hashOf(1)}));
    showPanel();
    select({1});
    auto* general = page<GeneralTab>(QStringLiteral("General"));
    ASSERT_NE(general, nullptr);

    EXPECT_EQ(general->valueText("Time Elapsed"), QString());
    EXPECT_EQ(general->valueText("Remaining"), QString());
    EXPECT_EQ(general->valueText("Seeding"), o.summary());
    EXPECT_EQ(general->valueText("Status"), QStringLiteral("Error: disk full"));
    EXPECT_EQ(general->errorText(), QStringLiteral("Error: disk full"));
    auto* error = general->findChild<QLabel*>("generalError");
    EXPECT_EQ(error->palette().color(QPalette::WindowText), HlColors::error);
    EXPECT_DOUBLE_EQ(general->availabilityBar()->value(), 0.0);
    EXPECT_EQ(general->availabilityBar()->text(), QStringLiteral("–"));

    // The error clears with the next poll that no longer reports it. (The
    // engine's list is shared with the controller's copies by now, so the
    // status is looked up afresh rather than through an old reference.)
    statusOf(1).error.clear();
    statusOf(1).state = TorrentState::seeding;
    EXPECT_TRUE(pollUntil([&] { return general->errorText().isEmpty(); }));
    EXPECT_EQ(general->valueText("Status"), QStringLiteral("Seeding"));
}

TEST_F(DetailsPanelTest, PausedTorrentShowsWhenItsSwarmWasChecked)
{
    addTorrent(1, TorrentState::paused);
    TorrentStatus& s = statusOf(1);
    s.numComplete = 12;
    s.numIncomplete = 4;
    started(); // the first poll caches the swarm counts at the current time
    // Later polls report no counts; the controller's cached counts fill in.
    statusOf(1).numComplete = -1;
    statusOf(1).numIncomplete = -1;
    statusOf(1).listSeeds = 0;
    statusOf(1).listPeers = 0;
    // Moving the clock five minutes past the poll that cached the counts produces the "checked 5m
    // ago" suffix.
    clockNow = clockNow.addSecs(5 * 60);
    showPanel();
    select({1});
    auto* general = page<GeneralTab>(QStringLiteral("General"));
    ASSERT_NE(general, nullptr);
    // Zero are connected because the later polls report none; the totals 12 and 4 come from the
    // cached counts.
    EXPECT_EQ(general->valueText("Seeds"), QStringLiteral("0 of 12 connected · checked 5m ago"));
    EXPECT_EQ(general->valueText("Peers"), QStringLiteral("0 of 4 connected · checked 5m ago"));

    // Running again, the check time is no longer shown.
    statusOf(1).paused = false;
    statusOf(1).state = TorrentState::downloading;
    // Waits until the controller's copy shows the torrent running; the Seeds row then drops the
    // check time but keeps the cached total.
    EXPECT_TRUE(pollUntil([&] { return !controller->byHash(hashOf(1))->paused; }));
    EXPECT_EQ(general->valueText("Seeds"), QStringLiteral("0 of 12 connected"));
}

TEST_F(DetailsPanelTest, CopyMagnetLinkPutsTheLinkOnTheClipboard)
{
    TorrentDetails& d = addTorrent(1);
    d.magnet = QStringLiteral("magnet:?xt=urn:btih:abc&dn=Torrent%201");
    started();
    showPanel();
    select({1});
    auto* general = page<GeneralTab>(QStringLiteral("General"));
    ASSERT_NE(general, nullptr);
    // Clearing first means the comparison below can only pass through the button's own write.
    QGuiApplication::clipboard()->clear();
    auto* button = general->findChild<QToolButton*>("copyMagnet");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Copy magnet link"));
    button->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), d.magnet);
    // Copying raises no notice.
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(DetailsPanelTest, PiecesTabWaitsForMetadata)
{
    // A torrent still fetching metadata has no pieces, so Pieces shows its waiting state and Files
    // shows an empty table with the waiting text.
    TorrentDetails& d = addTorrent(1, TorrentState::metadata);
    d.numPieces = 0;
    d.pieceMap.clear();
    started();
    showPanel();
    select({1});
    auto* pieces = page<PiecesTab>(QStringLiteral("Pieces"));
    ASSERT_NE(pieces, nullptr);
    EXPECT_TRUE(pieces->isWaitingForMetadata());
    auto* files = page<FilesTab>(QStringLiteral("Files"));
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->table()->emptyText(), QString::fromUtf8(details_text::kWaitingForMetadata));
    EXPECT_EQ(files->table()->displayedRowCount(), 0);

    // Metadata arrives: the same page switches to the pieces.
    d.numPieces = 4;
    d.pieceLength = 1024 * 1024;
    d.piecesHave = 2;
    d.pieceMap = {100, 100, 30, 0};
    pieces = page<PiecesTab>(QStringLiteral("Pieces"));
    ASSERT_NE(pieces, nullptr);
    // d refers into the engine's details map, so the page leaves its waiting state only after a
    // poll returns the edited record.
    EXPECT_TRUE(pollUntil([&] { return !pieces->isWaitingForMetadata(); }));
    // 2 of 4 pieces is 50.0%, and pieces of 1024 * 1024 bytes read as "1.0 MB each".
    EXPECT_EQ(pieces->headline(), QStringLiteral("2 of 4 pieces (50.0%) · 1.0 MB each"));
    // The piece at 30 counts as missing, so only the two entries at 100 are complete.
    EXPECT_EQ(pieces->summary(), QStringLiteral("Each square is one piece. 2 complete, 2 missing."));
    EXPECT_EQ(pieces->pieceBar()->pieceMap(), d.pieceMap);
    EXPECT_EQ(pieces->pieceBar()->height(), 18);
    EXPECT_EQ(pieces->pieceGrid()->pieceMap(), d.pieceMap);
    QApplication::processEvents();
    EXPECT_EQ(pieces->pieceGrid()->height(), 11); // four squares fit in one row
}

TEST_F(DetailsPanelTest, SpeedTabShowsTheTorrentsHistoryAndItsRealSpan)
{
    addTorrent(1);
    statusOf(1).downloadRate = 3000;
    statusOf(1).uploadRate = 1000;
    AppSettings initial = baseSettings();
    // A 500 ms refresh interval gives the 150 s window, the same 0.3 s per millisecond as the
    // cases below.
    initial.refreshIntervalMs = 500;
    started(initial);
    showPanel();
    select({1});
    tick();
    auto* speed = page<SpeedTab>(QStringLiteral("Speed"));
    ASSERT_NE(speed, nullptr);
    // The torrent's rates, not the idle session's.
    ASSERT_FALSE(speed->graph()->history().isEmpty());
    EXPECT_EQ(speed->graph()->history().last(), (SpeedSample{3000, 1000}));
    EXPECT_EQ(speed->graph()->uploadLegend(), QStringLiteral("Upload 1000 B/s"));
    // 3000 B/s peaks at "2.9 kB/s" in 1024-byte units (about 2.93).
    EXPECT_EQ(speed->graph()->peakText(), QStringLiteral("Peak 2.9 kB/s   ·   150s window"));

    struct Case {
        std::int64_t ms;
        std::int64_t seconds;
    };
    // Each millisecond of interval adds 0.3 s of window: 250 ms gives 75 s, and 333 ms gives 99.9,
    // which the expected 100 shows is rounded.
    for (const Case c : {Case{1000, 300}, Case{250, 75}, Case{10000, 3000}, Case{333, 100}})
        EXPECT_EQ(SpeedTab::windowSeconds(c.ms), c.seconds) << c.ms;
}

TEST_F(DetailsPanelTest, TheSelectedTabSurvivesSelectionChanges)
{
    addTorrent(1);
    addTorrent(2);
    started();
    showPanel();
    select({1});
    ASSERT_TRUE(panel->showTab(QStringLiteral("Peers")));
    // Passing through an empty selection drops the page, yet Peers stays the current tab and is
    // rebuilt for torrent 2.
    select({});
    select({2});
    EXPECT_EQ(panel->tabBar()->tabText(panel->tabBar()->currentIndex()), QStringLiteral("Peers"));
    auto* peers = qobject_cast<PeersTab*>(panel->currentPage());
    ASSERT_NE(peers, nullptr);
    EXPECT_EQ(peers->hash(), hashOf(2));
}

TEST_F(DetailsPanelTest, ARemovedTorrentLeavesTheEmptyState)
{
    TorrentDetails& d = addTorrent(1);
    d.files = {ScriptedEngine::file(0, 100, 0), ScriptedEngine::file(1, 100, 0), ScriptedEngine::file(2, 100, 0),
               ScriptedEngine::file(3, 100, 0)};
    // The non-zero rate keeps the torrent's graph apart from the idle session's 0 and 0 that the
    // Speed case expects after removal.
    statusOf(1).downloadRate = 777;
    started();
    showPanel();
    // Speed is appended so the removal is checked on every tab, including the one that keeps a
    // page.
    for (const QString& tab : kDetailTabs + QStringList{"Speed"}) {
        select({1});
        ASSERT_TRUE(panel->showTab(tab));
        QApplication::processEvents();
        QPointer<DetailsPage> shown = panel->currentPage();
        ASSERT_FALSE(shown.isNull()) << tab.toStdString();

        // The torrent disappears from the engine between two polls.
        const TorrentStatus keep = statusOf(1);
        engine.list.clear();
        ASSERT_TRUE(pollUntil([&] { return controller->torrents().isEmpty(); }));
        QApplication::processEvents();
        if (tab == QStringLiteral("Speed")) {
            ASSERT_NE(panel->currentPage(), nullptr);
            // Back to the idle session's graph.
            const QList<SpeedSample> history = qobject_cast<SpeedTab*>(panel->currentPage())->graph()->history();
            ASSERT_FALSE(history.isEmpty());
            EXPECT_EQ(history.last(), (SpeedSample{0, 0}));
        } else {
            EXPECT_EQ(panel->currentPage(), nullptr) << tab.toStdString();
            EXPECT_EQ(panel->emptyText(), QString::fromUtf8(details_text::kNothingSelected)) << tab.toStdString();
        }
        // Pages are deleted later, so posted deletions are flushed before checking that the old
        // page is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown.isNull()) << tab.toStdString();
        engine.list.append(keep);
        // Waits for the torrent to reappear so the next tab starts from the same state.
        ASSERT_TRUE(pollUntil([&] { return !controller->torrents().isEmpty(); }));
    }
}
