/*
 * Derives the graph colours from the widget palette and the theme's download colour. It blends
 * between colours linearly, channel by channel, so piece cells shade from faint or missing to
 * solid blue.
 */
#include "app/ui/graphs/graph_colors.h"

#include "app/ui/theme.h"

#include <algorithm>
#include <cmath>

namespace hl::graph_colors {

QColor missing(const QPalette& palette)
{
    return palette.color(QPalette::Midlight);
}

QColor outline(const QPalette& palette)
{
    return palette.color(QPalette::Mid);
}

QColor secondaryText(const QPalette& palette)
{
    return palette.color(QPalette::PlaceholderText);
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    // A NaN or infinite t would carry into every channel, so it counts as 0 and the result is a.
    if (!std::isfinite(t))
        t = 0.0;
    t = std::clamp(t, 0.0, 1.0);
    // Both colours are converted to RGB first, so colours given in another colour model still
    // blend per red, green, blue and alpha channel.
    const auto blend = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
    const QColor ra = a.toRgb();
    const QColor rb = b.toRgb();
    return QColor::fromRgbF(blend(ra.redF(), rb.redF()), blend(ra.greenF(), rb.greenF()),
                            blend(ra.blueF(), rb.blueF()), blend(ra.alphaF(), rb.alphaF()));
}

QColor pieceBarCell(std::int64_t value)
{
    // Value 40 gives t = 0.4: the same hue, with alpha 40% of the way from 0.25 to the download
    // colour's own alpha.
    const double t = static_cast<double>(std::clamp<std::int64_t>(value, 0, 100)) / 100.0;
    QColor faint = HlColors::download;
    faint.setAlphaF(0.25f);
    return mix(faint, HlColors::download, t);
}

QColor pieceGridCell(std::int64_t value, const QColor& missing)
{
    const std::int64_t v = std::clamp<std::int64_t>(value, 0, 100);
    if (v >= 100)
        return HlColors::download;
    if (v <= 0)
        return missing;
    // Value 50 gives t = 0.25 + 50 × 0.5 / 100 = 0.5, halfway. Values 1 to 99 span 0.255 to 0.745,
    // so a partial cell never matches either end colour.
    return mix(missing, HlColors::download, 0.25 + static_cast<double>(v) * 0.5 / 100.0);
}

} // namespace hl::graph_colors
