#pragma once

#include "app/ui/geo/world_map.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>

#include <optional>

namespace hl {

// A point on the unit sphere: x towards (0°, 0°), y towards (90°E, 0°), z
// towards the north pole.
struct UnitVector {
    double x = 1.0;
    double y = 0.0;
    double z = 0.0;
};

UnitVector toUnitVector(const LonLat& point);
LonLat toLonLat(const UnitVector& vector);
// Spherical linear interpolation from a (t = 0) to b (t = 1) along the great
// circle; a when the two are (nearly) the same point.
UnitVector slerp(const UnitVector& a, const UnitVector& b, double t);
LonLat slerp(const LonLat& a, const LonLat& b, double t);

// The signed turn in degrees, at most half a turn either way, that takes
// longitude from to longitude to: 170 to -170 is +20 (eastwards).
double shortestLongitudeTurn(double from, double to);

// Depths within this of zero count as the rim: a point 90° from the view's
// centre computes to about 1e-17 and must not count as facing the viewer.
inline constexpr double kHorizonDepth = 1e-9;

// A projected point of the globe and how much it faces the viewer: depth 1 at
// the centre of the disc, 0 on the rim, negative on the far side.
struct GlobePoint {
    QPointF point;
    double depth = 0.0;

    bool facesViewer() const { return depth > kHorizonDepth; }
};

// The orthographic projection of the globe seen from above (centerLon,
// centerLat), drawn as a disc of the given radius around center.
class GlobeProjection {
public:
    // The globe's radius is this share of the smaller side at zoom 1.
    static constexpr double kRadiusFactor = 0.42;

    GlobeProjection(double centerLon, double centerLat, QPointF center, double radius);
    // The projection of a view of size: centred, radius min(w, h) × 0.42 × zoom.
    static GlobeProjection forView(const QSizeF& size, double centerLon, double centerLat, double zoom);

    double centerLon() const { return m_centerLon; }
    QPointF center() const { return m_center; }
    double radius() const { return m_radius; }

    // altitude 1 is the surface; above 1 lifts the point off the globe.
    GlobePoint project(double lon, double lat, double altitude = 1.0) const;

    // A country ring (lon, lat, lon, lat, ...) on screen, each point on the far
    // side moved to the rim in the direction of its projection. None when no
    // point of the ring faces the viewer.
    std::optional<QPolygonF> projectRing(const QList<float>& ring) const;

    // The visible runs of a line: consecutive points that both face the
    // viewer are joined; a point on the far side lifts the pen.
    QList<QPolygonF> visibleRuns(const QList<LonLat>& line) const;

private:
    double m_centerLon;
    QPointF m_center;
    double m_radius;
    double m_sinLat0;
    double m_cosLat0;
};

// The graticule: meridians every 30° (-180..150) from pole to pole, and the
// parallels -60, -30, 0, 30, 60 all the way round, sampled every 5°.
QList<QList<LonLat>> graticuleLines();

// One point of a great-circle arc lifted above the globe.
struct GlobeArcPoint {
    GlobePoint projected;
    bool visible = false; // facing the viewer, or outside the disc (lifted past the rim)
};

// The arc from one point to another in kArcSteps + 1 points, raised at its
// middle by sin(progress × π) × (angle / π × 0.22 + 0.06) so that long arcs
// rise higher.
inline constexpr int kArcSteps = 40;
QList<GlobeArcPoint> greatCircleArc(const GlobeProjection& projection, const LonLat& from, const LonLat& to);

} // namespace hl
