/*
 * Tests RemoveConfirmDialog: its title and list of names for different counts, the delete-data
 * checkbox that decides the confirm button's text and colour, and Cancel. names() makes numbered
 * torrent names. shareOf() measures how much of a grabbed button is painted in one exact colour,
 * which lets the tests tell the danger fill from the primary fill. A last test checks
 * ElidedLabel's line cutting on its own.
 */
#include "dialog_fixture.h"

#include "app/ui/dialogs/elided_label.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/remove_confirm_dialog.h"
#include "app/ui/theme.h"

#include <QCheckBox>
#include <QImage>
#include <QPushButton>

using namespace hl;
using namespace hl::test;

namespace {

QList<QString> names(int count)
{
    QList<QString> out;
    // Numbering starts at 1, so names(2) gives "Torrent 1" and "Torrent 2".
    for (int i = 1; i <= count; ++i)
        out.append(QStringLiteral("Torrent %1").arg(i));
    return out;
}

// The share of the button's pixels in the colour.
double shareOf(QWidget* widget, const QColor& colour)
{
    const QImage image = widget->grab().toImage();
    qsizetype hits = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                ++hits;
    // Only exact colour matches count, so anti-aliased edges and text lower the share; the tests
    // allow for this by asking for more than 0.4.
    return double(hits) / double(image.width() * image.height());
}

struct BodyCase {
    int count;
    QString title;
    QString body;
};

void PrintTo(const BodyCase& c, std::ostream* out)
{
    *out << c.count << " names";
}

class RemoveConfirmBody : public DialogFixture, public ::testing::WithParamInterface<BodyCase> {};

} // namespace

TEST_P(RemoveConfirmBody, NamesAtMostFiveTorrents)
{
    RemoveConfirmDialog dialog(names(GetParam().count), false, screen.get());
    EXPECT_EQ(dialog.windowTitle(), GetParam().title);
    EXPECT_EQ(dialog.titleLabel()->text(), GetParam().title);
    auto* body = dialog.findChild<ElidedLabel*>(QStringLiteral("removeNames"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->text(), GetParam().body);
    // Six shown lines leave room for five bullets plus one more line.
    EXPECT_EQ(body->maxLines(), 6);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, RemoveConfirmBody,
    ::testing::Values(
        BodyCase{1, QStringLiteral("Remove torrent?"), QStringLiteral("Torrent 1")},
        BodyCase{2, QStringLiteral("Remove 2 torrents?"), QStringLiteral("• Torrent 1\n• Torrent 2")},
        BodyCase{8, QStringLiteral("Remove 8 torrents?"),
                 QStringLiteral("• Torrent 1\n• Torrent 2\n• Torrent 3\n• Torrent 4\n• Torrent 5")}));

TEST_F(RemoveConfirmBody, TheCheckboxNamesAndColoursTheButton)
{
    struct Case {
        bool initial;
        bool flip;
        bool expectDelete;
    };
    // The delete outcome is initial XOR flip: only one of the two set gives delete.
    for (const Case& c : {Case{false, false, false}, Case{false, true, true}, Case{true, false, true},
                          Case{true, true, false}}) {
        SCOPED_TRACE(testing::Message() << "initial " << c.initial << " flip " << c.flip);
        auto* dialog = new RemoveConfirmDialog(names(3), c.initial, screen.get());
        open(dialog);
        EXPECT_EQ(dialog->deleteCheck()->text(), QStringLiteral("Also delete downloaded data"));
        EXPECT_EQ(dialog->deleteCheck()->isChecked(), c.initial);
        if (c.flip)
            click(dialog->deleteCheck());

        FilledButton* button = dialog->removeButton();
        QTest::mouseMove(dialog->titleLabel()); // no hover tint while the colour is read
        EXPECT_EQ(button->text(), c.expectDelete ? QStringLiteral("Remove + Delete Data") : QStringLiteral("Remove"));
        EXPECT_EQ(button->isDanger(), c.expectDelete);
        const QColor primary = button->palette().color(QPalette::Highlight);
        // The chosen fill must cover over 40 % of the button, and the other colour under 1 %, so
        // the two fills are not mixed.
        EXPECT_GT(shareOf(button, c.expectDelete ? HlColors::error : primary), 0.4);
        EXPECT_LT(shareOf(button, c.expectDelete ? primary : HlColors::error), 0.01);

        click(button);
        EXPECT_EQ(result(), QDialog::Accepted);
        // The accepted answer carries the checkbox state as it stood when the button was clicked.
        EXPECT_EQ(dialog->deleteFiles(), c.expectDelete);
    }
}

TEST_F(RemoveConfirmBody, CancelAnswersNothing)
{
    auto* dialog = new RemoveConfirmDialog(names(1), true, screen.get());
    open(dialog);
    click(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    EXPECT_EQ(result(), QDialog::Rejected);
}

TEST(ElidedLabelLines, CutsTheLastShownLineWithAnEllipsis)
{
    ElidedLabel label(2);
    label.setText(QStringLiteral("• one\n• two\n• three"));
    // Two lines allowed, three given: the second is kept and cut short with an ellipsis, and the
    // third is dropped.
    const QStringList lines = label.visibleLines(400);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("• one"));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("…")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("• tw")));

    label.setText(QStringLiteral("short"));
    EXPECT_EQ(label.visibleLines(400), QStringList{QStringLiteral("short")});

    label.setText(QString(500, QLatin1Char('x'))); // one unbroken word wraps anywhere
    const QStringList cut = label.visibleLines(120);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_TRUE(cut[1].endsWith(QStringLiteral("…")));
    // The cut line, ellipsis included, still fits the 120-pixel width it was wrapped to.
    EXPECT_LE(label.fontMetrics().horizontalAdvance(cut[1]), 120);
}
