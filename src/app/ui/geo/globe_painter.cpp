/*
 * Paints a globe of peer groups in layers: a surface (backdrop, graticule, land, shading), then
 * great-circle arcs from home, then dots flowing along them, then bubbles, labels and the home
 * marker. It also finds the bubble under a point. globeGroups converts peer groups once, and
 * globeArcs computes one arc per group for a projection. The arc and dot painters pair groups and
 * arcs by index and stop at the shorter list. paintGlobeSurface runs the three surface parts in
 * order, but callers may also call them separately. When a GlobeDiscStamps is passed, bubbles and
 * dots are copied from cached images instead of filled.
 */
#include "app/ui/geo/globe_painter.h"

#include "app/ui/fonts.h"
#include "app/ui/geo/globe_disc_stamps.h"
#include "app/ui/geo/land_painter.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStaticText>

#include <algorithm>
#include <cmath>

namespace hl {

namespace {

const QColor kDarkBackground(0x11, 0x13, 0x16);
const QColor kLightBackground(0xE9, 0xED, 0xF2);
const QColor kHaloColour(0x6F, 0xA8, 0xDC);
const QColor kHomeColour(0xF2, 0xC2, 0x00);
// The halo's gradient reaches 6% past the globe's rim.
constexpr double kHaloReach = 1.06;
constexpr double kStrokeWidth = 0.6;
constexpr double kDotRadius = 2.6;
constexpr double kHomeRadius = 11.0;
// Groups whose depth is below this, near the horizon, get no label.
constexpr double kMinLabelDepth = 0.15;

// Replaces the alpha rather than scaling it; out-of-range opacities are clamped to 0…1.
QColor withAlpha(QColor colour, double opacity)
{
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

void fillDisc(QPainter& painter, const QPointF& centre, double radius, const QBrush& brush)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawEllipse(centre, radius, radius);
}

QPainterPath discPath(const QPointF& centre, double radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

// Rejects zero, negative, NaN and infinite radii; each painter below that needs the disc returns
// early on these.
bool hasDisc(const GlobeProjection& projection)
{
    return projection.radius() > 0.0 && std::isfinite(projection.radius());
}

void paintGraticule(QPainter& painter, const GlobeProjection& projection, const GlobePalette& palette,
                    GlobeQuality quality)
{
    // Built once, on the first call, and shared by every later frame.
    static const QList<QList<LonLat>> lines = graticuleLines();
    QPainterPath path;
    for (const QList<LonLat>& line : lines) {
        for (const QPolygonF& run : projection.visibleRuns(line))
            path.addPolygon(run);
    }
    painter.save();
    // Full quality fades the whole stroke through the painter's opacity; rough quality puts a
    // quarter of the border's alpha into the pen instead.
    if (quality == GlobeQuality::full) {
        painter.setOpacity(0.25);
        painter.setPen(QPen(palette.border, kStrokeWidth));
    } else {
        // The same faintness without a layer's opacity.
        painter.setPen(QPen(withAlpha(palette.border, palette.border.alphaF() * 0.25), kStrokeWidth));
    }
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void paintLand(QPainter& painter, const GlobeProjection& projection, const GlobeSurface& surface,
               const GlobePalette& palette)
{
    // Both the pointer and what it refers to must be set, or nothing is drawn.
    if (!surface.shapes || !*surface.shapes)
        return;
    // Outlines thinner than a pixel take the raster engine's fast path when
    // drawn with the fill in one call.
    painter.setPen(QPen(palette.border, kStrokeWidth));
    const QList<CountryShape>& shapes = **surface.shapes;
    // Precomputed paths are used only when there is exactly one per shape; any mismatch falls back
    // to projecting each ring here.
    const bool projected = surface.landPaths && surface.landPaths->size() == shapes.size();
    QPainterPath path;
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        const CountryShape& shape = shapes[i];
        // A country's rings share one path, so a lake or an enclave ring
        // leaves a hole as on the flat map.
        if (projected) {
            path = surface.landPaths->at(i);
        } else {
            path.clear();
            for (const QList<float>& ring : shape.rings) {
                const std::optional<QPolygonF> polygon = projection.projectRing(ring);
                // Rings entirely on the far side give no polygon, and degenerate ones are skipped.
                if (!polygon || polygon->size() < 2)
                    continue;
                path.addPolygon(*polygon);
                path.closeSubpath();
            }
        }
        if (path.isEmpty())
            continue;
        // Countries without an iso code or without an entry in shares pass an empty share to
        // landFillColor.
        std::optional<double> share;
        if (surface.shares && !shape.iso.isEmpty()) {
            const auto found = surface.shares->constFind(shape.iso);
            if (found != surface.shares->constEnd())
                share = *found;
        }
        painter.setBrush(landFillColor(surface.land, kLandHighlight, share));
        painter.drawPath(path);
    }
}

// A label on its rounded plate, centred on centreX with the plate's top at top.
void paintLabel(QPainter& painter, const QString& text, double centreX, double top, const QFontMetricsF& metrics,
                const GlobePalette& palette)
{
    const double width = metrics.horizontalAdvance(text);
    const double height = metrics.height();
    // The plate pads the text by 3 pixels at each side and 1.5 above and below: text 40 wide and
    // 14 high gives a 46×17 plate from centreX − 23.
    const QRectF plate(centreX - (width + 6.0) / 2.0, top, width + 6.0, height + 3.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.labelBackground);
    painter.drawRoundedRect(plate, 3.0, 3.0);
    painter.setPen(palette.text);
    painter.drawText(QRectF(plate.left() + 3.0, top + 1.5, width, height), Qt::AlignCenter, text);
}

// Short texts centred on points, each laid out once however often it is
// drawn: hundreds of bubbles show the same few counts. Drawn as
// drawText(rect, Qt::AlignCenter) would place them.
class CentredTexts {
public:
    // Memoised per CentredTexts instance, so texts repeat cheaply only within one object's
    // lifetime.
    void draw(QPainter& painter, const QPointF& centre, const QString& text)
    {
        const QFont& font = painter.font();
        // The font's key is part of the cache key, so the same text in another font is laid out
        // anew.
        const QString key = font.key() + QLatin1Char('\n') + text;
        auto laidOut = m_texts.find(key);
        if (laidOut == m_texts.end()) {
            const QFontMetricsF metrics(font);
            QStaticText staticText(text);
            staticText.setTextFormat(Qt::PlainText);
            staticText.prepare(QTransform(), font);
            // drawStaticText places the top-left corner, so the offset moves it back by half the
            // advance and half the line height.
            laidOut = m_texts.insert(key, {staticText, QPointF(-metrics.horizontalAdvance(text) / 2.0,
                                                                -metrics.height() / 2.0)});
        }
        painter.drawStaticText(centre + laidOut->offset, laidOut->text);
    }

private:
    struct LaidOut {
        QStaticText text;
        QPointF offset;
    };
    QHash<QString, LaidOut> m_texts;
};

// The straight pieces between the visible points of an arc taken stride
// apart (its last point always among them), and the ends of its visible runs.
void collectArcPieces(const QList<GlobeArcPoint>& arc, qsizetype stride, QList<QLineF>& segments,
                      QList<QPointF>& ends)
{
    const qsizetype last = arc.size() - 1;
    // Steps stride points but never past the last one, so the arc's end is always sampled; from
    // the last point it returns arc.size() to end the loop. With 41 points and stride 3 the
    // sampled indices are 0, 3, …, 39, 40.
    auto next = [&](qsizetype j) { return j < last ? std::min(j + stride, last) : arc.size(); };
    qsizetype previous = -1;
    for (qsizetype j = 0; j <= last; j = next(j)) {
        // Visibility is tested only at sampled points; a hidden sample ends the current run.
        if (!arc[j].visible) {
            previous = -1;
            continue;
        }
        const bool opensRun = previous < 0;
        const qsizetype following = next(j);
        const bool closesRun = following > last || !arc[following].visible;
        if (!opensRun)
            segments.append(QLineF(arc[previous].projected.point, arc[j].projected.point));
        if (opensRun != closesRun) // a lone point draws nothing
            ends.append(arc[j].projected.point);
        previous = j;
    }
}

// Points into the groups list, so it is valid only while that list is unchanged.
struct VisibleGroup {
    const GlobeGroup* group;
    GlobePoint projected;
};

QList<VisibleGroup> visibleGroups(const GlobeProjection& projection, const QList<GlobeGroup>& groups)
{
    QList<VisibleGroup> visible;
    visible.reserve(groups.size());
    for (const GlobeGroup& group : groups) {
        const GlobePoint projected = projection.project(group.lon, group.lat);
        if (projected.facesViewer())
            visible.append({&group, projected});
    }
    return visible;
}

} // namespace

double GlobeGroup::baseRadius() const
{
    // Grows with the square root of the count: 4 peers give 2 × 3.2 + 5 = 11.4 pixels, and an
    // empty group still gets 5.
    return std::sqrt(double(count)) * 3.2 + 5.0;
}

QList<GlobeGroup> globeGroups(const QList<PeerGroup>& groups)
{
    QList<GlobeGroup> result;
    result.reserve(groups.size());
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const PeerGroup& source = groups[i];
        GlobeGroup group;
        group.key = source.key;
        group.label = source.label;
        group.colour = peerGroupColor(source);
        group.count = int(source.peers.size());
        group.lon = source.lon();
        group.lat = source.lat();
        group.down = source.down();
        group.up = source.up();
        // Seeded explicitly, so a group's dots keep their place from run to run.
        group.phase = double(qHash(source.key, size_t(0)) % 1000) / 1000.0;
        // Only the first kLabelledGroups groups, in the order given, are labelled.
        group.labelled = i < kLabelledGroups;
        result.append(group);
    }
    return result;
}

void paintGlobeSurface(QPainter& painter, const QSizeF& size, const GlobeProjection& projection,
                       const GlobeSurface& surface, const GlobePalette& palette)
{
    // The background is filled even when there is no disc to draw.
    paintGlobeBackdrop(painter, size, projection, surface.sea, palette);
    const double radius = projection.radius();
    if (!hasDisc(projection))
        return;
    painter.save();
    // Softens the antialiased edges of the land where it meets the rim.
    painter.setClipPath(discPath(projection.center(), radius));
    paintGlobeFeatures(painter, projection, surface, palette);
    paintGlobeShading(painter, projection);
    painter.restore();
}

void paintGlobeBackdrop(QPainter& painter, const QSizeF& size, const GlobeProjection& projection, const QColor& sea,
                        const GlobePalette& palette)
{
    // The whole view is filled before the globe, in the theme's background colour.
    painter.fillRect(QRectF(QPointF(0, 0), size), palette.dark ? kDarkBackground : kLightBackground);
    if (!hasDisc(projection))
        return;
    const QPointF centre = projection.center();
    const double radius = projection.radius();
    QRadialGradient halo(centre, radius * kHaloReach);
    // The gradient is transparent up to 93% of 1.06 radii, which is about 0.99 radii. It peaks at
    // 95%, just beyond the rim at about 1.007 radii, and it fades out by 1.06 radii. The ocean
    // disc drawn next covers its inner part.
    halo.setColorAt(0.0, withAlpha(sea, 0.0));
    halo.setColorAt(0.93, withAlpha(sea, 0.0));
    halo.setColorAt(0.95, withAlpha(kHaloColour, 0.35));
    halo.setColorAt(1.0, withAlpha(kHaloColour, 0.0));
    fillDisc(painter, centre, radius * kHaloReach, halo);

    fillDisc(painter, centre, radius, sea);
}

void paintGlobeFeatures(QPainter& painter, const GlobeProjection& projection, const GlobeSurface& surface,
                        const GlobePalette& palette, GlobeQuality quality)
{
    if (!hasDisc(projection))
        return;
    paintGraticule(painter, projection, palette, quality);
    paintLand(painter, projection, surface, palette);
}

void paintGlobeShading(QPainter& painter, const GlobeProjection& projection)
{
    if (!hasDisc(projection))
        return;
    const QPointF centre = projection.center();
    const double radius = projection.radius();
    // Lit from the upper left: 10% white near the offset centre, clear by 55% of 1.5 radii, and
    // darkening to 18% black at the far edge.
    QRadialGradient shading(centre - QPointF(0.35 * radius, 0.4 * radius), 1.5 * radius);
    shading.setColorAt(0.0, withAlpha(Qt::white, 0.10));
    shading.setColorAt(0.55, Qt::transparent);
    shading.setColorAt(1.0, withAlpha(Qt::black, 0.18));
    fillDisc(painter, centre, radius, shading);
}

QList<QList<GlobeArcPoint>> globeArcs(const GlobeProjection& projection, const LonLat& home,
                                      const QList<GlobeGroup>& groups)
{
    QList<QList<GlobeArcPoint>> arcs;
    arcs.reserve(groups.size());
    for (const GlobeGroup& group : groups)
        arcs.append(greatCircleArc(projection, home, {group.lon, group.lat}));
    return arcs;
}

double busiestRate(const QList<GlobeGroup>& groups)
{
    // Starting at 1 keeps the divisions by this value finite even when every rate is zero.
    double busiest = 1.0;
    for (const GlobeGroup& group : groups)
        busiest = std::max(busiest, double(group.busiest()));
    return busiest;
}

void paintGlobeArcs(QPainter& painter, const QList<GlobeGroup>& groups, const QList<QList<GlobeArcPoint>>& arcs,
                    const QString& highlighted, GlobeQuality quality)
{
    const double busiest = busiestRate(groups);
    const qsizetype count = std::min(groups.size(), arcs.size());
    // A rough frame joins every other point: the bends show a little, the
    // arcs take half the time.
    const qsizetype stride = quality == GlobeQuality::rough ? 2 : 1;
    QList<QLineF> segments;
    QList<QPointF> ends;
    for (qsizetype i = 0; i < count; ++i) {
        const GlobeGroup& group = groups[i];
        const QList<GlobeArcPoint>& arc = arcs[i];
        segments.clear();
        ends.clear();
        collectArcPieces(arc, stride, segments, ends);
        // Arcs that are wholly hidden or show only lone points draw nothing.
        if (segments.isEmpty())
            continue;
        if (quality == GlobeQuality::rough)
            ends.clear(); // caps of a pixel or two are not missed while the globe turns
        // With nothing highlighted every arc is prominent; otherwise only the highlighted group's
        // arc stays strong.
        const bool prominent = highlighted.isEmpty() || highlighted == group.key;
        const QColor colour = withAlpha(group.colour, prominent ? 0.8 : 0.2);
        // The width runs from 1 pixel for an idle group to 3.5 for the busiest: a group at half
        // the top rate gets 2.25.
        const double width = double(group.busiest()) / busiest * 2.5 + 1.0;
        // Straight flat-capped pieces take the raster engine's fast line
        // path, many times quicker than stroking the curve with round joins;
        // 40 pieces bend so little that the joints do not show. The round
        // caps are discs at the ends of each run.
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
        painter.drawLines(segments);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        for (const QPointF& end : ends)
            painter.drawEllipse(end, width / 2.0, width / 2.0);
    }
}

void paintGlobeDots(QPainter& painter, const QList<GlobeGroup>& groups, const QList<QList<GlobeArcPoint>>& arcs,
                    double flow, GlobeDiscStamps* stamps)
{
    const double busiest = busiestRate(groups);
    const qsizetype count = std::min(groups.size(), arcs.size());
    painter.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < count; ++i) {
        const GlobeGroup& group = groups[i];
        const QList<GlobeArcPoint>& arc = arcs[i];
        // Groups with no traffic are skipped, as are arcs of any other length, because the
        // indexing below assumes kArcSteps + 1 points.
        if (group.busiest() <= 0 || arc.size() != kArcSteps + 1)
            continue;
        // k runs from 0 to 3, so a group has one to four evenly spaced dots. The busiest group
        // gets k = 3, with dots at 0, 0.25, 0.5 and 0.75 of the arc, shifted by phase.
        const long k = std::lround(3.0 * double(group.busiest()) / busiest);
        const double phase = group.phase + flow;
        painter.setBrush(group.colour);
        for (long j = 0; j <= k; ++j) {
            double t = std::fmod(double(j) / double(k + 1) + phase, 1.0);
            // fmod keeps the sign of its argument, so a negative phase is wrapped back into 0 … 1.
            if (t < 0.0)
                t += 1.0;
            // Outwards from home when uploading dominates, homewards otherwise.
            const double along = group.down < group.up ? t : 1.0 - t;
            // Rounded to the nearest arc point and clamped, so t near 1 cannot index past the end.
            const int index = std::clamp(int(std::lround(along * kArcSteps)), 0, kArcSteps);
            if (!arc[index].visible)
                continue;
            if (stamps)
                stamps->draw(painter, arc[index].projected.point, kDotRadius, group.colour);
            else
                painter.drawEllipse(arc[index].projected.point, kDotRadius, kDotRadius);
        }
    }
}

void paintGlobeMarkers(QPainter& painter, const GlobeProjection& projection, const GlobeMarkers& markers,
                       const GlobePalette& palette)
{
    // Without a groups list no bubbles or labels are drawn, but the home marker still is.
    QList<VisibleGroup> visible = markers.groups ? visibleGroups(projection, *markers.groups) : QList<VisibleGroup>{};
    // Far ones first, so the nearer bubbles cover them.
    std::stable_sort(visible.begin(), visible.end(),
                     [](const VisibleGroup& a, const VisibleGroup& b) { return a.projected.depth < b.projected.depth; });

    const QFont countFont = fonts::sized(9.5, QFont::Bold);
    const QColor rim = withAlpha(Qt::white, 0.9);
    CentredTexts counts;
    painter.setFont(countFont);
    for (const VisibleGroup& entry : visible) {
        const GlobeGroup& group = *entry.group;
        const QPointF point = entry.projected.point;
        // Scaled from 0.75 of the base radius on the horizon (depth 0) to the full radius at the
        // centre of the view (depth 1).
        const double radius = group.baseRadius() * (0.25 * entry.projected.depth + 0.75);
        if (markers.stamps) {
            // A white rim 1.5 pixels wider is drawn under each bubble.
            markers.stamps->draw(painter, point, radius + 1.5, rim);
            markers.stamps->draw(painter, point, radius, group.colour);
        } else {
            fillDisc(painter, point, radius + 1.5, rim);
            fillDisc(painter, point, radius, group.colour);
        }
        if (!markers.highlighted.isEmpty() && group.key == markers.highlighted) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(group.colour, 2.0));
            // The ring sits 4 pixels outside the bubble, at the same reach globeGroupAt uses for
            // hovering.
            painter.drawEllipse(point, radius + 4.0, radius + 4.0);
        }
        painter.setPen(Qt::white);
        // All counts share one CentredTexts, which is local to this call, so repeated counts in a
        // frame are laid out once.
        counts.draw(painter, point, QString::number(group.count));
    }

    const QFont labelFont = fonts::sized(11, QFont::Medium);
    const QFontMetricsF labelMetrics(labelFont);
    painter.setFont(labelFont);
    // A second pass puts every label above every bubble.
    for (const VisibleGroup& entry : visible) {
        const GlobeGroup& group = *entry.group;
        const bool wanted = group.labelled || (!markers.highlighted.isEmpty() && group.key == markers.highlighted);
        if (!wanted || entry.projected.depth < kMinLabelDepth)
            continue;
        // Placed below the unscaled radius, so it clears the bubble whatever its depth.
        paintLabel(painter, group.label, entry.projected.point.x(), entry.projected.point.y() + group.baseRadius() + 3.0,
                   labelMetrics, palette);
    }

    if (!markers.home)
        return;
    const GlobePoint home = projection.project(markers.home->lon, markers.home->lat);
    if (!home.facesViewer())
        return;
    // Always filled directly, even when stamps are supplied.
    fillDisc(painter, home.point, kHomeRadius + 2.0, Qt::white);
    fillDisc(painter, home.point, kHomeRadius, kHomeColour);
    painter.setFont(countFont);
    painter.setPen(withAlpha(Qt::black, 0.87));
    counts.draw(painter, home.point, QString::number(markers.connected));
    QFont youFont = labelFont;
    youFont.setWeight(QFont::Bold);
    const QFontMetricsF youMetrics(youFont);
    painter.setFont(youFont);
    painter.setPen(palette.text);
    const QString you = QCoreApplication::translate("GlobeView", "You");
    const double width = youMetrics.horizontalAdvance(you);
    // The label sits 14 pixels below the marker's centre, padded 2 pixels each side.
    painter.drawText(QRectF(home.point.x() - width / 2.0 - 2.0, home.point.y() + 14.0, width + 4.0, youMetrics.height()),
                     Qt::AlignCenter, you);
}

QString globeGroupAt(const GlobeProjection& projection, const QList<GlobeGroup>& groups, const QPointF& point)
{
    QString found;
    double nearest = 0.0;
    // Depth is not considered, so in an overlap the nearest centre wins, not the bubble drawn on
    // top.
    for (const GlobeGroup& group : groups) {
        const GlobePoint projected = projection.project(group.lon, group.lat);
        if (!projected.facesViewer())
            continue;
        const QPointF offset = projected.point - point;
        const double distance = std::hypot(offset.x(), offset.y());
        // The reach is the unscaled base radius plus 4, so a far-side bubble's reach extends
        // beyond its drawn size.
        if (distance > group.baseRadius() + 4.0)
            continue;
        // The strict comparison keeps the first group on a tie.
        if (found.isEmpty() || distance < nearest) {
            found = group.key;
            nearest = distance;
        }
    }
    return found;
}

} // namespace hl
