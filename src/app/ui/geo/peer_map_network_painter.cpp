/*
 * Draws the peer network over the flat map in map coordinates, in three strata: arcs from the
 * user's projected place to each group, dots travelling along those arcs, and the bubbles, counts,
 * labels and home marker on top. Every stratum projects positions afresh from the inputs and
 * divides its sizes by a validated zoom scale, so strokes and discs keep their screen size while
 * the painter's transform zooms the map. Text goes through a DeviceText that draws with the
 * transform reset, so it is never scaled. Arcs and dots are skipped when there is no self
 * location; markers are drawn either way.
 */
#include "app/ui/geo/peer_map_network_painter.h"

#include "app/ui/fonts.h"
#include "app/ui/geo/map_projection.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPolygonF>
#include <QStaticText>

#include <algorithm>
#include <cmath>

namespace hl {

namespace {

const QColor kHome(0xF2, 0xC2, 0x00);
constexpr double kArcBow = 0.22;
constexpr int kLabelledGroups = 10;

// Text is drawn in device coordinates at the mapped point: the same size on
// screen at every zoom, and no fonts rebuilt per scale.
class DeviceText {
public:
    // The painter's transform is captured once, so the painter must already hold the map transform
    // when this is built; later changes to it are not seen.
    explicit DeviceText(QPainter& painter) : m_painter(painter), m_transform(painter.transform()) {}

    void centred(const QPointF& mapPoint, const QString& text, const QFont& font, const QColor& color)
    {
        const QPointF at = m_transform.map(mapPoint);
        // Many bubbles share a count: each text is laid out once.
        const QString key = font.key() + QLatin1Char('\n') + text;
        // The cache lives only as long as this DeviceText, that is, one paintNetworkMarkers call.
        auto laidOut = m_staticTexts.find(key);
        if (laidOut == m_staticTexts.end()) {
            const QFontMetricsF metrics(font);
            QStaticText staticText(text);
            staticText.setTextFormat(Qt::PlainText);
            // Prepared for the identity transform because drawing happens after resetTransform, in
            // device pixels.
            staticText.prepare(QTransform(), font);
            // Moves the top left so the text's box is centred on the point: with ascent 10 and
            // descent 2 the offset in y is 4 − 10 = −6, so the 12 pixel box spans −6 … +6.
            const QPointF offset(-metrics.horizontalAdvance(text) / 2.0,
                                 (metrics.ascent() - metrics.descent()) / 2.0 - metrics.ascent());
            laidOut = m_staticTexts.insert(key, {staticText, offset});
        }
        // Save and restore keep the caller's transform, font and pen intact for the shapes drawn
        // after the text.
        m_painter.save();
        m_painter.resetTransform();
        m_painter.setFont(font);
        m_painter.setPen(color);
        m_painter.drawStaticText(at + laidOut->offset, laidOut->text);
        m_painter.restore();
    }

    // A label on a rounded box whose top centre is at the point.
    void label(const QPointF& mapPoint, const QString& text, const QFont& font, const QColor& color,
               const QColor& background)
    {
        const QPointF at = m_transform.map(mapPoint);
        const QFontMetricsF metrics(font);
        const double pad = 3.0;
        const double width = metrics.horizontalAdvance(text);
        // The box starts at the point and hangs downward, padded by 3 pixels on each side and by 3
        // pixels in height.
        const QRectF box(at.x() - width / 2.0 - pad, at.y(), width + 2 * pad, metrics.height() + pad);
        m_painter.save();
        m_painter.resetTransform();
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(background);
        m_painter.drawRoundedRect(box, pad, pad);
        m_painter.setFont(font);
        m_painter.setPen(color);
        // The baseline sits half a pad below the box top plus the ascent, leaving half a pad above
        // and below the text.
        m_painter.drawText(QPointF(box.left() + pad, box.top() + pad / 2.0 + metrics.ascent()), text);
        m_painter.restore();
    }

private:
    struct LaidOut {
        QStaticText text;
        QPointF offset; // from the centre to the text's top left
    };

    QPainter& m_painter;
    QTransform m_transform;
    QHash<QString, LaidOut> m_staticTexts;
};

struct Arc {
    QPointF home;
    QPointF control;
    QPointF end;

    // Quadratic Bézier: t = 0 gives home, t = 1 gives end, and t = 0.5 gives (home + 2·control +
    // end) / 4.
    QPointF at(double t) const
    {
        const double u = 1.0 - t;
        return home * (u * u) + control * (2.0 * u * t) + end * (t * t);
    }
};

// The control point is pushed off the chord's midpoint along the unit normal by 22% of the chord
// length. Example: home (0,0), end (100,0) gives normal (0,1), flipped to (0,−1) because its y is
// positive, so control is (50,−22). Equal ends give a zero normal and an arc that collapses to a
// point.
Arc arcTo(const QPointF& home, const QPointF& end)
{
    const QPointF mid = (home + end) / 2.0;
    const QPointF d = end - home;
    const double length = std::hypot(d.x(), d.y());
    QPointF normal = length > 0 ? QPointF(-d.y(), d.x()) / length : QPointF();
    // Flipping keeps every arc bowed toward smaller y, whichever way the chord runs.
    if (normal.y() > 0)
        normal = -normal;
    return {home, mid + normal * length * kArcBow, end};
}

} // namespace

double bubbleRadius(qsizetype peerCount)
{
    // Area grows with the peer count: 0 peers give 5, 1 peer 8.2, 100 peers 37 map units at zoom
    // 1.
    return std::sqrt(double(peerCount)) * 3.2 + 5.0;
}

double dotPhase(const QString& key)
{
    // FNV-1a over the UTF-16 units: stable across runs, unlike qHash.
    std::uint32_t hash = 2166136261u;
    for (const QChar c : key) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    // Reduces the hash to one of 1000 steps, giving a phase from 0 to 0.999.
    return double(hash % 1000u) / 1000.0;
}

namespace {

double validScale(const NetworkPaintInputs& in)
{
    // Every size below is divided by this value, so zero, negative, NaN or infinite scales fall
    // back to 1.
    return in.scale > 0 && std::isfinite(in.scale) ? in.scale : 1.0;
}

double busiestRate(const QList<PeerGroup>& groups)
{
    // Starting at 1 keeps the divisor positive when every group is idle.
    double reference = 1.0;
    for (const PeerGroup& group : groups)
        reference = std::max<double>(reference, double(std::max(group.down(), group.up())));
    return reference;
}

QPointF positionOf(const QSizeF& mapSize, const PeerGroup& group)
{
    return MapProjection::project(mapSize, group.lon(), group.lat());
}

std::optional<QPointF> homeOf(const QSizeF& mapSize, const NetworkPaintInputs& in)
{
    if (!in.self)
        return std::nullopt;
    return MapProjection::project(mapSize, in.self->lon, in.self->lat);
}

// The arc as a polyline fine enough that it strays less than about a tenth
// of a pixel from the curve at the current zoom.
QPolygonF flattened(const Arc& arc, double scale)
{
    const QPointF d = arc.end - arc.home;
    const double screenLength = std::hypot(d.x(), d.y()) * scale;
    // Example: a chord of 100 map units at scale 2 is 200 screen units, sqrt(120) ≈ 10.95 rounds
    // up to 11 pieces, 12 points. Short arcs still get 4 pieces; the cap of 256 applies from about
    // 109 000 screen units.
    const int pieces = std::clamp(int(std::ceil(std::sqrt(0.6 * screenLength))), 4, 256);
    QPolygonF polyline;
    polyline.reserve(pieces + 1);
    for (int i = 0; i <= pieces; ++i)
        polyline.append(arc.at(double(i) / pieces));
    return polyline;
}

} // namespace

void paintNetworkArcs(QPainter& painter, const QSizeF& mapSize, const NetworkPaintInputs& in)
{
    // Arcs all start at the user's place, so without one nothing is drawn.
    const std::optional<QPointF> home = homeOf(mapSize, in);
    if (!home)
        return;
    const double s = validScale(in);
    const double reference = busiestRate(in.groups);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const PeerGroup& group : in.groups) {
        const Arc arc = arcTo(*home, positionOf(mapSize, group));
        const double rate = double(std::max(group.down(), group.up()));
        // With no highlight every arc is strong; with one, only that group's arc stays strong and
        // the rest fade.
        const bool emphasised = in.highlighted.isEmpty() || in.highlighted == group.key;
        QColor stroke = peerGroupColor(group);
        stroke.setAlphaF(emphasised ? 0.75f : 0.18f);
        // Both ends lie under a marker (the bubble, the home disc), so the
        // caps never show; flat caps and a polyline keep the stroke cheap.
        painter.setPen(QPen(stroke, (rate / reference * 2.5 + 1.0) / s, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        painter.drawPolyline(flattened(arc, s));
    }
    painter.restore();
}

void paintNetworkDots(QPainter& painter, const QSizeF& mapSize, const NetworkPaintInputs& in)
{
    const std::optional<QPointF> home = homeOf(mapSize, in);
    if (!home)
        return;
    const double s = validScale(in);
    const double reference = busiestRate(in.groups);
    const double dot = 2.4 / s;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const PeerGroup& group : in.groups) {
        const double rate = double(std::max(group.down(), group.up()));
        // Idle groups get no dots, which also keeps k from being computed for them.
        if (rate <= 0)
            continue;
        const Arc arc = arcTo(*home, positionOf(mapSize, group));
        // The busiest group gets k = 3, so 4 dots; a group at a fifth of that rate gets round(0.6)
        // = 1, so 2 dots.
        const int k = int(std::lround(3.0 * rate / reference));
        const double phase = dotPhase(group.key) + in.flow;
        const bool inwards = group.down() >= group.up();
        painter.setBrush(peerGroupColor(group));
        for (int j = 0; j <= k; ++j) {
            // Dots are spaced 1/(k+1) apart and shifted by the group's phase plus the flow; fmod
            // wraps the sum, which stays below 2, back into 0 … 1.
            double t = std::fmod(double(j) / double(k + 1) + phase, 1.0);
            // Groups that send at least as much as they receive run their dots from the group
            // toward home; ties count as inwards.
            if (inwards)
                t = 1.0 - t;
            painter.drawEllipse(arc.at(t), dot, dot);
        }
    }
    painter.restore();
}

void paintNetworkMarkers(QPainter& painter, const QSizeF& mapSize, const NetworkPaintInputs& in)
{
    const double s = validScale(in);
    const std::optional<QPointF> home = homeOf(mapSize, in);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    DeviceText text(painter);
    const QFont countFont = fonts::sized(9.5, QFont::Bold);
    const QFont labelFont = fonts::sized(11, QFont::Medium);
    const QColor rim(255, 255, 255, int(255 * 0.9));
    // Each bubble is a rim disc 1.5 screen pixels wider, the group's colour over it, and for the
    // highlighted group a ring 4 pixels outside.
    for (const PeerGroup& group : in.groups) {
        const QPointF p = positionOf(mapSize, group);
        const QColor color = peerGroupColor(group);
        const double r = bubbleRadius(group.peers.size()) / s;
        painter.setPen(Qt::NoPen);
        painter.setBrush(rim);
        painter.drawEllipse(p, r + 1.5 / s, r + 1.5 / s);
        painter.setBrush(color);
        painter.drawEllipse(p, r, r);
        if (group.key == in.highlighted) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(color, 2.0 / s));
            painter.drawEllipse(p, r + 4.0 / s, r + 4.0 / s);
        }
        text.centred(p, QString::number(group.peers.size()), countFont, Qt::white);
    }

    // Labels come after all bubbles so no bubble covers a label. Only the first ten groups in list
    // order are labelled, plus the highlighted one wherever it stands.
    for (qsizetype i = 0; i < in.groups.size(); ++i) {
        const PeerGroup& group = in.groups[i];
        if (i >= kLabelledGroups && group.key != in.highlighted)
            continue;
        const QPointF p = positionOf(mapSize, group);
        // The label's top sits 3 screen pixels below the bubble's lower edge.
        text.label(QPointF(p.x(), p.y() + (bubbleRadius(group.peers.size()) + 3.0) / s), group.label, labelFont,
                   in.labelColor, in.labelBackground);
    }

    // Drawn last, so the home marker lies above every arc end, bubble and label: a white 13 pixel
    // disc, an 11 pixel fill, the connected count and a "You" label just below the disc.
    if (home) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(*home, 13.0 / s, 13.0 / s);
        painter.setBrush(kHome);
        painter.drawEllipse(*home, 11.0 / s, 11.0 / s);
        text.centred(*home, QString::number(in.connected), fonts::sized(9.5, QFont::ExtraBold),
                     QColor(0, 0, 0, int(255 * 0.87)));
        text.label(QPointF(home->x(), home->y() + 14.0 / s), QCoreApplication::translate("PeerMap", "You"),
                   fonts::sized(11, QFont::Bold), in.labelColor, in.labelBackground);
    }
    painter.restore();
}

// The order matters: markers cover the flat ends of the arcs and the dots at t = 0 and t = 1.
void paintNetwork(QPainter& painter, const QSizeF& mapSize, const NetworkPaintInputs& in)
{
    paintNetworkArcs(painter, mapSize, in);
    paintNetworkDots(painter, mapSize, in);
    paintNetworkMarkers(painter, mapSize, in);
}

} // namespace hl
