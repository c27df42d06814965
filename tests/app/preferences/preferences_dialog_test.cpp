/*
 * Tests the PreferencesDialog frame: the thirteen page titles in order, the clamped opening page,
 * switching by clicking a row, the footer and button labels, and how the draft behaves across page
 * switches, Cancel, Apply and OK. The last test opens the dialog through HlActions with the
 * fixture's opener installed and checks its page, modality and parent.
 */
#include "preferences_fixture.h"

#include "app/ui/actions/hl_actions.h"
#include "app/ui/dialogs/elided_label.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/preferences/preferences_pages.h"
#include "app/ui/widgets/folder_field.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

using namespace hl;
using namespace hl::test;

namespace {

// The page index the dialog is opened with, the index it actually shows, and the title expected on
// that page.
struct PageCase {
    int asked;
    int shown;
    QString title;
};

// Names each parameterised case by its requested index in gtest output.
void PrintTo(const PageCase& c, std::ostream* out)
{
    *out << c.asked;
}

class PreferencesPageIndex : public PreferencesFixture, public ::testing::WithParamInterface<PageCase> {};

} // namespace

TEST_P(PreferencesPageIndex, OpensAtTheClampedPage)
{
    PreferencesDialog& d = openDialog(GetParam().asked);
    EXPECT_EQ(d.currentPage(), GetParam().shown);
    EXPECT_EQ(d.pageList()->currentRow(), GetParam().shown);
    auto* title = d.pageContent()->findChild<QLabel*>(QStringLiteral("pageTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), GetParam().title);
}

// Out-of-range requests are clamped to the ends: 15 shows page 12 and -1 shows page 0.
INSTANTIATE_TEST_SUITE_P(Frame, PreferencesPageIndex,
                         ::testing::Values(PageCase{15, 12, QStringLiteral("Remote Control")},
                                           PageCase{-1, 0, QStringLiteral("General")},
                                           PageCase{6, 6, QStringLiteral("Scheduler")},
                                           PageCase{10, 10, QStringLiteral("Torrent Sites")},
                                           PageCase{11, 11, QStringLiteral("Blocking")},
                                           PageCase{12, 12, QStringLiteral("Remote Control")}));

TEST_F(PreferencesFixture, ListsTheThirteenPagesInOrder)
{
    PreferencesDialog& d = openDialog();
    const QStringList expected = {
        QStringLiteral("General"),     QStringLiteral("UI Settings"), QStringLiteral("Directories"),
        QStringLiteral("Connection"),  QStringLiteral("Bandwidth"),   QStringLiteral("Seeding"),
        QStringLiteral("Scheduler"),   QStringLiteral("BitTorrent"),  QStringLiteral("Queueing"),
        QStringLiteral("Providers"),   QStringLiteral("Torrent Sites"), QStringLiteral("Blocking"),
        QStringLiteral("Remote Control"),
    };
    QStringList shown;
    for (int i = 0; i < d.pageList()->count(); ++i)
        shown.append(d.pageList()->item(i)->text());
    EXPECT_EQ(shown, expected);
    // The static count matches the list, and the dialog opens at its fixed kWidth by kHeight size.
    EXPECT_EQ(PreferencesDialog::pageCount(), 13);
    EXPECT_EQ(d.size(), QSize(PreferencesDialog::kWidth, PreferencesDialog::kHeight));
}

TEST_F(PreferencesFixture, ClickingARowSwitchesThePage)
{
    PreferencesDialog& d = openDialog();
    QListWidget* list = d.pageList();
    const QRect row = list->visualItemRect(list->item(4));
    // Items are painted on the list's viewport, so the click goes to the viewport at the centre of
    // row 4.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(d.currentPage(), 4);
    EXPECT_EQ(d.pageContent()->findChild<QLabel*>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Bandwidth"));
}

TEST_F(PreferencesFixture, FooterNamesTheSettingsFolder)
{
    PreferencesDialog& d = openDialog();
    // The footer is the fixed prefix followed by the store's folder path.
    EXPECT_EQ(d.footerText()->text(), QStringLiteral("Saved per user in ") + store->dir());
    EXPECT_EQ(d.cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(d.applyButton()->text(), QStringLiteral("Apply"));
    EXPECT_EQ(d.okButton()->text(), QStringLiteral("OK"));
}

TEST_F(PreferencesFixture, CancelAfterPageSwitchesDiscardsEveryChange)
{
    PreferencesDialog& d = openDialog();
    const AppSettings before = settings->settings();
    engine.appliedSettings.clear();

    flip(QStringLiteral("Start downloading automatically"));
    showPage(2);
    FolderField* save = find<FolderField>(QStringLiteral("savePathField"));
    ASSERT_NE(save, nullptr);
    QTest::keyClicks(save->lineEdit(), QStringLiteral("/elsewhere"));
    showPage(3);
    retype(numEdit(QStringLiteral("listenPort")), QStringLiteral("7000"));
    // collected() includes unapplied edits from all three pages, not only the current one.
    EXPECT_FALSE(d.collected() == before); // the draft holds the edits

    click(d.cancelButton());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // Lets any queued handling after the rejection run before checking that nothing reached the
    // settings or the engine.
    QApplication::processEvents();
    EXPECT_EQ(settings->settings(), before);
    EXPECT_TRUE(engine.appliedSettings.isEmpty());
}

TEST_F(PreferencesFixture, EditsSurviveSwitchingPages)
{
    PreferencesDialog& d = openDialog(3);
    QComboBox* type = find<QComboBox>(QStringLiteral("proxyType"));
    QTest::keyClick(type, Qt::Key_Down); // SOCKS5
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("proxyHost")), QStringLiteral("proxy.lan"));
    retype(numEdit(QStringLiteral("listenPort")), QStringLiteral("7000"));
    showPage(0);
    flip(QStringLiteral("Confirm before removing torrents"));
    showPage(3);

    EXPECT_EQ(find<QLineEdit>(QStringLiteral("proxyHost"))->text(), QStringLiteral("proxy.lan"));
    EXPECT_EQ(numEdit(QStringLiteral("listenPort"))->text(), QStringLiteral("7000"));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("proxyType"))->currentText(), QStringLiteral("SOCKS5"));
    // One Key_Down moves the combo to row 1, and the collected proxyType follows that row.
    EXPECT_EQ(d.collected().proxyType, 1);
    EXPECT_FALSE(d.collected().confirmOnDelete);
}

TEST_F(PreferencesFixture, ApplyKeepsTheDialogOpenAndCanApplyAgain)
{
    PreferencesDialog& d = openDialog(4);
    retype(numEdit(QStringLiteral("downloadLimitKBs")), QStringLiteral("300"));
    clickApply();
    ASSERT_TRUE(applied());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(settings->settings().downloadLimitKBs, 300);

    retype(numEdit(QStringLiteral("uploadLimitKBs")), QStringLiteral("50"));
    clickApply();
    ASSERT_TRUE(applied());
    EXPECT_EQ(settings->settings().uploadLimitKBs, 50);
    // The second Apply keeps the first applied value, so the draft is not reset by an apply.
    EXPECT_EQ(settings->settings().downloadLimitKBs, 300);
}

TEST_F(PreferencesFixture, ApplyThenCancelKeepsTheAppliedValues)
{
    PreferencesDialog& d = openDialog(0);
    flip(QStringLiteral("Keep running in the system tray when the window is closed"));
    clickApply();
    ASSERT_TRUE(applied());
    flip(QStringLiteral("Confirm before removing torrents"));
    click(d.cancelButton());
    QApplication::processEvents();

    // The tray switch flipped before Apply stays committed, while the delete confirmation flipped
    // after it is discarded by Cancel.
    EXPECT_FALSE(settings->settings().closeToTray);
    EXPECT_TRUE(settings->settings().confirmOnDelete);
}

TEST_F(PreferencesFixture, OkAppliesAndCloses)
{
    PreferencesDialog& d = openDialog(8);
    retype(numEdit(QStringLiteral("activeLimit")), QStringLiteral("40"));
    clickOk();
    // OK closes the dialog after the apply, so the test waits for it to become hidden.
    ASSERT_TRUE(eventually([&] { return !d.isVisible(); }));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(settings->settings().activeLimit, 40);
}

TEST_F(PreferencesFixture, ThePreferencesCommandOpensTheDialogAtItsPage)
{
    started();
    // Installs the fixture's opener so the command opens a dialog the test can find; it is reset
    // to nullptr at the end so later tests don't inherit it.
    HlActions::setPreferencesOpener(openPreferences);
    QCoro::Task<void> running = HlActions::preferences(context(), 6);
    PreferencesDialog* shown = nullptr;
    ASSERT_TRUE(eventually([&] {
        // The dialog is found by scanning visible top-level widgets, since the command's task
        // returns no handle to it.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<PreferencesDialog*>(w); d && d->isVisible())
                shown = d;
        }
        return shown != nullptr;
    }));
    EXPECT_EQ(shown->currentPage(), 6);
    EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
    EXPECT_EQ(shown->parentWidget(), screen.get());
    // Rejecting closes the dialog so the command's task can be awaited to completion.
    shown->reject();
    test::await(std::move(running));
    HlActions::setPreferencesOpener(nullptr);
}
