/*
 * Implements the helpers a preferences page is built with. Each helper makes a control bound to
 * one AppSettings field or draft editor. Controls write through the draft's change() or setText(),
 * and watch() re-runs an update on every PreferencesDraft::changed, so a control follows the draft
 * even when another control changes it. Connections use the control as their context object, so
 * they end when the control is destroyed. The lambdas hold a raw pointer to the draft, so the
 * draft has to outlive the page's controls.
 */
#include "app/ui/preferences/page_builder.h"

#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/preferences/switch_row.h"
#include "app/ui/widgets/folder_field.h"
#include "app/ui/widgets/form_section.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace hl {

PageBuilder::PageBuilder(PreferencesDraft& draft, UiContext context, QWidget* page, QVBoxLayout* column)
    : m_draft(draft), m_context(std::move(context)), m_page(page), m_column(column)
{
}

// The update runs once right away, before the connection exists, so the control shows the current
// value without waiting for a change.
void PageBuilder::watch(QObject* owner, std::function<void(const AppSettings&)> update) const
{
    update(m_draft.settings());
    PreferencesDraft* draft = &m_draft;
    QObject::connect(draft, &PreferencesDraft::changed, owner, [draft, update = std::move(update)] {
        update(draft->settings());
    });
}

FormSection* PageBuilder::section(const QString& title) const
{
    auto* section = new FormSection(title, m_page);
    m_column->addWidget(section);
    return section;
}

QLabel* PageBuilder::heading(const QString& title) const
{
    auto* label = new QLabel(title, m_page);
    label->setObjectName(QStringLiteral("pageHeading"));
    // The small title style of the section headings, on the dialogs' scale.
    QFont f = dialog_style::body();
    f.setPointSizeF(f.pointSizeF() + 1);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    label->setContentsMargins(0, 14, 0, 0);
    m_column->addWidget(label);
    return label;
}

// The binding runs both ways: a toggle writes the field into the draft, and every draft change
// sets the switch from the field again.
SwitchRow* PageBuilder::switchRow(const QString& title, bool AppSettings::*field) const
{
    auto* row = new SwitchRow(title, m_page);
    PreferencesDraft* draft = &m_draft;
    QObject::connect(row, &SwitchRow::toggled, row, [draft, field](bool on) {
        draft->change([field, on](AppSettings& s) { s.*field = on; });
    });
    watch(row, [row, field](const AppSettings& s) { row->setChecked(s.*field); });
    m_column->addWidget(row);
    return row;
}

// The control is reparented into the row, and it becomes the label's buddy, so the label's
// shortcut focuses it.
QWidget* PageBuilder::row(const QString& label, QWidget* control) const
{
    auto* box = new QWidget(m_page);
    box->setObjectName(QStringLiteral("labelRow"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto* text = new QLabel(label, box);
    text->setObjectName(QStringLiteral("rowLabel"));
    text->setWordWrap(true);
    text->setBuddy(control);
    layout->addWidget(text, 1);
    control->setParent(box);
    layout->addWidget(control);
    m_column->addWidget(box);
    return box;
}

QLabel* PageBuilder::note(const QString& text) const
{
    QLabel* label = dialog_style::smallText(text, m_page);
    label->setObjectName(QStringLiteral("pageNote"));
    label->setWordWrap(true);
    label->setContentsMargins(0, 4, 0, 4);
    m_column->addWidget(label);
    return label;
}

void PageBuilder::spacing(int pixels) const
{
    m_column->addSpacing(pixels);
}

void PageBuilder::add(QWidget* widget) const
{
    m_column->addWidget(widget);
}

// The field starts from the draft's current value and is not added to the column; the caller
// places it, for example with row() or add(). For example, with lowerBound 1 a typed 0 is stored
// as 1. This helper sets up no watch.
NumField* PageBuilder::numField(std::int64_t AppSettings::*field, std::int64_t maximum, std::int64_t lowerBound,
                                const QString& label, const QString& suffix) const
{
    NumField::Options options;
    options.limit = m_draft.settings().*field;
    options.maximum = maximum;
    options.label = label;
    options.suffix = suffix;
    PreferencesDraft* draft = &m_draft;
    auto store = [draft, field, lowerBound](std::int64_t value) {
        const std::int64_t kept = std::max(value, lowerBound);
        draft->change([field, kept](AppSettings& s) { s.*field = kept; });
    };
    return new NumField(options, store, m_page);
}

// activated fires only on a user's choice, so the index set below does not write back. The box is
// not added to the column.
QComboBox* PageBuilder::dropDown(const QStringList& entries, std::int64_t AppSettings::*field) const
{
    auto* box = new QComboBox(m_page);
    box->addItems(entries);
    PreferencesDraft* draft = &m_draft;
    QObject::connect(box, &QComboBox::activated, box, [draft, field](int index) {
        draft->change([field, index](AppSettings& s) { s.*field = index; });
    });
    // A stored value with no entry shows no entry, and stays until one is chosen.
    watch(box, [box, field](const AppSettings& s) {
        const QSignalBlocker block(box);
        const std::int64_t value = s.*field;
        // For example, with three entries a stored 5 or -2 gives index -1, a blank box, and the
        // stored value is left as it is.
        box->setCurrentIndex(value >= 0 && value < box->count() ? static_cast<int>(value) : -1);
    });
    return box;
}

// Starts from the draft editor's text and writes every change back; the field is not added to the
// column.
QLineEdit* PageBuilder::editor(PreferencesDraft::Editor which) const
{
    auto* edit = new QLineEdit(m_draft.text(which), m_page);
    PreferencesDraft* draft = &m_draft;
    QObject::connect(edit, &QLineEdit::textChanged, edit, [draft, which](const QString& text) {
        draft->setText(which, text);
    });
    return edit;
}

// Unlike editor(), this one is added to the column itself.
FolderField* PageBuilder::folderField(const QString& label, PreferencesDraft::Editor which) const
{
    auto* field = new FolderField(label, m_page);
    field->setText(m_draft.text(which));
    PreferencesDraft* draft = &m_draft;
    QObject::connect(field, &FolderField::textChanged, field, [draft, which](const QString& text) {
        draft->setText(which, text);
    });
    m_column->addWidget(field);
    return field;
}

} // namespace hl
