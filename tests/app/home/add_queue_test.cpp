/*
 * Exercises AddQueue, which shows one add dialog at a time for incoming open requests and holds
 * the others as waiting. The fixture emits file or magnet open requests from the controller. It
 * then counts top-level QDialog windows, reads the queue's waiting count, waiting label and
 * apply-to-all check, and checks the scripted engine's inspect and add calls. The cases cover a
 * large burst producing a single dialog, the kMaxWaiting bound with one refusal notice per burst,
 * how apply-to-all and cancel decide the fate of the rest, a magnet waiting behind a file, and a
 * file-picker command that ends only with its last file.
 */
#include "app/ui/actions/hl_actions.h"
#include "app/ui/dialogs/add_queue.h"
#include "app/ui/dialogs/add_torrent_dialog.h"
#include "app/ui/dialogs/add_url_dialog.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/pickers.h"
#include "app/ui/widgets/folder_field.h"
#include "home_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace hl::test {
namespace {

class AddQueueTest : public HomeFixture {
protected:
    // The queue belonging to the shown page's context, the same one addFromUrl and addTorrentFiles
    // are given.
    AddQueue& queue() const { return AddQueue::of(page->context()); }

    // A distinct path per index lets tests compare the order of inspections and adds, e.g. 3 gives
    // /tmp/burst/3.torrent.
    static QString pathOf(int n) { return QStringLiteral("/tmp/burst/%1.torrent").arg(n); }

    // Emits one request per index in ascending order, then processes events once so the queue has
    // taken them all before the caller looks.
    void openFiles(int first, int count)
    {
        for (int n = first; n < first + count; ++n)
            emit controller->openRequest(OpenRequest(OpenTorrentFileRequest{pathOf(n)}));
        QApplication::processEvents();
    }

    // Dialogs that exist as windows, shown or not.
    static int dialogWindows()
    {
        // Counts hidden dialogs too, so a dialog left alive but unseen would still raise the
        // count.
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            count += qobject_cast<QDialog*>(w) != nullptr ? 1 : 0;
        return count;
    }

    // Counts only visible dialogs, used after the queue settles to prove none is left on screen.
    static int shownDialogs()
    {
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            count += qobject_cast<QDialog*>(w) != nullptr && w->isVisible() ? 1 : 0;
        return count;
    }

    // The add-torrent dialog on screen, once its file is inspected.
    AddTorrentDialog* readyFileDialog()
    {
        // After the 5 s wait times out, the last value found is returned, which may be null or not
        // yet ready; callers assert it is non-null.
        AddTorrentDialog* dialog = nullptr;
        QTest::qWaitFor([&] {
            dialog = qobject_cast<AddTorrentDialog*>(queue().dialog());
            return dialog && dialog->isVisible() && dialog->phase() == AddTorrentDialog::Phase::ready;
        }, 5000);
        return dialog;
    }

    // ASSERT_NE in a void helper only leaves the helper, so a missing button records a failure and
    // skips the click while the test continues.
    static void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Counts messages with the refusal wording, so tests can tell one notice per burst from
    // several.
    int refusedNotices() const
    {
        int count = 0;
        for (const QString& message : messages())
            count += message.contains(QStringLiteral("were not opened")) ? 1 : 0;
        return count;
    }
};

// A notice (a refused launch argument, say) or the window coming to the
// front must not close the dialog the user is answering, nor drop the queue.
TEST_F(AddQueueTest, NoticesAndRaisingTheWindowLeaveTheDialogOpen)
{
    withTorrents(0);
    show();
    // Two files leave one waiting behind the shown dialog, so the waiting count afterwards shows
    // that the queue was kept.
    openFiles(0, 2);
    AddTorrentDialog* dialog = readyFileDialog();
    ASSERT_NE(dialog, nullptr);
    emit controller->notice(AppNotice{QStringLiteral("Could not open 1 item"), true});
    QApplication::processEvents();
    page->window()->raise();
    page->window()->activateWindow();
    // Gives the notice and the window activation time to run their event handling before the
    // dialog is checked.
    QTest::qWait(200);
    EXPECT_TRUE(queue().dialog() == dialog && dialog->isVisible());
    EXPECT_EQ(queue().waiting(), 1);
}

// For 500 requests, the first gets the dialog and 499 wait. Choosing a folder, ticking
// apply-to-all and accepting then adds all 500 in arrival order with that save path, and only the
// first file is ever inspected.
TEST_F(AddQueueTest, ABurstOfOpenRequestsShowsOneDialogThatCanAddThemAll)
{
    withTorrents(0);
    show();
    openFiles(0, 500);

    EXPECT_EQ(dialogWindows(), 1) << "one add dialog, however many requests";
    EXPECT_EQ(queue().waiting(), 499);
    AddTorrentDialog* dialog = readyFileDialog();
    ASSERT_NE(dialog, nullptr);
    // Only the first path has been inspected at this point; the waiting ones are not inspected
    // ahead of time.
    EXPECT_EQ(engine.callsTo(QStringLiteral("inspectTorrentFile")), QStringList({"inspectTorrentFile " + pathOf(0)}));
    ASSERT_NE(queue().waitingLabel(), nullptr);
    EXPECT_EQ(queue().waitingLabel()->text(), QStringLiteral("499 more torrents waiting"));
    EXPECT_TRUE(queue().waitingLabel()->isVisible());
    ASSERT_NE(queue().applyToAllCheck(), nullptr);
    EXPECT_TRUE(queue().applyToAllCheck()->isVisible());
    EXPECT_FALSE(queue().applyToAllCheck()->isChecked());

    // The folder is set before accepting, so the last add's save path shows the dialog's choices
    // were reused for the others.
    dialog->folderField()->setText(QStringLiteral("/data/burst"));
    click(queue().applyToAllCheck());
    click(dialog->okButton());

    // Up to 60 s is allowed for all 500 adds to be recorded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.countOf(QStringLiteral("addTorrentFile")) == 500; }, 60000));
    QStringList expected;
    for (int n = 0; n < 500; ++n)
        expected.append(QStringLiteral("addTorrentFile ") + pathOf(n));
    EXPECT_EQ(engine.callsTo(QStringLiteral("addTorrentFile")), expected) << "every torrent, in the order they came";
    ASSERT_TRUE(engine.lastAddOptions.has_value());
    EXPECT_EQ(engine.lastAddOptions->savePath, QStringLiteral("/data/burst")) << "the dialog's choices for all";
    QApplication::processEvents();
    // Events are processed first so the closing dialog is no longer visible when counted.
    EXPECT_EQ(shownDialogs(), 0);
    EXPECT_EQ(queue().waiting(), 0);
    EXPECT_EQ(engine.countOf(QStringLiteral("inspectTorrentFile")), 1) << "no dialog for the others";
}

TEST_F(AddQueueTest, BeyondTheBoundRequestsAreRefusedWithOneNoticePerBurst)
{
    withTorrents(0);
    show();
    // Of 1 + kMaxWaiting + 37 requests, the first is shown, the next kMaxWaiting wait, and the
    // last 37 are refused, so the notice text is refusedText(37).
    const int over = 37;
    openFiles(0, 1 + AddQueue::kMaxWaiting + over);

    EXPECT_EQ(dialogWindows(), 1);
    EXPECT_EQ(queue().waiting(), AddQueue::kMaxWaiting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return refusedNotices() > 0; }, 5000));
    EXPECT_TRUE(messages().contains(AddQueue::refusedText(over)));
    EXPECT_TRUE(AddQueue::refusedText(over).contains(QStringLiteral("37")));
    // Waiting three burst intervals means a second notice for the same burst would already have
    // appeared.
    QTest::qWait(3 * AddQueue::kBurstMs);
    EXPECT_EQ(refusedNotices(), 1) << "one notice for the whole burst";

    // A later burst is told about on its own.
    openFiles(5000, 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return refusedNotices() == 2; }, 5000));
    EXPECT_EQ(messages().constLast(), AddQueue::refusedText(5));
    EXPECT_EQ(dialogWindows(), 1);
}

// Three files are queued, so the first dialog shows 2 waiting. Without apply-to-all, OK adds one
// and Cancel adds none, and the second file's dialog follows with 1 waiting. With apply-to-all, OK
// adds all 3, Cancel adds none, and no dialog is left.
TEST_F(AddQueueTest, EachAnswerCoversOneTorrentUnlessAppliedToAll)
{
    struct Case {
        QString name;
        bool applyToAll;
        bool accept;
        int addsAfterFirst;     // engine adds once the first dialog closed and the queue settled
        int dialogsAfterFirst;  // dialogs shown then
        QString nextWaitingText; // what the next dialog says, when there is one
    };
    const QList<Case> cases = {
        {QStringLiteral("add one"), false, true, 1, 1, QStringLiteral("1 more torrents waiting")},
        {QStringLiteral("skip one"), false, false, 0, 1, QStringLiteral("1 more torrents waiting")},
        {QStringLiteral("add all"), true, true, 3, 0, QString()},
        {QStringLiteral("skip all"), true, false, 0, 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        resetAll();
        withTorrents(0);
        show();
        openFiles(0, 3);
        AddTorrentDialog* dialog = readyFileDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(queue().waitingLabel()->text(), QStringLiteral("2 more torrents waiting"));
        if (c.applyToAll)
            click(queue().applyToAllCheck());
        // The cancel button is found by its object name, and the OK button is cast so both
        // branches have one button type.
        click(c.accept ? static_cast<QAbstractButton*>(dialog->okButton())
                       : dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")));
        // When no dialog should follow, the queue must be empty; otherwise the second file must
        // have been inspected and its dialog must be visible.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            if (engine.countOf(QStringLiteral("addTorrentFile")) != c.addsAfterFirst)
                return false;
            if (c.dialogsAfterFirst == 0)
                return queue().dialog() == nullptr && queue().waiting() == 0;
            auto* next = qobject_cast<AddTorrentDialog*>(queue().dialog());
            return engine.countOf(QStringLiteral("inspectTorrentFile")) == 2 && next && next->isVisible();
        }, 10000));
        QApplication::processEvents();
        EXPECT_EQ(shownDialogs(), c.dialogsAfterFirst);
        if (c.dialogsAfterFirst > 0) {
            EXPECT_EQ(queue().waitingLabel()->text(), c.nextWaitingText);
            // The newest inspection is of pathOf(1), so the queue moved on in order.
            EXPECT_EQ(engine.callsTo(QStringLiteral("inspectTorrentFile")).constLast(),
                      QStringLiteral("inspectTorrentFile ") + pathOf(1));
        }
    }
}

// A file then a magnet are requested. Cancelling the file's dialog brings up the magnet in an
// add-URL dialog, still as the only dialog window. With nothing behind it, the waiting line and
// apply-to-all check are hidden.
TEST_F(AddQueueTest, AMagnetLinkWaitsBehindAFileAndTheLineHidesWhenNoneWait)
{
    withTorrents(0);
    show();
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:") + hashOf(7);
    emit controller->openRequest(OpenRequest(OpenTorrentFileRequest{pathOf(0)}));
    emit controller->openRequest(OpenRequest(OpenMagnetRequest{magnet}));
    QApplication::processEvents();
    AddTorrentDialog* first = readyFileDialog();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(queue().waitingLabel()->text(), QStringLiteral("1 more torrents waiting"));
    click(first->findChild<QPushButton*>(QStringLiteral("cancelButton")));

    AddUrlDialog* second = openDialog<AddUrlDialog>();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->addresses(), QList<QString>({magnet}));
    // One window means the file dialog was closed, not left behind the URL dialog.
    EXPECT_EQ(dialogWindows(), 1);
    ASSERT_NE(queue().applyToAllCheck(), nullptr);
    EXPECT_FALSE(queue().applyToAllCheck()->isVisible()) << "nothing waits behind the last one";
    EXPECT_FALSE(queue().waitingLabel()->isVisible());
}

TEST_F(AddQueueTest, PickedFilesWaitBehindOneDialogAndTheCommandEndsWithTheLast)
{
    withTorrents(0);
    show();
    // The picker is replaced so the command gets three paths without a real file dialog; it is
    // cleared once the dialog is ready, so the replacement does not outlive this test.
    pickers::setFilesPicker([](QWidget*, QString, QString) { return QList<QString>({pathOf(0), pathOf(1), pathOf(2)}); });
    auto task = HlActions::addTorrentFiles(page->context());
    AddTorrentDialog* dialog = readyFileDialog();
    pickers::setFilesPicker(nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialogWindows(), 1);
    EXPECT_EQ(queue().waitingLabel()->text(), QStringLiteral("2 more torrents waiting"));
    click(queue().applyToAllCheck());
    click(dialog->okButton());
    // The command's task only finishes after the third file has been added, so awaiting it here is
    // enough before checking all three adds.
    await(std::move(task));
    EXPECT_EQ(engine.callsTo(QStringLiteral("addTorrentFile")),
              QStringList({"addTorrentFile " + pathOf(0), "addTorrentFile " + pathOf(1), "addTorrentFile " + pathOf(2)}));
}

} // namespace
} // namespace hl::test
