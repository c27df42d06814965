/*
 * Paints a piece map as one strip. The whole widget is first filled with the missing colour, each
 * positive cell then gets a slice whose width is the widget width divided by the cell count, and a
 * one-pixel outline is drawn last over everything.
 */
#include "app/ui/graphs/piece_bar.h"

#include "app/ui/graphs/graph_colors.h"

#include <QPainter>

namespace hl {

PieceBar::PieceBar(int barHeight, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PieceBar::setPieceMap(const QList<std::int64_t>& map)
{
    // An identical map returns early, so pushing the same map again causes no repaint.
    if (map == m_map)
        return;
    m_map = map;
    update();
}

QSize PieceBar::sizeHint() const
{
    return {200, height()};
}

QSize PieceBar::minimumSizeHint() const
{
    return {20, height()};
}

void PieceBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area = rect();
    painter.fillRect(area, graph_colors::missing(palette()));

    const qsizetype n = m_map.size();
    if (n > 0) {
        const double w = area.width();
        const double h = area.height();
        for (qsizetype i = 0; i < n; ++i) {
            const std::int64_t value = m_map[i];
            // Zero or negative cells leave the missing-colour background showing.
            if (value <= 0)
                continue;
            // With 4 cells over 200 px, cell 1 spans x = 50 to 100.5.
            const double left = static_cast<double>(i) * w / static_cast<double>(n);
            // Half a pixel of overlap so neighbouring cells leave no seam.
            const double right = static_cast<double>(i + 1) * w / static_cast<double>(n) + 0.5;
            painter.fillRect(QRectF(left, 0.0, right - left, h), graph_colors::pieceBarCell(value));
        }
    }

    painter.setPen(QPen(graph_colors::outline(palette()), 1.0));
    painter.setBrush(Qt::NoBrush);
    // Inset by half a pixel so the 1 px pen lands on whole pixels inside the widget.
    painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace hl
