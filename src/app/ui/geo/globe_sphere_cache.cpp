/*
 * Turns country rings and great-circle arcs into unit vectors once, then projects them on every
 * frame through a rotation built from the view's centre and zoom. GlobeRotation computes the sines
 * and cosines of the view centre up front, so projecting a vector costs only a few
 * multiplications. GlobeLandCache gives each ring a bounding cap to skip rings wholly behind the
 * globe, and it reuses its path list and scratch polygon from frame to frame. GlobeArcCache
 * samples each arc with its lift once. In both caches, project works on whatever the last call to
 * use built, so use must come first.
 */
#include "app/ui/geo/globe_sphere_cache.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hl {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// For unit vectors this is the cosine of the angle between them.
double dot(const UnitVector& a, const UnitVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A cap that surely holds the points: around their normalised mean, as far
// as the farthest of them.
void fitCap(const std::vector<UnitVector>& points, UnitVector& centre, double& sinReach)
{
    // The sum of the points points to their mean direction; its length only matters for
    // normalising.
    UnitVector sum{0.0, 0.0, 0.0};
    for (const UnitVector& p : points) {
        sum.x += p.x;
        sum.y += p.y;
        sum.z += p.z;
    }
    const double length = std::sqrt(dot(sum, sum));
    // An empty ring, or points that cancel out, gives no direction: centre is left as it was, and
    // sinReach 2 keeps the ring from ever being skipped.
    if (length < 1e-9) {
        sinReach = 2.0;
        return;
    }
    centre = {sum.x / length, sum.y / length, sum.z / length};
    // minCos ends as the cosine of the widest angle from the centre: if the farthest point is 60°
    // away, minCos is 0.5 and sinReach is √0.75 ≈ 0.866.
    double minCos = 1.0;
    for (const UnitVector& p : points)
        minCos = std::min(minCos, dot(centre, p));
    // Past a quarter turn the cap reaches beyond the equator and is never
    // wholly out of sight.
    sinReach = minCos <= 0.0 ? 2.0 : std::sqrt(std::max(0.0, 1.0 - minCos * minCos));
}

} // namespace

// Centre and radius follow the same formula as GlobeProjection::forView: 800×600 at zoom 1 gives
// centre (400, 300) and radius 600 × 0.42 = 252.
GlobeRotation::GlobeRotation(const QSizeF& size, double centerLon, double centerLat, double zoom)
    : m_center(size.width() / 2.0, size.height() / 2.0),
      m_radius(std::min(size.width(), size.height()) * GlobeProjection::kRadiusFactor * zoom),
      m_sinLon0(std::sin(centerLon * kRadiansPerDegree)),
      m_cosLon0(std::cos(centerLon * kRadiansPerDegree)),
      m_sinLat0(std::sin(centerLat * kRadiansPerDegree)),
      m_cosLat0(std::cos(centerLat * kRadiansPerDegree))
{
}

// The component of v along the view direction: for v at the view centre, along is cosLat0, and the
// depth is sin²+cos² = 1.
double GlobeRotation::depth(const UnitVector& v) const
{
    const double along = v.x * m_cosLon0 + v.y * m_sinLon0;
    return m_sinLat0 * v.z + m_cosLat0 * along;
}

// Rotates v into the view's frame: across runs east of the centre longitude and up runs north,
// tilted by the centre latitude. Screen y grows downwards, so up is subtracted. Altitude scales
// the reach, so a lifted point lands farther from the centre.
GlobePoint GlobeRotation::project(const UnitVector& v, double altitude) const
{
    const double along = v.x * m_cosLon0 + v.y * m_sinLon0;
    const double across = v.y * m_cosLon0 - v.x * m_sinLon0;
    const double up = m_cosLat0 * v.z - m_sinLat0 * along;
    const double reach = m_radius * altitude;
    return {QPointF(m_center.x() + across * reach, m_center.y() - up * reach), m_sinLat0 * v.z + m_cosLat0 * along};
}

// The same shapes as last time keep the vectors already built; null shapes leave the cache empty,
// so project then yields no paths.
void GlobeLandCache::use(const CountryShapes& shapes)
{
    if (shapes == m_source)
        return;
    m_source = shapes;
    m_shapes.clear();
    m_paths.clear();
    if (!shapes)
        return;
    m_shapes.reserve(std::size_t(shapes->size()));
    for (const CountryShape& country : *shapes) {
        Shape shape;
        for (const QList<float>& source : country.rings) {
            Ring ring;
            ring.points.reserve(std::size_t(source.size() / 2));
            // Coordinates come in lon, lat pairs; a trailing odd value is ignored.
            for (qsizetype i = 0; i + 1 < source.size(); i += 2)
                ring.points.push_back(toUnitVector({source[i], source[i + 1]}));
            fitCap(ring.points, ring.centre, ring.sinReach);
            shape.rings.push_back(std::move(ring));
        }
        m_shapes.push_back(std::move(shape));
    }
}

// A ring is wholly beyond the horizon when its cap's centre lies more than 90° plus the cap's
// radius from the view centre, that is when its depth is below -sinReach. A cap of 30° (sinReach
// 0.5) is skipped once its centre is more than 120° away. Caps with sinReach 2 are never skipped.
const QList<QPainterPath>& GlobeLandCache::project(const GlobeRotation& rotation, double minSpacing)
{
    const double minSpacingSquared = minSpacing * minSpacing;
    // Spacing is measured from the last point kept, not the last one seen, so a run of tiny steps
    // still keeps a point whenever the steps add up past minSpacing. A spacing of 0 keeps every
    // point.
    auto keep = [&](const QPointF& point) {
        if (minSpacingSquared > 0.0 && !m_polygon.isEmpty()) {
            const QPointF step = point - m_polygon.constLast();
            if (step.x() * step.x() + step.y() * step.y() < minSpacingSquared)
                return;
        }
        m_polygon.append(point);
    };
    m_paths.resize(qsizetype(m_shapes.size()));
    const QPointF centre = rotation.center();
    const double radius = rotation.radius();
    // A far-side point projecting almost onto the centre has no usable direction, so it is placed
    // at the centre instead of being divided by a near-zero distance.
    const double onCentreReach = kHorizonDepth * std::max(radius, 1.0);
    for (std::size_t s = 0; s < m_shapes.size(); ++s) {
        QPainterPath& path = m_paths[qsizetype(s)];
        path.clear();
        for (const Ring& ring : m_shapes[s].rings) {
            // Wholly beyond the horizon, with a little room for rounding.
            if (ring.sinReach <= 1.0 && rotation.depth(ring.centre) < -ring.sinReach - 1e-6)
                continue;
            m_polygon.clear();
            bool anyFacing = false;
            for (const UnitVector& vector : ring.points) {
                const GlobePoint projected = rotation.project(vector);
                if (projected.facesViewer()) {
                    anyFacing = true;
                    keep(projected.point);
                    continue;
                }
                // Out to the horizon along the direction of its projection.
                const QPointF offset = projected.point - centre;
                const double distance = std::hypot(offset.x(), offset.y());
                keep(distance <= onCentreReach ? centre : centre + offset * (radius / distance));
            }
            // Skipped and degenerate rings add nothing, but every shape keeps its entry in
            // m_paths, so indexes still match the shapes.
            if (!anyFacing || m_polygon.size() < 2)
                continue;
            path.addPolygon(m_polygon);
            path.closeSubpath();
        }
    }
    return m_paths;
}

// Clearing m_valid makes the next use rebuild even for the same home and ends.
void GlobeArcCache::clear()
{
    m_valid = false;
    m_ends.clear();
    m_arcs.clear();
}

void GlobeArcCache::use(const LonLat& home, const QList<LonLat>& ends)
{
    auto same = [](const LonLat& a, const LonLat& b) { return a.lon == b.lon && a.lat == b.lat; };
    // Ends are compared exactly and in order, so reordered groups also rebuild.
    if (m_valid && same(home, m_home) && ends.size() == m_ends.size()
        && std::equal(ends.cbegin(), ends.cend(), m_ends.cbegin(), same))
        return;
    m_home = home;
    m_ends = ends;
    m_valid = true;
    m_arcs.clear();
    m_arcs.reserve(std::size_t(ends.size()));
    const UnitVector a = toUnitVector(home);
    for (const LonLat& end : ends) {
        const UnitVector b = toUnitVector(end);
        // Rounding can push the dot product just past ±1, where acos would return NaN.
        const double angle = std::acos(std::clamp(dot(a, b), -1.0, 1.0));
        // A 90° arc has angle π/2 and lift 0.11 + 0.06 = 0.17, so its middle point sits at
        // altitude 1.17. An antipodal arc peaks at 1.28.
        const double lift = angle / std::numbers::pi * 0.22 + 0.06;
        std::vector<Point> arc;
        arc.reserve(kArcSteps + 1);
        for (int j = 0; j <= kArcSteps; ++j) {
            const double t = double(j) / kArcSteps;
            arc.push_back({slerp(a, b, t), 1.0 + std::sin(t * std::numbers::pi) * lift});
        }
        m_arcs.push_back(std::move(arc));
    }
}

QList<QList<GlobeArcPoint>> GlobeArcCache::project(const GlobeRotation& rotation) const
{
    QList<QList<GlobeArcPoint>> arcs;
    arcs.reserve(qsizetype(m_arcs.size()));
    const QPointF centre = rotation.center();
    const double radius = rotation.radius();
    for (const std::vector<Point>& source : m_arcs) {
        QList<GlobeArcPoint> arc;
        arc.reserve(qsizetype(source.size()));
        for (const Point& p : source) {
            GlobeArcPoint point;
            point.projected = rotation.project(p.vector, p.altitude);
            const QPointF offset = point.projected.point - centre;
            // Unlike facesViewer, a point exactly on the rim counts as visible here. A lifted
            // point whose projection falls outside the disc is drawn, because the globe cannot
            // hide it.
            point.visible = point.projected.depth >= -kHorizonDepth || std::hypot(offset.x(), offset.y()) > radius;
            arc.append(point);
        }
        arcs.append(std::move(arc));
    }
    return arcs;
}

} // namespace hl
