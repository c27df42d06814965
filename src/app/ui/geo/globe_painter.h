#pragma once

#include "app/ui/geo/globe_projection.h"
#include "app/ui/geo/peer_group.h"
#include "app/ui/geo/world_map.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QString>

#include <optional>

class QPainter;

namespace hl {

class GlobeDiscStamps;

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

// How a frame is drawn: in full, or quickly while the view point moves,
// without antialiasing, clipping or see-through effects and with coarser arcs.
enum class GlobeQuality { full, rough };

// The globe itself: background, halo, ocean, graticule, land and shading.
struct GlobeSurface {
    const CountryShapes* shapes = nullptr;
    const QHash<QString, double>* shares = nullptr;
    QColor land;
    QColor sea;
    // The shapes already projected, one path per shape in their order;
    // when absent the shapes are projected here.
    const QList<QPainterPath>* landPaths = nullptr;
};
void paintGlobeSurface(QPainter& painter, const QSizeF& size, const GlobeProjection& projection,
                       const GlobeSurface& surface, const GlobePalette& palette);

// The parts of the surface, in the order paintGlobeSurface draws them. The
// backdrop (background, halo and ocean) and the shading depend only on the
// globe's size and place on screen, not on where it faces, so they can be
// kept as pictures while it turns. The features (graticule and land) are
// left unclipped: they never reach past the rim.
void paintGlobeBackdrop(QPainter& painter, const QSizeF& size, const GlobeProjection& projection, const QColor& sea,
                        const GlobePalette& palette);
void paintGlobeFeatures(QPainter& painter, const GlobeProjection& projection, const GlobeSurface& surface,
                        const GlobePalette& palette, GlobeQuality quality = GlobeQuality::full);
void paintGlobeShading(QPainter& painter, const GlobeProjection& projection);

// The arc of each group from home, in the order of the groups.
QList<QList<GlobeArcPoint>> globeArcs(const GlobeProjection& projection, const LonLat& home,
                                      const QList<GlobeGroup>& groups);

// The largest of 1 and each group's busier direction: the widths and dot
// counts are relative to it.
double busiestRate(const QList<GlobeGroup>& groups);

void paintGlobeArcs(QPainter& painter, const QList<GlobeGroup>& groups, const QList<QList<GlobeArcPoint>>& arcs,
                    const QString& highlighted, GlobeQuality quality = GlobeQuality::full);
// The dots that flow along the arcs; flow runs 0 → 1 and moves them.
// With stamps, the dots are copies of discs drawn once.
void paintGlobeDots(QPainter& painter, const QList<GlobeGroup>& groups, const QList<QList<GlobeArcPoint>>& arcs,
                    double flow, GlobeDiscStamps* stamps = nullptr);

// What lies above the dots: the bubbles, their labels and the user's marker.
struct GlobeMarkers {
    const QList<GlobeGroup>* groups = nullptr;
    QString highlighted;
    std::optional<LonLat> home;
    int connected = 0;
    // When set, the bubbles and the marker are copies of discs drawn once.
    GlobeDiscStamps* stamps = nullptr;
};
void paintGlobeMarkers(QPainter& painter, const GlobeProjection& projection, const GlobeMarkers& markers,
                       const GlobePalette& palette);

// The group whose bubble is under the point: the nearest visible centre
// within the bubble's reach; the first found on a tie. Empty for none.
QString globeGroupAt(const GlobeProjection& projection, const QList<GlobeGroup>& groups, const QPointF& point);

} // namespace hl
