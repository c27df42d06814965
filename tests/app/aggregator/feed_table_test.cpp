/*
 * Drives a FeedTable the way a user does: plain, shift- and control-clicks on rows, the context
 * menu and the footer buttons. It then checks cells, tooltips, painted pixels, notices and the
 * calls reaching the scripted engine. Each test seeds providers with startWith, may feed items
 * through take or the aggregator, then calls show. Adds finish asynchronously, so tests wait on
 * notices with waitForAdds before reading results.
 */
#include "app/ui/feeds/feed_table.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/theme.h"
#include "utils/format.h"
#include "feed_screen_fixture.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace hl;
using hl::test::ScriptedEngine;

namespace {

class FeedTableTest : public hl::test::FeedScreenFixture {
protected:
    void TearDown() override
    {
        // A context menu left open is closed first. The table then goes before the fixture's own
        // teardown, because its UiContext holds plain pointers to the fixture's controllers and
        // settings.
        if (table && table->openMenu())
            table->openMenu()->close();
        table.reset();
        FeedScreenFixture::TearDown();
    }

    FeedTable& show(const QList<FeedItem>& items)
    {
        // Assigning destroys any table from an earlier show, which the per-case loop of
        // DownloadingSeveralSaysHowManyWereAdded relies on.
        table = std::make_unique<FeedTable>(context(), QStringLiteral("feed-a"), QStringLiteral("published"));
        // The default column widths sum to 1026, so at 1200 wide all eight columns fit and every
        // state cell and row centre lies inside the viewport.
        table->resize(1200, 500);
        table->setItems(items);
        table->show();
        return *table;
    }

    QString cellOf(const FeedItem& item, const QString& column) { return cell(*table, item.key(), column); }
    void clickRow(const FeedItem& item, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        click(*table, item.key(), modifiers, button);
    }

    // Pixels of the row's state cell close to the colour.
    int pixelsNear(const FeedItem& item, const QColor& colour)
    {
        const FeedItemTable& t = *table->table();
        // Header and row rectangles are in logical pixels, the grabbed image in device pixels.
        // Multiplying by the ratio reads the matching pixel, e.g. x 10 at ratio 2 reads image
        // column 20.
        const QImage image = t.viewport()->grab().toImage();
        const QRect section = t.headerSectionRect(t.columnIndex(QStringLiteral("state")));
        const QRect row = t.rowRect(t.displayRowOfKey(item.key()));
        const qreal dpr = image.devicePixelRatio();
        int count = 0;
        for (int x = section.left(); x <= section.right(); ++x)
            for (int y = row.top(); y <= row.bottom(); ++y) {
                const QColor c = image.pixelColor(QPoint(int(x * dpr), int(y * dpr)));
                // A pixel counts when each channel is within 23 of the target, so antialiased
                // edges near the colour count too.
                if (std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24
                    && std::abs(c.blue() - colour.blue()) < 24)
                    ++count;
            }
        return count;
    }

    // Waits until every download asked for has been answered.
    void waitForAdds(int plain, int errors)
    {
        // Counts are lower bounds, since each notice arrives only when the controller answers; on
        // timeout the message lists the plain notices seen so far. settle() then lets the table
        // take the updates those answers queued.
        EXPECT_TRUE(eventually([&] { return plainNotices().size() >= plain && errorNotices() >= errors; }))
            << plainNotices().join(QStringLiteral(" | ")).toStdString();
        settle();
    }

    const TorrentProvider alpha = provider(QStringLiteral("a"), QStringLiteral("Alpha"));
    const TorrentProvider beta = provider(QStringLiteral("b"), QStringLiteral("Beta"));
    std::unique_ptr<FeedTable> table;
};

// An item that the torrent controller refuses at once: its only link is
// neither a magnet nor a web address.
FeedItem refused(const TorrentProvider& p, const QString& title)
{
    // The item sets no magnet, so the ftp link is its only source, and the controller answers it
    // with an error notice.
    FeedItem i;
    i.providerId = p.id;
    i.providerName = p.name;
    i.title = title;
    i.link = QStringLiteral("ftp://files.invalid/") + title + QStringLiteral(".torrent");
    return i;
}

} // namespace

TEST_F(FeedTableTest, HasTheEightColumnsSortedByDateNewestFirst)
{
    startWith({alpha});
    show({});
    struct Expected {
        const char* id;
        const char* title;
        double width;
        bool right;
    };
    const Expected expected[] = {
        {"state", "", 26, false},        {"title", "Name", 420, false},        {"size", "Size", 80, true},
        {"seeders", "Seeds", 60, true},  {"leechers", "Peers", 60, true},      {"published", "Published", 120, false},
        {"provider", "Provider", 150, false}, {"category", "Category", 110, false},
    };
    const auto& columns = table->table()->columns();
    // Eight columns in this order, each with header text, default width and alignment; only size,
    // seeds and peers are right-aligned.
    ASSERT_EQ(columns.size(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(columns[i].id, expected[i].id);
        EXPECT_EQ(columns[i].title, expected[i].title);
        EXPECT_DOUBLE_EQ(columns[i].width, expected[i].width) << expected[i].id;
        EXPECT_EQ(bool(columns[i].align & Qt::AlignRight), expected[i].right) << expected[i].id;
    }
    // Only the title column has a minimum width checked. By default rows sort by published, newest
    // first, and are 22 pixels high.
    EXPECT_DOUBLE_EQ(columns[1].minWidth, 120);
    EXPECT_EQ(table->table()->sortColumn(), "published");
    EXPECT_FALSE(table->table()->sortAscending());
    EXPECT_EQ(table->table()->rowHeight(), 22);
}

TEST_F(FeedTableTest, CellsLeaveUnknownFiguresEmptyAndCountOtherProviders)
{
    startWith({alpha, beta});
    const QDateTime day(QDate(2024, 3, 1), QTime(9, 5));
    // Beta's item below passes the same 1, so both feeds describe one torrent and merge into a
    // single row.
    FeedItem known = item(alpha, QStringLiteral("Known"), 1, 12, day);
    known.category = QStringLiteral("Linux");
    FeedItem unknown = item(alpha, QStringLiteral("Unknown"), 2);
    // Size 0 and counts of -1 stand for unknown; such cells stay empty instead of showing "0 B" or
    // "-1".
    unknown.size = 0;
    unknown.seeders = -1;
    unknown.leechers = -1;
    take(alpha.id, {known, unknown});
    // Beta lists the same torrent with more seeders.
    take(beta.id, {item(beta, QStringLiteral("Known elsewhere"), 1, 30)});
    show(aggregator->feed());

    EXPECT_EQ(cellOf(known, "title"), "Known");
    EXPECT_EQ(cellOf(known, "size"), formatBytes(known.size));
    // The seeds cell shows Beta's 30, not the 12 of Alpha's copy, and the provider cell counts the
    // one other provider as "+1".
    EXPECT_EQ(cellOf(known, "seeders"), "30");
    EXPECT_EQ(cellOf(known, "published"), "2024-03-01 09:05");
    EXPECT_EQ(cellOf(known, "provider"), "Alpha +1");
    EXPECT_EQ(cellOf(known, "category"), "Linux");
    for (const char* column : {"size", "seeders", "leechers", "published"})
        EXPECT_EQ(cellOf(unknown, column), QString()) << column;
    EXPECT_EQ(cellOf(unknown, "provider"), "Alpha");
    // Dated items first, newest first.
    EXPECT_EQ(table->table()->displayedKeys(), (QStringList{known.key(), unknown.key()}));
}

TEST_F(FeedTableTest, StateIconTellsWhatBecameOfTheItem)
{
    startWith({alpha});
    const FeedItem inList = item(alpha, QStringLiteral("Already here"), 1);
    const FeedItem seen = item(alpha, QStringLiteral("Taken before"), 2);
    const FeedItem fresh = item(alpha, QStringLiteral("Fresh magnet"), 3);
    FeedItem fileOnly = item(alpha, QStringLiteral("Only a file"), 4);
    fileOnly.magnet.clear();
    fileOnly.infoHash.clear();
    fileOnly.link = QStringLiteral("https://tracker.invalid/4.torrent");
    // The engine lists a torrent with inList's info hash; tick() lets the controller read that
    // list.
    engine.list.append(ScriptedEngine::torrent(inList.infoHash, QStringLiteral("Already here")));
    tick();
    // Downloading marks seen as seen. inList was never downloaded, so its state can only come from
    // the torrent list.
    ASSERT_TRUE(test::await(aggregator->download(seen)));
    ASSERT_FALSE(aggregator->isSeen(inList));

    show({inList, seen, fresh, fileOnly});
    struct Case {
        FeedItem item;
        FeedItemState::Kind kind;
        Icon icon;
        QString tooltip;
    };
    const Case cases[] = {
        {inList, FeedItemState::inList, Icon::checkCircle, "In your torrent list"},
        {seen, FeedItemState::seen, Icon::history, "Added before"},
        {fresh, FeedItemState::magnet, Icon::link, "Magnet link"},
        {fileOnly, FeedItemState::torrentFile, Icon::torrentFile, ".torrent file"},
    };
    for (const Case& c : cases) {
        // The state is checked directly and also through the tooltip the user sees.
        const FeedItemState state = feedItemState(c.item, controller.get(), aggregator.get(), table->palette());
        EXPECT_EQ(state.kind, c.kind) << c.item.title.toStdString();
        EXPECT_EQ(state.icon, c.icon) << c.item.title.toStdString();
        EXPECT_EQ(stateTooltip(*table, c.item.key()), c.tooltip) << c.item.title.toStdString();
    }
    // The check is painted green, the history mark grey, and only there.
    EXPECT_GT(pixelsNear(inList, HlColors::upload), 4);
    EXPECT_EQ(pixelsNear(seen, HlColors::upload), 0);
    EXPECT_GT(pixelsNear(seen, HlColors::paused), 4);
}

TEST_F(FeedTableTest, FooterCountsRowsAndNamesTheSelection)
{
    startWith({alpha});
    const QList<FeedItem> items = {item(alpha, QStringLiteral("One"), 1), item(alpha, QStringLiteral("Two"), 2),
                                   item(alpha, QStringLiteral("Three"), 3), item(alpha, QStringLiteral("Four"), 4)};
    show(items);
    // With nothing selected both footer buttons are disabled. One selected row enables them with a
    // plain "Download"; a count appears only from two rows up.
    EXPECT_EQ(table->countLabel()->text(), "4 items");
    EXPECT_EQ(table->downloadButton()->text(), "Download");
    EXPECT_FALSE(table->downloadButton()->isEnabled());
    EXPECT_FALSE(table->addStoppedButton()->isEnabled());
    EXPECT_EQ(table->addStoppedButton()->text(), "Add stopped");

    clickRow(items[0]);
    EXPECT_EQ(table->downloadButton()->text(), "Download");
    EXPECT_TRUE(table->downloadButton()->isEnabled());
    EXPECT_TRUE(table->addStoppedButton()->isEnabled());

    clickRow(items[1], Qt::ControlModifier);
    clickRow(items[2], Qt::ControlModifier);
    EXPECT_EQ(table->downloadButton()->text(), "Download 3");
    EXPECT_EQ(table->selectedItems().size(), 3);

    // Control-clicking each selected row again deselects it, so the buttons disable once more.
    clickRow(items[0], Qt::ControlModifier);
    clickRow(items[1], Qt::ControlModifier);
    clickRow(items[2], Qt::ControlModifier);
    EXPECT_TRUE(table->selectedItems().isEmpty());
    EXPECT_EQ(table->downloadButton()->text(), "Download");
    EXPECT_FALSE(table->downloadButton()->isEnabled());
    EXPECT_FALSE(table->addStoppedButton()->isEnabled());
}

TEST_F(FeedTableTest, DownloadingSeveralSaysHowManyWereAdded)
{
    struct Case {
        const char* name;
        int magnets;
        int refusedCount;
        QStringList expected;
    };
    // Each refused item gives one error notice. The successes give one summary notice: a count for
    // several, the title for one, none when nothing was added.
    const Case cases[] = {
        {"two of three", 2, 1, {"Added 2 torrents"}},
        {"one of three", 1, 2, {"Added \"Magnet 0\""}},
        {"none", 0, 2, {}},
    };
    startWith({alpha});
    for (const Case& c : cases) {
        // Notices are cleared and show rebuilds the table, so no case sees another's results.
        notices.clear();
        QList<FeedItem> items;
        // The refused ones come first, so a single success is not simply the first item.
        for (int i = 0; i < c.refusedCount; ++i)
            items.append(refused(alpha, QStringLiteral("Refused %1").arg(i)));
        for (int i = 0; i < c.magnets; ++i)
            items.append(item(alpha, QStringLiteral("Magnet %1").arg(i), 100 + i));
        show(items);
        // A click on the first row and a shift-click on the last select the whole list.
        clickRow(items.first());
        clickRow(items.last(), Qt::ShiftModifier);
        ASSERT_EQ(table->selectedItems().size(), items.size()) << c.name;
        QTest::mouseClick(table->downloadButton(), Qt::LeftButton);
        // The "none" case waits for zero plain notices and only its two errors.
        waitForAdds(int(c.expected.size()), c.refusedCount);
        EXPECT_EQ(plainNotices(), c.expected) << c.name;
        EXPECT_EQ(errorNotices(), c.refusedCount) << c.name;
    }
}

TEST_F(FeedTableTest, AddStoppedAddsTheSelectionPausedAndDownloadUsesTheDefault)
{
    startWith({alpha});
    const FeedItem one = item(alpha, QStringLiteral("One"), 1);
    show({one});
    clickRow(one);

    // Add stopped sets startPaused whatever the settings say.
    QTest::mouseClick(table->addStoppedButton(), Qt::LeftButton);
    waitForAdds(1, 0);
    ASSERT_TRUE(engine.lastAddOptions);
    EXPECT_TRUE(engine.lastAddOptions->startPaused);
    EXPECT_EQ(plainNotices(), QStringList{"Added \"One\""});

    QTest::mouseClick(table->downloadButton(), Qt::LeftButton);
    waitForAdds(2, 0);
    // Download then follows startOnAdd, and adding the same item a second time still reaches the
    // engine.
    EXPECT_EQ(engine.lastAddOptions->startPaused, !settings->settings().startOnAdd);
    EXPECT_EQ(engine.callsTo(QStringLiteral("addMagnet")).size(), 2);
}

TEST_F(FeedTableTest, DoubleClickDownloadsThatRow)
{
    startWith({alpha});
    const FeedItem one = item(alpha, QStringLiteral("One"), 1);
    const FeedItem two = item(alpha, QStringLiteral("Two"), 2);
    show({one, two});
    // Only the double-clicked row is added: one addMagnet with two's magnet, a notice with its
    // title, and two marked seen.
    QTest::mouseDClick(table->table()->viewport(), Qt::LeftButton, {}, rowCentre(*table, two.key()));
    waitForAdds(1, 0);
    EXPECT_EQ(engine.callsTo(QStringLiteral("addMagnet")), QStringList{QStringLiteral("addMagnet ") + two.magnet});
    EXPECT_EQ(plainNotices(), QStringList{"Added \"Two\""});
    EXPECT_TRUE(aggregator->isSeen(two));
}

TEST_F(FeedTableTest, ContextMenuActsOnTheSelectionAndCopiesLinks)
{
    startWith({alpha});
    FeedItem one = item(alpha, QStringLiteral("One"), 1);
    one.detailsUrl = QStringLiteral("https://site.invalid/one");
    FeedItem two = item(alpha, QStringLiteral("Two"), 2);
    two.magnet.clear();
    // Nothing listens there: adding it fails at once.
    two.link = QStringLiteral("http://127.0.0.1:9/two.torrent");
    const FeedItem three = item(alpha, QStringLiteral("Three"), 3);
    show({one, two, three});

    // A secondary click outside the selection selects that row alone.
    clickRow(three);
    clickRow(one, {}, Qt::RightButton);
    EXPECT_EQ(table->selectedItems(), QList<FeedItem>{one});
    QMenu* menu = table->openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(texts, (QStringList{"Download", "Add stopped", "—", "Copy magnet / torrent link",
                                  "Copy details page URL"}));
    // With a details page, copyDetails copies that page's address.
    menu->findChild<QAction*>(QStringLiteral("copyDetails"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://site.invalid/one");
    menu->close();
    settle();

    // Within a multiple selection the menu keeps it; links come one per line.
    clickRow(two, Qt::ControlModifier);
    clickRow(two, {}, Qt::RightButton);
    EXPECT_EQ(table->selectedItems(), (QList<FeedItem>{one, two}));
    menu = table->openMenu();
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(QStringLiteral("copyLink"))->trigger();
    // two has no magnet, so its link is copied instead, one line per selected item.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), one.magnet + "\n" + two.link);
    // Without a details page the download link is copied.
    menu->findChild<QAction*>(QStringLiteral("copyDetails"))->trigger();
    // Only two's link is copied, not one's details page, so this action follows the right-clicked
    // row rather than the whole selection.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), two.link);

    menu->findChild<QAction*>(QStringLiteral("addStopped"))->trigger();
    // Add stopped acts on both rows: one succeeds, and two's unreachable link gives the single
    // error.
    waitForAdds(1, 1);
    EXPECT_TRUE(engine.lastAddOptions->startPaused);
    EXPECT_EQ(plainNotices(), QStringList{"Added \"One\""});
}

TEST_F(FeedTableTest, SelectionKeepsTheKeysThatStayAcrossNewItems)
{
    startWith({alpha});
    const FeedItem one = item(alpha, QStringLiteral("One"), 1);
    const FeedItem two = item(alpha, QStringLiteral("Two"), 2);
    const FeedItem three = item(alpha, QStringLiteral("Three"), 3);
    show({one, two, three});
    clickRow(one);
    clickRow(three, Qt::ControlModifier);
    EXPECT_EQ(table->downloadButton()->text(), "Download 2");

    // Fresh copies of the same items (as after a refresh), one of them gone.
    FeedItem again = three;
    again.seeders = 99;
    // setItems matches the selection by key. three's copy with new seeders stays selected, one
    // leaves with its row, and the footer drops to a plain "Download" over 2 items.
    table->setItems({again, two});
    EXPECT_EQ(table->selectedItems(), QList<FeedItem>{again});
    EXPECT_EQ(table->downloadButton()->text(), "Download");
    EXPECT_EQ(table->countLabel()->text(), "2 items");
    EXPECT_TRUE(table->table()->isSelected(three.key()));
    EXPECT_FALSE(table->table()->isSelected(one.key()));
}
