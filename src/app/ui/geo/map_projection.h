#pragma once

#include <QPointF>
#include <QSizeF>

namespace hl {

// The flat map: an equirectangular projection cropped to latitudes -58..84,
// which leaves out Antarctica and the empty far north.
namespace MapProjection {

inline constexpr double kNorth = 84.0;
inline constexpr double kSouth = -58.0;
// 360 degrees wide, 142 tall.
inline constexpr double kAspectRatio = 360.0 / (kNorth - kSouth);

// Where a geographic point lies on a map of the given size. Latitudes are
// clamped to the cropped band; longitudes are taken as they are.
QPointF project(const QSizeF& size, double lon, double lat);

// The largest map of the projection's aspect ratio that fits in size.
QSizeF fit(const QSizeF& size);

} // namespace MapProjection

} // namespace hl
