/*
 * Draws a rate graph in two stacked parts. On top is a legend laid out by headerItems, which moves
 * entries onto a new row when the width runs out. Below it is a plot whose top edge sits where the
 * legend ends. headerItems is recomputed both for painting and for plotRect, so both see the same
 * layout at the same width. pointFor places each sample: it pins the newest sample to the right
 * edge and scales values against plotTop, which is the peak or an idle floor, whichever is larger,
 * plus headroom.
 */
#include "app/ui/graphs/speed_graph.h"

#include "app/ui/fonts.h"

#include "app/ui/graphs/graph_colors.h"
#include "app/ui/theme.h"
#include "utils/format.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace hl {

namespace {

constexpr double kSidePadding = 8.0;
constexpr double kTopPadding = 6.0;
constexpr double kHeaderGap = 6.0;
constexpr double kItemGap = 16.0;
constexpr double kRowGap = 4.0;
constexpr double kSwatch = 10.0;
constexpr double kSwatchGap = 4.0;
constexpr double kLegendPoints = 11.0;
// With every sample below 1024, the scale stays at 1024 × 1.15, so small rates stay near the
// bottom instead of filling the height.
constexpr double kIdleScale = 1024.0;
// 15% headroom keeps the peak below the plot's top edge.
constexpr double kHeadroom = 1.15;

QFont legendFont(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(fonts::points(kLegendPoints));
    return font;
}

// Negative rates count as zero, so no point lands below the plot's bottom edge.
std::int64_t nonNegative(std::int64_t v)
{
    return std::max<std::int64_t>(0, v);
}

} // namespace

SpeedGraph::SpeedGraph(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void SpeedGraph::setHistory(const QList<SpeedSample>& history)
{
    // Only the newest kSlots samples are kept; mid from size − kSlots drops the oldest ones. The
    // graph always repaints, even when the list is unchanged.
    m_history = history.size() > kSlots ? history.mid(history.size() - kSlots) : history;
    update();
}

void SpeedGraph::setWindowSeconds(std::int64_t seconds)
{
    if (seconds == m_windowSeconds)
        return;
    m_windowSeconds = seconds;
    update();
}

std::int64_t SpeedGraph::peak() const
{
    std::int64_t highest = 0;
    // The peak covers both directions across the kept history; an empty history gives 0.
    for (const SpeedSample& s : m_history)
        highest = std::max({highest, s.down, s.up});
    return highest;
}

QString SpeedGraph::downloadLegend() const
{
    const std::int64_t last = m_history.isEmpty() ? 0 : m_history.last().down;
    return QStringLiteral("Download ") + formatSpeedOrZero(last);
}

QString SpeedGraph::uploadLegend() const
{
    const std::int64_t last = m_history.isEmpty() ? 0 : m_history.last().up;
    return QStringLiteral("Upload ") + formatSpeedOrZero(last);
}

QString SpeedGraph::peakText() const
{
    return QStringLiteral("Peak %1   ·   %2s window").arg(formatSpeedOrZero(peak())).arg(m_windowSeconds);
}

QList<SpeedGraph::HeaderItem> SpeedGraph::headerItems(double width) const
{
    QList<HeaderItem> items{
        {downloadLegend(), HlColors::download, {}},
        {uploadLegend(), HlColors::upload, {}},
        {peakText(), QColor(), {}},
    };
    const QFontMetricsF metrics(legendFont(font()));
    const double lineHeight = std::max(metrics.height(), kSwatch);
    // The right limit never falls below one pixel past the left padding, so a very narrow widget
    // still has a positive span for the wrapping test.
    const double right = std::max(width - kSidePadding, kSidePadding + 1.0);
    double x = kSidePadding;
    double y = kTopPadding;
    for (HeaderItem& item : items) {
        double itemWidth = metrics.horizontalAdvance(item.text);
        // An item with a swatch reserves room for the square and its gap ahead of the text.
        if (item.swatch.isValid())
            itemWidth += kSwatch + kSwatchGap;
        // An item wraps only when it is not first on its row. An item wider than the row therefore
        // sits alone on its own row instead of leaving an empty row above it.
        if (x > kSidePadding && x + itemWidth > right) {
            x = kSidePadding;
            y += lineHeight + kRowGap;
        }
        item.box = QRectF(x, y, itemWidth, lineHeight);
        x += itemWidth + kItemGap;
    }
    return items;
}

double SpeedGraph::headerBottom() const
{
    const QList<HeaderItem> items = headerItems(width());
    return items.isEmpty() ? kTopPadding : items.last().box.bottom();
}

QRectF SpeedGraph::plotRect() const
{
    const double top = headerBottom() + kHeaderGap;
    const double w = std::max(0.0, width() - 2 * kSidePadding);
    // The bottom padding equals the side padding. Negative sizes clamp to 0, and paintEvent then
    // skips the plot.
    const double h = std::max(0.0, height() - kSidePadding - top);
    return {kSidePadding, top, w, h};
}

double SpeedGraph::plotTop() const
{
    return kHeadroom * std::max(static_cast<double>(peak()), kIdleScale);
}

QPointF SpeedGraph::pointFor(qsizetype index, std::int64_t value, double w, double h) const
{
    // kSlots samples share kSlots − 1 gaps, so slot 0 sits at x = 0 and the last slot at x = w.
    const double step = w / (kSlots - 1);
    const qsizetype n = m_history.size();
    // Samples shift right by the number of empty slots. With 100 samples, sample 0 sits in slot
    // 200 and the newest in slot 299, at the right edge.
    const double x = static_cast<double>(kSlots - n + index) * step;
    // y grows downward, so the scaled value is subtracted from h. With plotTop 1177.6 and a value
    // of 588.8 in a 100 px plot, y = 50.
    const double y = h - static_cast<double>(nonNegative(value)) / plotTop() * h;
    return {x, y};
}

QSize SpeedGraph::sizeHint() const
{
    return {480, 220};
}

QSize SpeedGraph::minimumSizeHint() const
{
    return {160, 100};
}

void SpeedGraph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QFont font = legendFont(this->font());
    painter.setFont(font);
    // The swatch square is centred vertically in its item box and the text starts after it.
    // Swatched entries use the window text colour; the peak entry uses the secondary colour.
    for (const HeaderItem& item : headerItems(width())) {
        QRectF textBox = item.box;
        if (item.swatch.isValid()) {
            const QRectF square(item.box.left(), item.box.center().y() - kSwatch / 2, kSwatch, kSwatch);
            painter.fillRect(square, item.swatch);
            textBox.setLeft(square.right() + kSwatchGap);
            painter.setPen(palette().color(QPalette::WindowText));
        } else {
            painter.setPen(graph_colors::secondaryText(palette()));
        }
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, item.text);
    }

    const QRectF plot = plotRect();
    if (plot.width() > 0 && plot.height() > 0) {
        // The plot paints in its own coordinates with the origin at its top-left corner; save and
        // restore undo that translation afterwards.
        painter.save();
        painter.translate(plot.topLeft());
        paintPlot(painter, QRectF(QPointF(0, 0), plot.size()));
        painter.restore();
    }
}

void SpeedGraph::paintPlot(QPainter& painter, const QRectF& plot) const
{
    const double w = plot.width();
    const double h = plot.height();

    painter.setPen(QPen(graph_colors::outline(palette()), 0.5));
    // Five horizontal lines at quarters of the height, both edges included.
    for (int k = 0; k <= 4; ++k) {
        const double y = h * k / 4.0;
        painter.drawLine(QPointF(0, y), QPointF(w, y));
    }

    const qsizetype n = m_history.size();
    // With three or fewer samples, only the grid is drawn.
    if (n <= 3)
        return;

    // Each series is a polyline plus an area closed down to the bottom edge under its first and
    // last points. The area is filled at 15% opacity before the line is stroked over it.
    const auto drawSeries = [&](const QColor& colour, auto valueOf) {
        QPolygonF line;
        line.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            line.append(pointFor(i, valueOf(m_history[i]), w, h));

        QPolygonF area;
        area.reserve(n + 2);
        area.append(QPointF(line.first().x(), h));
        area.append(line);
        area.append(QPointF(line.last().x(), h));
        QColor fill = colour;
        fill.setAlphaF(0.15f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPolygon(area);

        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(line);
    };
    // Download is drawn first, so where the two series overlap, upload's fill and line lie on top.
    drawSeries(HlColors::download, [](const SpeedSample& s) { return s.down; });
    drawSeries(HlColors::upload, [](const SpeedSample& s) { return s.up; });
}

} // namespace hl
