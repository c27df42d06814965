/*
 * Draws a row of equal-width text segments inside a rounded outline, with the current one tinted
 * and in a bolder weight. Clicks and the Left and Right keys pick a segment through choose(),
 * which emits currentChanged(). setCurrentIndex() changes the selection without a signal. Both
 * ignore out-of-range and unchanged indexes.
 */
#include "app/ui/preferences/segmented_control.h"

#include "app/ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace hl {

namespace {
constexpr int kHeight = 32;
constexpr int kPadding = 16;
constexpr double kRadius = 8;
} // namespace

SegmentedControl::SegmentedControl(QStringList segments, QWidget* parent)
    : QWidget(parent), m_segments(std::move(segments))
{
    setObjectName(QStringLiteral("segmentedControl"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SegmentedControl::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_segments.size() || index == m_current)
        return;
    m_current = index;
    update();
}

// Each segment is as wide as the widest text plus 16 on each side: texts 40 and 60 px wide give
// 92.
int SegmentedControl::segmentWidth() const
{
    int widest = 0;
    for (const QString& text : m_segments)
        widest = std::max(widest, fontMetrics().horizontalAdvance(text));
    return widest + 2 * kPadding;
}

QSize SegmentedControl::sizeHint() const
{
    // Asks for at least one segment's width, so an empty list still asks for 32 px.
    return {std::max<int>(1, static_cast<int>(m_segments.size())) * segmentWidth(), kHeight};
}

QRect SegmentedControl::segmentRect(int index) const
{
    if (m_segments.isEmpty())
        return {};
    const int count = static_cast<int>(m_segments.size());
    // Integer division spreads the leftover pixels with no gaps. Width 100 with three segments
    // gives 0–33, 33–66 and 66–100, widths 33, 33 and 34.
    const int left = index * width() / count;
    const int right = (index + 1) * width() / count;
    return {left, 0, right - left, height()};
}

void SegmentedControl::choose(int index)
{
    if (index < 0 || index >= m_segments.size() || index == m_current)
        return;
    m_current = index;
    update();
    emit currentChanged(index);
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < m_segments.size(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) {
            choose(i);
            return;
        }
    }
}

void SegmentedControl::keyPressEvent(QKeyEvent* event)
{
    // At either end, choose() gets an index out of range and ignores it, so the keys do not wrap.
    if (event->key() == Qt::Key_Left)
        choose(m_current - 1);
    else if (event->key() == Qt::Key_Right)
        choose(m_current + 1);
    else
        QWidget::keyPressEvent(event);
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.38);
    const QPalette& p = palette();
    // Inset by half a pixel so the one-pixel outline falls on whole pixels.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outline, kRadius, kRadius);

    painter.save();
    // Clipped to the rounded shape so the tint does not cover the corners of the end segments.
    painter.setClipPath(shape);
    painter.fillRect(segmentRect(m_current), withOpacity(primaryColor(p), 0.18));
    painter.restore();

    painter.setPen(QPen(p.color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    // Dividers sit on the left edge of each segment after the first.
    for (int i = 1; i < m_segments.size(); ++i) {
        const double x = segmentRect(i).left() + 0.5;
        painter.drawLine(QPointF(x, outline.top()), QPointF(x, outline.bottom()));
    }

    for (int i = 0; i < m_segments.size(); ++i) {
        QFont f = font();
        if (i == m_current)
            f.setWeight(QFont::DemiBold);
        painter.setFont(f);
        painter.setPen(p.color(QPalette::Text));
        painter.drawText(segmentRect(i), Qt::AlignCenter, m_segments[i]);
    }
    if (hasFocus()) {
        painter.setPen(QPen(withOpacity(p.color(QPalette::Text), 0.35), 1.5));
        painter.drawPath(shape);
    }
}

} // namespace hl
