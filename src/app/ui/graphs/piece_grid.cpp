/*
 * Lays out a piece map as a wrapping grid of rounded squares, so the row count and the height
 * depend on the width. The column count from columnsFor drives rowsFor, cellRect and
 * heightForWidth, so layout and painting agree on where every cell is. setPieceMap and resizeEvent
 * call updateGeometry only when the map length or the column count changes. paintEvent draws only
 * the rows that overlap the exposed rectangle.
 */
#include "app/ui/graphs/piece_grid.h"

#include "app/ui/graphs/graph_colors.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace hl {

namespace {

constexpr double kCornerRadius = 1.5;

} // namespace

// The cell size is held at 1 or more and the gap at 0 or more, so pitch() is at least 1 and every
// division by it has a nonzero divisor.
PieceGrid::PieceGrid(int cellSize, int gap, QWidget* parent)
    : QWidget(parent), m_cell(std::max(1, cellSize)), m_gap(std::max(0, gap))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // With height-for-width set, the layout asks heightForWidth for the grid's height at each
    // width it tries.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PieceGrid::setPieceMap(const QList<std::int64_t>& map)
{
    if (map == m_map)
        return;
    // Only a change in cell count can change the number of rows; a map of the same length just
    // repaints.
    const bool rowsMayChange = map.size() != m_map.size();
    m_map = map;
    if (rowsMayChange)
        updateGeometry();
    update();
}

int PieceGrid::columnsFor(int width) const
{
    // The last column needs no trailing gap, so the gap is added back before dividing. Width 100
    // with cell 9 and gap 2 gives (100 + 2) / 11 = 9 columns. The result is never fewer than 1.
    return std::max(1, (std::max(0, width) + m_gap) / pitch());
}

int PieceGrid::rowsFor(int width) const
{
    const qsizetype columns = columnsFor(width);
    // Ceiling division: 100 cells over 9 columns gives 12 rows, and an empty map gives 0.
    const qsizetype rows = (m_map.size() + columns - 1) / columns;
    // Beyond what a widget can be tall the map is cut off rather than wrapped.
    return static_cast<int>(std::min<qsizetype>(rows, QWIDGETSIZE_MAX / pitch()));
}

QRectF PieceGrid::cellRect(qsizetype index, int width) const
{
    const qsizetype columns = columnsFor(width);
    const qsizetype column = index % columns;
    const qsizetype row = index / columns;
    // Squares sit at whole multiples of the pitch from the top-left corner, with no outer margin.
    return {static_cast<double>(column * pitch()), static_cast<double>(row * pitch()),
            static_cast<double>(m_cell), static_cast<double>(m_cell)};
}

int PieceGrid::heightForWidth(int width) const
{
    return rowsFor(width) * pitch();
}

QSize PieceGrid::sizeHint() const
{
    // Widths under 200 are raised to 200 for the hint.
    const int width = std::max(this->width(), 200);
    return {width, heightForWidth(width)};
}

QSize PieceGrid::minimumSizeHint() const
{
    // The narrowest useful grid is a single column; its height is taken at the current width.
    return {pitch(), heightForWidth(width())};
}

void PieceGrid::resizeEvent(QResizeEvent* event)
{
    // Rows can only change when the column count does, so most resizes do not ask the layout to
    // recompute.
    if (columnsFor(event->size().width()) != columnsFor(event->oldSize().width()))
        updateGeometry();
    QWidget::resizeEvent(event);
}

void PieceGrid::paintEvent(QPaintEvent* event)
{
    if (m_map.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor missing = graph_colors::missing(palette());
    QColor border = graph_colors::outline(palette());
    border.setAlphaF(0.5f);
    const QPen borderPen(border, 0.5);

    const int w = width();
    const qsizetype columns = columnsFor(w);
    const QRect exposed = event->rect();
    // Only rows overlapping the exposed region are painted. With pitch 11 and an exposed band from
    // y 30 to 60, rows 2 to 5 are drawn; the index range is clamped to the map size.
    const qsizetype firstRow = std::max(0, exposed.top() / pitch());
    const qsizetype lastRow = std::max(0, exposed.bottom() / pitch());
    const qsizetype from = std::min(m_map.size(), firstRow * columns);
    const qsizetype to = std::min(m_map.size(), (lastRow + 1) * columns);
    for (qsizetype i = from; i < to; ++i) {
        const std::int64_t value = std::clamp<std::int64_t>(m_map[i], 0, 100);
        const QRectF square = cellRect(i, w);
        painter.setBrush(graph_colors::pieceGridCell(value, missing));
        // Complete cells fill the full square with no border. Other cells get a half-opacity 0.5
        // px outline, inset a quarter pixel so the stroke stays inside the square.
        if (value < 100) {
            painter.setPen(borderPen);
            painter.drawRoundedRect(square.adjusted(0.25, 0.25, -0.25, -0.25), kCornerRadius, kCornerRadius);
        } else {
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(square, kCornerRadius, kCornerRadius);
        }
    }
}

} // namespace hl
