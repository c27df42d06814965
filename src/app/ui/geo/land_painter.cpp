/*
 * Projects country outlines onto the flat map and paints them filled and outlined. buildLandPaths
 * makes one path per shape. landPaths keeps the latest result in one mutex-guarded cache shared by
 * every LandPainter and rebuilds it only when the shapes or size differ. paint takes those paths
 * and colours each by the country's share through fillFor and landFillColor.
 */
#include "app/ui/geo/land_painter.h"

#include "app/ui/geo/map_projection.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace hl {

namespace {

int lerpChannel(int from, int to, double t)
{
    return int(std::lround(from + (to - from) * t));
}

// The single cache entry shared by all land painters.
struct LandPathCache {
    QMutex mutex;
    CountryShapes shapes;
    QSizeF size;
    QList<QPainterPath> paths;
};

LandPathCache& landPathCache()
{
    static LandPathCache cache;
    return cache;
}

} // namespace

QColor landFillColor(const QColor& fill, const QColor& highlight, std::optional<double> share)
{
    if (!share)
        return fill;
    // Example: share 0.5 gives t = 0.525, so a red channel of 200 blending towards 46 becomes 200
    // − 154 × 0.525 ≈ 119. Out-of-range shares are clamped first.
    const double t = std::clamp(*share, 0.0, 1.0) * 0.55 + 0.25;
    return QColor(lerpChannel(fill.red(), highlight.red(), t), lerpChannel(fill.green(), highlight.green(), t),
                  lerpChannel(fill.blue(), highlight.blue(), t), lerpChannel(fill.alpha(), highlight.alpha(), t));
}

QList<QPainterPath> buildLandPaths(const QList<CountryShape>& shapes, const QSizeF& size)
{
    QList<QPainterPath> paths;
    paths.reserve(shapes.size());
    for (const CountryShape& shape : shapes) {
        QPainterPath path;
        // Each ring is a flat list of longitude, latitude pairs; a trailing odd value is never
        // read.
        for (const QList<float>& ring : shape.rings) {
            if (ring.size() < 2)
                continue;
            path.moveTo(MapProjection::project(size, ring[0], ring[1]));
            for (qsizetype i = 2; i + 1 < ring.size(); i += 2)
                path.lineTo(MapProjection::project(size, ring[i], ring[i + 1]));
            path.closeSubpath();
        }
        // The path is appended even when every ring was skipped, so paths[i] always belongs to
        // shapes[i], which paint relies on.
        paths.append(path);
    }
    return paths;
}

LandPainter::LandPainter(CountryShapes shapes, QColor fill, QColor border, QColor highlight,
                         QHash<QString, double> shares, double scale)
    : m_shapes(std::move(shapes)),
      m_fill(fill),
      m_border(border),
      m_highlight(highlight),
      m_shares(std::move(shares)),
      m_scale(scale)
{
}

QList<QPainterPath> LandPainter::landPaths(const QSizeF& size) const
{
    if (!m_shapes)
        return {};
    LandPathCache& cache = landPathCache();
    // The lock covers both the check and the rebuild, so two painters on different threads cannot
    // interleave writes to the shared entry.
    QMutexLocker lock(&cache.mutex);
    if (cache.shapes != m_shapes || cache.size != size) {
        cache.paths = buildLandPaths(*m_shapes, size);
        cache.shapes = m_shapes;
        cache.size = size;
    }
    return cache.paths;
}

QColor LandPainter::fillFor(const QString& iso) const
{
    std::optional<double> share;
    if (!iso.isEmpty()) {
        const auto found = m_shares.constFind(iso);
        if (found != m_shares.constEnd())
            share = *found;
    }
    return landFillColor(m_fill, m_highlight, share);
}

void LandPainter::paint(QPainter& painter, const QSizeF& size) const
{
    if (!m_shapes || size.isEmpty())
        return;
    const QList<QPainterPath> paths = landPaths(size);
    // A non-positive or non-finite scale falls back to 1. The border width is divided by the scale
    // the caller applies, so it stays 0.6 pixels on screen: at scale 3 it is 0.2 map units.
    const double scale = m_scale > 0.0 && std::isfinite(m_scale) ? m_scale : 1.0;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(m_border, 0.6 / scale);
    pen.setJoinStyle(Qt::RoundJoin);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        painter.fillPath(paths[i], fillFor(m_shapes->at(i).iso));
        painter.strokePath(paths[i], pen);
    }
    painter.restore();
}

bool LandPainter::shouldRepaint(const LandPainter& old) const
{
    return old.m_shapes != m_shapes || old.m_fill != m_fill || old.m_border != m_border
        || old.m_highlight != m_highlight || old.m_scale != m_scale || old.m_shares != m_shares;
}

} // namespace hl
