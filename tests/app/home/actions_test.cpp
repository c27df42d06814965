/*
 * Tests the torrent actions through their dialogs and injected file pickers: removal with and
 * without confirmation, copying magnets, bandwidth limits, adding trackers, labels, opening
 * magnets, adding torrent files and moving storage. Each test selects torrents on the controller,
 * starts an action as a task, drives the dialog it opens with clicks or keys, awaits the task, and
 * checks the calls the scripted engine recorded.
 */
#include "app/ui/actions/hl_actions.h"
#include "app/ui/dialogs/add_url_dialog.h"
#include "app/ui/dialogs/bandwidth_dialog.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/growing_text_edit.h"
#include "app/ui/dialogs/prompt_dialog.h"
#include "app/ui/dialogs/remove_confirm_dialog.h"
#include "app/ui/pickers.h"
#include "home_fixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace hl::test {
namespace {

class ActionsTest : public HomeFixture {
protected:
    void TearDown() override
    {
        // The pickers are reset after every test, because an injected lambda can capture locals of
        // a test that has already ended.
        pickers::setFilesPicker(nullptr);
        pickers::setFolderPicker(nullptr);
        HomeFixture::TearDown();
    }

    UiContext context() const { return page->context(); }

    // Returns the first button whose text matches exactly, or null when none does.
    static QPushButton* buttonWithText(QWidget* dialog, const QString& text)
    {
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }
};

TEST_F(ActionsTest, RemoveWithoutConfirmationNeverDeletesData)
{
    AppSettings initial = baseSettings();
    initial.confirmOnDelete = false;
    withTorrents(2, initial);
    show();
    controller->select({hashOf(1), hashOf(2)});
    // With confirmation turned off, no dialog opens and every selected torrent is removed with its
    // data kept.
    await(HlActions::remove(context()));
    EXPECT_EQ(engine.callsTo("remove"), QStringList({"remove " + hashOf(1) + " false", "remove " + hashOf(2) + " false"}));
}

TEST_F(ActionsTest, RemoveAndDeleteDataAlwaysAsksWithTheBoxTicked)
{
    AppSettings initial = baseSettings();
    initial.confirmOnDelete = false;
    withTorrents(1, initial);
    show();
    controller->select({hashOf(1)});
    // Asking to delete data opens the dialog even with confirmation off, and its box starts
    // ticked.
    auto task = HlActions::remove(context(), true);
    auto* dialog = openDialog<RemoveConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->deleteCheck()->isChecked());
    EXPECT_EQ(dialog->removeButton()->text(), QStringLiteral("Remove + Delete Data"));
    dialog->deleteCheck()->setChecked(false);
    // Unticking the box changes the button label back, and the engine call then keeps the data.
    EXPECT_EQ(dialog->removeButton()->text(), QStringLiteral("Remove"));
    QTest::mouseClick(dialog->removeButton(), Qt::LeftButton);
    await(std::move(task));
    EXPECT_EQ(engine.callsTo("remove"), QStringList({"remove " + hashOf(1) + " false"}));
}

TEST_F(ActionsTest, RemoveConfirmedWithTheBoxTickedDeletesAndCancelDoesNothing)
{
    withTorrents(2);
    show();
    controller->select({hashOf(1)});
    {
        auto task = HlActions::remove(context());
        auto* dialog = openDialog<RemoveConfirmDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->deleteCheck()->isChecked());
        // Cancelling must end the task with no remove call at all.
        dialog->reject();
        await(std::move(task));
        EXPECT_EQ(engine.countOf("remove"), 0);
    }
    {
        auto task = HlActions::remove(context());
        auto* dialog = openDialog<RemoveConfirmDialog>();
        ASSERT_NE(dialog, nullptr);
        dialog->deleteCheck()->setChecked(true);
        QTest::mouseClick(dialog->removeButton(), Qt::LeftButton);
        await(std::move(task));
        EXPECT_EQ(engine.callsTo("remove"), QStringList({"remove " + hashOf(1) + " true"}));
    }
}

TEST_F(ActionsTest, CopyMagnetPutsOneLinePerSelectedTorrent)
{
    withTorrents(3);
    show();
    HlActions::copyMagnet(context());
    // With nothing selected, no success notice may appear.
    EXPECT_TRUE(notices->text().isEmpty() || !notices->isShowing());

    controller->select({hashOf(3), hashOf(1), hashOf(2)});
    HlActions::copyMagnet(context());
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("magnet:?xt=urn:btih:" + hashOf(3)));
    // Lines follow the order of selection (3, 1, 2), not the order of the hashes.
    EXPECT_TRUE(lines[1].startsWith("magnet:?xt=urn:btih:" + hashOf(1)));
    EXPECT_EQ(notices->text(), QStringLiteral("Magnet link copied"));
}

TEST_F(ActionsTest, BandwidthDialogStartsFromTheLimitsAndAppliesEmptyAsUnlimited)
{
    engine.list = {ScriptedEngine::torrent(hashOf(1), "a")};
    engine.list[0].downloadLimit = 1536;
    engine.list[0].uploadLimit = 10240;
    started();
    show();
    controller->select({hashOf(1)});
    auto task = HlActions::setLimits(context());
    auto* dialog = openDialog<BandwidthDialog>();
    ASSERT_NE(dialog, nullptr);
    // The fields show whole kB: 1536 B shows as "1" and 10240 B as "10".
    EXPECT_EQ(dialog->downloadField()->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog->uploadField()->text(), QStringLiteral("10"));
    dialog->downloadField()->clear();
    QPushButton* apply = buttonWithText(dialog, QStringLiteral("Apply"));
    ASSERT_NE(apply, nullptr);
    QTest::mouseClick(apply, Qt::LeftButton);
    await(std::move(task));
    // The cleared download field becomes 0, and the untouched upload field keeps 10 × 1024 =
    // 10240.
    EXPECT_EQ(engine.callsTo("setLimits"), QStringList({"setLimits " + hashOf(1) + " 0 10240"}));
}

TEST_F(ActionsTest, AddTrackersPassesOnlyTrimmedNonEmptyLines)
{
    struct Case {
        QString typed;
        QStringList expected;
    };
    // Surrounding spaces are trimmed and blank lines dropped; a text of only blanks leads to no
    // engine call.
    for (const Case& c : {Case{"  udp://a.test:1/announce \n\n   \nhttp://b.test/announce  \n",
                               {"addTrackers " + hashOf(1) + " udp://a.test:1/announce,http://b.test/announce"}},
                          Case{"   \n  \n", {}}}) {
        // Each case starts from a fresh fixture, so the previous case's calls and dialog cannot
        // leak into it.
        resetAll();
        withTorrents(1);
        show();
        controller->select({hashOf(1)});
        engine.clearCalls();
        auto task = HlActions::addTrackers(context());
        auto* dialog = openDialog<PromptDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add trackers"));
        dialog->setText(c.typed);
        QTest::mouseClick(buttonWithText(dialog, QStringLiteral("OK")), Qt::LeftButton);
        await(std::move(task));
        EXPECT_EQ(engine.callsTo("addTrackers"), c.expected);
    }
}

TEST_F(ActionsTest, AnEmptyLabelClearsTheLabelOfEverySelectedTorrent)
{
    withTorrents(3);
    show();
    controller->select({hashOf(1), hashOf(2)});
    await(controller->setLabel(QStringLiteral("Movies")));
    ASSERT_EQ(controller->countForLabel(QStringLiteral("Movies")), 2);

    auto task = HlActions::setLabel(context());
    auto* dialog = openDialog<PromptDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), QStringLiteral("Movies"));
    ASSERT_EQ(dialog->chips().size(), 1);
    auto* field = qobject_cast<QLineEdit*>(dialog->field());
    ASSERT_NE(field, nullptr);
    // A label of only spaces is treated as empty, which clears the label from both selected
    // torrents.
    field->setText(QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    await(std::move(task));
    EXPECT_EQ(controller->countForLabel(QStringLiteral("Movies")), 0);
    EXPECT_TRUE(controller->allLabels().isEmpty());
}

TEST_F(ActionsTest, OpenedMagnetSkipsTheDialogOnlyWhenSwitchedOff)
{
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:") + hashOf(9);
    {
        AppSettings initial = baseSettings();
        initial.showAddDialog = false;
        withTorrents(0, initial);
        show();
        emit controller->openRequest(OpenRequest(OpenMagnetRequest{magnet}));
        // With the add dialog switched off, the magnet is added directly, and no add dialog may be
        // visible afterwards.
        EXPECT_TRUE(QTest::qWaitFor([&] { return engine.countOf("addMagnet") == 1; }, 2000));
        QApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_EQ(qobject_cast<AddUrlDialog*>(w) && w->isVisible(), false);
    }
    resetAll();
    {
        withTorrents(0);
        show();
        emit controller->openRequest(OpenRequest(OpenMagnetRequest{magnet}));
        auto* dialog = openDialog<AddUrlDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->addresses(), QList<QString>({magnet}));
        // With the dialog on, the magnet only fills in the dialog, and nothing is added until the
        // user confirms.
        EXPECT_EQ(engine.countOf("addMagnet"), 0);
    }
}

TEST_F(ActionsTest, AddTorrentFilesAddsEachPickedFileAndCancelDoesNothing)
{
    AppSettings initial = baseSettings();
    initial.showAddDialog = false;
    withTorrents(0, initial);
    show();
    QString filterSeen;
    // An empty pick must add nothing; the filter is recorded to check that it offers .torrent
    // files.
    pickers::setFilesPicker([&](QWidget*, QString, QString filter) {
        filterSeen = filter;
        return QList<QString>();
    });
    await(HlActions::addTorrentFiles(context()));
    EXPECT_EQ(engine.countOf("addTorrentFile"), 0);
    EXPECT_TRUE(filterSeen.contains(QStringLiteral("*.torrent")));

    pickers::setFilesPicker([](QWidget*, QString, QString) {
        return QList<QString>({"/tmp/one.torrent", "/tmp/two.torrent"});
    });
    await(HlActions::addTorrentFiles(context()));
    EXPECT_EQ(engine.callsTo("addTorrentFile"), QStringList({"addTorrentFile /tmp/one.torrent",
                                                             "addTorrentFile /tmp/two.torrent"}));
}

TEST_F(ActionsTest, MoveStorageAsksForAFolderWithMoveHere)
{
    withTorrents(2);
    show();
    QString acceptSeen;
    pickers::setFolderPicker([&](QWidget*, QString, QString accept) -> std::optional<QString> {
        acceptSeen = accept;
        return QStringLiteral("/data/new");
    });
    await(HlActions::moveStorage(context()));
    // Without a selection, the picker is never called, so `acceptSeen` stays empty.
    EXPECT_TRUE(acceptSeen.isEmpty()) << "no selection, no picker";

    controller->select({hashOf(1), hashOf(2)});
    await(HlActions::moveStorage(context()));
    EXPECT_EQ(acceptSeen, QStringLiteral("Move Here"));
    // Each selected torrent is moved to the one folder that was picked.
    EXPECT_EQ(engine.callsTo("moveStorage"),
              QStringList({"moveStorage " + hashOf(1) + " /data/new", "moveStorage " + hashOf(2) + " /data/new"}));
}

} // namespace
} // namespace hl::test
