/*
 * Draws the flat peer map and handles its zoom and pan. The view is one QTransform: drags, wheel
 * and pinch set it at once through setTransformNow, while zoomBy, focus and resetZoom tween to a
 * target through animateTo and m_zoom. Painting reuses two cached layer images keyed by size,
 * pixel ratio, transform and a generation that changed() bumps. Only the dots between the two
 * layers are drawn on every frame.
 */
#include "app/ui/geo/peer_map_canvas.h"

#include "app/ui/geo/land_painter.h"
#include "app/ui/geo/map_projection.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace hl {

namespace {

QTransform lerp(const QTransform& a, const QTransform& b, double t)
{
    // Each matrix element is blended on its own; for the scale-and-translate transforms built
    // here, that moves scale and offset linearly.
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QTransform(mix(a.m11(), b.m11()), mix(a.m12(), b.m12()), mix(a.m13(), b.m13()), mix(a.m21(), b.m21()),
                      mix(a.m22(), b.m22()), mix(a.m23(), b.m23()), mix(a.m31(), b.m31()), mix(a.m32(), b.m32()),
                      mix(a.m33(), b.m33()));
}

double scaleOf(const QTransform& t)
{
    // For a uniform scale k both column lengths are k, so this returns k.
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

} // namespace

PeerMapCanvas::PeerMapCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("peerMapCanvas"));
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    m_zoom = new QVariantAnimation(this);
    m_zoom->setDuration(kZoomAnimationMs);
    m_zoom->setEasingCurve(QEasingCurve::OutCubic);
    m_zoom->setStartValue(0.0);
    m_zoom->setEndValue(1.0);
    connect(m_zoom, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setTransformNow(lerp(m_tweenFrom, m_tweenTo, value.toDouble())); });
}

void PeerMapCanvas::setShapes(CountryShapes shapes)
{
    m_shapes = std::move(shapes);
    changed();
}

void PeerMapCanvas::setScene(QList<PeerGroup> groups, std::optional<GeoLocation> self, QHash<QString, double> shares,
                             int connected)
{
    m_network.groups = std::move(groups);
    m_network.self = std::move(self);
    m_network.connected = connected;
    m_shares = std::move(shares);
    changed();
}

void PeerMapCanvas::setHighlighted(const QString& key)
{
    if (m_network.highlighted == key)
        return;
    m_network.highlighted = key;
    changed();
}

void PeerMapCanvas::setFlow(double flow)
{
    m_network.flow = flow;
    // Flow does not bump the generation, so the cached layers stay and only the per-frame drawing
    // sees the new value; without a self location or groups nothing is repainted.
    if (m_network.self && !m_network.groups.isEmpty())
        update();
}

void PeerMapCanvas::setColors(const Colors& colors)
{
    m_colors = colors;
    m_network.labelColor = colors.label;
    m_network.labelBackground = colors.labelBackground;
    changed();
}

void PeerMapCanvas::changed()
{
    // The generation is part of the layer key, so the next paint rebuilds both layers.
    ++m_generation;
    update();
}

double PeerMapCanvas::scale() const
{
    return scaleOf(m_transform);
}

QSizeF PeerMapCanvas::mapSize() const
{
    return MapProjection::fit(QSizeF(size()));
}

QPointF PeerMapCanvas::mapOffset() const
{
    const QSizeF map = mapSize();
    return QPointF((width() - map.width()) / 2.0, (height() - map.height()) / 2.0);
}

QPointF PeerMapCanvas::screenPoint(double lon, double lat) const
{
    return m_transform.map(mapOffset() + MapProjection::project(mapSize(), lon, lat));
}

QPointF PeerMapCanvas::toMap(const QPointF& screen) const
{
    // The inverse undoes zoom and pan first, then the centring offset, which gives coordinates in
    // the mapSize() frame.
    return m_transform.inverted().map(screen) - mapOffset();
}

void PeerMapCanvas::zoomBy(double factor, std::optional<QPointF> focal)
{
    if (width() <= 0 || height() <= 0)
        return;
    const double current = scale();
    const double target = std::clamp(factor * current, kMinScale, kMaxScale);
    if (std::abs(target - current) < 1e-6)
        return;
    // Zooming to 1 or below returns to the identity, which undoes any pan as well.
    if (target <= 1.000001) {
        animateTo(QTransform());
        return;
    }
    const QPointF f = focal.value_or(QPointF(width() / 2.0, height() / 2.0));
    // Example: at scale 2 with factor 2 and focal point (400, 300), k is 2 and the added
    // translation is (−400, −300), which leaves the focal point where it is.
    const double k = target / current;
    // Scale about the focal point, after the current transformation.
    animateTo(m_transform * QTransform(k, 0, 0, k, f.x() - k * f.x(), f.y() - k * f.y()));
}

void PeerMapCanvas::resetZoom()
{
    animateTo(QTransform());
}

void PeerMapCanvas::focus(const PeerGroup& group)
{
    const QSizeF map = mapSize();
    if (map.isEmpty() || width() <= 0 || height() <= 0)
        return;
    const QPointF p = mapOffset() + MapProjection::project(map, group.lon(), group.lat());
    // A view already zoomed past kFocusScale keeps its zoom. The offset puts the group's point at
    // the widget centre: p = (100, 50) and z = 4 on an 800 × 600 widget give (0, 100).
    const double z = std::max(scale(), kFocusScale);
    animateTo(QTransform(z, 0, 0, z, width() / 2.0 - p.x() * z, height() / 2.0 - p.y() * z));
}

void PeerMapCanvas::animateTo(const QTransform& target)
{
    // Stopping first means a new move begun mid-flight starts from wherever the view is now.
    m_zoom->stop();
    m_tweenFrom = m_transform;
    m_tweenTo = target;
    m_zoom->start();
}

void PeerMapCanvas::finishAnimation()
{
    if (m_zoom->state() != QAbstractAnimation::Running)
        return;
    m_zoom->stop();
    setTransformNow(m_tweenTo);
}

void PeerMapCanvas::setTransformNow(const QTransform& transform)
{
    if (m_transform == transform)
        return;
    m_transform = transform;
    update();
    emit transformChanged();
}

QTransform PeerMapCanvas::clampedPan(const QTransform& t) const
{
    // The viewport stays within the map plus half the viewport's width on
    // every side.
    const double s = scaleOf(t);
    const double margin = width() / 2.0;
    // Both margins use the width. At width 800 and scale 2 the margin is 400, and dx may range
    // from −1600 to 800.
    const double dx = std::clamp(t.dx(), width() - s * (width() + margin), s * margin);
    const double dy = std::clamp(t.dy(), height() - s * (height() + margin), s * margin);
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), dx, dy);
}

QString PeerMapCanvas::hitTest(const QPointF& mapPoint, const QList<PeerGroup>& groups, const QSizeF& mapSize,
                               double scale)
{
    QString best;
    double bestDistance = 0;
    for (const PeerGroup& group : groups) {
        const QPointF centre = MapProjection::project(mapSize, group.lon(), group.lat());
        const double d = std::hypot(centre.x() - mapPoint.x(), centre.y() - mapPoint.y());
        // The reach is the bubble radius plus 4 in screen pixels, divided by the scale to give map
        // units.
        const double reach = (bubbleRadius(group.peers.size()) + 4.0) / scale;
        // The nearest group within reach wins. On a tie the earlier group stays, and with none in
        // reach the result is a null string.
        if (d <= reach && (best.isNull() || d < bestDistance)) {
            best = group.key;
            bestDistance = d;
        }
    }
    return best;
}

void PeerMapCanvas::buildLayers(const PeerMapLayerCache::Key& key) const
{
    m_layers.reset(key, m_colors.sea.alpha() == 255);
    const QSizeF map = mapSize();
    const double s = scale();
    NetworkPaintInputs network = m_network;
    network.scale = s;
    auto mapPainter = [&](QImage& layer) {
        auto painter = std::make_unique<QPainter>(&layer);
        painter->setTransform(m_transform, true);
        painter->translate(mapOffset());
        return painter;
    };
    {
        QPainter sea(&m_layers.under());
        sea.fillRect(QRectF(QPointF(), QSizeF(size())), m_colors.sea);
    }
    {
        const auto painter = mapPainter(m_layers.under());
        if (m_shapes) {
            const LandPainter land(m_shapes, m_colors.land, m_colors.border, kLandHighlight, m_shares, s);
            land.paint(*painter, map);
        }
        paintNetworkArcs(*painter, map, network);
    }
    paintNetworkMarkers(*mapPainter(m_layers.over()), map, network);
}

void PeerMapCanvas::paintMap(QPainter& painter) const
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
    // The transform is in the key, so every zoom or pan frame rebuilds the layers; the land path
    // cache keeps that from reprojecting the countries.
    const PeerMapLayerCache::Key key{size(), ratio, m_transform, m_generation};
    if (!m_layers.holds(key))
        buildLayers(key);

    painter.drawImage(QPointF(), m_layers.under());
    painter.save();
    painter.setTransform(m_transform, true);
    painter.translate(mapOffset());
    NetworkPaintInputs network = m_network;
    network.scale = scale();
    // The dots use the same zoom and offset as the layers and are drawn between them on every
    // paint, so they can move without a rebuild.
    paintNetworkDots(painter, mapSize(), network);
    painter.restore();
    painter.drawImage(QPointF(), m_layers.over());
}

void PeerMapCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintMap(painter);
}

void PeerMapCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Screen positions depend on the size through mapSize() and mapOffset(), so listeners are told
    // even though the transform is unchanged.
    emit transformChanged();
}

void PeerMapCanvas::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton)
        m_dragFrom = event->position();
}

void PeerMapCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
        // The delta is taken from the last move, not the press, and any running animation is
        // stopped so it doesn't fight the drag.
        const QPointF delta = event->position() - *m_dragFrom;
        m_dragFrom = event->position();
        m_zoom->stop();
        QTransform moved = m_transform;
        moved.setMatrix(moved.m11(), moved.m12(), moved.m13(), moved.m21(), moved.m22(), moved.m23(),
                        moved.dx() + delta.x(), moved.dy() + delta.y(), moved.m33());
        setTransformNow(clampedPan(moved));
        return;
    }
    hoverAt(event->position());
}

void PeerMapCanvas::mouseReleaseEvent(QMouseEvent*)
{
    m_dragFrom.reset();
}

void PeerMapCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    zoomBy(event->modifiers() & Qt::AltModifier ? 0.5 : 2.0, event->position());
}

void PeerMapCanvas::wheelEvent(QWheelEvent* event)
{
    // One wheel notch is 120 units and scales by 1.2, so one notch at scale 2 gives 2.4. Wheel
    // zoom applies at once rather than animating, and a purely horizontal scroll is ignored and
    // left unaccepted.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    m_zoom->stop();
    const double current = scale();
    const double target = std::clamp(current * std::pow(1.2, steps), kMinScale, kMaxScale);
    if (target <= 1.000001) {
        setTransformNow(QTransform());
    } else {
        const double k = target / current;
        const QPointF f = event->position();
        setTransformNow(clampedPan(m_transform * QTransform(k, 0, 0, k, f.x() - k * f.x(), f.y() - k * f.y())));
    }
    event->accept();
}

bool PeerMapCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            m_zoom->stop();
            const double current = scale();
            // The gesture value is a relative change: 0.1 at scale 2 gives 2.2.
            const double target = std::clamp(current * (1.0 + gesture->value()), kMinScale, kMaxScale);
            const double k = target / current;
            const QPointF f = gesture->position();
            setTransformNow(target <= 1.000001
                                ? QTransform()
                                : clampedPan(m_transform * QTransform(k, 0, 0, k, f.x() - k * f.x(), f.y() - k * f.y())));
            return true;
        }
    }
    return QWidget::event(event);
}

void PeerMapCanvas::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        zoomBy(kZoomStep);
        return;
    case Qt::Key_Minus:
        zoomBy(1.0 / kZoomStep);
        return;
    case Qt::Key_0:
        resetZoom();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PeerMapCanvas::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!m_hovered.isEmpty()) {
        m_hovered.clear();
        emit hovered(QString());
    }
}

void PeerMapCanvas::hoverAt(const QPointF& screen)
{
    const QString key = hitTest(toMap(screen), m_network.groups, mapSize(), scale());
    // Nothing to do when the pointer stays on the same group and that group is already the
    // highlighted one.
    if (key == m_network.highlighted && key == m_hovered)
        return;
    m_hovered = key;
    // The signal fires only when the key differs from the highlighted group, so the group already
    // shown isn't announced again; m_hovered is updated either way.
    if (key != m_network.highlighted)
        emit hovered(key);
}

} // namespace hl
