/*
 * Tests FilesTab: its columns and sort keys, the download-order toolbar, the context menu, opening
 * files, resetting the selection and a menu choice made after the torrent has gone. The showFiles
 * helper adds torrent 1 unless a test already did, starts the controller unless it is running,
 * then shows the panel and selects the torrent. Interactions use real mouse events on the table
 * viewport. Results are read from the scripted engine's recorded calls and sent levels or
 * priorities, and from the controller's file order. File-order saves finish later, so tests wait
 * with called() or eventually() before they assert.
 */
#include "app/ui/details/files_tab.h"
#include "app/ui/theme.h"
#include "details_fixture.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>

#include <cmath>

using namespace hl;
using namespace hl::test;

namespace {

// Separators are recorded as "-" so the expected lists show where the menu's groups split.
QStringList actionTexts(const QMenu& menu)
{
    QStringList out;
    for (QAction* a : menu.actions())
        out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Returns the first action whose text matches exactly, or nullptr; callers dereference the result
// directly.
QAction* actionNamed(const QMenu& menu, const QString& text)
{
    for (QAction* a : menu.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

class FilesTabTest : public DetailsFixture {
protected:
    // Torrent 1 (when the test has not added it) with `count` files of 1000
    // bytes, file 0 complete; shown on the Files tab.
    FilesTab* showFiles(int count)
    {
        // The check keeps a torrent that a test built with its own files; in that case `count` is
        // ignored, which is why some tests pass 0.
        if (!engine.detailsByHash.contains(hashOf(1))) {
            TorrentDetails& d = addTorrent(1);
            for (int i = 0; i < count; ++i)
                d.files.append(ScriptedEngine::file(i, 1000, i == 0 ? 1000 : 250));
        }
        // The controller is created only once, so a test that already called started() is not
        // restarted.
        if (!controller)
            started();
        showPanel();
        select({1});
        return page<FilesTab>(QStringLiteral("Files"));
    }


    static QPoint rowCentre(FilesTab* tab, const QString& key)
    {
        // Looks up the key's current display row, so a click lands on the intended file under any
        // sort.
        return tab->table()->rowRect(tab->table()->displayRowOfKey(key)).center();
    }

    void click(FilesTab* tab, const QString& key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(tab->table()->viewport(), Qt::LeftButton, modifiers, rowCentre(tab, key));
    }

    // Presses the right button, then polls for up to 2000 ms until the active popup is a QMenu. It
    // returns nullptr on timeout, and the tests assert against that.
    QMenu* rightClick(FilesTab* tab, const QString& key)
    {
        QTest::mousePress(tab->table()->viewport(), Qt::RightButton, {}, rowCentre(tab, key));
        QMenu* menu = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        }, 2000);
        return shown ? menu : nullptr;
    }

    // Runs until the engine saw a call to `method` (file-order saves complete
    // on the store's writer).
    bool called(const QString& method) { return eventually([&] { return engine.countOf(method) > 0; }); }
};

TEST_F(FilesTabTest, ColumnsShowRankSizeProgressAndPriority)
{
    TorrentDetails& d = addTorrent(1);
    // File 0 has zero bytes, file 1 is partly downloaded and marked skip, and file 2 is complete.
    d.files = {ScriptedEngine::file(0, 0, 0, FilePriority::high), ScriptedEngine::file(1, 2048, 512, FilePriority::skip),
               ScriptedEngine::file(2, 4096, 4096, FilePriority::low)};
    d.files[1].path = QStringLiteral("Torrent 1/b.mkv");
    started();
    FilesTab* tab = showFiles(0);
    ASSERT_NE(tab, nullptr);
    auto* table = tab->table();

    QStringList titles;
    QList<double> widths;
    QList<double> minimums;
    for (int c = 0; c < table->columnCount(); ++c) {
        titles.append(table->columnInfo(c).title);
        widths.append(table->columnInfo(c).width);
        minimums.append(table->columnInfo(c).minWidth);
    }
    EXPECT_EQ(titles, (QStringList{"#", "Name", "Size", "Done", "%", "Priority"}));
    EXPECT_EQ(widths, (QList<double>{44, 360, 80, 80, 110, 120}));
    EXPECT_EQ(minimums, (QList<double>{32, 40, 40, 40, 40, 40}));
    EXPECT_EQ(table->columnInfo(0).tooltip,
              QStringLiteral("Download order. ∞ = no order set (Move Up / Down to set one)"));
    // An empty sort column means the table opens in engine order.
    EXPECT_EQ(table->sortColumn(), QString());

    const auto texts = [&](int row) {
        QStringList out;
        for (int c = 0; c < table->columnCount(); ++c)
            out.append(table->cellText(row, c));
        return out;
    };
    // The zero-byte file shows "100%". Every rank is "∞" because no order has been set yet.
    EXPECT_EQ(texts(0), (QStringList{"∞", "file0.bin", "0 B", "0 B", "100%", "High"}));
    EXPECT_EQ(texts(1), (QStringList{"∞", "Torrent 1/b.mkv", "2.0 kB", "512 B", "25.0%", "Don't Download"}));
    EXPECT_EQ(texts(2), (QStringList{"∞", "file2.bin", "4.0 kB", "4.0 kB", "100%", "Low"}));

    // A zero-byte file counts as complete: its bar is green.
    const QImage image = table->viewport()->grab().toImage();
    const QRect pct = table->headerSectionRect(4);
    const QRect row0 = table->rowRect(0);
    // Samples 10 pixels into the % column of row 0, in viewport coordinates, and requires each
    // channel to be within 12 of the upload colour.
    const QColor left = image.pixelColor(pct.left() + 10 - table->horizontalScrollBar()->value(), row0.center().y());
    EXPECT_LT(std::abs(left.green() - HlColors::upload.green()), 12);
    EXPECT_LT(std::abs(left.red() - HlColors::upload.red()), 12);
    EXPECT_LT(std::abs(left.blue() - HlColors::upload.blue()), 12);
}

TEST_F(FilesTabTest, SortKeys)
{
    TorrentDetails& d = addTorrent(1);
    d.files = {ScriptedEngine::file(0, 300, 300, FilePriority::low), ScriptedEngine::file(1, 100, 10, FilePriority::high),
               ScriptedEngine::file(2, 200, 150, FilePriority::skip), ScriptedEngine::file(3, 400, 0)};
    d.files[0].path = QStringLiteral("b");
    d.files[1].path = QStringLiteral("C");
    d.files[2].path = QStringLiteral("a");
    d.files[3].path = QStringLiteral("d");
    started();
    // Files 3 then 1 are in the download order.
    test::await(controller->moveFiles(hashOf(1), {3}, FileMove::up));
    test::await(controller->moveFiles(hashOf(1), {1}, FileMove::up));
    FilesTab* tab = showFiles(0);
    ASSERT_NE(tab, nullptr);
    auto* table = tab->table();

    struct Case {
        const char* column;
        QList<QString> ascending;
    };
    // Path sorting is case-insensitive: "C" falls between "b" and "d". Traced values: sizes 100,
    // 200, 300, 400; done 0, 10, 150, 300; fractions 0, 0.1, 0.75, 1; priorities skip, low,
    // normal, high.
    const Case cases[] = {
        {"order", {"3", "1", "0", "2"}},
        {"path", {"2", "0", "1", "3"}},
        {"size", {"1", "2", "0", "3"}},
        {"done", {"3", "1", "2", "0"}},
        {"pct", {"3", "1", "2", "0"}},
        {"prio", {"2", "0", "3", "1"}},
    };
    for (const Case& c : cases) {
        table->setSort(QString::fromUtf8(c.column), true);
        const QList<QString> keys = table->displayedKeys();
        if (QByteArray(c.column) == "order") {
            // Unranked files share the last key; only the ranked ones have a defined place.
            EXPECT_EQ(keys.mid(0, 2), c.ascending.mid(0, 2));
        } else {
            EXPECT_EQ(keys, c.ascending) << c.column;
        }
    }
    EXPECT_EQ(table->cellText(table->displayRowOfKey("3"), 0), QStringLiteral("1"));
    EXPECT_EQ(table->cellText(table->displayRowOfKey("1"), 0), QStringLiteral("2"));
}

TEST_F(FilesTabTest, OrderBarOnlyForMoreThanThreeFiles)
{
    // Between counts the panel is reset, the controller disposed and dropped, and the engine
    // replaced, so the next showFiles builds a fresh torrent with the new file count.
    for (const int count : {3, 4}) {
        FilesTab* tab = showFiles(count);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->orderBar()->isVisible(), count > 3) << count;
        panel.reset();
        controller->dispose();
        controller.reset();
        engine = ScriptedEngine();
    }
}

TEST_F(FilesTabTest, OrderButtonsFollowTheSelectionAndReachTheEngine)
{
    FilesTab* tab = showFiles(5);
    ASSERT_NE(tab, nullptr);
    const QList<FileMove> moves{FileMove::up, FileMove::down, FileMove::top, FileMove::bottom, FileMove::clear};
    const QStringList tips{"Move Up", "Move Down", "Move to Top", "Move to Bottom", "Remove from Order"};
    for (int i = 0; i < moves.size(); ++i) {
        QToolButton* b = tab->orderButton(moves[i]);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->toolTip(), tips[i]);
        EXPECT_EQ(b->size(), QSize(28, 26));
        // With nothing selected, every order button starts disabled.
        EXPECT_FALSE(b->isEnabled()) << i;
    }
    EXPECT_EQ(tab->orderExplanation(),
              QStringLiteral("All files in their normal order (∞). Select files and move them up to download them first."));

    click(tab, "3");
    EXPECT_EQ(tab->selectedIndices(), (QList<std::int64_t>{3}));
    for (const FileMove m : {FileMove::up, FileMove::down, FileMove::top, FileMove::bottom})
        EXPECT_TRUE(tab->orderButton(m)->isEnabled());
    // The file is not ranked yet, so only Remove from Order stays disabled.
    EXPECT_FALSE(tab->orderButton(FileMove::clear)->isEnabled());

    // Move Up puts the file into the order: first, so the highest level.
    tab->orderButton(FileMove::up)->click();
    ASSERT_TRUE(called("setFileLevels"));
    // One level per file, in index order; only file 3's entry differs from the rest.
    EXPECT_EQ(engine.levelsSent.value(hashOf(1)), (QList<int>{2, 2, 2, 7, 2}));
    ASSERT_TRUE(eventually([&] { return tab->table()->cellText(tab->table()->displayRowOfKey("3"), 0) == "1"; }));
    EXPECT_EQ(controller->fileRankOf(hashOf(1), 3), 1);
    EXPECT_TRUE(tab->orderButton(FileMove::clear)->isEnabled());
    EXPECT_EQ(tab->orderExplanation(),
              QStringLiteral("1 file ordered, downloaded first from #1. Others (∞) follow by priority."));

    // Ctrl-click adds file 1; Move to Top puts it in front of file 3.
    click(tab, "1", Qt::ControlModifier);
    // selectedIndices follows click order: 3 first, then 1.
    EXPECT_EQ(tab->selectedIndices(), (QList<std::int64_t>{3, 1}));
    tab->orderButton(FileMove::top)->click();
    ASSERT_TRUE(eventually([&] { return controller->fileRankOf(hashOf(1), 1).has_value(); }));
    // After Move to Top on both files, the stored order is exactly {3, 1}.
    EXPECT_EQ(controller->fileOrderFor(hashOf(1))->order, (QList<std::int64_t>{3, 1}));

    // Remove from Order empties it.
    tab->orderButton(FileMove::clear)->click();
    // Clearing drops the torrent's whole file order, and rank cells go back to "∞" once the table
    // refreshes.
    ASSERT_TRUE(eventually([&] { return !controller->fileOrderFor(hashOf(1)).has_value(); }));
    ASSERT_TRUE(eventually([&] { return tab->table()->cellText(tab->table()->displayRowOfKey("3"), 0) == "∞"; }));
}

TEST_F(FilesTabTest, ContextMenuSelectsTheClickedFileAndSetsPriorities)
{
    FilesTab* tab = showFiles(4);
    ASSERT_NE(tab, nullptr);
    click(tab, "0");
    QMenu* menu = rightClick(tab, "2");
    ASSERT_NE(menu, nullptr);
    // Right-clicking outside the selection makes the clicked file the selection.
    EXPECT_EQ(tab->selectedIndices(), (QList<std::int64_t>{2}));
    EXPECT_EQ(actionTexts(*menu), (QStringList{"High", "Normal", "Low", "Don't Download", "-", "Move Up", "Move Down",
                                               "Move to Top", "Move to Bottom", "-", "Open"}));
    actionNamed(*menu, QStringLiteral("High"))->trigger();
    menu->close();
    ASSERT_TRUE(called("setFilePriorities"));
    // Only the clicked file gets High; the other three keep the normal priority that
    // ScriptedEngine::file gives them here.
    EXPECT_EQ(engine.prioritiesSent.value(hashOf(1)),
              (QList<FilePriority>{FilePriority::normal, FilePriority::normal, FilePriority::high, FilePriority::normal}));
}

TEST_F(FilesTabTest, ContextMenuOffersRemoveFromOrderOnlyForRankedFiles)
{
    FilesTab* tab = showFiles(4);
    ASSERT_NE(tab, nullptr);
    test::await(controller->moveFiles(hashOf(1), {1}, FileMove::up));
    ASSERT_TRUE(eventually([&] { return tab->table()->cellText(tab->table()->displayRowOfKey("1"), 0) == "1"; }));

    QMenu* menu = rightClick(tab, "1");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(actionTexts(*menu).contains(QStringLiteral("Remove from Order")));
    menu->close();
    // Letting the closed popup go before the next right-click keeps rightClick from finding the
    // old menu.
    QApplication::processEvents();

    // Several files selected, one of them ranked: still offered.
    click(tab, "2", Qt::ControlModifier);
    menu = rightClick(tab, "2");
    ASSERT_NE(menu, nullptr);
    // Right-clicking a file that is already selected keeps the two-file selection.
    EXPECT_EQ(tab->selectedIndices(), (QList<std::int64_t>{1, 2}));
    EXPECT_TRUE(actionTexts(*menu).contains(QStringLiteral("Remove from Order")));
    menu->close();
    QApplication::processEvents();

    menu = rightClick(tab, "3");
    ASSERT_NE(menu, nullptr);
    // The offer depends on the selected files having a rank; file 3 alone has none.
    EXPECT_FALSE(actionTexts(*menu).contains(QStringLiteral("Remove from Order")));

    // Don't Download on a ranked file takes it out of the order.
    menu->close();
    QApplication::processEvents();
    menu = rightClick(tab, "1");
    ASSERT_NE(menu, nullptr);
    // Clearing the calls makes called() wait for this choice's setFileLevels and not an earlier
    // one.
    engine.clearCalls();
    actionNamed(*menu, QStringLiteral("Don't Download"))->trigger();
    menu->close();
    ASSERT_TRUE(called("setFileLevels"));
    // File 1 was the only ranked file, so Don't Download on it leaves no order at all.
    EXPECT_FALSE(controller->fileOrderFor(hashOf(1)).has_value());
    EXPECT_EQ(engine.levelsSent.value(hashOf(1)), (QList<int>{4, 0, 4, 4}));
}

TEST_F(FilesTabTest, OpenAndDoubleClickOpenTheFile)
{
    FilesTab* tab = showFiles(2);
    ASSERT_NE(tab, nullptr);
    QTest::mouseDClick(tab->table()->viewport(), Qt::LeftButton, {}, rowCentre(tab, "1"));
    ASSERT_TRUE(called("openPath"));
    // Double-click and the Open action both send openPath with the file's path under /downloads.
    EXPECT_EQ(engine.callsTo("openPath"), (QStringList{"openPath /downloads/file1.bin"}));

    engine.clearCalls();
    QMenu* menu = rightClick(tab, "0");
    ASSERT_NE(menu, nullptr);
    actionNamed(*menu, QStringLiteral("Open"))->trigger();
    menu->close();
    ASSERT_TRUE(called("openPath"));
    EXPECT_EQ(engine.callsTo("openPath"), (QStringList{"openPath /downloads/file0.bin"}));
}

TEST_F(FilesTabTest, SelectionStartsEmptyForEachTorrent)
{
    FilesTab* tab = showFiles(4);
    ASSERT_NE(tab, nullptr);
    click(tab, "2");
    EXPECT_EQ(tab->selectedIndices(), (QList<std::int64_t>{2}));
    select({});
    select({1});
    // The page is fetched again from the panel because reselecting the torrent may give a
    // different page object.
    tab = qobject_cast<FilesTab*>(panel->currentPage());
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->selectedIndices().isEmpty());
    EXPECT_FALSE(tab->orderButton(FileMove::up)->isEnabled());
}

TEST_F(FilesTabTest, AMenuChoiceAfterTheTorrentVanishedDoesNothing)
{
    FilesTab* tab = showFiles(4);
    ASSERT_NE(tab, nullptr);
    QMenu* menu = rightClick(tab, "1");
    ASSERT_NE(menu, nullptr);
    QPointer<QMenu> guard = menu;
    QAction* up = actionNamed(*menu, QStringLiteral("Move Up"));
    // Emptying the engine's lists makes the next poll drop the torrent.
    engine.list.clear();
    engine.detailsByHash.clear();
    engine.clearCalls();
    // The torrent is gone; the page goes with it.
    ASSERT_TRUE(pollUntil([&] { return controller->torrents().isEmpty(); }));
    // Runs pending deferred deletes so the page really goes before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panel->currentPage(), nullptr);
    // The QPointer guard is needed because the menu may be destroyed along with its page; the
    // action is triggered only if the menu still exists.
    if (guard) {
        up->trigger();
        menu->close();
    }
    QApplication::processEvents();
    // A late menu choice must cause no details request, no level change and no notice.
    EXPECT_EQ(engine.countOf("details"), 0);
    EXPECT_EQ(engine.countOf("setFileLevels"), 0);
    EXPECT_TRUE(notices.isEmpty());
}
