/*
 * Tests TorrentList, the torrent view built on the dense table, against a ControllerFixture driven
 * by a ScriptedEngine. Each test fills engine.list and calls show(), which starts the controller
 * and builds the list, and it uses tick() for later engine.list changes to reach the table. Clicks
 * go to the table's viewport and their selection shows up in controller->selected(). Menu actions
 * and double-clicks are checked through the engine's recorded calls (callsTo, countOf,
 * clearCalls). The tests cover the column definitions, sort keys, cell formatting, state colours
 * and icons, empty texts, context-menu contents and actions, and width handling.
 */
#include "app/ui/torrent_list/name_cell.h"
#include "app/ui/torrent_list/state_colors.h"
#include "app/ui/torrent_list/torrent_context_menu.h"
#include "app/ui/torrent_list/torrent_list.h"
#include "support/controller_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

using namespace hl;
using hl::test::ScriptedEngine;

namespace {

// Formats i in base 16, left-padded with '0' to 40 characters. hashOf(26) is 38 zeros followed by
// "1a". Distinct i give distinct row keys.
QString hashOf(int i)
{
    return QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
}

class TorrentListTest : public hl::test::ControllerFixture {
protected:
    // The list is destroyed before the fixture's own teardown because it was built with raw
    // controller and settings pointers.
    void TearDown() override
    {
        list.reset();
        ControllerFixture::TearDown();
    }

    // Starts the controller over the given torrents and shows the list.
    TorrentList& show(const QList<TorrentStatus>& torrents)
    {
        // engine.list is filled before started() so the controller begins with these torrents when
        // the list is built.
        engine.list = torrents;
        started();
        // The list gets the fixture's controller and settings, and the third context member is
        // left null.
        list = std::make_unique<TorrentList>(UiContext{controller.get(), settings.get(), nullptr});
        list->resize(1320, 700);
        list->show();
        return *list;
    }

    // Only valid after show(), because it dereferences list.
    TorrentTable& table() { return *list->table(); }

    QPoint rowCentre(const QString& hash)
    {
        return table().rowRect(table().displayRowOfKey(hash)).center();
    }

    void click(const QString& hash, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(table().viewport(), button, modifiers, rowCentre(hash));
    }

    // Looks up the row by key and the column by id, so the cell is found whatever the current sort
    // or column order.
    QString cell(const QString& hash, const QString& column)
    {
        return table().cellText(table().displayRowOfKey(hash), table().columnIndex(column));
    }

    // openMenu may return null when no menu is open. processEvents lets the close take effect
    // before the next step.
    void closeMenu()
    {
        if (QMenu* menu = list->openMenu())
            menu->close();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TorrentList> list;
};

// Takes the status by value and returns a copy with the new queue position.
TorrentStatus withQueue(TorrentStatus s, std::int64_t queue)
{
    s.queuePosition = queue;
    return s;
}

} // namespace

// Checks the 17 column ids, titles and widths, and right alignment for the numeric ones. minWidth
// is 120 for name and 40 for every other column, each column has a text function or a cell
// painter, and only seeds and peers carry a tooltip. The table starts sorted by queue ascending
// with 22 px rows.
TEST_F(TorrentListTest, HasTheSeventeenColumnsInOrder)
{
    show({});
    struct Expected {
        const char* id;
        const char* title;
        double width;
        bool right;
    };
    const Expected expected[] = {
        {"queue", "#", 36, true},           {"name", "Name", 340, false},
        {"size", "Size", 80, true},         {"done", "Done", 110, false},
        {"status", "Status", 130, false},   {"seeds", "Seeds", 80, true},
        {"peers", "Peers", 80, true},       {"down", "Down Speed", 90, true},
        {"up", "Up Speed", 90, true},       {"eta", "ETA", 70, true},
        {"uploaded", "Uploaded", 80, true}, {"ratio", "Ratio", 60, true},
        {"avail", "Avail.", 60, true},      {"label", "Label", 90, false},
        {"added", "Added On", 120, false},  {"completed", "Completed On", 120, false},
        {"path", "Save Path", 220, false},
    };
    const auto& columns = table().columns();
    ASSERT_EQ(columns.size(), 17);
    for (int i = 0; i < 17; ++i) {
        const TorrentCol& c = columns[i];
        EXPECT_EQ(c.id, expected[i].id);
        EXPECT_EQ(c.title, expected[i].title);
        EXPECT_DOUBLE_EQ(c.width, expected[i].width) << expected[i].id;
        EXPECT_DOUBLE_EQ(c.minWidth, c.id == "name" ? 120 : 40) << expected[i].id;
        EXPECT_EQ(bool(c.align & Qt::AlignRight), expected[i].right) << expected[i].id;
        EXPECT_TRUE(c.text || c.cell);
        const bool swarm = c.id == "seeds" || c.id == "peers";
        EXPECT_EQ(c.tooltip, swarm ? QString("Connected (in swarm)") : QString()) << expected[i].id;
    }
    EXPECT_EQ(table().sortColumn(), "queue");
    EXPECT_TRUE(table().sortAscending());
    EXPECT_EQ(table().rowHeight(), 22);
}

TEST_F(TorrentListTest, SwarmHeadersExplainTheirNumbers)
{
    show({});
    // ToolTip help events are sent to the header directly so QToolTip::text() can be read right
    // away.
    QWidget* header = table().header();
    // The tooltip-less column first: a hidden tooltip fades out with a delay.
    for (const char* id : {"name", "seeds", "peers"}) {
        const QPoint at = table().headerSectionRect(table().columnIndex(id)).center();
        QHelpEvent help(QEvent::ToolTip, at, header->mapToGlobal(at));
        QApplication::sendEvent(header, &help);
        // The name column has no tooltip, so the shown text must be empty there.
        EXPECT_EQ(QToolTip::text(), QString(id) == "name" ? QString() : QString("Connected (in swarm)")) << id;
    }
    // The tooltip is hidden so it does not stay on screen into later tests.
    QToolTip::hideText();
}

// Queue positions: one −1, two 2, three 0, four 1. Ascending gives 0, 1, 2 and then the unqueued
// torrent last. The unqueued row shows "*" and position 0 shows "1". Descending reverses the list
// fully, so the unqueued torrent comes first. Name ascending gives four, one, three, two.
TEST_F(TorrentListTest, StartsByQueueWithUnqueuedLastAndHashHeaderFlipsToDescending)
{
    show({withQueue(ScriptedEngine::torrent(hashOf(1), "one"), -1),
          withQueue(ScriptedEngine::torrent(hashOf(2), "two"), 2),
          withQueue(ScriptedEngine::torrent(hashOf(3), "three"), 0),
          withQueue(ScriptedEngine::torrent(hashOf(4), "four"), 1)});
    EXPECT_EQ(table().displayedKeys(), (QStringList{hashOf(3), hashOf(4), hashOf(2), hashOf(1)}));
    EXPECT_EQ(cell(hashOf(1), "queue"), "*");
    EXPECT_EQ(cell(hashOf(3), "queue"), "1");

    QTest::mouseClick(table().header(), Qt::LeftButton, {}, table().headerSectionRect(0).center());
    EXPECT_FALSE(table().sortAscending());
    EXPECT_EQ(table().displayedKeys(), (QStringList{hashOf(1), hashOf(2), hashOf(4), hashOf(3)}));

    // Another header sorts ascending.
    QTest::mouseClick(table().header(), Qt::LeftButton, {}, table().headerSectionRect(1).center());
    EXPECT_EQ(table().sortColumn(), "name");
    EXPECT_TRUE(table().sortAscending());
    EXPECT_EQ(table().displayedKeys(), (QStringList{hashOf(4), hashOf(1), hashOf(3), hashOf(2)}));
}

// eta −1 is shown as "∞" and sorts after 300 days in ascending order, so an unknown ETA comes
// last.
TEST_F(TorrentListTest, UnknownEtaSortsLastAscending)
{
    TorrentStatus unknown = ScriptedEngine::torrent(hashOf(1), "unknown");
    unknown.eta = -1;
    TorrentStatus slow = ScriptedEngine::torrent(hashOf(2), "slow");
    slow.eta = 86400 * 300;
    TorrentStatus fast = ScriptedEngine::torrent(hashOf(3), "fast");
    fast.eta = 30;
    show({unknown, slow, fast});
    table().setSort("eta", true);
    EXPECT_EQ(table().displayedKeys(), (QStringList{hashOf(3), hashOf(2), hashOf(1)}));
    EXPECT_EQ(cell(hashOf(1), "eta"), "∞");
}

// seeds: torrent a has 1 connected and 500 in swarm, b has 2 and 0. a still sorts first, so the
// connected count decides. peers: a's numIncomplete is −1, so its swarm count falls back to
// listPeers − listSeeds = 10 − 4 = 6. path compares "/A" and "/b" case-insensitively.
TEST_F(TorrentListTest, SortKeysOfTheColumns)
{
    TorrentStatus a = ScriptedEngine::torrent(hashOf(1), "a");
    a.numSeeds = 1;
    a.numComplete = 500;
    a.numPeers = 2;
    a.numIncomplete = -1;
    a.listPeers = 10;
    a.listSeeds = 4;
    a.state = TorrentState::error;
    a.savePath = "/b";
    TorrentStatus b = ScriptedEngine::torrent(hashOf(2), "b");
    b.numSeeds = 2;
    b.numComplete = 0;
    b.numPeers = 2;
    b.numIncomplete = 3;
    b.state = TorrentState::downloading;
    b.savePath = "/A";
    show({a, b});
    struct Case {
        const char* column;
        QStringList ascending;
    };
    const Case cases[] = {
        {"seeds", {hashOf(1), hashOf(2)}},  // connected seeds weigh more than the swarm
        {"peers", {hashOf(2), hashOf(1)}},  // 2×100000+3 < 2×100000+6
        {"status", {hashOf(2), hashOf(1)}}, // downloading first, error last
        {"path", {hashOf(2), hashOf(1)}},   // "/a" < "/b" by the lower-cased text
    };
    for (const Case& c : cases) {
        table().setSort(c.column, true);
        EXPECT_EQ(table().displayedKeys(), c.ascending) << c.column;
    }
}

// Each case gets its own torrent keyed hashOf(i + 1) and named after the case. All of them are
// shown at once, then each case's cell is read.
TEST_F(TorrentListTest, CellTextsForEdgeValues)
{
    struct Case {
        const char* name;
        std::function<void(TorrentStatus&)> change;
        const char* column;
        QString expected;
    };
    // Queue positions are shown from 1, and negative ones as "*". Availability has two decimals,
    // with "–" for negative or NaN. The swarm counts fall back to tracker list figures when
    // numComplete or numIncomplete is −1. Size uses totalWanted, or totalSize when that is 0 (1536
    // → "1.5 kB"). ETA is blank once finished, and a zero rate or a zero completed time is blank.
    // Ratio has three decimals.
    const QList<Case> cases{
        {"negativeQueue", [](TorrentStatus& s) { s.queuePosition = -3; }, "queue", "*"},
        {"queueFromZero", [](TorrentStatus& s) { s.queuePosition = 0; }, "queue", "1"},
        {"negativeAvailability", [](TorrentStatus& s) { s.availability = -1; }, "avail", "–"},
        {"nanAvailability", [](TorrentStatus& s) { s.availability = std::nan(""); }, "avail", "–"},
        {"availabilityTwoDecimals", [](TorrentStatus& s) { s.availability = 1.236; }, "avail", "1.24"},
        {"seedsFromSwarm",
         [](TorrentStatus& s) {
             s.numSeeds = 3;
             s.numComplete = 40;
             s.listSeeds = 7;
         },
         "seeds", "3 (40)"},
        {"seedsFallBackToList",
         [](TorrentStatus& s) {
             s.numSeeds = 3;
             s.numComplete = -1;
             s.listSeeds = 7;
         },
         "seeds", "3 (7)"},
        {"peersFallBackToListMinusSeeds",
         [](TorrentStatus& s) {
             // The fallback peers count is listPeers − listSeeds = 12 − 5 = 7.
             s.numPeers = 1;
             s.numIncomplete = -1;
             s.listPeers = 12;
             s.listSeeds = 5;
         },
         "peers", "1 (7)"},
        {"peersFallbackNotBelowZero",
         [](TorrentStatus& s) {
             // 2 − 5 = −3 is floored, so the shown count is 0.
             s.numPeers = 1;
             s.numIncomplete = -1;
             s.listPeers = 2;
             s.listSeeds = 5;
         },
         "peers", "1 (0)"},
        {"sizeOfWanted",
         [](TorrentStatus& s) {
             // 1536 / 1024 = 1.5, so "kB" here means 1024 bytes, and the wanted size wins over the
             // total.
             s.totalWanted = 1536;
             s.totalSize = 4096;
         },
         "size", "1.5 kB"},
        {"sizeFallsBackToTotal",
         [](TorrentStatus& s) {
             s.totalWanted = 0;
             s.totalSize = 2048;
         },
         "size", "2.0 kB"},
        {"etaEmptyWhenFinished",
         [](TorrentStatus& s) {
             s.isFinished = true;
             s.eta = 60;
         },
         "eta", ""},
        {"etaUnknown", [](TorrentStatus& s) { s.eta = -1; }, "eta", "∞"},
        {"idleDownSpeedEmpty", [](TorrentStatus& s) { s.downloadRate = 0; }, "down", ""},
        {"upSpeed", [](TorrentStatus& s) { s.uploadRate = 2048; }, "up", "2.0 kB/s"},
        {"ratio", [](TorrentStatus& s) { s.ratio = 1.25; }, "ratio", "1.250"},
        {"neverCompleted", [](TorrentStatus& s) { s.completedTime = 0; }, "completed", ""},
        {"errorStatus",
         [](TorrentStatus& s) {
             s.state = TorrentState::error;
             s.error = "disk full";
         },
         "status", "Error: disk full"},
        {"done", [](TorrentStatus& s) { s.progress = 0.425; }, "done", "42.5%"},
        {"path", [](TorrentStatus& s) { s.savePath = "/data/Films"; }, "path", "/data/Films"},
    };
    QList<TorrentStatus> torrents;
    for (int i = 0; i < cases.size(); ++i) {
        TorrentStatus s = ScriptedEngine::torrent(hashOf(i + 1), cases[i].name);
        cases[i].change(s);
        torrents.append(s);
    }
    show(torrents);
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cell(hashOf(i + 1), cases[i].column), cases[i].expected) << cases[i].name;
}

TEST_F(TorrentListTest, LabelColumnReadsTheControllersLabels)
{
    // setLabel applies to the controller's selection, so only torrent two is labelled. Sorting
    // labels descending puts "Linux" ahead of the empty label.
    show({ScriptedEngine::torrent(hashOf(1), "one"), ScriptedEngine::torrent(hashOf(2), "two")});
    controller->select({hashOf(2)});
    test::await(controller->setLabel("Linux"));
    EXPECT_EQ(cell(hashOf(2), "label"), "Linux");
    EXPECT_EQ(cell(hashOf(1), "label"), "");
    table().setSort("label", false);
    EXPECT_EQ(table().displayedKeys().first(), hashOf(2));
}

TEST_F(TorrentListTest, StateColoursAndIcons)
{
    struct Case {
        TorrentState state;
        QColor colour;
        Icon icon;
    };
    // Each state maps to one colour and one icon. metadata shares downloading's colour and icon,
    // and seeding and finished share a colour but not an icon.
    const Case cases[] = {
        {TorrentState::downloading, QColor("#2E7DD7"), Icon::downCircle},
        {TorrentState::metadata, QColor("#2E7DD7"), Icon::downCircle},
        {TorrentState::seeding, QColor("#3FA34D"), Icon::upCircle},
        {TorrentState::finished, QColor("#3FA34D"), Icon::checkCircle},
        {TorrentState::paused, QColor("#9E9E9E"), Icon::stopCircle},
        {TorrentState::queued, QColor("#8E7CC3"), Icon::clock},
        {TorrentState::checking, QColor("#E0A030"), Icon::renew},
        {TorrentState::error, QColor("#D9443C"), Icon::error},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HlColors::forState(c.state), c.colour) << torrent_state::name(c.state).toStdString();
        EXPECT_EQ(NameCell::iconFor(c.state), c.icon) << torrent_state::name(c.state).toStdString();
    }
}

TEST_F(TorrentListTest, MirrorsTheControllersListAndSelection)
{
    show({ScriptedEngine::torrent(hashOf(1), "one")});
    controller->select({hashOf(1)});
    EXPECT_EQ(table().selectedKeys(), (QList<QString>{hashOf(1)}));

    engine.list.append(withQueue(ScriptedEngine::torrent(hashOf(2), "two"), 5));
    tick();
    EXPECT_EQ(table().displayedRowCount(), 2);

    click(hashOf(2));
    EXPECT_EQ(controller->selected(), (QList<QString>{hashOf(2)}));
    click(hashOf(1), Qt::ControlModifier);
    EXPECT_EQ(QSet<QString>(controller->selected().begin(), controller->selected().end()),
              (QSet<QString>{hashOf(1), hashOf(2)}));
    EXPECT_EQ(table().selectedKeys().size(), 2);
}

TEST_F(TorrentListTest, EmptyTexts)
{
    show({});
    EXPECT_EQ(table().emptyText(), TorrentList::noTorrentsText());
    // The expected text embeds the platform's native text for the Open shortcut and for Ctrl+U.
    const QString open = QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText);
    EXPECT_EQ(TorrentList::noTorrentsText(),
              QString("No torrents yet — add a .torrent file (%1), a magnet link (%2) or pick one from a "
                      "provider feed.")
                  .arg(open, QKeySequence(Qt::CTRL | Qt::Key_U).toString(QKeySequence::NativeText)));
    EXPECT_FALSE(TorrentList::noTorrentsText().contains("⌘"));

    engine.list = {ScriptedEngine::torrent(hashOf(1), "ubuntu")};
    tick();
    EXPECT_EQ(table().displayedRowCount(), 1);
    // A search that matches nothing empties the table and switches the empty text from the
    // no-torrents hint to the filter message.
    controller->setSearch("no such name");
    EXPECT_EQ(table().displayedRowCount(), 0);
    EXPECT_EQ(table().emptyText(), "No torrents match this filter");
}

// Double-clicking a running torrent pauses it, and double-clicking a user-paused torrent resumes
// it. A torrent that is paused but auto-managed in the queued state is paused too, not resumed.
// Each case clears the recorded calls, clicks and then double-clicks, lets events run, and expects
// exactly one pause or resume call.
TEST_F(TorrentListTest, DoubleClickPausesRunningOrQueuedAndStartsUserPaused)
{
    TorrentStatus running = ScriptedEngine::torrent(hashOf(1), "running");
    TorrentStatus userPaused = ScriptedEngine::torrent(hashOf(2), "stopped", TorrentState::paused);
    TorrentStatus queued = ScriptedEngine::torrent(hashOf(3), "queued", TorrentState::queued);
    queued.paused = true;
    queued.autoManaged = true;
    show({running, userPaused, queued});
    struct Case {
        QString hash;
        QString call;
    };
    const Case cases[] = {
        {hashOf(1), "pause " + hashOf(1)},
        {hashOf(2), "resume " + hashOf(2)},
        {hashOf(3), "pause " + hashOf(3)},
    };
    for (const Case& c : cases) {
        engine.clearCalls();
        QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, rowCentre(c.hash));
        QTest::mouseDClick(table().viewport(), Qt::LeftButton, {}, rowCentre(c.hash));
        QCoreApplication::processEvents();
        QStringList actions = engine.callsTo("pause") + engine.callsTo("resume");
        EXPECT_EQ(actions, QStringList{c.call});
    }
}

// Torrent one is selected first, so the right-click on the unselected torrent two replaces the
// selection. With a single sequential torrent selected, every item is enabled and has an icon and
// a 30 px row, and the seq item reads "Disable Sequential Download".
TEST_F(TorrentListTest, RightClickOnOneTorrentSelectsItAndEnablesSingleItems)
{
    TorrentStatus seq = ScriptedEngine::torrent(hashOf(2), "two");
    seq.sequential = true;
    show({ScriptedEngine::torrent(hashOf(1), "one"), seq});
    click(hashOf(1));
    click(hashOf(2), {}, Qt::RightButton);
    EXPECT_EQ(controller->selected(), (QList<QString>{hashOf(2)}));
    QMenu* menu = list->openMenu();
    ASSERT_NE(menu, nullptr);

    struct Item {
        const char* value;
        QString text;
        bool single;
    };
    // Entries with an empty value stand for separators. The menu has 20 actions and 4 separators.
    const Item expected[] = {
        {"open", "Open", true},
        {"reveal", "Show in File Manager", true},
        {"magnet", "Copy Magnet URI", false},
        {"", "", false},
        {"force", "Force Start", false},
        {"start", "Start", false},
        {"pause", "Pause", false},
        {"", "", false},
        {"qtop", "Move to Top of Queue", false},
        {"qup", "Move Up Queue", false},
        {"qdown", "Move Down Queue", false},
        {"qbottom", "Move to Bottom of Queue", false},
        {"", "", false},
        {"label", "Label…", false},
        {"limits", "Bandwidth Allocation…", true},
        {"seeding", "Seeding Options…", false},
        {"seq", "Disable Sequential Download", true},
        {"move", "Move Data To…", false},
        {"trackers", "Add Trackers…", true},
        {"recheck", "Force Re-Check", false},
        {"announce", "Update Tracker", false},
        {"", "", false},
        {"remove", "Remove", false},
        {"removeData", "Remove and Delete Data", false},
    };
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), std::size(expected));
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const Item& e = expected[i];
        if (QString(e.value).isEmpty()) {
            EXPECT_TRUE(actions[i]->isSeparator()) << i;
            continue;
        }
        EXPECT_EQ(actions[i]->objectName(), e.value);
        EXPECT_EQ(actions[i]->text(), e.text);
        EXPECT_TRUE(actions[i]->isEnabled()) << e.value;
        EXPECT_FALSE(actions[i]->icon().isNull()) << e.value;
        EXPECT_EQ(menu->actionGeometry(actions[i]).height(), 30) << e.value;
    }
    closeMenu();
}

// The shift-click selects one through three. The right-click on two falls inside that selection,
// so all three stay selected, and the five single-torrent items are disabled. None of these
// torrents is sequential, so seq reads "Sequential Download".
TEST_F(TorrentListTest, RightClickInsideAMultipleSelectionKeepsItAndDisablesSingleItems)
{
    show({ScriptedEngine::torrent(hashOf(1), "one"), ScriptedEngine::torrent(hashOf(2), "two"),
          ScriptedEngine::torrent(hashOf(3), "three")});
    click(hashOf(1));
    click(hashOf(3), Qt::ShiftModifier);
    click(hashOf(2), {}, Qt::RightButton);
    EXPECT_EQ(controller->selected().size(), 3);
    QMenu* menu = list->openMenu();
    ASSERT_NE(menu, nullptr);
    const QStringList singles{"open", "reveal", "limits", "seq", "trackers"};
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        EXPECT_EQ(action->isEnabled(), !singles.contains(action->objectName())) << action->objectName().toStdString();
    }
    EXPECT_EQ(torrentMenuAction(menu, "seq")->text(), "Sequential Download");
    closeMenu();
}

// For each case the controller selects the rows, and the right-click on the last selected row
// keeps that selection and opens the menu. Triggering the action must record exactly the listed
// engine calls. Examples: qtop on torrent two records "queue <hash> top", and seq on
// non-sequential torrent one records setSequential with true.
TEST_F(TorrentListTest, MenuItemsCallTheController)
{
    TorrentStatus one = withQueue(ScriptedEngine::torrent(hashOf(1), "one"), 0);
    TorrentStatus two = withQueue(ScriptedEngine::torrent(hashOf(2), "two"), 1);
    show({one, two});
    struct Case {
        QString value;
        QStringList selection;
        QString method;
        QStringList calls;
    };
    const QList<Case> cases{
        {"pause", {hashOf(1), hashOf(2)}, "pause", {"pause " + hashOf(1), "pause " + hashOf(2)}},
        {"start", {hashOf(1), hashOf(2)}, "resume", {"resume " + hashOf(1), "resume " + hashOf(2)}},
        {"force", {hashOf(2)}, "forceStart", {"forceStart " + hashOf(2)}},
        {"recheck", {hashOf(1), hashOf(2)}, "recheck", {"recheck " + hashOf(1), "recheck " + hashOf(2)}},
        {"announce", {hashOf(1)}, "reannounce", {"reannounce " + hashOf(1)}},
        {"qtop", {hashOf(2)}, "queue", {"queue " + hashOf(2) + " top"}},
        {"qbottom", {hashOf(1)}, "queue", {"queue " + hashOf(1) + " bottom"}},
        {"seq", {hashOf(1)}, "setSequential", {"setSequential " + hashOf(1) + " true"}},
        {"open", {hashOf(1)}, "openPath", {"openPath /downloads/one"}},
    };
    for (const Case& c : cases) {
        controller->select(c.selection);
        // processEvents lets the controller's selection reach the table before the right-click, so
        // the click lands inside the selection.
        QCoreApplication::processEvents();
        engine.clearCalls();
        click(c.selection.last(), {}, Qt::RightButton);
        QAction* action = torrentMenuAction(list->openMenu(), c.value);
        ASSERT_NE(action, nullptr) << c.value.toStdString();
        action->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(engine.callsTo(c.method), c.calls) << c.value.toStdString();
        closeMenu();
    }
}

// The clipboard is cleared first, so the startsWith check can only pass on text written by the
// action.
TEST_F(TorrentListTest, CopyMagnetPutsTheLinkOnTheClipboard)
{
    show({ScriptedEngine::torrent(hashOf(1), "one")});
    QApplication::clipboard()->clear();
    click(hashOf(1), {}, Qt::RightButton);
    torrentMenuAction(list->openMenu(), "magnet")->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("magnet:?xt=urn:btih:" + hashOf(1)));
    closeMenu();
}

// Triggering a menu action after the list has been hidden records no engine call. Later the
// right-clicked torrent is removed from engine.list and ticked away, and then seq and open record
// nothing either.
TEST_F(TorrentListTest, MenuDoesNothingOnceTheListIsHiddenOrTheTorrentIsGone)
{
    show({ScriptedEngine::torrent(hashOf(1), "one"), ScriptedEngine::torrent(hashOf(2), "two")});
    click(hashOf(1), {}, Qt::RightButton);
    // QPointer becomes null if the menu is destroyed, which the later if (menu) check relies on.
    QPointer<QMenu> menu = list->openMenu();
    ASSERT_TRUE(menu);
    engine.clearCalls();
    list->hide();
    torrentMenuAction(menu, "pause")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.countOf("pause"), 0);
    if (menu)
        menu->close();

    list->show();
    click(hashOf(2), {}, Qt::RightButton);
    menu = list->openMenu();
    ASSERT_TRUE(menu);
    engine.list.removeIf([](const TorrentStatus& s) { return s.hash == hashOf(2); });
    tick();
    engine.clearCalls();
    torrentMenuAction(menu, "seq")->trigger();
    torrentMenuAction(menu, "open")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.countOf("setSequential"), 0);
    EXPECT_EQ(engine.countOf("openPath"), 0);
    closeMenu();
}

TEST_F(TorrentListTest, ResizeClampsOfTheTorrentColumns)
{
    show({});
    const int queue = table().columnIndex("queue");
    const int name = table().columnIndex("name");
    // queue is declared at 36, below the 40 minimum. A +1 resize snaps it to 40 instead of 37, and
    // name clamps to its 120 minimum and to the 2000 maximum.
    EXPECT_DOUBLE_EQ(table().columns()[queue].width, 36);
    table().resizeColumnBy(queue, 1);
    EXPECT_DOUBLE_EQ(table().columns()[queue].width, 40);
    table().resizeColumnBy(name, -1000);
    EXPECT_DOUBLE_EQ(table().columns()[name].width, 120);
    table().resizeColumnBy(name, 5000);
    EXPECT_DOUBLE_EQ(table().columns()[name].width, 2000);
}

TEST_F(TorrentListTest, SavePathTakesTheSurplusAndNarrowWindowsScroll)
{
    show({ScriptedEngine::torrent(hashOf(1), "one")});
    const int path = table().columnIndex("path");
    list->resize(2400, 500);
    QCoreApplication::processEvents();
    // The natural width is the sum of the 17 declared widths:
    // 36+340+80+110+130+80+80+90+90+70+80+60+60+90+120+120+220 = 1856.
    const double natural = table().naturalWidth();
    EXPECT_DOUBLE_EQ(natural, 1856);
    // At 2400 px the viewport is wider than 1856, so the last column (path) is drawn with the
    // whole surplus and there is nothing to scroll.
    EXPECT_DOUBLE_EQ(table().displayedColumnWidth(path), 220 + table().viewport()->width() - natural);
    EXPECT_EQ(table().horizontalScrollBar()->maximum(), 0);

    list->resize(1320, 500);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(table().displayedColumnWidth(path), 220);
    // At 1320 px the viewport is narrower than 1856, so path keeps its 220 and the horizontal
    // scroll range covers the difference.
    EXPECT_EQ(table().horizontalScrollBar()->maximum(), 1856 - table().viewport()->width());
}

TEST_F(TorrentListTest, StatusOfAnErroredTorrentIsPaintedRed)
{
    TorrentStatus broken = ScriptedEngine::torrent(hashOf(1), "broken");
    broken.state = TorrentState::error;
    broken.error = "I/O error WWWWWWWW";
    show({broken});
    const QImage image = table().viewport()->grab().toImage();
    const QRect row = table().rowRect(0);
    const QRect section = table().headerSectionRect(table().columnIndex("status"));
    // Scans the status column's area of the first row for a strongly red pixel. Both loops stop at
    // the first match.
    bool red = false;
    for (int x = section.left(); x < section.right() && !red; ++x)
        for (int y = row.top(); y < row.bottom() && !red; ++y) {
            const QColor c = image.pixelColor(x, y);
            red = c.red() > 150 && c.green() < 120 && c.blue() < 120;
        }
    EXPECT_TRUE(red);
}
