/*
 * A spinning arc. A 16 ms timer runs only while the widget is shown; each tick advances the angle
 * by 8 degrees and repaints. paintEvent draws a 270-degree arc starting at that angle.
 */
#include "app/ui/dialogs/progress_ring.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace hl {

ProgressRing::ProgressRing(int diameter, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("progressRing"));
    setFixedSize(diameter, diameter);
    // Clicks pass through to the widget underneath, such as the busy button the ring sits on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 8 degrees per 16 ms tick makes one turn in 45 ticks, about 0.72 s.
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void ProgressRing::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void ProgressRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is a tenth of the diameter, at least 1.5, so a 14-pixel ring gets 1.5. The box is
    // inset by half the stroke so the pen stays inside the widget.
    const qreal stroke = std::max(1.5, m_diameter / 10.0);
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    const QColor colour = m_color.isValid() ? m_color : palette().color(QPalette::Highlight);
    QPen pen(colour, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt arc angles are in sixteenths of a degree; the negative start moves the arc clockwise as
    // m_angle grows.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void ProgressRing::showEvent(QShowEvent* event)
{
    m_timer->start();
    QWidget::showEvent(event);
}

void ProgressRing::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

} // namespace hl
