/*
 * Draws the compact progress bar used in table cells and wraps the same drawing in a small widget.
 * paintCellProgress is a free function, so a table can paint the bar straight onto a row without
 * creating a widget. CellProgress keeps the last fraction, colour and text, and passes them to
 * that function from paintEvent. Painter state is saved and restored around the drawing, so
 * callers keep their pen, brush, font and clip.
 */
#include "app/ui/widgets/cell_progress.h"

#include "app/ui/fonts.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace hl {

void paintCellProgress(QPainter& painter, const QRect& rect, double fraction, const QColor& color,
                       const QString& text, const QPalette& palette)
{
    constexpr double kRadius = 2;
    // NaN counts as 0, and other values are clamped. For example, 1.4 becomes 1 and -0.2 becomes
    // 0.
    const double value = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    // A rect shorter than 15 pixels gets a bar of the rect's height. In a taller rect the bar is
    // centred: a 24-pixel rect gives a top offset of 4.5.
    const int height = std::min(CellProgress::kBarHeight, rect.height());
    const QRectF bar(rect.left(), rect.top() + (rect.height() - height) / 2.0, rect.width(), height);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor trackColor = palette.color(QPalette::Text);
    trackColor.setAlphaF(0.08f);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(bar, kRadius, kRadius);
    const double filled = bar.width() * value;
    if (filled > 0) {
        // A sliver narrower than the corners is clipped to the track's shape.
        painter.setBrush(color);
        // Example with a 100-pixel track: 0.5 fills 50 pixels with a rounded rect, then a 2-pixel
        // square at x 48..50 squares off the leading edge. At 0.99 the fill is 99, which is not
        // below 98, so the edge stays rounded to meet the track's rounded end.
        if (filled >= 2 * kRadius) {
            painter.drawRoundedRect(QRectF(bar.left(), bar.top(), filled, bar.height()), kRadius, kRadius);
            if (filled < bar.width() - kRadius) // square off the leading edge
                painter.drawRect(QRectF(bar.left() + filled - kRadius, bar.top(), kRadius, bar.height()));
        } else {
            // Below 4 pixels, for example 1.5, a rounded rect would be narrower than its own
            // corners. Instead, a plain rect is clipped to the track's outline.
            QPainterPath track;
            track.addRoundedRect(bar, kRadius, kRadius);
            painter.setClipPath(track, Qt::IntersectClip);
            painter.drawRect(QRectF(bar.left(), bar.top(), filled, bar.height()));
        }
    }
    QFont font = painter.font();
    font.setPointSizeF(fonts::points(10.5));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    // Black at 87% alpha, which is 222. This colour ignores the palette.
    painter.setPen(QColor(0, 0, 0, int(0.87 * 255 + 0.5)));
    painter.drawText(bar, Qt::AlignCenter, text);
    painter.restore();
}

CellProgress::CellProgress(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CellProgress::setValue(double fraction, const QColor& color, const QString& text)
{
    // Exact comparison of all three values; an unchanged call causes no repaint.
    if (fraction == m_fraction && color == m_color && text == m_text)
        return;
    m_fraction = fraction;
    m_color = color;
    m_text = text;
    update();
}

QSize CellProgress::sizeHint() const
{
    return {120, kBarHeight};
}

QSize CellProgress::minimumSizeHint() const
{
    return {40, kBarHeight};
}

void CellProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCellProgress(painter, rect(), m_fraction, m_color, m_text, palette());
}

} // namespace hl
