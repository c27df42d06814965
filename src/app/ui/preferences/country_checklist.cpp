/*
 * Shows every country from country_list::all() as a clickable row in a fixed-height scroll list
 * with a search field above it. The selection is held as a sorted list of codes. Each refill
 * re-checks the rows, hides those not matching the search and re-lays them out with checked
 * countries first, both groups in list order. A click on a row or its box toggles one code and
 * passes the new list to the onChanged callback, while setSelected replaces the list from outside
 * without calling it. Rows are created once and only reordered, so m_rowWidgets stays
 * index-aligned with country_list::all().
 */
#include "app/ui/preferences/country_checklist.h"

#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/geo/flags.h"
#include "app/ui/theme.h"
#include "models/country_list.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace hl {

// One country: check box, flag, name and code. A click anywhere toggles it.
class CountryRow : public QWidget {
public:
    // The object name is built from the code, e.g. "country-" plus the code; long names are cut at
    // 260 pixels and the full name goes to the tooltip.
    CountryRow(const CountryEntry& country, QWidget* parent) : QWidget(parent), m_code(country.code)
    {
        setObjectName(QStringLiteral("country-") + country.code);
        setFixedHeight(CountryChecklist::kRowHeight);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 0, 8, 0);
        row->setSpacing(6);
        m_check = new QCheckBox(this);
        m_check->setAccessibleName(country.name);
        row->addWidget(m_check);
        auto* flag = new QLabel(flagEmoji(country.code), this);
        row->addWidget(flag);
        auto* name = new QLabel(this);
        name->setText(name->fontMetrics().elidedText(country.name, Qt::ElideRight, 260));
        name->setToolTip(country.name);
        row->addWidget(name, 1);
        auto* code = new QLabel(country.code, this);
        code->setFont(dialog_style::smallBody());
        QPalette muted = code->palette();
        muted.setColor(QPalette::WindowText, secondaryText(muted));
        code->setPalette(muted);
        row->addWidget(code);
    }

    const QString& code() const { return m_code; }
    QCheckBox* check() const { return m_check; }

    // Set by the checklist; while it is empty, clicks on the row do nothing.
    std::function<void()> onToggle;

protected:
    // Fires only for a left-button release still inside the row, so pressing and dragging off the
    // row does not toggle.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onToggle)
            onToggle();
    }

private:
    QString m_code;
    QCheckBox* m_check;
};

QString CountryChecklist::noMatchText()
{
    return tr("No matching country");
}

CountryChecklist::CountryChecklist(QList<QString> selected, std::function<void(QList<QString>)> onChanged,
                                   QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("countryChecklist"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("countrySearch"));
    m_search->setPlaceholderText(tr("Search countries"));
    m_search->setClearButtonEnabled(true);
    // Each edit of the search text refilters through refill.
    connect(m_search, &QLineEdit::textChanged, this, &CountryChecklist::refill);
    column->addWidget(m_search);

    m_scroll = new QScrollArea(this);
    m_scroll->setFixedHeight(kListHeight);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list keeps the field colour when disabled; the opacity says it is.
    QPalette listPalette = m_scroll->viewport()->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        listPalette.setColor(group, QPalette::Window, listPalette.color(QPalette::Active, QPalette::Base));
    m_scroll->viewport()->setPalette(listPalette);
    m_rows = new QWidget(m_scroll);
    m_rows->setPalette(listPalette);
    m_rowLayout = new QVBoxLayout(m_rows);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    for (const CountryEntry& country : country_list::all()) {
        auto* row = new CountryRow(country, m_rows);
        const QString code = country.code;
        // Row clicks and the box's clicked signal both go to toggle, whose refill then sets the
        // box state from m_selected.
        row->onToggle = [this, code] { toggle(code); };
        connect(row->check(), &QCheckBox::clicked, this, [this, code] { toggle(code); });
        m_rowWidgets.append(row);
    }
    // Shown only when the search hides every row.
    m_empty = new QLabel(noMatchText(), m_rows);
    m_empty->setObjectName(QStringLiteral("countryEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(0, 16, 0, 16);
    m_scroll->setWidget(m_rows);
    column->addWidget(m_scroll);
    // setSelected sorts and runs the first refill, which is what adds the rows to the layout.
    setSelected(std::move(selected));
}

void CountryChecklist::setSelected(QList<QString> selected)
{
    // Keeps m_selected in code order, the same order toggle keeps; onChanged is not called from
    // here.
    std::sort(selected.begin(), selected.end());
    m_selected = std::move(selected);
    refill();
}

void CountryChecklist::setInputEnabled(bool enabled)
{
    // Repeated calls with the same value return early.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_search->setEnabled(enabled);
    m_rows->setEnabled(enabled);
    // Disabled rows draw their text in the palette's disabled colours.
    m_scroll->viewport()->update();
}

void CountryChecklist::toggle(const QString& code)
{
    // Toggles are ignored while input is disabled.
    if (!m_enabled)
        return;
    QList<QString> next = m_selected;
    // An unchosen code is added and a chosen one removed; with {DE, FR}, toggling IT gives {DE,
    // FR, IT} after sorting.
    if (next.contains(code))
        next.removeAll(code);
    else
        next.append(code);
    std::sort(next.begin(), next.end());
    m_selected = next;
    refill();
    // m_selected and the rows are updated before the callback, so the checklist already shows the
    // new state when the owner is told.
    if (m_onChanged)
        m_onChanged(std::move(next));
}

// Walks the layout instead of m_rowWidgets, so codes come in display order (checked first) and
// hidden rows are skipped; the empty label and the stretch are not CountryRows and cast to null.
QList<QString> CountryChecklist::shownCodes() const
{
    QList<QString> out;
    for (int i = 0; i < m_rowLayout->count(); ++i) {
        auto* row = dynamic_cast<CountryRow*>(m_rowLayout->itemAt(i)->widget());
        if (row && !row->isHidden())
            out.append(row->code());
    }
    return out;
}

void CountryChecklist::refill()
{
    // The needle matches any part of the name or the whole code, both case-insensitively; "de"
    // matches names containing it and the code DE.
    const QString needle = m_search->text().trimmed().toLower();
    const QSet<QString> chosen(m_selected.begin(), m_selected.end());
    QList<CountryRow*> first;
    QList<CountryRow*> rest;
    const QList<CountryEntry>& countries = country_list::all();
    // Indexes countries by i, relying on m_rowWidgets having been filled from the same list in the
    // same order.
    for (int i = 0; i < m_rowWidgets.size(); ++i) {
        CountryRow* row = m_rowWidgets[i];
        const CountryEntry& country = countries[i];
        const bool matches = needle.isEmpty() || country.name.toLower().contains(needle) || country.code.toLower() == needle;
        // Checked rows go to the first group, the rest to the second, each keeping list order.
        row->check()->setChecked(chosen.contains(country.code));
        row->setHidden(!matches);
        (chosen.contains(country.code) ? first : rest).append(row);
    }
    // Painting is paused while the layout is emptied and rebuilt.
    m_rows->setUpdatesEnabled(false);
    // The layout's items go; the rows stay and are put back in the new order.
    while (m_rowLayout->count() > 0)
        delete m_rowLayout->takeAt(0);
    // Counts visible rows; hidden rows are still added so they keep their place.
    int shown = 0;
    for (CountryRow* row : first + rest) {
        m_rowLayout->addWidget(row);
        shown += row->isHidden() ? 0 : 1;
    }
    // The empty label and the stretch go last each time, since the loop above removed their items
    // as well.
    m_rowLayout->addWidget(m_empty);
    m_rowLayout->addStretch(1);
    m_empty->setVisible(shown == 0);
    m_rows->setUpdatesEnabled(true);
}

} // namespace hl
