/*
 * Shows the dialogs with the app's light theme and font and checks their text sizes against the
 * shared dialog_style scale. The fixture saves the application font and palette before applying
 * the theme and puts them back after the base teardown, so later tests start from the original
 * look. texts() gathers each visible widget in the dialog window that carries text, and the tests
 * compare each one's point size with the heading, body and small sizes. The seeding dialog is also
 * checked to match the add dialog's option size, both in points and in resolved pixels.
 */
#include "dialog_catalog.h"

#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/dialogs/elided_label.h"
#include "app/ui/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QRadioButton>

using namespace hl;
using namespace hl::test;

namespace {

// The dialogs as the app shows them: with the app's theme and font.
class TextScale : public DialogCatalog {
protected:
    void SetUp() override
    {
        // Saved before applyTheme, which changes the application font and palette that TearDown
        // restores.
        m_font = QApplication::font();
        m_palette = QApplication::palette();
        applyTheme(ThemeMode::light);
        DialogCatalog::SetUp();
    }

    void TearDown() override
    {
        DialogCatalog::TearDown();
        QApplication::setFont(m_font);
        QApplication::setPalette(m_palette);
    }

    // Every widget showing text in the dialog, with the text it shows.
    static QList<QPair<QWidget*, QString>> texts(QDialog* dialog)
    {
        QList<QPair<QWidget*, QString>> out;
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            // Widgets inside a separate top-level window, such as a popup, have another window()
            // and are skipped.
            if (!w->isVisible() || w->window() != dialog)
                continue;
            QString text;
            if (auto* label = qobject_cast<QLabel*>(w))
                text = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                text = button->text();
            else if (auto* elided = qobject_cast<ElidedLabel*>(w))
                text = elided->text();
            else if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QComboBox*>(w))
                text = w->objectName();
            if (!text.isEmpty())
                out.append({w, text});
        }
        return out;
    }

    void closeShown(QDialog* dialog)
    {
        dialog->reject();
        result();
        QApplication::processEvents();
    }

private:
    QFont m_font;
    QPalette m_palette;
};

TEST_F(TextScale, TheSeedingDialogWritesItsTextsAtTheAddDialogsSize)
{
    auto* add = new AddTorrentDialog(context(), QStringLiteral("/tmp/bunny.torrent"), screen.get());
    // The option font is read only after the add dialog reaches its ready phase.
    show(add, [add] { return add->phase() == AddTorrentDialog::Phase::ready; });
    const QFont addOption = add->startCheck()->font();
    closeShown(add);

    auto* seeding = new SeedingDialog(context(), {QString(40, QLatin1Char('a'))}, screen.get());
    show(seeding, {});
    const QList<QWidget*> seedingTexts = {
        seeding->optionFor(std::nullopt),
        seeding->optionFor(SeedGoal::ratio),
        seeding->findChild<QLabel*>(QStringLiteral("uploadLabel")),
    };
    for (QWidget* w : seedingTexts) {
        ASSERT_NE(w, nullptr);
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_DOUBLE_EQ(w->font().pointSizeF(), addOption.pointSizeF());
        // QFontInfo gives the size as resolved on screen, so two fonts with equal point sizes are
        // also checked to render at the same pixel size.
        EXPECT_EQ(QFontInfo(w->font()).pixelSize(), QFontInfo(addOption).pixelSize());
    }
    closeShown(seeding);
}

TEST_F(TextScale, EveryDialogTextSitsOnTheSharedScale)
{
    const double small = dialog_style::smallBody().pointSizeF();
    const double body = dialog_style::body().pointSizeF();
    const double heading = dialog_style::heading().pointSizeF();
    ASSERT_LT(small, body);
    ASSERT_GT(heading, body * 1.2);
    // The body size must equal the application font, which SetUp set through the theme.
    EXPECT_DOUBLE_EQ(body, QApplication::font().pointSizeF()) << "the dialogs' body is the app's text";

    QList<QPair<QString, Maker>> all = dialogs();
    all.append({QStringLiteral("multi-line prompt"), multiLinePrompt()});
    for (const auto& [name, make] : all) {
        Made made = make(*this);
        QPointer<QDialog> dialog(made.dialog);
        show(dialog, made.ready);
        auto* preferences = qobject_cast<PreferencesDialog*>(dialog.data());
        // The preferences dialog is checked page by page; every other dialog counts as a single
        // page.
        const int pages = preferences ? PreferencesDialog::pageCount() : 1;
        for (int page = 0; page < pages; ++page) {
            if (preferences) {
                preferences->showPage(page);
                QApplication::processEvents();
            }
            for (const auto& [widget, text] : texts(dialog)) {
                SCOPED_TRACE(name.toStdString() + " page " + std::to_string(page) + ": " + text.toStdString());
                const double size = widget->font().pointSizeF();
                if (widget->objectName() == QStringLiteral("dialogTitle")) {
                    EXPECT_DOUBLE_EQ(size, heading);
                    continue;
                }
                // Section and page titles stand out a little; nothing else is above the body.
                EXPECT_GE(size, small - 0.01);
                // The 0.01 margins absorb floating rounding. Example: body 10 gives an allowed
                // range from small - 0.01 up to 12.01.
                EXPECT_LE(size, body * 1.2 + 0.01);
            }
        }
        closeShown(dialog);
    }
}

} // namespace
