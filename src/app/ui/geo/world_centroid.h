#pragma once

#include "app/ui/geo/world_map.h"

#include <optional>

namespace hl {

// The area-weighted centroid of one ring (planar, in degrees). A ring of no
// area answers the mean of its points; fewer than one point answers none.
std::optional<LonLat> ringCentroid(const QList<float>& ring);

// Where to place a country as a whole: the centroid of its largest ring, so
// that overseas islands do not pull it into the sea.
std::optional<LonLat> shapeCentroid(const CountryShape& shape);

} // namespace hl
