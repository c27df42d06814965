/*
 * Paints a one-pixel divider through the grip's middle. A left-button drag becomes dragged(delta)
 * signals, each the movement along the grip's axis since the previous move event.
 */
#include "app/ui/home/splitter_grip.h"

#include "app/ui/theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace hl {

// Vertical: a grip between side-by-side panes (dragged sideways).
SplitterGrip::SplitterGrip(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), m_orientation(orientation)
{
    if (m_orientation == Qt::Vertical) {
        setFixedWidth(5);
        setCursor(Qt::SplitHCursor);
    } else {
        setFixedHeight(5);
        setCursor(Qt::SplitVCursor);
    }
}

void SplitterGrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor divider = dividerColor(palette());
    if (m_orientation == Qt::Vertical)
        painter.fillRect(QRect(width() / 2, 0, 1, height()), divider);
    else
        painter.fillRect(QRect(0, height() / 2, width(), 1), divider);
}

int SplitterGrip::along(const QPointF& point) const
{
    return m_orientation == Qt::Vertical ? qRound(point.x()) : qRound(point.y());
}

void SplitterGrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // Uses global coordinates, so a relayout that moves the grip under the cursor doesn't feed
    // into the next delta.
    m_last = along(event->globalPosition());
}

void SplitterGrip::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const int now = along(event->globalPosition());
    const int delta = now - m_last;
    // m_last advances on every event, so the deltas are increments: moving from 100 to 103 and
    // then to 101 emits +3, then −2.
    m_last = now;
    if (delta != 0)
        emit dragged(delta);
}

void SplitterGrip::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

} // namespace hl
