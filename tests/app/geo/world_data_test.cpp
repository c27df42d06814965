/*
 * Tests the bundled world shape data and the centroid helpers built on it. Shapes are decoded once
 * per run and shared, then checked for unique upper-case two-letter codes, flat rings of longitude
 * and latitude pairs that stay within the world's bounds, and no jump across the date line.
 * Centroid tests cover real countries, lookup by code, and area-weighted maths on hand-made rings.
 * Decode tests accept nulls and empty ring lists, but reject each malformed shape with an error
 * that starts with a fixed phrase.
 */
#include "app/ui/geo/world_centroid.h"
#include "app/ui/geo/world_data.h"

#include "support/coro.h"

#include <QCoroFuture>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;

namespace {

QCoro::Task<WorldLoadResult> loadBundledWorld()
{
    co_return co_await WorldData::load();
}

const QList<CountryShape>& bundledShapes()
{
    // The result is a static, so the asset is decoded once for every test that uses it.
    static const WorldLoadResult world = test::await(loadBundledWorld());
    EXPECT_TRUE(world.ok()) << world.error.toStdString();
    static const QList<CountryShape> empty;
    // On a failed load, callers get an empty list, so tests fail through their expectations
    // instead of dereferencing null shapes.
    return world.ok() ? *world.shapes : empty;
}

const CountryShape* findCountry(const QList<CountryShape>& shapes, const QString& iso)
{
    for (const CountryShape& shape : shapes)
        if (shape.iso == iso)
            return &shape;
    return nullptr;
}

TEST(WorldData, BundledAssetHoldsTheCountriesWithUniqueCodes)
{
    const QList<CountryShape>& shapes = bundledShapes();
    EXPECT_GE(shapes.size(), 170);

    QSet<QString> codes;
    int withoutCode = 0;
    // Every shape must have rings, including shapes without a code, which are only counted and
    // then skipped.
    for (const CountryShape& shape : shapes) {
        EXPECT_FALSE(shape.rings.isEmpty()) << shape.iso.toStdString();
        if (shape.iso.isEmpty()) {
            ++withoutCode;
            continue;
        }
        EXPECT_EQ(shape.iso.size(), 2) << shape.iso.toStdString();
        EXPECT_EQ(shape.iso, shape.iso.toUpper());
        EXPECT_FALSE(codes.contains(shape.iso)) << "duplicate " << shape.iso.toStdString();
        codes.insert(shape.iso);
    }
    // Only the few areas without a code of their own stay unmatched.
    EXPECT_LE(withoutCode, 3);
}

TEST(WorldData, KnownCountriesHaveRingsWithinTheWorld)
{
    const QList<CountryShape>& shapes = bundledShapes();
    for (const char* iso : {"DE", "US", "BR", "AU", "JP", "ZA", "XK"}) {
        const CountryShape* shape = findCountry(shapes, QString::fromLatin1(iso));
        ASSERT_NE(shape, nullptr) << iso;
        ASSERT_FALSE(shape->rings.isEmpty()) << iso;
        for (const QList<float>& ring : shape->rings) {
            // A ring is a flat list of longitude and latitude pairs, so it needs at least 6 floats
            // for three points, and the count must be even.
            EXPECT_GE(ring.size(), 6) << iso;
            EXPECT_EQ(ring.size() % 2, 0) << iso;
            // Even indexes are longitudes, checked against ±180, and odd indexes are latitudes,
            // checked against ±90.
            for (qsizetype i = 0; i + 1 < ring.size(); i += 2) {
                EXPECT_GE(ring[i], -180.0f) << iso;
                EXPECT_LE(ring[i], 180.0f) << iso;
                EXPECT_GE(ring[i + 1], -90.0f) << iso;
                EXPECT_LE(ring[i + 1], 90.0f) << iso;
            }
        }
    }
}

TEST(WorldData, NoRingJumpsAcrossTheWholeFlatMap)
{
    // A ring crossing the date line would draw a band across the world.
    for (const CountryShape& shape : bundledShapes()) {
        if (shape.iso == QLatin1String("AQ"))
            continue; // runs around the pole, from one edge to the other
        for (const QList<float>& ring : shape.rings)
            for (qsizetype i = 2; i + 1 < ring.size(); i += 2)
                EXPECT_LE(std::abs(ring[i] - ring[i - 2]), 180.0f) << shape.iso.toStdString();
    }
}

TEST(WorldData, LoadIsSharedForTheWholeRun)
{
    QFuture<WorldLoadResult> first = WorldData::load();
    QFuture<WorldLoadResult> second = WorldData::load();
    first.waitForFinished();
    // The second future must already be finished and point to the same shapes, which shows both
    // calls share one load.
    ASSERT_TRUE(second.isFinished());
    EXPECT_EQ(first.result().shapes, second.result().shapes);
}

struct CentroidCase {
    const char* iso;
    double lon;
    double lat;
    double tolerance; // degrees on each axis
};

class WorldCentroid : public ::testing::TestWithParam<CentroidCase> {};

// Reference points: the usual geographic centres of these countries (the
// contiguous states for the US).
TEST_P(WorldCentroid, LiesNearTheCountrysCentre)
{
    const CentroidCase& c = GetParam();
    // Looks up by code through the loaded data, not through a shape passed in.
    const std::optional<LonLat> centre = countryCentroid(QString::fromLatin1(c.iso));
    ASSERT_TRUE(centre.has_value()) << c.iso;
    EXPECT_NEAR(centre->lon, c.lon, c.tolerance) << c.iso;
    EXPECT_NEAR(centre->lat, c.lat, c.tolerance) << c.iso;
}

INSTANTIATE_TEST_SUITE_P(Cases, WorldCentroid,
                         ::testing::Values(CentroidCase{"DE", 10.45, 51.17, 3}, CentroidCase{"FR", 2.21, 46.23, 3},
                                           CentroidCase{"US", -98.58, 39.83, 3},
                                           CentroidCase{"AU", 133.78, -25.27, 3},
                                           CentroidCase{"JP", 138.25, 36.20, 3},
                                           CentroidCase{"ZA", 22.94, -30.56, 3},
                                           // Large and irregular: its centroid sits a little north.
                                           CentroidCase{"BR", -51.93, -14.24, 4}));

TEST(WorldCentroidLookup, IgnoresCaseAndAnswersNoneForUnknownCodes)
{
    const std::optional<LonLat> lower = countryCentroid(QStringLiteral("de"));
    const std::optional<LonLat> upper = countryCentroid(QStringLiteral("DE"));
    ASSERT_TRUE(lower && upper);
    EXPECT_DOUBLE_EQ(lower->lon, upper->lon);
    EXPECT_FALSE(countryCentroid(QString()).has_value());
    EXPECT_FALSE(countryCentroid(QStringLiteral("ZZ")).has_value());
    EXPECT_FALSE(countryCentroid(QStringLiteral("not a code")).has_value());
}

TEST(WorldCentroidMaths, UsesTheLargestRingsAreaWeightedCentre)
{
    CountryShape shape;
    // A small island far away and an L-shaped mainland, whose centre is
    // weighted by area, not by its corners.
    shape.rings = {{100, 0, 101, 0, 101, 1}, {0, 0, 10, 0, 10, 2, 2, 2, 2, 10, 0, 10}};
    const std::optional<LonLat> centre = shapeCentroid(shape);
    ASSERT_TRUE(centre.has_value());
    // Area 36: a 10x2 strip centred (5, 1) and a 2x8 strip centred (1, 6).
    EXPECT_NEAR(centre->lon, (20 * 5.0 + 16 * 1.0) / 36, 1e-9);
    EXPECT_NEAR(centre->lat, (20 * 1.0 + 16 * 6.0) / 36, 1e-9);

    // A shape with no rings has no centroid.
    EXPECT_FALSE(shapeCentroid(CountryShape{}).has_value());
    // A two-point ring has no area, yet it still yields its midpoint, here longitude 1.
    const std::optional<LonLat> line = ringCentroid({0, 0, 2, 2});
    ASSERT_TRUE(line.has_value());
    EXPECT_DOUBLE_EQ(line->lon, 1.0);
}

TEST(WorldDataDecode, ReadsTheFormatLeniently)
{
    // A null code and null name are read as empty, an empty ring list is allowed, and centroids
    // are computed during decoding.
    const WorldLoadResult world = WorldData::decode(R"({"countries":[
        {"iso":null,"name":null,"r":[[1,2,3.5,4]]},
        {"iso":"NL","r":[]},
        {"iso":"DE","name":"Germany","r":[[0,0,1,0,1,1]]}]})");
    ASSERT_TRUE(world.ok()) << world.error.toStdString();
    ASSERT_EQ(world.shapes->size(), 3);
    EXPECT_TRUE(world.shapes->at(0).iso.isEmpty());
    EXPECT_EQ(world.shapes->at(0).rings, (QList<QList<float>>{{1.0f, 2.0f, 3.5f, 4.0f}}));
    EXPECT_EQ(world.shapes->at(1).iso, QStringLiteral("NL"));
    EXPECT_TRUE(world.shapes->at(1).rings.isEmpty());
    EXPECT_TRUE(world.centroids->contains(QStringLiteral("DE")));
}

struct BadWorldCase {
    const char* name;
    QByteArray json;
};

class WorldDataRejects : public ::testing::TestWithParam<BadWorldCase> {};

TEST_P(WorldDataRejects, MalformedDataWithAClearError)
{
    // Every case must leave `shapes` null and give an error starting with the same phrase,
    // whichever check failed.
    const WorldLoadResult world = WorldData::decode(GetParam().json);
    EXPECT_FALSE(world.ok()) << GetParam().name;
    EXPECT_EQ(world.shapes, nullptr);
    EXPECT_TRUE(world.error.startsWith(QStringLiteral("The world map data"))) << world.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorldDataRejects,
    ::testing::Values(BadWorldCase{"empty", ""}, BadWorldCase{"truncated", R"({"countries":[{"iso":"DE","r":[[1,2)"},
                      BadWorldCase{"not an object", "[]"}, BadWorldCase{"no countries", R"({"land":[]})"},
                      BadWorldCase{"countries not a list", R"({"countries":{}})"},
                      BadWorldCase{"entry not an object", R"({"countries":[42]})"},
                      BadWorldCase{"code is a number", R"({"countries":[{"iso":276,"r":[]}]})"},
                      BadWorldCase{"name is a list", R"({"countries":[{"iso":"DE","name":[],"r":[]}]})"},
                      BadWorldCase{"no rings", R"({"countries":[{"iso":"DE"}]})"},
                      BadWorldCase{"ring not a list", R"({"countries":[{"iso":"DE","r":[1,2]}]})"},
                      BadWorldCase{"coordinate as text", R"({"countries":[{"iso":"DE","r":[["1",2]]}]})"},
                      BadWorldCase{"coordinate null", R"({"countries":[{"iso":"DE","r":[[null,2]]}]})"}));

TEST(WorldDataFile, MissingFileNamesThePath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing.json"));
    // Reads a path inside a fresh temporary directory, so the file is certain not to exist.
    const WorldLoadResult world = WorldData::readFile(path);
    EXPECT_FALSE(world.ok());
    EXPECT_TRUE(world.error.contains(path)) << world.error.toStdString();
}

} // namespace
