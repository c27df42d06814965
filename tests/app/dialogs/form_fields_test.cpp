/*
 * Tests the form widgets on their own: LabelField's suggestion filter and popup list,
 * FolderField's browse button, and FormSection's title styling. The filter cases are
 * parameterised: each typed text maps to the labels that contain it, ignoring case, kept in
 * kLabels order. The widget test moves focus from another line edit into the field and follows the
 * list as keys and a click arrive. The folder tests use the fixture's picker record, clearing
 * pickerStarts and setting pickerAnswer before each click on Browse.
 */
#include "dialog_fixture.h"

#include "app/ui/widgets/folder_field.h"
#include "app/ui/widgets/form_section.h"
#include "app/ui/widgets/label_field.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>

using namespace hl;
using namespace hl::test;

namespace {

struct SuggestionCase {
    QString typed;
    QList<QString> expected;
};

// gtest prints a parameter through this in failure messages, so a failing case shows its typed
// text.
void PrintTo(const SuggestionCase& c, std::ostream* out)
{
    *out << '"' << c.typed.toStdString() << '"';
}

class LabelSuggestions : public ::testing::TestWithParam<SuggestionCase> {};

// The mixed capitals test case-insensitive matching: "M" matches both "Movies" and "music".
const QList<QString> kLabels = {QStringLiteral("Movies"), QStringLiteral("music"), QStringLiteral("Linux")};

} // namespace

TEST_P(LabelSuggestions, ContainTheTypedTextIgnoringCase)
{
    EXPECT_EQ(LabelField::suggestionsFor(kLabels, GetParam().typed), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    LabelField, LabelSuggestions,
    ::testing::Values(SuggestionCase{QStringLiteral("mu"), {QStringLiteral("music")}},
                      SuggestionCase{QStringLiteral("M"), {QStringLiteral("Movies"), QStringLiteral("music")}},
                      SuggestionCase{QString(), kLabels},
                      SuggestionCase{QStringLiteral("LINUX"), {QStringLiteral("Linux")}},
                      SuggestionCase{QStringLiteral("in"), {QStringLiteral("Linux")}},
                      SuggestionCase{QStringLiteral("jazz"), {}}));

TEST(LabelFieldWidget, ListsWhileFocusedAndAClickPutsTheLabelIn)
{
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* field = new LabelField(kLabels, &window);
    field->move(0, 40);
    window.resize(400, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Focus starts on the other edit, so the list is hidden until the field itself is focused.
    other->setFocus();
    QApplication::processEvents();

    QAbstractItemView* list = field->suggestionList();
    EXPECT_FALSE(list->isVisible());

    field->lineEdit()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }));
    EXPECT_EQ(list->model()->rowCount(), 3); // an empty field suggests every label
    EXPECT_LE(list->width(), LabelField::kListMaxWidth);
    EXPECT_LE(list->height(), LabelField::kListMaxHeight);

    // The keys go to the list, not the field, yet the field text changes, which shows the list
    // forwards them.
    QTest::keyClicks(list, QStringLiteral("M")); // the list passes keys on to the field
    EXPECT_EQ(field->text(), QStringLiteral("M"));
    EXPECT_EQ(field->suggestions(), (QList<QString>{QStringLiteral("Movies"), QStringLiteral("music")}));
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), QStringLiteral("music"));

    const QRect row = list->visualRect(list->model()->index(1, 0));
    // Clicking the centre of row 1 picks "music", replacing the typed "M" and closing the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(field->text(), QStringLiteral("music"));
    EXPECT_FALSE(list->isVisible());

    QTest::keyClicks(field->lineEdit(), QStringLiteral(" videos"));
    EXPECT_EQ(field->text(), QStringLiteral("music videos")); // any text is taken
    EXPECT_FALSE(list->isVisible());                           // nothing matches it
}

class FolderFieldBrowse : public DialogFixture {};

TEST_F(FolderFieldBrowse, StartsInTheNamedFolderAndTakesTheChoice)
{
    struct Case {
        QString text;
        std::optional<QString> answer;
        QString expectedStart;
        QString expectedText;
    };
    const QList<Case> cases = {
        {QString(), QStringLiteral("/media/films"), QString(), QStringLiteral("/media/films")},
        {QStringLiteral("/srv/data"), QStringLiteral("/srv/other"), QStringLiteral("/srv/data"),
         QStringLiteral("/srv/other")},
        {QStringLiteral("/srv/data"), std::nullopt, QStringLiteral("/srv/data"), QStringLiteral("/srv/data")},
        {QStringLiteral("  /srv/spaced "), std::nullopt, QStringLiteral("/srv/spaced"), QStringLiteral("  /srv/spaced ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        FolderField field(QStringLiteral("Save in"), screen.get());
        field.setText(c.text);
        // Each case clears the record so the check sees only this click's start folder.
        pickerStarts.clear();
        pickerAnswer = c.answer;
        click(field.browseButton());
        EXPECT_EQ(pickerStarts, QStringList{c.expectedStart});
        EXPECT_EQ(field.text(), c.expectedText);
    }
}

TEST_F(FolderFieldBrowse, DisablingDisablesTypingAndBrowsing)
{
    FolderField field(QStringLiteral("Save in"), screen.get());
    field.show();
    field.setEnabled(false);
    EXPECT_FALSE(field.lineEdit()->isEnabled());
    EXPECT_FALSE(field.browseButton()->isEnabled());
    click(field.browseButton());
    // An empty record shows that clicking the disabled button opened no picker.
    EXPECT_TRUE(pickerStarts.isEmpty());
}

TEST(FormSectionWidget, ShowsItsTitleInThePrimaryColour)
{
    FormSection section(QStringLiteral("Connection"));
    EXPECT_EQ(section.text(), QStringLiteral("Connection"));
    EXPECT_EQ(section.foregroundRole(), QPalette::Highlight);
    EXPECT_EQ(section.contentsMargins(), QMargins(0, 14, 0, 6));
}
