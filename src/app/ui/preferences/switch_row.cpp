/*
 * Lays out a wrapping label and a ToggleSwitch in one row and re-emits the switch's toggled signal
 * as the row's own. A left-button release anywhere inside an enabled row clicks the switch, which
 * then reports through the same forwarded signal. setChecked blocks the switch's signals, so
 * changes made by code are never reported as user choices.
 */
#include "app/ui/preferences/switch_row.h"

#include "app/ui/preferences/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace hl {

SwitchRow::SwitchRow(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_switch(new ToggleSwitch(this))
{
    setObjectName(QStringLiteral("switchRow"));
    m_title->setWordWrap(true);
    // The switch is announced by accessibility tools under the row's title.
    m_switch->setAccessibleName(title);
    setMinimumHeight(32);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(12);
    row->addWidget(m_title, 1);
    row->addWidget(m_switch);
    connect(m_switch, &ToggleSwitch::toggled, this, &SwitchRow::toggled);
}

QString SwitchRow::title() const
{
    return m_title->text();
}

bool SwitchRow::isChecked() const
{
    return m_switch->isChecked();
}

void SwitchRow::setChecked(bool checked)
{
    // The blocker mutes the switch until the end of the scope, so toggled is neither emitted nor
    // forwarded.
    const QSignalBlocker block(m_switch);
    m_switch->setChecked(checked);
}

void SwitchRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the row, so pressing and then dragging out cancels the click. A
    // disabled switch is never flipped.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_switch->isEnabled())
        m_switch->click();
    QWidget::mouseReleaseEvent(event);
}

} // namespace hl
