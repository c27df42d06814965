/*
 * Label input with suggestions. LabelField filters the known labels itself and puts the matches
 * into a string model. A QCompleter in unfiltered popup mode shows that model under the edit. The
 * list is refreshed when the user types, when the edit gains focus other than from the popup, and
 * when the labels are replaced while the edit has focus. Choosing a suggestion writes it into the
 * edit.
 */
#include "app/ui/widgets/label_field.h"

#include "app/ui/widgets/form_fields.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>

namespace hl {

LabelField::LabelField(QList<QString> labels, QWidget* parent)
    : QWidget(parent),
      m_edit(new QLineEdit(this)),
      m_model(new QStringListModel(this)),
      m_completer(new QCompleter(this)),
      m_labels(std::move(labels))
{
    setObjectName(QStringLiteral("labelField"));
    m_edit->setObjectName(QStringLiteral("labelEdit"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel* caption = fieldCaption(QStringLiteral("Label (optional)"), this);
    caption->setBuddy(m_edit);
    layout->addWidget(caption);
    layout->addWidget(m_edit);

    // The list is filtered here, so the completer shows the model as it is.
    m_completer->setModel(m_model);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setWidget(m_edit);
    QAbstractItemView* list = m_completer->popup();
    list->setObjectName(QStringLiteral("labelSuggestions"));
    list->setMaximumSize(kListMaxWidth, kListMaxHeight);
    list->setBackgroundRole(QPalette::Base);

    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& label) { m_edit->setText(label); });
    connect(m_edit, &QLineEdit::textChanged, this, &LabelField::textChanged);
    // Only edits made by the user refresh the list; text set from code does not open it.
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        if (m_edit->hasFocus())
            showSuggestions();
    });
    // The filter sees the edit's focus events, which open and close the list.
    m_edit->installEventFilter(this);
}

QString LabelField::text() const
{
    return m_edit->text();
}

void LabelField::setText(const QString& text)
{
    m_edit->setText(text);
}

void LabelField::setLabels(QList<QString> labels)
{
    m_labels = std::move(labels);
    if (m_edit->hasFocus())
        showSuggestions();
}

QList<QString> LabelField::suggestions() const
{
    return suggestionsFor(m_labels, m_edit->text());
}

QList<QString> LabelField::suggestionsFor(const QList<QString>& labels, const QString& text)
{
    // A case-insensitive substring match that keeps the labels' order: "wor" matches both "Work"
    // and "Homework". Empty text matches every label.
    const QString needle = text.toLower();
    QList<QString> out;
    for (const QString& label : labels)
        if (label.toLower().contains(needle))
            out.append(label);
    return out;
}

QAbstractItemView* LabelField::suggestionList() const
{
    return m_completer->popup();
}

bool LabelField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        // Focus moving between the edit and its own popup has PopupFocusReason. Ignoring it keeps
        // the list open while the user moves through it.
        if (event->type() == QEvent::FocusIn
            && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            showSuggestions();
        else if (event->type() == QEvent::FocusOut
                 && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            m_completer->popup()->hide();
    }
    return QWidget::eventFilter(watched, event);
}

void LabelField::showSuggestions()
{
    const QList<QString> list = suggestions();
    m_model->setStringList(list);
    QAbstractItemView* popup = m_completer->popup();
    // With no match the popup is hidden rather than shown empty.
    if (list.isEmpty()) {
        popup->hide();
        return;
    }
    const int row = std::max(1, popup->sizeHintForRow(0));
    // The visible count fills the height limit less the frames, at least one row. With a limit of
    // 200, a 1-pixel frame and 24-pixel rows, that is 198 / 24 = 8 rows.
    m_completer->setMaxVisibleItems(std::max(1, (kListMaxHeight - 2 * popup->frameWidth()) / row));
    // The popup opens below this rectangle, as wide as the edit but no wider than kListMaxWidth.
    m_completer->complete(QRect(0, 0, std::min(kListMaxWidth, m_edit->width()), m_edit->height()));
}

} // namespace hl
