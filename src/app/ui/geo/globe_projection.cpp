/*
 * Orthographic projection of a sphere onto a screen disc, plus the geometry the globe draws with.
 * GlobeProjection keeps the view's centre longitude, the sine and cosine of its centre latitude,
 * and the disc's screen centre and radius. project maps a lon/lat to a screen point and a depth,
 * which is the cosine of the angle from the view's centre: 1 there, 0 on the horizon and −1 at the
 * antipode. projectRing, visibleRuns and greatCircleArc build on project. The free functions move
 * between lon/lat and unit vectors and interpolate along great circles.
 */
#include "app/ui/geo/globe_projection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hl {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 1.0 / kRadiansPerDegree;
// Angles below a millionth of a radian count as one direction, which avoids dividing by a
// vanishing sine in slerp.
constexpr double kSameDirection = 0.000001;

double dot(const UnitVector& a, const UnitVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double angleBetween(const UnitVector& a, const UnitVector& b)
{
    return std::acos(std::clamp(dot(a, b), -1.0, 1.0));
}

} // namespace

UnitVector toUnitVector(const LonLat& point)
{
    const double lon = point.lon * kRadiansPerDegree;
    const double lat = point.lat * kRadiansPerDegree;
    // x points to longitude 0 on the equator, y to 90° east, and z to the north pole.
    return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

LonLat toLonLat(const UnitVector& vector)
{
    return {std::atan2(vector.y, vector.x) * kDegreesPerRadian,
            std::asin(std::clamp(vector.z, -1.0, 1.0)) * kDegreesPerRadian};
}

UnitVector slerp(const UnitVector& a, const UnitVector& b, double t)
{
    const double theta = angleBetween(a, b);
    if (theta < kSameDirection)
        return a;
    const double sinTheta = std::sin(theta);
    // Weights for constant-speed travel along the great circle: t = 0 gives a, t = 1 gives b.
    const double wa = std::sin((1.0 - t) * theta) / sinTheta;
    const double wb = std::sin(t * theta) / sinTheta;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb};
}

LonLat slerp(const LonLat& a, const LonLat& b, double t)
{
    return toLonLat(slerp(toUnitVector(a), toUnitVector(b), t));
}

double shortestLongitudeTurn(double from, double to)
{
    double turn = std::fmod(to - from, 360.0);
    if (turn < 0.0)
        turn += 360.0;
    // The result lies in (−180, 180]: from 170 to −170, fmod gives −340, +360 gives 20, and 20 is
    // returned. From 0 to 180 gives 180.
    if (turn > 180.0)
        turn -= 360.0;
    return turn;
}

GlobeProjection::GlobeProjection(double centerLon, double centerLat, QPointF center, double radius)
    : m_centerLon(centerLon),
      m_center(center),
      m_radius(radius),
      m_sinLat0(std::sin(centerLat * kRadiansPerDegree)),
      m_cosLat0(std::cos(centerLat * kRadiansPerDegree))
{
}

GlobeProjection GlobeProjection::forView(const QSizeF& size, double centerLon, double centerLat, double zoom)
{
    const double radius = std::min(size.width(), size.height()) * kRadiusFactor * zoom;
    return GlobeProjection(centerLon, centerLat, QPointF(size.width() / 2.0, size.height() / 2.0), radius);
}

GlobePoint GlobeProjection::project(double lon, double lat, double altitude) const
{
    const double dLon = (lon - m_centerLon) * kRadiansPerDegree;
    const double phi = lat * kRadiansPerDegree;
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    const double cosDLon = std::cos(dLon);

    const double x = std::sin(dLon) * cosPhi;
    // Screen y grows downwards, so y is subtracted from the centre below.
    const double y = m_cosLat0 * sinPhi - m_sinLat0 * cosPhi * cosDLon;
    const double depth = m_sinLat0 * sinPhi + m_cosLat0 * cosPhi * cosDLon;
    // An altitude above 1 moves the point outward from the disc's centre: at 1.2 it sits 20%
    // further out, so a lifted point can fall beyond the rim.
    const double reach = m_radius * altitude;
    return {QPointF(m_center.x() + x * reach, m_center.y() - y * reach), depth};
}

std::optional<QPolygonF> GlobeProjection::projectRing(const QList<float>& ring) const
{
    QPolygonF polygon;
    polygon.reserve(ring.size() / 2);
    bool anyFacing = false;
    // The ring is flat lon, lat pairs; a trailing odd value is ignored.
    for (qsizetype i = 0; i + 1 < ring.size(); i += 2) {
        const GlobePoint projected = project(ring[i], ring[i + 1]);
        if (projected.facesViewer()) {
            anyFacing = true;
            polygon.append(projected.point);
            continue;
        }
        // Pushed out to the horizon, so the ring's visible part keeps its
        // shape and its hidden part runs along the rim.
        const QPointF offset = projected.point - m_center;
        const double distance = std::hypot(offset.x(), offset.y());
        // The antipode has no direction: it stays on the centre, not on some
        // rim point picked by rounding noise.
        const bool onCentre = distance <= kHorizonDepth * std::max(m_radius, 1.0);
        // Hidden points are scaled radially onto the rim by radius / distance.
        polygon.append(onCentre ? m_center : m_center + offset * (m_radius / distance));
    }
    if (!anyFacing)
        return std::nullopt;
    return polygon;
}

QList<QPolygonF> GlobeProjection::visibleRuns(const QList<LonLat>& line) const
{
    QList<QPolygonF> runs;
    QPolygonF run;
    for (const LonLat& point : line) {
        const GlobePoint projected = project(point.lon, point.lat);
        if (projected.facesViewer()) {
            run.append(projected.point);
            continue;
        }
        // Runs of fewer than two points cannot make a line and are dropped.
        if (run.size() >= 2)
            runs.append(run);
        run.clear();
    }
    if (run.size() >= 2)
        runs.append(run);
    return runs;
}

QList<QList<LonLat>> graticuleLines()
{
    QList<QList<LonLat>> lines;
    // Twelve meridians, 30° apart from −180 to 150, sampled every 5° from pole to pole. Five
    // parallels, from −60 to 60, sampled every 5° all the way round.
    for (int lon = -180; lon <= 150; lon += 30) {
        QList<LonLat> meridian;
        for (int lat = -90; lat <= 90; lat += 5)
            meridian.append({double(lon), double(lat)});
        lines.append(meridian);
    }
    for (int lat = -60; lat <= 60; lat += 30) {
        QList<LonLat> parallel;
        for (int lon = -180; lon <= 180; lon += 5)
            parallel.append({double(lon), double(lat)});
        lines.append(parallel);
    }
    return lines;
}

QList<GlobeArcPoint> greatCircleArc(const GlobeProjection& projection, const LonLat& from, const LonLat& to)
{
    const UnitVector a = toUnitVector(from);
    const UnitVector b = toUnitVector(to);
    // The arc's height grows with distance: 0.06 for nearby points up to 0.28 for antipodes.
    // Points 90° apart get 0.17, so the midpoint is drawn at 1.17 radii.
    const double lift = angleBetween(a, b) / std::numbers::pi * 0.22 + 0.06;

    QList<GlobeArcPoint> arc;
    arc.reserve(kArcSteps + 1);
    for (int j = 0; j <= kArcSteps; ++j) {
        const double t = double(j) / kArcSteps;
        const LonLat point = toLonLat(slerp(a, b, t));
        const double altitude = 1.0 + std::sin(t * std::numbers::pi) * lift;
        GlobeArcPoint arcPoint;
        arcPoint.projected = projection.project(point.lon, point.lat, altitude);
        const QPointF offset = arcPoint.projected.point - projection.center();
        // A lifted point behind the globe still counts as visible when it projects outside the
        // disc, past the rim.
        arcPoint.visible = arcPoint.projected.depth >= -kHorizonDepth
                        || std::hypot(offset.x(), offset.y()) > projection.radius();
        arc.append(arcPoint);
    }
    return arc;
}

} // namespace hl
