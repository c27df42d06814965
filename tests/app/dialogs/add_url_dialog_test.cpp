/*
 * Tests the dialog that adds torrents from typed or pasted text. Each non-blank line becomes one
 * add, all with the same folder, label and start choice. Lines starting with any case of "magnet:"
 * go to the engine as magnet links, and lines that are neither magnet links nor web addresses go
 * as local torrent files. A parameterized suite checks which clipboard texts are offered as the
 * starting address when no initial text is given. Other tests cover the defaults, trimming, a
 * failed line that keeps the dialog open, blank text, and closing while adds are held. In that
 * last case the adds still run, and the failures are named in a notice.
 */
#include "dialog_fixture.h"

#include "app/ui/dialogs/add_url_dialog.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/growing_text_edit.h"
#include "app/ui/widgets/folder_field.h"
#include "app/ui/widgets/label_field.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>

using namespace hl;
using namespace hl::test;

namespace {

// Two magnet links that differ only in their hash.
const QString kMagnetA = QStringLiteral("magnet:?xt=urn:btih:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kMagnetB = QStringLiteral("magnet:?xt=urn:btih:bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");

class AddUrl : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        startWithPreviews();
    }

    // An initial text fills the address field; the empty default leaves the dialog free to read
    // the clipboard.
    AddUrlDialog* openDialog(const QString& initial = {})
    {
        auto* dialog = new AddUrlDialog(context(), initial, screen.get());
        open(dialog);
        return dialog;
    }
};

// The clipboard text, the text the dialog is opened with, and the address field text expected
// afterwards.
struct ClipboardCase {
    QString clipboard;
    QString initial;
    QString expected;
};

// Lets gtest describe a failing parameter by its clipboard and initial text instead of raw bytes.
void PrintTo(const ClipboardCase& c, std::ostream* out)
{
    *out << "clipboard \"" << c.clipboard.toStdString() << "\", initial \"" << c.initial.toStdString() << '"';
}

class AddUrlClipboard : public AddUrl, public ::testing::WithParamInterface<ClipboardCase> {};

} // namespace

TEST_P(AddUrlClipboard, OffersOnlyTorrentAddressesFromTheClipboard)
{
    // The clipboard is set before the dialog opens, since the dialog reads it when it opens.
    QApplication::clipboard()->setText(GetParam().clipboard);
    AddUrlDialog* dialog = openDialog(GetParam().initial);
    EXPECT_EQ(dialog->addressField()->toPlainText(), GetParam().expected);
}

// Accepted: a magnet link trimmed of spaces and newline, and https addresses ending in ".torrent",
// in any case. Rejected: other https pages, ftp addresses and plain words.
INSTANTIATE_TEST_SUITE_P(
    Dialog, AddUrlClipboard,
    ::testing::Values(
        ClipboardCase{QStringLiteral("  ") + kMagnetA + QStringLiteral("\n"), QString(), kMagnetA},
        ClipboardCase{QStringLiteral("https://example.org/files/x.torrent"), QString(),
                      QStringLiteral("https://example.org/files/x.torrent")},
        ClipboardCase{QStringLiteral("https://example.org/about"), QString(), QString()},
        ClipboardCase{QStringLiteral("ftp://example.org/x.torrent"), QString(), QString()},
        ClipboardCase{QStringLiteral("just some words"), QString(), QString()},
        ClipboardCase{QStringLiteral("MAGNET:?xt=urn:btih:AAAA"), QString(), QStringLiteral("MAGNET:?xt=urn:btih:AAAA")},
        ClipboardCase{QStringLiteral("HTTPS://example.org/X.TORRENT"), QString(),
                      QStringLiteral("HTTPS://example.org/X.TORRENT")},
        ClipboardCase{kMagnetA, kMagnetB, kMagnetB})); // an initial text never reads the clipboard

TEST_F(AddUrl, StartsWithTheSettingsAndTheKnownLabels)
{
    AddUrlDialog* dialog = openDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add Torrent from URL or Magnet"));
    EXPECT_EQ(dialog->addressField()->placeholderText(), QStringLiteral("magnet:?xt=urn:btih:…"));
    EXPECT_EQ(dialog->folderField()->text(), QStringLiteral("/downloads"));
    EXPECT_TRUE(dialog->startCheck()->isChecked());
    EXPECT_EQ(dialog->startCheck()->text(), QStringLiteral("Start torrent"));
    EXPECT_TRUE(dialog->addressField()->hasFocus());
    // The address field starts three lines tall.
    EXPECT_EQ(dialog->addressField()->shownLines(), 3);
}

TEST_F(AddUrl, AddsEveryLineWithTheCommonChoices)
{
    AddUrlDialog* dialog = openDialog();
    // Types magnet A with leading spaces, an empty line, a line of spaces, and magnet B with
    // trailing spaces. addresses() trims the lines and drops the blanks, leaving two.
    QTest::keyClicks(dialog->addressField(), QStringLiteral("  ") + kMagnetA);
    QTest::keyClick(dialog->addressField(), Qt::Key_Return);
    QTest::keyClick(dialog->addressField(), Qt::Key_Return);
    QTest::keyClicks(dialog->addressField(), QStringLiteral("   "));
    QTest::keyClick(dialog->addressField(), Qt::Key_Return);
    QTest::keyClicks(dialog->addressField(), kMagnetB + QStringLiteral("  "));
    // The folder and label are typed with stray spaces, and start is unticked, which must become
    // startPaused.
    dialog->folderField()->lineEdit()->clear();
    QTest::keyClicks(dialog->folderField()->lineEdit(), QStringLiteral("/media/tv "));
    QTest::keyClicks(dialog->labelField()->lineEdit(), QStringLiteral(" Series"));
    click(dialog->startCheck());
    EXPECT_EQ(dialog->addresses(), (QList<QString>{kMagnetA, kMagnetB}));

    click(dialog->addButton());
    EXPECT_EQ(result(), QDialog::Accepted);
    // One addMagnet call per line, in order.
    EXPECT_EQ(engine.callsTo(QStringLiteral("addMagnet")),
              (QStringList{QStringLiteral("addMagnet ") + kMagnetA, QStringLiteral("addMagnet ") + kMagnetB}));
    ASSERT_TRUE(engine.lastAddOptions.has_value());
    EXPECT_EQ(engine.lastAddOptions->savePath, QStringLiteral("/media/tv"));
    EXPECT_TRUE(engine.lastAddOptions->startPaused);
    // The label is trimmed of its leading space and applied to the added torrent.
    EXPECT_EQ(controller->labelOf(engine.addAnswer), QStringLiteral("Series"));
}

TEST_F(AddUrl, AFailedLineKeepsTheDialogWithEveryLine)
{
    // A typed line that is neither a magnet link nor a web address names a local file.
    engine.failOn(QStringLiteral("addTorrentFile"), QStringLiteral("No such file"));
    // The middle line is a local path, and the engine is set to fail on it.
    const QString text = kMagnetA + QStringLiteral("\n/nowhere/missing.torrent\n") + kMagnetB;
    AddUrlDialog* dialog = openDialog(text);
    click(dialog->addButton());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_TRUE(dialog->addButton()->isEnabled());
    EXPECT_EQ(dialog->addressField()->toPlainText(), text);
    // Both magnet lines are still added around the failed line, and the text is kept whole so the
    // user can retry.
    EXPECT_EQ(engine.countOf(QStringLiteral("addMagnet")), 2);
    EXPECT_EQ(engine.callsTo(QStringLiteral("addTorrentFile")),
              QStringList{QStringLiteral("addTorrentFile /nowhere/missing.torrent")});
    EXPECT_EQ(messages(), QStringList{QStringLiteral("No such file")});

    engine.clearFailures();
    click(dialog->addButton()); // adds every line again
    EXPECT_EQ(result(), QDialog::Accepted);
    // The retry adds both magnets again: 2 + 2 = 4 calls.
    EXPECT_EQ(engine.countOf(QStringLiteral("addMagnet")), 4);
}

TEST_F(AddUrl, BlankTextDoesNothing)
{
    // Only spaces and newlines, so there is no line to add and the dialog stays open.
    AddUrlDialog* dialog = openDialog(QStringLiteral("  \n\n   "));
    click(dialog->addButton());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_TRUE(engine.calls.filter(QStringLiteral("add")).isEmpty());
    click(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    EXPECT_EQ(result(), QDialog::Rejected);
}

TEST_F(AddUrl, ClosedWhileAddingItStillAddsEveryLineAndNamesTheFailures)
{
    struct Case {
        QString name;
        QStringList lines;
        int magnets;          // lines that reach the engine as magnet links
        QStringList notAdded; // lines the closing notice names
    };
    // A magnet link with an upper-case scheme and a 40-character hash.
    const QString upper = QStringLiteral("MAGNET:?xt=urn:btih:") + QString(40, QLatin1Char('b'));
    const QList<Case> cases = {
        {QStringLiteral("all good"), {kMagnetA, kMagnetB}, 2, {}},
        {QStringLiteral("one fails"), {kMagnetA, QStringLiteral("no-such.torrent"), upper}, 2,
         {QStringLiteral("no-such.torrent")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Resets calls, failures and notices for each case. addTorrentFile always fails, so
        // "no-such.torrent" is the one line that cannot be added.
        engine.calls.clear();
        engine.clearFailures();
        engine.failOn(QStringLiteral("addTorrentFile"), QStringLiteral("No such file"));
        notices.clear();
        previews.holdAdds = true;
        AddUrlDialog* dialog = openDialog(c.lines.join(QLatin1Char('\n')));
        click(dialog->addButton());
        EXPECT_TRUE(dialog->isBusy());
        EXPECT_TRUE(dialog->addButton()->isBusy());
        EXPECT_FALSE(dialog->addButton()->isEnabled());
        click(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")));
        EXPECT_EQ(result(), QDialog::Rejected);
        // Runs pending deferred deletions so the dialog is destroyed before the held adds are
        // released.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        previews.holdAdds = false;
        previews.releaseAdds();
        // In "one fails", magnet A and the upper-case link are the two lines that reach addMagnet.
        ASSERT_TRUE(eventually([&] { return engine.countOf(QStringLiteral("addMagnet")) == c.magnets; }));
        // The notice text expected for the lines that were not added.
        const QString closing = AddUrlDialog::notAddedText(c.notAdded);
        if (c.notAdded.isEmpty()) {
            // An absent message cannot be waited for, so the event loop runs a fixed number of
            // times before checking that no failure notice appeared.
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            EXPECT_FALSE(messages().join('\n').contains(QStringLiteral("could not be added")));
        } else {
            ASSERT_TRUE(eventually([&] { return messages().contains(closing); }));
            EXPECT_TRUE(closing.contains(QStringLiteral("no-such.torrent")));
        }
        // Any case of "magnet:" is a magnet link; the engine gets it in lower case.
        for (const QString& call : engine.callsTo(QStringLiteral("addMagnet")))
            EXPECT_TRUE(call.startsWith(QStringLiteral("addMagnet magnet:?xt=urn:btih:"))) << call.toStdString();
    }
}

TEST(AddUrlLines, SplitsTrimsAndDropsBlankLines)
{
    // Lines split at "\r\n", "\r" and "\n"; spaces and tabs are trimmed, and blank lines are
    // dropped.
    EXPECT_EQ(AddUrlDialog::linesOf(QStringLiteral(" a \r\n\n  \tb\rc\n")),
              (QList<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // Text made only of blanks yields no lines.
    EXPECT_TRUE(AddUrlDialog::linesOf(QStringLiteral(" \n \n")).isEmpty());
}
