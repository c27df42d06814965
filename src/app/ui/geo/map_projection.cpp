/*
 * Maps longitude and latitude linearly onto the cropped band; fit letterboxes, so for 1000 × 300
 * it returns about 760.6 × 300.
 */
#include "app/ui/geo/map_projection.h"

#include <algorithm>

namespace hl::MapProjection {

QPointF project(const QSizeF& size, double lon, double lat)
{
    const double clamped = std::clamp(lat, kSouth, kNorth);
    return {(lon + 180.0) / 360.0 * size.width(), (kNorth - clamped) / (kNorth - kSouth) * size.height()};
}

QSizeF fit(const QSizeF& size)
{
    const double heightAtFullWidth = size.width() / kAspectRatio;
    if (size.height() < heightAtFullWidth)
        return {kAspectRatio * size.height(), size.height()};
    return {size.width(), heightAtFullWidth};
}

} // namespace hl::MapProjection
