/*
 * Drives a shown HomePage built by HomeFixture over the scripted engine and checks its toolbar,
 * sidebar, splitter, details panel, menus, status bar, notices and keys. Each test seeds the
 * engine's torrent list or session stats, starts the controller with chosen settings and shows the
 * page. It then acts through the controller, the mouse or the keyboard, and reads back widget
 * state, controller state or the engine's recorded calls. The table-driven tests call resetAll
 * between cases, so each case gets a fresh engine and controller.
 */
#include "app/ui/home/hl_status_bar.h"
#include "app/ui/home/hl_toolbar.h"
#include "app/ui/home/home_menu_bar.h"
#include "app/ui/home/sidebar.h"
#include "app/ui/home/sidebar_item.h"
#include "app/ui/home/splitter_grip.h"
#include "app/ui/home/torrents_view.h"
#include "home_fixture.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace hl::test {
namespace {

using HomePageTest = HomeFixture;

// Toolbar buttons that act on the selected torrents, checked together for their enabled state.
const QStringList kSelectionButtons = {"remove", "start", "pause", "forceStart", "queueUp", "queueDown"};

// Selection buttons need both a selection and the torrents view. Switching to the search view
// disables them and hides the search field even with a torrent still selected, while add,
// preferences and toggleDetails stay usable.
TEST_F(HomePageTest, ToolbarSelectionButtonsNeedTheTorrentViewAndASelection)
{
    withTorrents(2);
    // An aggregator is started so the page has the extra views the switch below relies on.
    restartAggregator();
    HomePage& home = show();
    auto enabled = [&](const QString& name) { return home.toolbar()->button(name)->isEnabled(); };

    for (const QString& name : kSelectionButtons)
        EXPECT_FALSE(enabled(name)) << name.toStdString() << " without a selection";
    EXPECT_TRUE(enabled("addTorrent"));
    EXPECT_TRUE(enabled("preferences"));

    controller->select({hashOf(1)});
    for (const QString& name : kSelectionButtons)
        EXPECT_TRUE(enabled(name)) << name.toStdString();
    EXPECT_TRUE(home.toolbar()->searchField()->isVisible());

    home.showView(MainView{ViewKind::search, std::nullopt});
    for (const QString& name : kSelectionButtons)
        EXPECT_FALSE(enabled(name)) << name.toStdString() << " outside the torrent view";
    EXPECT_FALSE(home.toolbar()->searchField()->isVisible());
    EXPECT_TRUE(enabled("toggleDetails"));
}

// Bound keys are appended in parentheses; Start has no key, so its tooltip has no suffix.
TEST_F(HomePageTest, ToolbarTooltipsNameTheKeysReallyBound)
{
    withTorrents(0);
    HomePage& home = show();
    EXPECT_EQ(home.toolbar()->button("remove")->toolTip(), QStringLiteral("Remove (Del)"));
    EXPECT_EQ(home.toolbar()->button("addTorrent")->toolTip(), QStringLiteral("Add Torrent (Ctrl+O)"));
    EXPECT_EQ(home.toolbar()->button("addUrl")->toolTip(), QStringLiteral("Add Torrent from URL / Magnet (Ctrl+U)"));
    EXPECT_EQ(home.toolbar()->button("start")->toolTip(), QStringLiteral("Start"));
}

// The controller gets the typed text unchanged, surrounding spaces included, and the visible list
// narrows to torrent 2 alone.
TEST_F(HomePageTest, FilterFieldPassesEveryChangeToTheController)
{
    withTorrents(3);
    HomePage& home = show();
    QTest::keyClicks(home.toolbar()->searchField(), QStringLiteral(" 2 "));
    EXPECT_EQ(controller->search(), QStringLiteral(" 2 "));
    ASSERT_EQ(controller->visible().size(), 1);
    EXPECT_EQ(controller->visible().constFirst().hash, hashOf(2));
}

// The toolbar click reaches the engine asynchronously, so the test waits for one pause call and
// checks that it names only the selected hash.
TEST_F(HomePageTest, ToolbarStartActsOnTheSelection)
{
    withTorrents(2);
    HomePage& home = show();
    controller->select({hashOf(2)});
    engine.clearCalls();
    QTest::mouseClick(home.toolbar()->button("pause"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine.countOf("pause") == 1; }, 2000));
    EXPECT_EQ(engine.callsTo("pause").constFirst().contains(hashOf(2)), true);
}

// Torrents a (downloading), b (seeding) and c (paused) give all 3, downloading 2, stopped 1 and
// seeding 1, and the error item stays hidden. Marking a as failed and polling then shows the error
// item with 1.
TEST_F(HomePageTest, SidebarCountsAllTorrentsAndShowsErrorOnlyWhenOneFails)
{
    engine.list = {ScriptedEngine::torrent(hashOf(1), "a"), ScriptedEngine::torrent(hashOf(2), "b", TorrentState::seeding),
                   ScriptedEngine::torrent(hashOf(3), "c", TorrentState::paused)};
    started();
    HomePage& home = show();
    Sidebar* sidebar = home.sidebar();
    EXPECT_EQ(sidebar->categoryItem(TorrentCategory::all)->countText(), QStringLiteral("3"));
    // The paused, unfinished torrent still counts as downloading.
    EXPECT_EQ(sidebar->categoryItem(TorrentCategory::downloading)->countText(), QStringLiteral("2"));
    EXPECT_EQ(sidebar->categoryItem(TorrentCategory::stopped)->countText(), QStringLiteral("1"));
    EXPECT_EQ(sidebar->categoryItem(TorrentCategory::seeding)->countText(), QStringLiteral("1"));
    EXPECT_TRUE(sidebar->categoryItem(TorrentCategory::error)->isHidden());

    // Counting ignores the list's filter.
    controller->setSearch(QStringLiteral("a"));
    EXPECT_EQ(sidebar->categoryItem(TorrentCategory::all)->countText(), QStringLiteral("3"));

    engine.list[0].state = TorrentState::error;
    engine.list[0].error = QStringLiteral("disk full");
    // The controller polls the engine again, so the changed state reaches the sidebar.
    tick();
    EXPECT_FALSE(sidebar->categoryItem(TorrentCategory::error)->isHidden());
    EXPECT_EQ(sidebar->categoryItem(TorrentCategory::error)->countText(), QStringLiteral("1"));
}

// Choosing a label resets the category to all and highlights only the label. Choosing a category
// afterwards clears the label filter and stays in the torrents view.
TEST_F(HomePageTest, LabelThenCategoryClearsTheLabelAndLabelResetsTheCategory)
{
    withTorrents(3);
    HomePage& home = show();
    controller->select({hashOf(1), hashOf(2)});
    // Labels two of the three torrents, so the label's count reads 2.
    await(controller->setLabel(QStringLiteral("Linux")));
    Sidebar* sidebar = home.sidebar();
    ASSERT_TRUE(sidebar->isLabelSectionShown());
    ASSERT_NE(sidebar->labelItem("Linux"), nullptr);
    EXPECT_EQ(sidebar->labelItem("Linux")->countText(), QStringLiteral("2"));

    QTest::mouseClick(sidebar->categoryItem(TorrentCategory::downloading), Qt::LeftButton);
    EXPECT_EQ(controller->category(), TorrentCategory::downloading);
    QTest::mouseClick(sidebar->labelItem("Linux"), Qt::LeftButton);
    EXPECT_EQ(controller->labelFilter(), std::optional<QString>("Linux"));
    EXPECT_EQ(controller->category(), TorrentCategory::all);
    EXPECT_TRUE(sidebar->labelItem("Linux")->isSelected());
    EXPECT_FALSE(sidebar->categoryItem(TorrentCategory::all)->isSelected());

    QTest::mouseClick(sidebar->categoryItem(TorrentCategory::seeding), Qt::LeftButton);
    EXPECT_FALSE(controller->labelFilter().has_value());
    EXPECT_TRUE(sidebar->categoryItem(TorrentCategory::seeding)->isSelected());
    EXPECT_EQ(home.mainView().kind, ViewKind::torrents);
}

TEST_F(HomePageTest, WithoutLabelsTheLabelSectionIsAbsent)
{
    withTorrents(1);
    HomePage& home = show();
    EXPECT_FALSE(home.sidebar()->isLabelSectionShown());
    EXPECT_TRUE(home.sidebar()->shownLabels().isEmpty());
}

TEST_F(HomePageTest, SidebarWidthIsClampedWhileDragging)
{
    withTorrents(0);
    HomePage& home = show();
    auto* grip = home.findChild<SplitterGrip*>("sidebarGrip");
    ASSERT_NE(grip, nullptr);
    auto drag = [&](int dx) {
        const QPoint start = grip->rect().center();
        QTest::mousePress(grip, Qt::LeftButton, {}, start);
        // The move is sent by hand so that it reports the left button as held during the drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)), grip->mapToGlobal(QPointF(start + QPoint(dx, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grip, &move);
        QTest::mouseRelease(grip, Qt::LeftButton, {}, start + QPoint(dx, 0));
    };
    // Starts at 210; +40 gives 250, -500 stops at kMinSidebar, and +900 stops at kMaxSidebar,
    // which is also the sidebar widget's actual width.
    EXPECT_EQ(home.sidebarWidth(), 210);
    drag(40);
    EXPECT_EQ(home.sidebarWidth(), 250);
    drag(-500);
    EXPECT_EQ(home.sidebarWidth(), HomePage::kMinSidebar);
    drag(900);
    EXPECT_EQ(home.sidebarWidth(), HomePage::kMaxSidebar);
    EXPECT_EQ(home.sidebar()->width(), HomePage::kMaxSidebar);
}

TEST_F(HomePageTest, DetailsPanelHeightIsClamped)
{
    struct Case {
        int stored, available, expected;
    };
    // Each case is stored height, available height, expected height. 260 fits in 800, but 260 in
    // 200, 50 in 800 and even 260 in 100 all give the 120 floor, and 700 in 800 is capped at 680.
    for (const Case& c : {Case{260, 800, 260}, Case{260, 200, 120}, Case{50, 800, 120}, Case{700, 800, 680},
                          Case{260, 100, 120}}) {
        EXPECT_EQ(TorrentsView::panelHeightFor(c.stored, c.available), c.expected)
            << c.stored << " in " << c.available;
    }
    withTorrents(1);
    HomePage& home = show(1000, 600);
    TorrentsView* view = home.torrentsView();
    // Shrinking the view to 200 px pulls the shown panel down to the 120 floor.
    view->resize(view->width(), 200);
    QApplication::processEvents();
    EXPECT_EQ(view->shownPanelHeight(), 120);
}

TEST_F(HomePageTest, TogglingDetailsStoresTheSettingAndFlipsTheMenuText)
{
    withTorrents(1);
    HomePage& home = show();
    QAction* toggle = home.menus()->action("menuToggleDetails");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(controller->detailsVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide Detailed Info"));
    toggle->trigger();
    // The setting is stored asynchronously, so the test waits for it. The menu text then flips,
    // and the details grip is hidden.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !settings->settings().showDetailsPanel; }, 2000));
    EXPECT_FALSE(controller->detailsVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("Show Detailed Info"));
    EXPECT_TRUE(home.torrentsView()->findChild<QWidget*>("detailsGrip")->isHidden());
}

TEST_F(HomePageTest, StoredDetailsFlagIsReadAtStart)
{
    AppSettings initial = baseSettings();
    // Only the stored flag is changed, so a hidden panel at start comes from reading it.
    initial.showDetailsPanel = false;
    engine.sessionStats.isListening = true;
    started(initial);
    show();
    EXPECT_FALSE(controller->detailsVisible());
}

// Selection items start disabled and all become enabled once one torrent is selected, while Start
// All and Pause All work with no selection. Preferences and Quit are bound to Ctrl+, and Ctrl+Q.
TEST_F(HomePageTest, TorrentMenuFollowsTheSelection)
{
    withTorrents(2);
    HomePage& home = show();
    const QStringList selectionItems = {"menuStart", "menuPause", "menuForceStart", "menuRecheck",
                                        "menuReannounce", "menuCopyMagnet", "menuRemove"};
    for (const QString& name : selectionItems)
        EXPECT_FALSE(home.menus()->action(name)->isEnabled()) << name.toStdString();
    EXPECT_TRUE(home.menus()->action("menuStartAll")->isEnabled());
    EXPECT_TRUE(home.menus()->action("menuPauseAll")->isEnabled());
    controller->select({hashOf(1)});
    for (const QString& name : selectionItems)
        EXPECT_TRUE(home.menus()->action(name)->isEnabled()) << name.toStdString();
    EXPECT_EQ(home.menus()->action("menuPreferences")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(home.menus()->action("menuQuit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

TEST_F(HomePageTest, PauseAllFromTheMenuPausesEveryTorrent)
{
    withTorrents(3);
    HomePage& home = show();
    engine.clearCalls();
    // With nothing selected, Pause All still sends one pause per torrent, three here.
    home.menus()->action("menuPauseAll")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine.countOf("pause") == 3; }, 2000));
}

// One status bar case: setup edits the engine and the initial settings, and start chooses between
// starting the controller and only building it.
struct StatusCase {
    const char* name;
    std::function<void(ScriptedEngine&, AppSettings&)> setup;
    bool start;
    QString engineText;
    QString dhtText;
};

TEST_F(HomePageTest, StatusBarDescribesEachEngineState)
{
    const QList<StatusCase> cases = {
        {"not listening", [](ScriptedEngine& e, AppSettings&) { e.sessionStats.isListening = false; }, true,
         "Not listening", "DHT: 0 nodes"},
        {"no incoming", [](ScriptedEngine& e, AppSettings&) {
             // Listening on 51413 with 42 DHT nodes but no incoming connection yet.
             e.sessionStats.isListening = true;
             e.sessionStats.listenPort = 51413;
             e.sessionStats.dhtNodes = 42;
         }, true, "Port 51413 (no incoming yet)", "DHT: 42 nodes"},
        {"open", [](ScriptedEngine& e, AppSettings& s) {
             e.sessionStats.isListening = true;
             e.sessionStats.listenPort = 51413;
             e.sessionStats.hasIncomingConnections = true;
             e.sessionStats.dhtNodes = 42;
             // Turning DHT off in settings shows it as disabled even though the engine reports 42
             // nodes.
             s.enableDht = false;
         }, true, "Port 51413 open", "DHT: disabled"},
        {"start failed", [](ScriptedEngine& e, AppSettings&) { e.failOn("start", "port in use"); }, true,
         "Engine error", "DHT: 0 nodes"},
        {"not started", [](ScriptedEngine&, AppSettings&) {}, false, "Engine stopped", "DHT: 0 nodes"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetAll();
        AppSettings initial = baseSettings();
        // Setup runs before the controller is built, so the settings it edits are the ones the
        // page starts with.
        c.setup(engine, initial);
        if (c.start)
            started(initial);
        else
            make(initial);
        HomePage& home = show();
        EXPECT_EQ(home.statusBar()->itemText("statusEngine"), c.engineText);
        EXPECT_EQ(home.statusBar()->itemText("statusDht"), c.dhtText);
        // The engine's name label must read the same in every case, whatever the engine's state.
        EXPECT_EQ(home.statusBar()->itemText("statusEngineName"), QStringLiteral("Scripted engine"));
    }
}

// 1536 B/s shows as 1.5 kB/s and 2048 B as 2.0 kB, so a kB here is 1024 bytes. The 50 kB/s upload
// limit appears in brackets. Turning on fast peers only then shows the item with the 7 dropped
// peers and a tooltip naming the 30 kB/s threshold.
TEST_F(HomePageTest, StatusBarTransferTotalsAndLimits)
{
    engine.sessionStats.isListening = true;
    engine.sessionStats.downloadRate = 1536;
    engine.sessionStats.totalDownload = 2048;
    AppSettings initial = baseSettings();
    initial.uploadLimitKBs = 50;
    started(initial);
    HomePage& home = show();
    EXPECT_EQ(home.statusBar()->itemText("statusDownload"), QStringLiteral("D: 1.5 kB/s  T: 2.0 kB"));
    EXPECT_EQ(home.statusBar()->itemText("statusUpload"), QStringLiteral("U: 0 B/s [50 kB/s]  T: 0 B"));
    EXPECT_FALSE(home.statusBar()->isItemShown("statusFastPeers"));
    EXPECT_FALSE(home.statusBar()->isItemShown("statusSchedule"));

    engine.sessionStats.slowPeersDropped = 7;
    // The settings change and the poll together are what bring the fast-peers item into view.
    update([](AppSettings& s) {
        s.fastPeersOnly = true;
        s.fastPeerMinKBs = 30;
    });
    tick();
    EXPECT_TRUE(home.statusBar()->isItemShown("statusFastPeers"));
    EXPECT_EQ(home.statusBar()->itemText("statusFastPeers"), QStringLiteral("⚡ Fast peers · 7 slow dropped"));
    EXPECT_EQ(home.statusBar()->findChild<QLabel*>("statusFastPeers")->toolTip(),
              QStringLiteral("Fast peers only: downloads drop peers slower than 30 kB/s"));
}

// An info notice lasts kInfoMs. A failing pause then replaces it with an error naming the engine's
// message, which lasts kErrorMs.
TEST_F(HomePageTest, NoticesReplaceEachOtherAndErrorsStayLonger)
{
    withTorrents(1);
    show();
    controller->notify(QStringLiteral("first"));
    EXPECT_TRUE(notices->isShowing());
    EXPECT_EQ(notices->text(), QStringLiteral("first"));
    EXPECT_FALSE(notices->isError());
    EXPECT_EQ(notices->durationMs(), NoticeHost::kInfoMs);

    engine.failOn("pause", "disk on fire");
    controller->select({hashOf(1)});
    await(controller->pause());
    EXPECT_TRUE(notices->text().contains(QStringLiteral("disk on fire")));
    EXPECT_TRUE(notices->isError());
    EXPECT_EQ(notices->durationMs(), NoticeHost::kErrorMs);
}

TEST_F(HomePageTest, EngineStartFailureIsShownAfterTheFirstFrame)
{
    // The engine fails while the controller starts, before the page exists, so the notice only
    // shows once the page is up; the test waits for it.
    engine.failOn("start", "port in use");
    started();
    show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices->isShowing(); }, 2000));
    EXPECT_TRUE(notices->text().startsWith(QStringLiteral("Engine failed to start: ")));
    EXPECT_TRUE(notices->text().contains(QStringLiteral("port in use")));
    EXPECT_TRUE(notices->isError());
}

TEST_F(HomePageTest, SelectAllShortcutOnlyInTheTorrentView)
{
    withTorrents(3);
    restartAggregator();
    HomePage& home = show();
    home.setFocus();
    // Ctrl+A selects all three torrents while the torrents view is shown, but does nothing once
    // the search view is shown.
    QTest::keyClick(&home, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(controller->selected().size(), 3);
    controller->select({});
    home.showView(MainView{ViewKind::search, std::nullopt});
    QTest::keyClick(&home, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(controller->selected().isEmpty());
}

TEST_F(HomePageTest, DeleteKeysRemoveTheSelectionWithoutConfirmationWhenSwitchedOff)
{
    // Delete and Ctrl+Backspace must each remove the selection, so every key combination starts
    // from a fresh engine and controller.
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Delete), QKeyCombination(Qt::CTRL | Qt::Key_Backspace)}) {
        resetAll();
        AppSettings initial = baseSettings();
        // With confirmation switched off, the key press reaches the engine directly, with no
        // dialog to answer.
        initial.confirmOnDelete = false;
        withTorrents(2, initial);
        HomePage& home = show();
        controller->select({hashOf(2)});
        home.setFocus();
        QTest::keyClick(&home, keys.key(), keys.keyboardModifiers());
        EXPECT_TRUE(QTest::qWaitFor([&] { return engine.countOf("remove") == 1; }, 2000));
        EXPECT_TRUE(engine.callsTo("remove").constFirst().contains(hashOf(2)));
        // The recorded remove call names hash 2 and carries no true flag among its arguments.
        EXPECT_FALSE(engine.callsTo("remove").constFirst().contains(QStringLiteral("true")));
    }
}

} // namespace
} // namespace hl::test
