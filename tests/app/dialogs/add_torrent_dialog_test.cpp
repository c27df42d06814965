/*
 * Tests the dialog that adds a torrent file. The dialog inspects the file for a preview and shows
 * its files with ticks, a folder, a label and start options. On OK it passes the choices to the
 * controller, which calls the scripted engine. The fixture makes the preview source answer with a
 * ten-file torrent of 1 kB per file. The source can hold back the preview (hold/release) or the
 * add (holdAdds/releaseAdds), so the loading and busy states can be seen. The last test checks
 * prioritiesFor, which turns the ticks into per-index file priorities.
 */
#include "dialog_fixture.h"

#include "app/ui/dialogs/add_torrent_dialog.h"
#include "app/ui/dialogs/elided_label.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/preview_files_model.h"
#include "app/ui/dialogs/progress_ring.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/folder_field.h"
#include "app/ui/widgets/label_field.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTreeView>

using namespace hl;
using namespace hl::test;

namespace {

// The path the preview source is asked to inspect and the engine is asked to add; these tests only
// compare it against recorded calls.
const QString kPath = QStringLiteral("/tmp/big-buck-bunny.torrent");
// Expected after "Hash: " in the dialog's hash label.
const QString kHash = QStringLiteral("cccccccccccccccccccccccccccccccccccccccc");

// Builds ten files at indices 0 to 9 with 1024 bytes each. The total is 10 * 1024 = 10240 bytes,
// shown as "10.0 kB".
TorrentPreview tenFiles()
{
    TorrentPreview p;
    p.hash = kHash;
    p.name = QStringLiteral("Big Buck Bunny");
    p.totalSize = 10 * 1024;
    for (int i = 0; i < 10; ++i) {
        TorrentFileEntry f = ScriptedEngine::file(i, 1024, 0);
        f.path = QStringLiteral("Big Buck Bunny/part%1.mkv").arg(i);
        p.files.append(f);
    }
    return p;
}

// Clicks the tick of a file in the list.
void clickTick(QTreeView* view, int row)
{
    const QModelIndex index = view->model()->index(row, 0);
    // Scrolls the row into view first so visualRect lies inside the viewport and the click lands
    // on the row.
    view->scrollTo(index);
    QStyleOptionViewItem option;
    // Builds the style option the view paints the item with, including the check indicator. The
    // style can then give the exact rectangle where the tick is drawn, since a click elsewhere on
    // the row may not toggle it.
    option.initFrom(view);
    option.rect = view->visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect tick = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    // visualRect is in viewport coordinates, so the click goes to the viewport rather than to the
    // view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tick.center());
}

class AddTorrent : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // Sets the preview before startWithPreviews, so each dialog inspects the ten-file torrent
        // unless a test changes the preview first.
        previews.preview = tenFiles();
        startWithPreviews();
    }

    AddTorrentDialog* openDialog()
    {
        // open is the fixture's helper; result() later reports whether the dialog was accepted or
        // rejected.
        auto* dialog = new AddTorrentDialog(context(), kPath, screen.get());
        open(dialog);
        return dialog;
    }
};

} // namespace

TEST_F(AddTorrent, LoadsThePreviewIntoTheDialog)
{
    // Holding the preview keeps the dialog in its loading phase until release.
    previews.hold = true;
    previews.preview->comment = QStringLiteral("Rendered with Blender");
    previews.preview->isPrivate = true;
    AddTorrentDialog* dialog = openDialog();

    // The path was inspected exactly once.
    EXPECT_EQ(previews.inspected, QStringList{kPath});
    EXPECT_EQ(dialog->phase(), AddTorrentDialog::Phase::loading);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Add New Torrent"));
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    auto* ring = dialog->findChild<ProgressRing*>();
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());

    previews.release();
    // The released answer arrives through the event loop, so the test waits for the ready phase
    // instead of checking it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->phase() == AddTorrentDialog::Phase::ready; }));
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Big Buck Bunny"));
    EXPECT_EQ(dialog->titleLabel()->maxLines(), 2);
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    EXPECT_FALSE(ring->isVisible());
    EXPECT_EQ(dialog->filesModel()->rowCount(), 10);
    EXPECT_EQ(dialog->filesModel()->index(3, 0).data().toString(), QStringLiteral("Big Buck Bunny/part3.mkv"));
    // A file of 1024 bytes shows as "1.0 kB", and every file starts ticked.
    EXPECT_EQ(dialog->filesModel()->index(3, 1).data().toString(), QStringLiteral("1.0 kB"));
    EXPECT_EQ(dialog->filesModel()->index(3, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(dialog->sizeLabel()->text(), QStringLiteral("Size: 10.0 kB of 10.0 kB"));
    // Looks up a QLabel by object name and returns an empty string when it is missing, so an
    // absent label fails the comparison instead of crashing.
    auto fact = [dialog](const char* name) {
        auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    };
    EXPECT_EQ(fact("hashText"), QStringLiteral("Hash: ") + kHash);
    EXPECT_EQ(fact("privateText"), QStringLiteral("Private torrent (DHT/PeX disabled)"));
    auto* comment = dialog->findChild<ElidedLabel*>(QStringLiteral("commentText"));
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->text(), QStringLiteral("Comment: Rendered with Blender"));
    // The folder starts at the default save path from the fixture's settings.
    EXPECT_EQ(dialog->folderField()->text(), QStringLiteral("/downloads"));
    EXPECT_TRUE(dialog->startCheck()->isChecked());
    EXPECT_FALSE(dialog->sequentialCheck()->isChecked());
}

TEST_F(AddTorrent, APublicTorrentWithoutCommentShowsNeither)
{
    // Without hold, the preview answers before openDialog returns, so the phase is already ready.
    AddTorrentDialog* dialog = openDialog();
    ASSERT_EQ(dialog->phase(), AddTorrentDialog::Phase::ready);
    // For a public torrent with no comment, the two labels are not created at all, rather than
    // being hidden.
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("privateText")), nullptr);
    EXPECT_EQ(dialog->findChild<ElidedLabel*>(QStringLiteral("commentText")), nullptr);
}

TEST_F(AddTorrent, SendsTheChoicesToTheController)
{
    // choose acts on the open dialog, expected is what the engine must receive, label is what the
    // controller must record for the added torrent, and sizeText is the size label after choose.
    struct Case {
        const char* name;
        std::function<void(AddTorrentDialog*)> choose;
        AddTorrentOptions expected;
        QString label;
        QString sizeText;
    };
    // Only index 3 is skipped. When every file is wanted, the expected priorities are empty, as in
    // "defaults" and "none then all".
    QList<FilePriority> oneSkipped(10, FilePriority::normal);
    oneSkipped[3] = FilePriority::skip;
    const QList<Case> cases = {
        {"defaults", [](AddTorrentDialog*) {}, AddTorrentOptions{QStringLiteral("/downloads"), false, false, {}}, QString(),
         "Size: 10.0 kB of 10.0 kB"},
        {"one file unticked", [](AddTorrentDialog* d) { clickTick(d->fileView(), 3); },
         AddTorrentOptions{QStringLiteral("/downloads"), false, false, oneSkipped}, QString(), "Size: 9.0 kB of 10.0 kB"},
        {"select none",
         [](AddTorrentDialog* d) { click(d->findChild<QPushButton*>(QStringLiteral("selectNoneButton"))); },
         AddTorrentOptions{QStringLiteral("/downloads"), false, false, QList<FilePriority>(10, FilePriority::skip)}, QString(),
         "Size: 0 B of 10.0 kB"},
        {"none then all",
         [](AddTorrentDialog* d) {
             click(d->findChild<QPushButton*>(QStringLiteral("selectNoneButton")));
             click(d->findChild<QPushButton*>(QStringLiteral("selectAllButton")));
         },
         AddTorrentOptions{QStringLiteral("/downloads"), false, false, {}}, QString(), "Size: 10.0 kB of 10.0 kB"},
        {"emptied folder takes the default",
         [](AddTorrentDialog* d) { d->folderField()->lineEdit()->clear(); },
         AddTorrentOptions{QStringLiteral("/downloads"), false, false, {}}, QString(), "Size: 10.0 kB of 10.0 kB"},
        {"every option",
         [](AddTorrentDialog* d) {
             d->folderField()->lineEdit()->clear();
             QTest::keyClicks(d->folderField()->lineEdit(), QStringLiteral(" /media/films "));
             QTest::keyClicks(d->labelField()->lineEdit(), QStringLiteral("  Films "));
             click(d->startCheck());
             click(d->sequentialCheck());
         },
         AddTorrentOptions{QStringLiteral("/media/films"), true, true, {}}, QStringLiteral("Films"), "Size: 10.0 kB of 10.0 kB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the engine's record and torrent list and lets the controller catch up, so each
        // case starts without the torrent added by the previous one.
        engine.lastAddOptions.reset();
        engine.list.clear();
        test::await(controller->tick());
        AddTorrentDialog* dialog = openDialog();
        ASSERT_EQ(dialog->phase(), AddTorrentDialog::Phase::ready);
        c.choose(dialog);
        // One unticked 1 kB file leaves 9216 bytes, shown as "9.0 kB"; select none leaves "0 B".
        EXPECT_EQ(dialog->sizeLabel()->text(), c.sizeText);
        click(dialog->okButton());
        EXPECT_EQ(result(), QDialog::Accepted);
        ASSERT_TRUE(engine.lastAddOptions.has_value());
        EXPECT_EQ(*engine.lastAddOptions, c.expected);
        // The file added is the one the dialog was opened with.
        EXPECT_EQ(engine.callsTo(QStringLiteral("addTorrentFile")).last(), QStringLiteral("addTorrentFile ") + kPath);
        // The label is trimmed: "  Films " becomes "Films". With no label typed, the torrent gets
        // an empty one.
        EXPECT_EQ(controller->labelOf(engine.addAnswer), c.label);
    }
}

TEST_F(AddTorrent, StartsPausedWhenTheSettingsSaySo)
{
    AppSettings s = baseSettings();
    s.startOnAdd = false;
    s.defaultSavePath = QStringLiteral("/srv/torrents");
    // Restarts with settings where torrents do not start on add and a different default folder, so
    // the dialog must take both from the settings.
    startWithPreviews(s);
    AddTorrentDialog* dialog = openDialog();
    EXPECT_FALSE(dialog->startCheck()->isChecked());
    EXPECT_EQ(dialog->folderField()->text(), QStringLiteral("/srv/torrents"));
    click(dialog->okButton());
    EXPECT_EQ(result(), QDialog::Accepted);
    // An unticked start box becomes startPaused in the options.
    EXPECT_TRUE(engine.lastAddOptions->startPaused);
    EXPECT_EQ(engine.lastAddOptions->savePath, QStringLiteral("/srv/torrents"));
}

TEST_F(AddTorrent, AFileThatIsNotATorrentShowsTheFailure)
{
    // The preview source fails instead of answering, so the dialog opens straight into its failed
    // phase.
    previews.failure = QStringLiteral("Not a valid torrent file");
    AddTorrentDialog* dialog = openDialog();
    ASSERT_EQ(dialog->phase(), AddTorrentDialog::Phase::failed);
    EXPECT_EQ(dialog->failureLabel()->text(), QStringLiteral("Not a valid torrent file"));
    EXPECT_TRUE(dialog->failureLabel()->isVisible());
    EXPECT_EQ(dialog->failureLabel()->palette().color(QPalette::WindowText), HlColors::error);
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    EXPECT_FALSE(dialog->fileView()->isVisible());
    // OK is disabled, so this click must not reach the engine.
    click(dialog->okButton());
    EXPECT_EQ(engine.countOf(QStringLiteral("addTorrentFile")), 0);
    click(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    EXPECT_EQ(result(), QDialog::Rejected);
}

TEST_F(AddTorrent, AFailureIsShownWholeHoweverLong)
{
    const QString reason = QStringLiteral("bencoded nesting depth exceeded");
    // The folder has a 150-character run with no break, so wrapping cannot split it at a space.
    // The cases grow from one short line to text taller than the page.
    const QString folder = QStringLiteral("/home/someone/Downloads/incoming/") + QString(150, QLatin1Char('x'));
    struct Case {
        QString name;
        QString text;
    };
    const QList<Case> cases = {
        {QStringLiteral("short"), reason},
        {QStringLiteral("a path and the reason"),
         QStringLiteral("Could not load the torrent file at %1/film.torrent: %2").arg(folder, reason)},
        {QStringLiteral("many lines"),
         QStringList(12, QStringLiteral("The torrent file could not be read: ") + reason).join(QStringLiteral("; "))},
        {QStringLiteral("more than the page holds"), QStringList(120, reason).join(QStringLiteral(" / "))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        previews.failure = c.text;
        AddTorrentDialog* dialog = openDialog();
        ASSERT_TRUE(eventually([dialog] { return dialog->phase() == AddTorrentDialog::Phase::failed; }));
        QApplication::processEvents();
        ElidedLabel* label = dialog->failureLabel();
        EXPECT_EQ(label->text(), c.text) << "the whole message, not cut";
        ASSERT_TRUE(label->isVisible());
        // The label must be at least as tall as its text needs at its width, so no wrapped line is
        // clipped.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every wrapped line has room";
        // A last visible line ending in an ellipsis would mean the text was elided.
        EXPECT_FALSE(label->visibleLines(label->width()).constLast().endsWith(QStringLiteral("…"))) << "nothing elided";
        // What does not fit the page scrolls into view rather than being cut off.
        auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("failureScroll"));
        ASSERT_NE(scroll, nullptr);
        // Checks that the text wraps within the label and that the label ends within the scroll
        // viewport, so nothing runs off to the side.
        EXPECT_LE(label->minimumSizeHint().width(), label->width()) << "no line runs past the label's edge";
        EXPECT_LE(label->mapTo(scroll->viewport(), QPoint(label->width(), 0)).x(), scroll->viewport()->width())
            << "nor past the page's";
        // This is how much of the label lies below the viewport. The scroll bar must reach at
        // least that far; when the label fits, the value is negative and the check holds
        // trivially.
        const int hidden = label->height() - scroll->viewport()->height();
        EXPECT_GE(scroll->verticalScrollBar()->maximum(), hidden);
        click(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")));
        EXPECT_EQ(result(), QDialog::Rejected);
    }
}

TEST_F(AddTorrent, AFailedAddKeepsTheDialogAndItsChoices)
{
    AddTorrentDialog* dialog = openDialog();
    ASSERT_EQ(dialog->phase(), AddTorrentDialog::Phase::ready);
    // Makes a label and file choice before the failure, then has the next addTorrentFile call fail
    // with the given message.
    QTest::keyClicks(dialog->labelField()->lineEdit(), QStringLiteral("Films"));
    clickTick(dialog->fileView(), 0);
    engine.failOn(QStringLiteral("addTorrentFile"), QStringLiteral("The file is gone"));

    click(dialog->okButton());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    // The engine's failure text is shown to the user as the only message.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("The file is gone")});
    EXPECT_EQ(dialog->labelField()->text(), QStringLiteral("Films"));
    // File 0 stays unticked after the failure.
    EXPECT_FALSE(dialog->filesModel()->isWanted(0));

    engine.clearFailures();
    click(dialog->okButton()); // the same choices, added this time
    EXPECT_EQ(result(), QDialog::Accepted);
    // The retried add still skips file 0, and the label still applies.
    EXPECT_EQ(engine.lastAddOptions->filePriorities.value(0), FilePriority::skip);
    EXPECT_EQ(controller->labelOf(engine.addAnswer), QStringLiteral("Films"));
}

TEST_F(AddTorrent, BusyWhileTheControllerAdds)
{
    // Holding the add keeps the dialog busy, so the busy state can be checked.
    previews.holdAdds = true;
    AddTorrentDialog* dialog = openDialog();
    click(dialog->okButton());
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_TRUE(dialog->okButton()->isBusy());
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    auto* ring = dialog->okButton()->findChild<ProgressRing*>();
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    // The busy ring inside the OK button is 14 pixels wide.
    EXPECT_EQ(ring->width(), 14);
    click(dialog->okButton()); // a second click adds nothing more
    previews.releaseAdds();
    EXPECT_EQ(result(), QDialog::Accepted);
    // Only one add reached the engine despite the second click.
    EXPECT_EQ(engine.countOf(QStringLiteral("addTorrentFile")), 1);
}

TEST_F(AddTorrent, ClosingWhileInspectingLeavesNothingBehind)
{
    // Closes the dialog in two ways: with the cancel button, or by deleting it outright while the
    // preview is still held.
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy);
        previews.hold = true;
        AddTorrentDialog* dialog = openDialog();
        if (destroy)
            delete dialog;
        else
            click(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")));
        // Both ways are reported as rejected.
        EXPECT_EQ(result(), QDialog::Rejected);
        previews.release(); // the answer arrives for a dialog that is gone
        QCoreApplication::processEvents();
        // No add follows the late answer.
        EXPECT_EQ(engine.countOf(QStringLiteral("addTorrentFile")), 0);
    }
}

TEST_F(AddTorrent, ClosingWhileAddingDoesNotTouchTheDialog)
{
    previews.holdAdds = true;
    AddTorrentDialog* dialog = openDialog();
    click(dialog->okButton());
    click(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    EXPECT_EQ(result(), QDialog::Rejected);
    // Runs any pending deferred deletions, so a dialog scheduled with deleteLater is gone before
    // the add answers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    previews.releaseAdds();
    // The add still completes exactly once after the dialog has closed.
    EXPECT_TRUE(ControllerFixture::eventually([&] { return engine.countOf(QStringLiteral("addTorrentFile")) == 1; }));
}

TEST(AddTorrentPriorities, OneEntryPerIndexUpToTheLargest)
{
    // Builds entries with the given index and 10 bytes; only the index matters to prioritiesFor.
    auto file = [](std::int64_t index) { return ScriptedEngine::file(index, 10, 0); };
    const QList<TorrentFileEntry> sparse = {file(0), file(4), file(2)};
    // Ticks go by list position, not by file index. With all three ticked, prioritiesFor gives no
    // list at all.
    EXPECT_EQ(AddTorrentDialog::prioritiesFor(sparse, {true, true, true}), std::nullopt);
    // Position 1 holds index 4, so unticking it marks slot 4 as skip. The list has 4 + 1 = 5
    // slots, and indices 1 and 3, which no file has, stay normal.
    EXPECT_EQ(AddTorrentDialog::prioritiesFor(sparse, {true, false, true}),
              (QList<FilePriority>{FilePriority::normal, FilePriority::normal, FilePriority::normal,
                                   FilePriority::normal, FilePriority::skip}));
    // Indices no torrent can have get no slot.
    const QList<TorrentFileEntry> odd = {file(-3), file(1), file(std::int64_t{1} << 40)};
    // Indices -3 and 2^40 are dropped even though they are unticked. The largest kept index is 1,
    // so there are two slots, both normal.
    EXPECT_EQ(AddTorrentDialog::prioritiesFor(odd, {false, true, false}),
              (QList<FilePriority>{FilePriority::normal, FilePriority::normal}));
}
