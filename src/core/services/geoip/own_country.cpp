/*
 * Turns a time zone into a location for this computer. The zone's territory gives a two-letter
 * country code, the country list gives the country's name, and the position callback gives its
 * point, with x as longitude and y as latitude.
 */
#include "services/geoip/own_country.h"

#include "models/country_list.h"

#include <QLocale>

namespace hl {

std::optional<GeoLocation> ownCountryFromTimeZone(const QTimeZone& zone, const CountryPosition& position)
{
    if (!zone.isValid() || !position)
        return std::nullopt;
    const QLocale::Territory territory = zone.territory();
    if (territory == QLocale::AnyTerritory || territory == QLocale::World)
        return std::nullopt;
    const QString code = QLocale::territoryToCode(territory).toUpper();
    if (code.size() != 2)
        return std::nullopt;
    const std::optional<QPointF> at = position(code);
    if (!at)
        return std::nullopt;
    GeoLocation location;
    location.countryCode = code;
    location.country = country_list::nameOf(code);
    location.lon = at->x();
    location.lat = at->y();
    return location;
}

} // namespace hl
