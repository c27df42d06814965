/*
 * Tests PromptDialog in its single-line and multi-line forms, using one options() builder with a
 * fixed title, label, hint and initial text of "Films". The field is a QLineEdit when single-line
 * and a GrowingTextEdit when multi-line. Single-line answers on Return, multi-line only through
 * OK, and Cancel or Escape rejects. Suggestion chips replace the field text without closing the
 * dialog, and without suggestions no chip container is made.
 */
#include "dialog_fixture.h"

#include "app/ui/dialogs/growing_text_edit.h"
#include "app/ui/dialogs/prompt_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace hl;
using namespace hl::test;

namespace {

class Prompt : public DialogFixture {
protected:
    // Gives every test the same texts so they can check what is shown; only the mode and the chips
    // change.
    static PromptOptions options(bool multiline, QList<QString> suggestions = {})
    {
        PromptOptions o;
        o.label = QStringLiteral("Label (empty to clear)");
        o.title = QStringLiteral("Set label");
        o.hint = QStringLiteral("udp://tracker.example:1337/announce");
        o.initial = QStringLiteral("Films");
        o.multiline = multiline;
        o.suggestions = std::move(suggestions);
        return o;
    }
};

} // namespace

TEST_F(Prompt, ShowsTitleLabelHintAndInitialText)
{
    for (bool multiline : {false, true}) {
        SCOPED_TRACE(multiline);
        PromptDialog dialog(options(multiline), screen.get());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set label"));
        EXPECT_EQ(dialog.text(), QStringLiteral("Films"));
        bool captioned = false;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            captioned = captioned || label->text() == QStringLiteral("Label (empty to clear)");
        EXPECT_TRUE(captioned);
        if (multiline) {
            auto* edit = qobject_cast<GrowingTextEdit*>(dialog.field());
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->placeholderText(), QStringLiteral("udp://tracker.example:1337/announce"));
        } else {
            auto* edit = qobject_cast<QLineEdit*>(dialog.field());
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->placeholderText(), QStringLiteral("udp://tracker.example:1337/announce"));
        }
    }
}

TEST_F(Prompt, SingleLineAnswersOnReturnUntrimmed)
{
    auto* dialog = new PromptDialog(options(false), screen.get());
    open(dialog);
    EXPECT_TRUE(dialog->field()->hasFocus());
    QTest::keyClicks(dialog->field(), QStringLiteral("  Series "));
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    EXPECT_EQ(result(), QDialog::Accepted);
    EXPECT_EQ(dialog->text(), QStringLiteral("  Series ")); // the initial text was selected, so typing replaced it
}

TEST_F(Prompt, MultiLineTakesReturnAsALineBreakAndAnswersOnlyThroughOk)
{
    auto* dialog = new PromptDialog(options(true), screen.get());
    open(dialog);
    auto* edit = qobject_cast<GrowingTextEdit*>(dialog->field());
    ASSERT_NE(edit, nullptr);
    // An empty-looking field already shows four lines before it grows.
    EXPECT_EQ(edit->shownLines(), 4);
    // The text expected at the end shows the cursor starts after "Films" with nothing selected, so
    // this Return breaks the line after it.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("udp://a:1/announce"));
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    // After the typed line and eight more Returns the text holds ten lines, but the shown height
    // stops at eight.
    EXPECT_EQ(edit->shownLines(), 8); // grows, up to eight lines
    click(dialog->findChild<QPushButton*>(QStringLiteral("okButton")));
    EXPECT_EQ(result(), QDialog::Accepted);
    EXPECT_EQ(dialog->text(), QStringLiteral("Films\nudp://a:1/announce") + QString(8, QLatin1Char('\n')));
}

TEST_F(Prompt, ChipsReplaceTheText)
{
    auto* dialog = new PromptDialog(options(false, {QStringLiteral("Linux"), QStringLiteral("Music")}), screen.get());
    open(dialog);
    const QList<QPushButton*> chips = dialog->chips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[1]->text(), QStringLiteral("Music"));
    // The second chip must start at least 6 pixels past the first chip's right edge, which also
    // places it in the same row.
    EXPECT_GE(chips[1]->x(), chips[0]->x() + chips[0]->width() + 6); // in one row, 6 pixels apart
    click(chips[1]);
    // A chip replaces the whole text rather than adding to it, as the switch from "Music" to
    // "Linux" shows.
    EXPECT_EQ(dialog->text(), QStringLiteral("Music"));
    click(chips[0]);
    EXPECT_EQ(dialog->text(), QStringLiteral("Linux"));
    EXPECT_TRUE(dialog->isVisible()); // a chip only fills the field
    click(dialog->findChild<QPushButton*>(QStringLiteral("okButton")));
    EXPECT_EQ(result(), QDialog::Accepted);
    EXPECT_EQ(dialog->text(), QStringLiteral("Linux"));
}

TEST_F(Prompt, CancelAndEscapeAnswerNothing)
{
    // Both ways out are checked: the Cancel button and Escape in the field.
    for (bool escape : {false, true}) {
        auto* dialog = new PromptDialog(options(false), screen.get());
        open(dialog);
        if (escape)
            QTest::keyClick(dialog->field(), Qt::Key_Escape);
        else
            click(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")));
        EXPECT_EQ(result(), QDialog::Rejected);
    }
}

TEST_F(Prompt, NoSuggestionsNoChips)
{
    PromptDialog dialog(options(false), screen.get());
    EXPECT_TRUE(dialog.chips().isEmpty());
    // Without suggestions, no chip container is created at all.
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("suggestionChips")), nullptr);
}
