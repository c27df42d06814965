/*
 * Builds a one-field text prompt on FormDialog. The constructor creates either a single-line
 * QLineEdit or a GrowingTextEdit, depending on the options, and sets only one of m_line and
 * m_multi. Because of that, text(), setText() and field() all branch on whether m_line is set.
 * Optional suggestion chips sit in a flow layout under the field, and a click on one replaces the
 * text through setText(). OK accepts the dialog, and the answer is then read with text().
 */
#include "app/ui/dialogs/prompt_dialog.h"

#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/flow_layout.h"
#include "app/ui/dialogs/growing_text_edit.h"
#include "app/ui/widgets/form_fields.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hl {

namespace {

// Chips are not auto-default, so a focused chip does not become the dialog's default button.
// TabFocus means a mouse click on a chip leaves keyboard focus where it was.
QPushButton* makeChip(const QString& text, QWidget* parent)
{
    auto* chip = new QPushButton(text, parent);
    chip->setObjectName(QStringLiteral("suggestionChip"));
    chip->setAutoDefault(false);
    chip->setFocusPolicy(Qt::TabFocus);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid palette(mid); border-radius: 8px; padding: 3px 10px; "
        "background: palette(base); }"
        "QPushButton:hover { background: palette(alternate-base); }"));
    return chip;
}

} // namespace

PromptDialog::PromptDialog(const PromptOptions& options, QWidget* parent) : FormDialog(options.title, parent)
{
    setObjectName(QStringLiteral("promptDialog"));
    setContentWidth(420);

    QWidget* input = nullptr;
    if (options.multiline) {
        m_multi = new GrowingTextEdit(4, 8, contentArea());
        m_multi->setPlaceholderText(options.hint);
        m_multi->setPlainText(options.initial);
        input = m_multi;
    } else {
        m_line = new QLineEdit(options.initial, contentArea());
        m_line->setPlaceholderText(options.hint);
        input = m_line;
    }
    input->setObjectName(QStringLiteral("promptField"));
    content()->addWidget(captionedField(options.label, input, contentArea()));

    if (!options.suggestions.isEmpty()) {
        content()->addSpacing(10);
        auto* row = new QWidget(contentArea());
        row->setObjectName(QStringLiteral("suggestionChips"));
        auto* flow = new FlowLayout(6, 4, row);
        for (const QString& suggestion : options.suggestions) {
            QPushButton* chip = makeChip(suggestion, row);
            // The suggestion is captured by value, so each chip keeps its own text. Using this as
            // the context object cuts the connection when the dialog is destroyed.
            connect(chip, &QPushButton::clicked, this, [this, suggestion] { setText(suggestion); });
            flow->addWidget(chip);
            m_chips.append(chip);
        }
        content()->addWidget(row);
    }

    addCancelButton();
    FilledButton* ok = addFilledButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("okButton"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    input->setFocus();
    // Single-line text starts fully selected, so typing replaces the initial value. Multi-line
    // text is kept and the caret goes after it.
    if (m_line)
        m_line->selectAll();
    else
        m_multi->moveCursor(QTextCursor::End);
}

QString PromptDialog::text() const
{
    // A null m_line means the multi-line branch ran in the constructor, so m_multi is set.
    return m_line ? m_line->text() : m_multi->toPlainText();
}

void PromptDialog::setText(const QString& text)
{
    // Focus goes back to the field so that, after a chip click, the user can go on editing the
    // suggested text.
    if (m_line) {
        m_line->setText(text);
        m_line->setFocus();
    } else {
        m_multi->setPlainText(text);
        m_multi->moveCursor(QTextCursor::End);
        m_multi->setFocus();
    }
}

QWidget* PromptDialog::field() const
{
    if (m_line)
        return m_line;
    return m_multi;
}

} // namespace hl
