/*
 * Builds the shared dialog frame: a heading label, a content widget with its own zero-margin
 * vertical layout, and a button row. The button row starts with a stretch, so the buttons sit at
 * the right. Adding a filled button registers it with dialog_keys as primary. showEvent reruns
 * dialog_keys::prepare on each show, after the content has been built. done records that the
 * dialog was closed.
 */
#include "app/ui/dialogs/form_dialog.h"

#include "app/ui/dialogs/dialog_keys.h"
#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/dialogs/elided_label.h"
#include "app/ui/dialogs/filled_button.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace hl {

FormDialog::FormDialog(const QString& title, QWidget* parent, int titleLines)
    : QDialog(parent),
      m_title(new ElidedLabel(titleLines, this)),
      m_content(new QWidget(this)),
      m_contentLayout(new QVBoxLayout(m_content)),
      m_buttons(new QHBoxLayout)
{
    // Children inherit the body style; explicit styles come from the same scale.
    setFont(dialog_style::body());
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setFont(dialog_style::heading());
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(0);
    outer->addWidget(m_title);
    outer->addSpacing(16);
    outer->addWidget(m_content, 1);
    outer->addSpacing(20);
    m_buttons->setSpacing(8);
    // The leading stretch pushes buttons to the right; a footer inserted at index 0 with stretch 1
    // shares the spare width with it.
    m_buttons->addStretch(1);
    outer->addLayout(m_buttons);
    setTitle(title);
}

void FormDialog::setTitle(const QString& title)
{
    setWindowTitle(title);
    m_title->setText(title);
}

void FormDialog::setContentWidth(int width)
{
    m_content->setFixedWidth(width);
}

QPushButton* FormDialog::addCancelButton()
{
    // A text button has autoDefault off, so this Cancel never takes Return for itself.
    QPushButton* button = textButton(QStringLiteral("Cancel"), this);
    button->setObjectName(QStringLiteral("cancelButton"));
    connect(button, &QPushButton::clicked, this, &QDialog::reject);
    m_buttons->addWidget(button);
    return button;
}

FilledButton* FormDialog::addFilledButton(const QString& text)
{
    auto* button = new FilledButton(text, this);
    m_buttons->addWidget(button);
    // The most recently added filled button becomes the primary one.
    setPrimaryButton(button);
    return button;
}

void FormDialog::setPrimaryButton(QPushButton* button)
{
    m_primary = button;
    dialog_keys::setPrimary(this, button);
}

void FormDialog::setFooterWidget(QWidget* widget)
{
    // Setting the same widget again must not delete it. Otherwise the previous footer is deleted,
    // and null just removes the footer.
    if (m_footer == widget)
        return;
    delete m_footer;
    m_footer = widget;
    if (widget)
        m_buttons->insertWidget(0, widget, 1);
}

void FormDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs on every show, so fields added after construction join the tab order and the focus.
    dialog_keys::prepare(this, m_primary);
}

void FormDialog::done(int result)
{
    // Set before the base call, so slots reacting to finished, accepted or rejected already see
    // isClosed true.
    m_closed = true;
    QDialog::done(result);
}

QPushButton* FormDialog::textButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setForegroundRole(QPalette::Highlight);
    QPalette p = button->palette();
    p.setColor(QPalette::ButtonText, p.color(QPalette::Highlight));
    button->setPalette(p);
    return button;
}

} // namespace hl
