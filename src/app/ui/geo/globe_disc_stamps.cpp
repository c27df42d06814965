/*
 * Draws filled discs by copying cached antialiased images instead of filling each ellipse. draw
 * asks stamp for an image keyed by colour, device pixel ratio and radius rounded to a quarter
 * pixel, and stamp builds and caches the image on a miss. draw then copies it with its corner
 * snapped to a whole device pixel. Discs larger than kMaxRadius are filled directly.
 */
#include "app/ui/geo/globe_disc_stamps.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace hl {

namespace {

// A radius of 2.6 gives lround(10.4) = 10 steps and is drawn as 2.5.
constexpr double kRadiusSteps = 4.0; // per pixel
constexpr double kMaxRadius = 256.0;
// Enough for every colour and size of a busy globe; past it the stamps are
// drawn afresh.
constexpr qsizetype kMaxStamps = 4096;

} // namespace

void GlobeDiscStamps::draw(QPainter& painter, const QPointF& centre, double radius, const QColor& colour)
{
    // The negated comparison also returns early for a NaN radius.
    if (!(radius > 0.0) || colour.alpha() == 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    if (radius > kMaxRadius) {
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(centre, radius, radius);
        painter.restore();
        return;
    }
    const Stamp& found = stamp(radius, colour, ratio);
    // On a whole device pixel, so that the copy is a plain one.
    const QPointF corner = centre + found.offset;
    painter.drawImage(QPointF(std::round(corner.x() * ratio) / ratio, std::round(corner.y() * ratio) / ratio),
                      found.image);
}

const GlobeDiscStamps::Stamp& GlobeDiscStamps::stamp(double radius, const QColor& colour, qreal ratio)
{
    const auto steps = quint64(std::lround(radius * kRadiusSteps));
    const auto scale = quint64(std::clamp(std::lround(ratio * 16.0), 1L, 255L));
    // The colour fills the top 32 bits. The ratio in sixteenths, clamped to 1…255, fills bits
    // 16–23: a ratio of 1.5 gives 24. The steps fill the low 16 bits, and they are at most 1024
    // because the radius is capped at 256.
    const quint64 key = (quint64(colour.rgba()) << 32) | (scale << 16) | steps;
    if (const auto found = m_stamps.constFind(key); found != m_stamps.cend())
        return *found;
    // The whole cache is dropped at once rather than evicting single stamps.
    if (m_stamps.size() >= kMaxStamps)
        m_stamps.clear();

    const double r = double(steps) / kRadiusSteps;
    // A pixel of margin on each side: radius 2.5 gives a 7-pixel side, or 14 device pixels at
    // ratio 2, with the centre at 3.5.
    const double logicalSide = std::ceil(2.0 * r + 2.0);
    const int side = int(std::ceil(logicalSide * ratio));
    Stamp made;
    made.image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    made.image.setDevicePixelRatio(ratio);
    made.image.fill(Qt::transparent);
    const double half = logicalSide / 2.0;
    {
        // Scoped so that the painter finishes with the image before it is moved into the cache.
        QPainter painter(&made.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(half, half), r, r);
    }
    made.offset = QPointF(-half, -half);
    return *m_stamps.insert(key, std::move(made));
}

} // namespace hl
