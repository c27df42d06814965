/*
 * Checks GeoLocation's stored JSON form: short keys that round-trip, lenient reading of missing,
 * null or wrong-typed values, and the localNetwork() place, whose isLocal flag is never written or
 * read back.
 */
#include "models/geo_location.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

TEST(GeoLocationTest, StoredKeysRoundTrip)
{
    const GeoLocation place{QStringLiteral("NL"), QStringLiteral("Netherlands"), QStringLiteral("Amsterdam"), 52.37,
                            4.89, false};
    const nlohmann::ordered_json stored = place.toJson();
    // isLocal is false and never stored, so only the five short keys appear, in this order.
    EXPECT_EQ(stored.dump(), R"({"cc":"NL","co":"Netherlands","ci":"Amsterdam","la":52.37,"lo":4.89})");
    EXPECT_EQ(GeoLocation::fromJson(stored), place);
}

TEST(GeoLocationTest, MissingNullOrMistypedValuesReadAsEmpty)
{
    const auto read = GeoLocation::fromJson(
        nlohmann::ordered_json::parse(R"({"cc":"SE","co":null,"ci":7,"la":"north","isLocal":true})"));
    // The wrong-typed "ci" and "la" read as empty, and the stored isLocal:true is ignored.
    EXPECT_EQ(read, (GeoLocation{QStringLiteral("SE"), {}, {}, 0.0, 0.0, false}));
    // Input that is not an object yields a default GeoLocation.
    EXPECT_EQ(GeoLocation::fromJson(nlohmann::ordered_json::array()), GeoLocation{});
}

TEST(GeoLocationTest, LocalNetworkIsTheOneLocalPlace)
{
    const GeoLocation& local = GeoLocation::localNetwork();
    EXPECT_TRUE(local.isLocal);
    EXPECT_TRUE(local.countryCode.isEmpty());
    EXPECT_EQ(local.country, QStringLiteral("Local network"));
    EXPECT_EQ(local.city, QStringLiteral("Local network"));
    EXPECT_EQ(local.lat, 0.0);
    EXPECT_EQ(local.lon, 0.0);
    // isLocal is never stored.
    EXPECT_FALSE(GeoLocation::fromJson(local.toJson()).isLocal);
}

} // namespace
} // namespace hl
