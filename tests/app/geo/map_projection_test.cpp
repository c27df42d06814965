/*
 * Tests three things: the cropped map projection, the aspect-preserving fit of that map into a
 * space, and the conversion of country codes to flag emoji. The projection spreads longitudes
 * −180…180 and latitudes 84…−58 over the given size.
 */
#include "app/ui/geo/flags.h"
#include "app/ui/geo/map_projection.h"

#include <gtest/gtest.h>

using namespace hl;

namespace {

struct ProjectCase {
    const char* name;
    double lon;
    double lat;
    QPointF expected;
};

class MapProjectionProject : public ::testing::TestWithParam<ProjectCase> {};

TEST_P(MapProjectionProject, PlacesPointsOnTheCroppedMap)
{
    const ProjectCase& c = GetParam();
    const QPointF p = MapProjection::project(QSizeF(720, 284), c.lon, c.lat);
    EXPECT_NEAR(p.x(), c.expected.x(), 1e-9) << c.name;
    EXPECT_NEAR(p.y(), c.expected.y(), 1e-9) << c.name;
}

// At 720 × 284 both axes run at 2 px per degree. Null island sits at x = 180 × 2 = 360 and y = (84
// − 0) × 2 = 168, and latitudes beyond the crop are clamped to the edges.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapProjectionProject,
    ::testing::Values(ProjectCase{"top left", -180, 84, {0, 0}}, ProjectCase{"bottom right", 180, -58, {720, 284}},
                      ProjectCase{"far south drawn at the bottom edge", 0, -70, {360, 284}},
                      ProjectCase{"far north drawn at the top edge", 0, 89, {360, 0}},
                      ProjectCase{"null island", 0, 0, {360, 168}},
                      // Longitudes are neither clamped nor wrapped.
                      ProjectCase{"beyond the date line", 200, 84, {760, 0}}));

struct FitCase {
    QSizeF given;
    QSizeF expected;
};

class MapProjectionFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(MapProjectionFit, KeepsTheAspectRatioInsideTheSpace)
{
    const FitCase& c = GetParam();
    const QSizeF fitted = MapProjection::fit(c.given);
    EXPECT_NEAR(fitted.width(), c.expected.width(), 0.01);
    EXPECT_NEAR(fitted.height(), c.expected.height(), 0.01);
    EXPECT_LE(fitted.width(), c.given.width() + 1e-9);
    EXPECT_LE(fitted.height(), c.given.height() + 1e-9);
}

// The map's aspect ratio is 720 : 284 ≈ 2.535. A space 300 high therefore gives a width of 760.56,
// a space 1000 wide gives a height of 394.44, and an empty space stays empty.
INSTANTIATE_TEST_SUITE_P(Cases, MapProjectionFit,
                         ::testing::Values(FitCase{{1000, 300}, {760.56, 300}}, FitCase{{1000, 600}, {1000, 394.44}},
                                           FitCase{{0, 0}, {0, 0}}));

struct FlagCase {
    QString code;
    QString expected;
};

class Flags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(Flags, TurnsTwoLetterCodesIntoRegionalIndicators)
{
    EXPECT_EQ(flagEmoji(GetParam().code), GetParam().expected);
}

// Either letter case yields the same pair of indicator characters. Empty, one-letter and
// three-letter codes all fall back to one shared symbol.
INSTANTIATE_TEST_SUITE_P(Cases, Flags,
                         ::testing::Values(FlagCase{"de", QString::fromUtf8("\U0001F1E9\U0001F1EA")},
                                           FlagCase{"NL", QString::fromUtf8("\U0001F1F3\U0001F1F1")},
                                           FlagCase{"", QString::fromUtf8("\U0001F310")},
                                           FlagCase{"abc", QString::fromUtf8("\U0001F310")},
                                           FlagCase{"x", QString::fromUtf8("\U0001F310")}));

} // namespace
