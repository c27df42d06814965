/*
 * Checks the globe maths used to draw the map. GlobeProjection::forView turns a view size, a
 * centre longitude and latitude, and a zoom into a disc: the radius is 0.42 × the view height ×
 * zoom, and the centre is the middle of the view. project gives each point's screen position and a
 * depth, which is 1 at the view centre, 0 on the rim and -1 at the antipode. Only positive depth
 * faces the viewer. projectRing and visibleRuns build on project to clip outlines and graticule
 * lines. slerp, shortestLongitudeTurn and greatCircleArc are checked with worked angles.
 */
#include "app/ui/geo/globe_projection.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hl;

namespace {

// Radians in one degree: multiplying by it converts degrees to radians, and dividing by it
// converts back.
constexpr double kDegree = 0.017453292519943295;

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Longitudes equal modulo a whole turn.
double longitudeGap(double a, double b)
{
    // Compares by the shortest turn, so the check ignores whole turns, for instance whether the
    // date-line midpoint comes back as 180 or -180.
    return std::abs(shortestLongitudeTurn(a, b));
}

TEST(GlobeProjection, KnownPointsOfAViewAtTheOrigin)
{
    // For a 500 × 400 view the radius is 0.42 × 400 = 168 px at zoom 1, and the disc sits in the
    // middle at (250, 200).
    const GlobeProjection globe = GlobeProjection::forView(QSizeF(500, 400), 0, 0, 1);
    EXPECT_DOUBLE_EQ(globe.radius(), 168.0);
    EXPECT_EQ(globe.center(), QPointF(250, 200));

    const GlobePoint centre = globe.project(0, 0);
    EXPECT_NEAR(distance(centre.point, QPointF(250, 200)), 0.0, 1e-9);
    EXPECT_NEAR(centre.depth, 1.0, 1e-12);
    EXPECT_TRUE(centre.facesViewer());

    // A point a quarter turn east lands on the rim's right edge, at x = 250 + 168 = 418, with
    // depth 0.
    const GlobePoint east = globe.project(90, 0);
    EXPECT_NEAR(east.point.x(), 250 + 168, 1e-9);
    EXPECT_NEAR(east.point.y(), 200, 1e-9);
    EXPECT_NEAR(east.depth, 0.0, 1e-12);
    EXPECT_FALSE(east.facesViewer()); // the rim itself is hidden

    // Screen y grows downward, so the north pole sits at y = 200 − 168 = 32.
    const GlobePoint north = globe.project(0, 90);
    EXPECT_NEAR(north.point.x(), 250, 1e-9);
    EXPECT_NEAR(north.point.y(), 200 - 168, 1e-9); // north is up

    // The point opposite the view centre has the lowest possible depth.
    const GlobePoint antipode = globe.project(180, 0);
    EXPECT_NEAR(antipode.depth, -1.0, 1e-12);
    EXPECT_FALSE(antipode.facesViewer());
}

struct ViewCase {
    double lon;
    double lat;
    double zoom;
};

class GlobeViews : public ::testing::TestWithParam<ViewCase> {};

TEST_P(GlobeViews, CentreOnTheDiscCentreRimAtNinetyDegreesAntipodeHidden)
{
    const ViewCase& v = GetParam();
    const GlobeProjection globe = GlobeProjection::forView(QSizeF(800, 600), v.lon, v.lat, v.zoom);
    // For example, zoom 2.2 gives 600 × 0.42 × 2.2 = 554.4 px.
    EXPECT_DOUBLE_EQ(globe.radius(), 600 * 0.42 * v.zoom);

    const GlobePoint centre = globe.project(v.lon, v.lat);
    EXPECT_NEAR(distance(centre.point, globe.center()), 0.0, 1e-6);
    EXPECT_NEAR(centre.depth, 1.0, 1e-9);

    // Every point of the equator a quarter turn east lies 90° from the centre.
    const GlobePoint rim = globe.project(v.lon + 90, 0);
    EXPECT_NEAR(distance(rim.point, globe.center()), globe.radius(), 1e-6);
    EXPECT_NEAR(rim.depth, 0.0, 1e-9);
    EXPECT_FALSE(rim.facesViewer());

    // The antipode of (lon, lat) is (lon + 180, -lat), whatever the view point.
    const GlobePoint antipode = globe.project(v.lon + 180, -v.lat);
    EXPECT_NEAR(antipode.depth, -1.0, 1e-9);
    EXPECT_FALSE(antipode.facesViewer());
}

// The cases include a longitude beyond a full turn (530), a latitude close to the pole, and zooms
// below and above 1.
INSTANTIATE_TEST_SUITE_P(Cases, GlobeViews,
                         ::testing::Values(ViewCase{0, 0, 1}, ViewCase{10, 51, 2.2}, ViewCase{-120, -35, 0.8},
                                           ViewCase{530, 80, 8}, ViewCase{0, 0, 3}));

TEST(GlobeProjection, AltitudeLiftsAPointAwayFromTheCentre)
{
    const GlobeProjection globe = GlobeProjection::forView(QSizeF(500, 400), 0, 0, 1);
    const GlobePoint surface = globe.project(90, 0);
    // The third argument scales the distance from the globe's centre: the rim point at 1.25 lies
    // 168 × 1.25 = 210 px from the disc centre. Its depth is unchanged, so lifting does not change
    // which side a point is on.
    const GlobePoint lifted = globe.project(90, 0, 1.25);
    EXPECT_NEAR(distance(lifted.point, globe.center()), 168 * 1.25, 1e-9);
    EXPECT_DOUBLE_EQ(lifted.depth, surface.depth);
}

TEST(GlobeProjection, RingOnTheFarSideIsSkipped)
{
    const GlobeProjection globe = GlobeProjection::forView(QSizeF(500, 400), 0, 0, 1);
    // Rings are flat lon, lat pairs. A ring that lies wholly on the far side yields no polygon at
    // all, and so does an empty ring.
    EXPECT_FALSE(globe.projectRing({170, -5, 175, -5, 175, 5, 170, 5}).has_value());
    EXPECT_FALSE(globe.projectRing({}).has_value());
}

TEST(GlobeProjection, RingAcrossTheHorizonHasItsHiddenPointsOnTheRim)
{
    const GlobeProjection globe = GlobeProjection::forView(QSizeF(500, 400), 0, 0, 1);
    // The ring spans 60° to 120° east, crossing the horizon at 90°. Visible corners keep their
    // exact projections. The two corners at 120° are hidden and are moved onto the rim in the
    // direction they lie, so the ring keeps its four points.
    const std::optional<QPolygonF> ring = globe.projectRing({60, -10, 120, -10, 120, 10, 60, 10});
    ASSERT_TRUE(ring.has_value());
    ASSERT_EQ(ring->size(), 4);
    EXPECT_EQ(ring->at(0), globe.project(60, -10).point);
    EXPECT_EQ(ring->at(3), globe.project(60, 10).point);
    for (int hidden : {1, 2}) {
        EXPECT_NEAR(distance(ring->at(hidden), globe.center()), globe.radius(), 1e-9);
        EXPECT_GT(ring->at(hidden).x(), globe.center().x()); // pushed out the way it lies
    }
}

TEST(GlobeProjection, HiddenPointOnTheCentreStaysThere)
{
    const GlobeProjection globe = GlobeProjection::forView(QSizeF(500, 400), 0, 0, 1);
    // The antipode (180, 0) projects exactly onto the centre. It has no direction to be pushed out
    // in, so it stays on the centre instead of reaching the rim.
    const std::optional<QPolygonF> ring = globe.projectRing({0, 0, 10, 0, 180, 0});
    ASSERT_TRUE(ring.has_value());
    EXPECT_NEAR(distance(ring->at(2), globe.center()), 0.0, 1e-6);
}

TEST(Graticule, MeridiansEveryThirtyDegreesAndFiveParallels)
{
    // Twelve meridians come first, from -180 in 30° steps, each with 37 points (5° apart from -90
    // to 90). Five parallels follow, from -60 to 60, each with 73 points (5° apart from -180 to
    // 180). So index 14 is the equator, index 9 is 90°E and index 0 is -180.
    const QList<QList<LonLat>> lines = graticuleLines();
    ASSERT_EQ(lines.size(), 12 + 5);
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(lines[i].size(), 37);
        EXPECT_EQ(lines[i].first().lon, -180 + 30 * i);
        EXPECT_EQ(lines[i].first().lat, -90);
        EXPECT_EQ(lines[i].last().lat, 90);
    }
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(lines[12 + i].size(), 73);
        EXPECT_EQ(lines[12 + i].first().lat, -60 + 30 * i);
        EXPECT_EQ(lines[12 + i].first().lon, -180);
        EXPECT_EQ(lines[12 + i].last().lon, 180);
    }
}

TEST(Graticule, HiddenPointsLiftThePen)
{
    const GlobeProjection globe = GlobeProjection::forView(QSizeF(500, 400), 0, 0, 1);
    const QList<QList<LonLat>> lines = graticuleLines();
    // The equator seen from (0, 0): only -85 ... 85 face the viewer.
    const QList<QPolygonF> equator = globe.visibleRuns(lines[12 + 2]);
    // Only the 35 points from -85 to 85 face the viewer, and they are contiguous, so the equator
    // yields a single run. The end points at ±90 lie on the rim and are left out.
    ASSERT_EQ(equator.size(), 1);
    EXPECT_EQ(equator[0].size(), 35);
    // The meridian at 90°E lies on the rim: nothing of it is drawn.
    EXPECT_TRUE(globe.visibleRuns(lines[9]).isEmpty());
    // Seen from above the north pole, the meridian at 180° shows north of the equator.
    const GlobeProjection fromPole = GlobeProjection::forView(QSizeF(500, 400), 0, 90, 1);
    // lines[0] is the meridian at -180; seen from above the pole, only its northern half faces the
    // viewer.
    const QList<QPolygonF> meridian = fromPole.visibleRuns(lines[0]);
    ASSERT_EQ(meridian.size(), 1);
    EXPECT_EQ(meridian[0].size(), 18); // 5 ... 90
}

struct SlerpCase {
    const char* name;
    LonLat from;
    LonLat to;
    double t;
    LonLat expected;
};

class GreatCircle : public ::testing::TestWithParam<SlerpCase> {};

TEST_P(GreatCircle, InterpolatesAlongTheShorterArc)
{
    const SlerpCase& c = GetParam();
    const LonLat p = slerp(c.from, c.to, c.t);
    if (std::abs(c.expected.lat) < 89.999) { // at a pole any longitude is right
        EXPECT_NEAR(longitudeGap(p.lon, c.expected.lon), 0.0, 1e-9) << c.name << " lon " << p.lon;
    }
    EXPECT_NEAR(p.lat, c.expected.lat, 1e-6) << c.name; // asin is coarse near the poles
}

// "Over the pole" joins two points 60° apart through the north pole, so its midpoint is the pole
// itself. t of 0 and 1 return the ends, and two equal points return that point for any t.
INSTANTIATE_TEST_SUITE_P(
    Cases, GreatCircle,
    ::testing::Values(SlerpCase{"equator midpoint", {0, 0}, {90, 0}, 0.5, {45, 0}},
                      SlerpCase{"equator quarter", {-40, 0}, {40, 0}, 0.25, {-20, 0}},
                      SlerpCase{"across the date line", {170, 0}, {-170, 0}, 0.5, {180, 0}},
                      // Halfway between two points of a parallel: the normalised sum of
                      // their vectors, (-2cos²10°, 0, 2sin10°).
                      SlerpCase{"across the date line, north", {170, 10}, {-170, 10}, 0.5,
                                {180, std::atan2(std::sin(10 * kDegree), std::pow(std::cos(10 * kDegree), 2))
                                          / kDegree}},
                      SlerpCase{"along a meridian", {30, -20}, {30, 40}, 0.5, {30, 10}},
                      SlerpCase{"over the pole", {0, 60}, {180, 60}, 0.5, {0, 90}},
                      SlerpCase{"start", {12, 34}, {-56, -7}, 0.0, {12, 34}},
                      SlerpCase{"end", {12, 34}, {-56, -7}, 1.0, {-56, -7}},
                      SlerpCase{"same point", {5, 5}, {5, 5}, 0.7, {5, 5}}));

TEST(GreatCircle, MidpointNorthOfTheDateLineIsTheGreatCirclesHighestPoint)
{
    // The great circle between two points on one parallel bulges polewards;
    // its middle is equally far from both ends.
    const LonLat a{170, 10};
    const LonLat b{-170, 10};
    const LonLat mid = slerp(a, b, 0.5);
    EXPECT_GT(mid.lat, 10.0);
    // Equal dot products with both ends mean equal angles, so the midpoint is equally far from a
    // and b along the sphere.
    const UnitVector m = toUnitVector(mid);
    const UnitVector va = toUnitVector(a);
    const UnitVector vb = toUnitVector(b);
    EXPECT_NEAR(m.x * va.x + m.y * va.y + m.z * va.z, m.x * vb.x + m.y * vb.y + m.z * vb.z, 1e-12);
}

struct TurnCase {
    double from;
    double to;
    double turn;
};

class LongitudeTurn : public ::testing::TestWithParam<TurnCase> {};

TEST_P(LongitudeTurn, TakesTheShorterWayRound)
{
    EXPECT_NEAR(shortestLongitudeTurn(GetParam().from, GetParam().to), GetParam().turn, 1e-9);
}

// From 170 to -170 is 20° east across the date line, not 340° west. An exact half turn comes out
// as +180. 530 is taken as 170, so going to 10 is -160, and -720 is taken as 0.
INSTANTIATE_TEST_SUITE_P(Cases, LongitudeTurn,
                         ::testing::Values(TurnCase{170, -170, 20}, TurnCase{-170, 170, -20}, TurnCase{0, 180, 180},
                                           TurnCase{0, -90, -90}, TurnCase{530, 10, -160}, TurnCase{10, 10, 0},
                                           TurnCase{-720, 45, 45}));

TEST(GlobeArc, StartsAndEndsOnTheSurfaceAndRisesInTheMiddle)
{
    const GlobeProjection globe = GlobeProjection::forView(QSizeF(500, 400), 0, 0, 1);
    // The arc holds kArcSteps + 1 points, end points included, and index 20 is taken as its
    // middle.
    const QList<GlobeArcPoint> arc = greatCircleArc(globe, {-30, 0}, {30, 0});
    ASSERT_EQ(arc.size(), kArcSteps + 1);
    EXPECT_NEAR(distance(arc.first().projected.point, globe.project(-30, 0).point), 0.0, 1e-9);
    EXPECT_NEAR(distance(arc.last().projected.point, globe.project(30, 0).point), 0.0, 1e-9);
    // At mid-arc over the centre the lift is 60/180 × 0.22 + 0.06 of nothing:
    // the point sits on the view axis, so it projects onto the centre.
    EXPECT_NEAR(distance(arc[20].projected.point, globe.center()), 0.0, 1e-9);
    for (const GlobeArcPoint& point : arc)
        EXPECT_TRUE(point.visible);

    // Seen side-on, the middle of the same arc stands out from the surface.
    const GlobeProjection side = GlobeProjection::forView(QSizeF(500, 400), -90, 0, 1);
    const QList<GlobeArcPoint> sideArc = greatCircleArc(side, {-30, 0}, {30, 0});
    // A 60° arc is lifted by 60/180 × 0.22 + 0.06 ≈ 0.133 at its middle. Seen from -90°, that
    // middle point (0, 0) sits on the rim, so it projects 168 × 1.133 ≈ 190 px from the centre.
    const double lift = 60.0 / 180.0 * 0.22 + 0.06;
    EXPECT_NEAR(distance(sideArc[20].projected.point, side.center()), side.radius() * (1 + lift), 1e-6);
}

TEST(GlobeArc, RaisedMiddleOfAFarArcShowsBeyondTheRim)
{
    // Both ends on the far side, 120° apart: the surface between them is
    // hidden, but the arc rises high enough to be seen beyond the rim.
    const GlobeProjection globe = GlobeProjection::forView(QSizeF(500, 400), 0, 0, 1);
    // Both ends sit 10° behind the rim, so they are hidden. The middle point, (100, 0), lies 80°
    // past the rim on the far side, yet its lift carries its projection outside the disc, where
    // nothing hides it.
    const QList<GlobeArcPoint> arc = greatCircleArc(globe, {100, -60}, {100, 60});
    EXPECT_FALSE(arc.first().visible);
    EXPECT_FALSE(arc.last().visible);
    const GlobeArcPoint& middle = arc[kArcSteps / 2];
    EXPECT_LT(middle.projected.depth, 0.0);
    EXPECT_GT(distance(middle.projected.point, globe.center()), globe.radius());
    EXPECT_TRUE(middle.visible);
}

} // namespace
