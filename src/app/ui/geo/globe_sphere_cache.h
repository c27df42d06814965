#pragma once

#include "app/ui/geo/globe_projection.h"
#include "app/ui/geo/world_map.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>

#include <vector>

namespace hl {

// The orthographic view of the globe as a rotation of points already on the
// unit sphere: the same projection as GlobeProjection without the sines and
// cosines per point, for pictures redrawn on every frame of a turn.
class GlobeRotation {
public:
    GlobeRotation(const QSizeF& size, double centerLon, double centerLat, double zoom);

    // As GlobeProjection::project for the point the vector points to.
    GlobePoint project(const UnitVector& vector, double altitude = 1.0) const;
    // How far the vector faces the viewer: the depth of its point.
    double depth(const UnitVector& vector) const;
    QPointF center() const { return m_center; }
    double radius() const { return m_radius; }

private:
    QPointF m_center;
    double m_radius;
    double m_sinLon0;
    double m_cosLon0;
    double m_sinLat0;
    double m_cosLat0;
};

// The world's outlines as unit vectors, each ring with the smallest cap of
// the sphere around its centre that holds it, so that rings wholly on the
// far side are passed over without looking at their points.
class GlobeLandCache {
public:
    // Rebuilds the vectors when the shapes are not those of the last call.
    void use(const CountryShapes& shapes);

    // One path per shape (same order as the shapes; empty for a shape
    // wholly out of sight) with each ring projected as
    // GlobeProjection::projectRing does and closed. A point closer than
    // minSpacing pixels to the last one kept is left out.
    const QList<QPainterPath>& project(const GlobeRotation& rotation, double minSpacing = 0.0);

private:
    struct Ring {
        std::vector<UnitVector> points;
        UnitVector centre;
        double sinReach = 2.0; // sine of the cap's angular radius; 2 for a cap past the equator
    };
    struct Shape {
        std::vector<Ring> rings;
    };

    CountryShapes m_source;
    std::vector<Shape> m_shapes;
    QList<QPainterPath> m_paths;
    QPolygonF m_polygon;
};

// Great-circle arcs from home as GlobeProjection's greatCircleArc makes
// them, with the points kept as vectors so that a turn only projects them.
class GlobeArcCache {
public:
    // Rebuilds the vectors when home or the ends changed.
    void use(const LonLat& home, const QList<LonLat>& ends);
    void clear();
    QList<QList<GlobeArcPoint>> project(const GlobeRotation& rotation) const;

private:
    struct Point {
        UnitVector vector;
        double altitude = 1.0;
    };
    LonLat m_home;
    QList<LonLat> m_ends;
    bool m_valid = false;
    std::vector<std::vector<Point>> m_arcs;
};

} // namespace hl
