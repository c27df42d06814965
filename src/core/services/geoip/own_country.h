#pragma once

#include "models/geo_location.h"
#include "services/geoip/geo_source.h"

#include <QTimeZone>

#include <optional>

namespace hl {

// Where this computer is, as far as a source that sends nothing can tell:
// the country of its time zone, placed at the country's position. Nothing
// for zones that belong to no country (UTC, "Etc/GMT+3") or a country
// without a position.
std::optional<GeoLocation> ownCountryFromTimeZone(const QTimeZone& zone, const CountryPosition& position);

} // namespace hl
