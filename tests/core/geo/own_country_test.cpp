/*
 * Tests ownCountryFromTimeZone, which turns a time zone into a country-level GeoLocation placed
 * where a callback puts that country code. A zone without a country, an unknown zone, a country
 * with no position or an empty callback all yield nothing.
 */
#include "services/geoip/own_country.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

// Every country sits at (10, 20) but Japan, which has no position.
std::optional<QPointF> positions(const QString& code)
{
    if (code == QStringLiteral("JP"))
        return std::nullopt;
    return QPointF(10.0, 20.0);
}

TEST(OwnCountry, TheTimeZoneNamesTheCountryPlacedAtItsPosition)
{
    struct Case {
        const char* zone;
        const char* country; // empty: none
    };
    const Case cases[] = {
        {"Europe/Berlin", "DE"},
        {"America/Sao_Paulo", "BR"},
        {"Australia/Perth", "AU"},
        {"Asia/Tokyo", ""}, // no position for the country
        {"UTC", ""},
        {"Etc/GMT+3", ""},
        {"Not/AZone", ""},
    };
    for (const Case& c : cases) {
        // The point's x is read as longitude and y as latitude, so (10, 20) gives lon 10 and lat
        // 20; no city is ever set.
        const std::optional<GeoLocation> own = ownCountryFromTimeZone(QTimeZone(c.zone), positions);
        if (*c.country == '\0') {
            EXPECT_FALSE(own) << c.zone;
            continue;
        }
        ASSERT_TRUE(own) << c.zone;
        EXPECT_EQ(own->countryCode, QString::fromLatin1(c.country)) << c.zone;
        EXPECT_FALSE(own->country.isEmpty()) << c.zone;
        EXPECT_EQ(own->lon, 10.0);
        EXPECT_EQ(own->lat, 20.0);
        EXPECT_TRUE(own->city.isEmpty());
    }
}

TEST(OwnCountry, NothingWithoutCountryPositions)
{
    // A default-constructed CountryPosition supplies no positions, so even a zone with a country
    // yields nothing.
    EXPECT_FALSE(ownCountryFromTimeZone(QTimeZone("Europe/Berlin"), CountryPosition()));
}

} // namespace
} // namespace hl
