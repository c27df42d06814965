/*
 * A tool button that disables itself while busy and shows a centred ProgressRing in place of its
 * icon. updateIcon rebuilds the icon from m_icon whenever the busy state or the palette changes.
 */
#include "app/ui/feeds/busy_tool_button.h"

#include "app/ui/dialogs/progress_ring.h"

#include <QEvent>

namespace hl {

namespace {
constexpr int kRing = 14;
}

BusyToolButton::BusyToolButton(Icon icon, const QString& tooltip, QWidget* parent)
    : QToolButton(parent), m_icon(icon), m_ring(new ProgressRing(kRing, this))
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setAutoRaise(true);
    setIconSize(QSize(18, 18));
    setFixedSize(30, 30);
    m_ring->hide();
    updateIcon();
}

void BusyToolButton::setBusy(bool busy)
{
    // Calling it again with the same state does nothing.
    if (busy == m_busy)
        return;
    m_busy = busy;
    setEnabled(!busy);
    m_ring->setVisible(busy);
    updateIcon();
}

void BusyToolButton::resizeEvent(QResizeEvent* event)
{
    // Keeps the ring centred. For example, a 30 by 30 button places the 14-pixel ring at (8, 8).
    m_ring->move((width() - kRing) / 2, (height() - kRing) / 2);
    QToolButton::resizeEvent(event);
}

void BusyToolButton::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    // The base handler runs first. The icon is then rebuilt with makeIcon after the palette
    // change.
    if (event->type() == QEvent::PaletteChange)
        updateIcon();
}

void BusyToolButton::updateIcon()
{
    setIcon(m_busy ? QIcon() : makeIcon(m_icon));
}

} // namespace hl
