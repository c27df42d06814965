#pragma once

#include "app/ui/geo/globe_projection.h"
#include "app/ui/geo/peer_group.h"
#include "app/ui/geo/world_map.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class QPainter;

namespace hl {

// What the globe draws of one peer group, taken once from its peers.
struct GlobeGroup {
    QString key;
    QString label;
    QColor colour;
    int count = 0;
    double lon = 0.0;
    double lat = 0.0;
    std::int64_t down = 0;
    std::int64_t up = 0;
    double phase = 0.0; // 0 … 1, staggers the flowing dots of different groups
    bool labelled = false; // among the first groups, whose labels show

    std::int64_t busiest() const { return std::max(down, up); }
    // The bubble's radius before the depth scales it, and the hover reach.
    double baseRadius() const;
    bool operator==(const GlobeGroup&) const = default;
};

// The groups as the globe draws them; the first kLabelledGroups carry labels.
inline constexpr int kLabelledGroups = 10;
QList<GlobeGroup> globeGroups(const QList<PeerGroup>& groups);

// The colours of the theme the globe is drawn in.
struct GlobePalette {
    bool dark = false;
    QColor border;          // graticule and country outlines
    QColor text;            // label text
    QColor labelBackground; // behind the labels
};

// The globe itself: background, halo, ocean, graticule, land and shading.
struct GlobeSurface {
    const CountryShapes* shapes = nullptr;
    const QHash<QString, double>* shares = nullptr;
    QColor land;
    QColor sea;
};
void paintGlobeSurface(QPainter& painter, const QSizeF& size, const GlobeProjection& projection,
                       const GlobeSurface& surface, const GlobePalette& palette);

// The arc of each group from home, in the order of the groups.
QList<QList<GlobeArcPoint>> globeArcs(const GlobeProjection& projection, const LonLat& home,
                                      const QList<GlobeGroup>& groups);

// The largest of 1 and each group's busier direction: the widths and dot
// counts are relative to it.
double busiestRate(const QList<GlobeGroup>& groups);

void paintGlobeArcs(QPainter& painter, const QList<GlobeGroup>& groups, const QList<QList<GlobeArcPoint>>& arcs,
                    const QString& highlighted);
// The dots that flow along the arcs; flow runs 0 → 1 and moves them.
void paintGlobeDots(QPainter& painter, const QList<GlobeGroup>& groups, const QList<QList<GlobeArcPoint>>& arcs,
                    double flow);

// What lies above the dots: the bubbles, their labels and the user's marker.
struct GlobeMarkers {
    const QList<GlobeGroup>* groups = nullptr;
    QString highlighted;
    std::optional<LonLat> home;
    int connected = 0;
};
void paintGlobeMarkers(QPainter& painter, const GlobeProjection& projection, const GlobeMarkers& markers,
                       const GlobePalette& palette);

// The group whose bubble is under the point: the nearest visible centre
// within the bubble's reach; the first found on a tie. Empty for none.
QString globeGroupAt(const GlobeProjection& projection, const QList<GlobeGroup>& groups, const QPointF& point);

} // namespace hl
