/*
 * A widget that draws the interactive globe and turns it through drags, the wheel, double-clicks,
 * pinches and animated moves. Still frames come from cached layers, each keyed by size, pixel
 * ratio, view point, palette and a data version: an opaque surface, a copy of it with the arcs,
 * and a transparent layer of markers. Only the flow dots are painted afresh each frame. Every
 * change of view point goes through State::viewMoved, which sets moving and restarts the settle
 * timer. While moving, paintEvent draws rough frames from the rotated unit-sphere caches and
 * reused backdrop pictures. The last view point lives in a static for the whole process, so a new
 * globe opens where the previous one was left.
 */
#include "app/ui/geo/globe_view.h"

#include "app/ui/geo/globe_disc_stamps.h"
#include "app/ui/geo/globe_painter.h"
#include "app/ui/geo/globe_projection.h"
#include "app/ui/geo/globe_sphere_cache.h"
#include "app/ui/theme.h"

#include <QEasingCurve>
#include <QGestureEvent>
#include <QImage>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace hl {

namespace {

// 180 / π, for turning pixel drags, measured in globe radii, into degrees.
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kMinZoom = 0.8;
constexpr double kMaxZoom = 8.0;
// Keeps the view centre off the poles: drags, pinches and moves all clamp latitude to ±80°.
constexpr double kMaxLatitude = 80.0;
constexpr double kFocusZoom = 2.2;
constexpr double kResetLatitude = 20.0;
constexpr int kMoveMs = 600;
// The wheel multiplies zoom by 1.0015^delta, so a 120-unit notch gives 1.0015^120 ≈ 1.197.
constexpr double kWheelZoomBase = 1.0015;
constexpr double kDoubleClickZoom = 1.8;
// Coast points closer than this (pixels) to the last one are left out of
// the frames drawn while the view moves.
constexpr double kRoughCoastSpacing = 2.0;

struct ViewPoint {
    double lon = 0.0;
    double lat = kResetLatitude;
    double zoom = 1.0;
};

// The view point of the last globe, kept for the whole run so that the next
// globe opens where this one was left.
std::optional<ViewPoint>& savedViewPoint()
{
    // A function-local static, shared by every GlobeView in the process.
    static std::optional<ViewPoint> saved;
    return saved;
}

// Non-finite zoom falls back to 1; 10 becomes 8, and 0.5 becomes 0.8.
double clampZoom(double zoom)
{
    return std::isfinite(zoom) ? std::clamp(zoom, kMinZoom, kMaxZoom) : 1.0;
}

double clampLatitude(double lat)
{
    return std::isfinite(lat) ? std::clamp(lat, -kMaxLatitude, kMaxLatitude) : 0.0;
}

// What the cached pictures were drawn for.
struct LayerKey {
    // Keys compare every field exactly, so any turn, however small, changes a key that carries lon
    // and lat.
    QSize size;
    qreal ratio = 1.0;
    double lon = 0.0;
    double lat = 0.0;
    double zoom = 0.0;
    qint64 palette = 0;
    quint64 version = 0;

    bool operator==(const LayerKey&) const = default;
};

QImage blankLayer(const QSize& size, qreal ratio, QImage::Format format)
{
    // The image is sized in device pixels, rounded up: 301×200 at ratio 1.5 gives 452×300. Setting
    // the ratio lets painters keep working in logical coordinates.
    QImage image(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))), format);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

struct GlobeView::State {
    ViewPoint view;
    // Until the user or a move turns it, a globe without a saved view point
    // faces the user's own longitude once that is known.
    bool followsHome = true;

    // Runs an eased value from 0 to 1, which is interpolated between moveFrom and moveTo.
    QVariantAnimation* move = nullptr;
    ViewPoint moveFrom;
    ViewPoint moveTo;

    // Any change of the view point draws rough frames until the settle
    // timer fires or the move ends.
    bool moving = false;
    QTimer* settle = nullptr;

    // Dragging and pinching.
    bool dragging = false;
    QPointF lastPointer;
    // The zoom when a gesture began; pinch and native scale factors multiply this value rather
    // than compounding onto the current zoom.
    double gestureZoom = 1.0;
    double nativeScale = 1.0;
    QPointF lastPinchCentre;

    // The groups as drawn, and versions that tell the caches what changed.
    QList<GlobeGroup> groups;
    quint64 landVersion = 0;
    quint64 networkVersion = 0;

    // Cached pictures: the globe's surface; the surface with the arcs; the
    // bubbles, labels and home marker. Only the dots are drawn every frame.
    QImage surface;
    LayerKey surfaceKey;
    QImage under;
    QImage over;
    LayerKey networkKey;
    // The surfaceRenders count that under was last built from. under is a copy of surface, and
    // networkKey does not carry landVersion, so a rebuilt surface must rebuild under even when
    // networkKey still matches.
    quint64 networkSurfaceVersion = 0;
    QList<QList<GlobeArcPoint>> arcs;
    quint64 surfaceRenders = 0;
    // The outlines and arcs on the unit sphere: a turn only rotates them.
    GlobeLandCache land;
    GlobeArcCache arcPoints;
    // What a turn leaves alone, for the rough frames: the background, halo
    // and ocean; the shading over the disc's bounds.
    QImage backdrop;
    QImage shading;
    QPoint shadingOrigin;
    LayerKey backdropKey;
    // The key of the previous rough frame. Pictures are made only when two frames in a row share a
    // key.
    LayerKey lastStillKey;

    QList<QList<GlobeArcPoint>> roughArcs;
    GlobeDiscStamps stamps;

    void viewMoved(GlobeView* widget)
    {
        // The settle timer restarts on every change, so rough frames last until kSettleMs after
        // the last change.
        moving = true;
        settle->start();
        savedViewPoint() = view;
        widget->update();
    }

    // The arcs from home to every group as the current view shows them.
    QList<QList<GlobeArcPoint>> projectArcs(const GlobeInputs& inputs, const QSizeF& area)
    {
        if (!inputs.selfLocation) {
            arcPoints.clear();
            return {};
        }
        QList<LonLat> ends;
        ends.reserve(groups.size());
        for (const GlobeGroup& group : groups)
            ends.append({group.lon, group.lat});
        arcPoints.use({inputs.selfLocation->lon, inputs.selfLocation->lat}, ends);
        return arcPoints.project(GlobeRotation(area, view.lon, view.lat, view.zoom));
    }

    GlobeMarkers markers(const GlobeInputs& inputs) const
    {
        GlobeMarkers result;
        // A pointer into this State; it stays valid only while groups is not replaced.
        result.groups = &groups;
        result.highlighted = inputs.highlighted;
        if (inputs.selfLocation)
            result.home = LonLat{inputs.selfLocation->lon, inputs.selfLocation->lat};
        result.connected = inputs.connected;
        return result;
    }

    // The backdrop and the shading as pictures, kept while the globe turns
    // at one size. A view point whose zoom changes frame by frame (a zoom
    // or an animated move) gets them painted straight away instead: a
    // picture would be used once.
    bool keepStillPictures(const GlobeInputs& inputs, const LayerKey& key, const GlobeProjection& projection,
                           const GlobePalette& colours)
    {
        // The first frame with a new key paints directly and returns false; a second frame with
        // the same key builds the pictures. A turn at fixed zoom keeps one key and uses pictures
        // from its second frame on, while a zoom changes the key every frame and never builds
        // them.
        const bool steady = key == lastStillKey;
        lastStillKey = key;
        // Pictures that already match the key are reused at once, even on the first frame after a
        // different key.
        if (!backdrop.isNull() && key == backdropKey)
            return true;
        if (!steady)
            return false;
        backdropKey = key;
        backdrop = blankLayer(key.size, key.ratio, QImage::Format_RGB32);
        {
            QPainter layer(&backdrop);
            layer.setRenderHint(QPainter::Antialiasing);
            paintGlobeBackdrop(layer, QSizeF(key.size), projection, inputs.sea, colours);
        }
        // Only the part of the disc on screen: a close zoom makes it many
        // times larger than the view.
        const double radius = projection.radius();
        const QRectF disc(projection.center() - QPointF(radius, radius), QSizeF(2.0 * radius, 2.0 * radius));
        const QRect bounds = disc.toAlignedRect().intersected(QRect(QPoint(0, 0), key.size));
        shadingOrigin = bounds.topLeft();
        shading = QImage();
        if (!bounds.isEmpty()) {
            shading = blankLayer(bounds.size(), key.ratio, QImage::Format_ARGB32_Premultiplied);
            QPainter layer(&shading);
            layer.setRenderHint(QPainter::Antialiasing);
            // Shifts painting, done in widget coordinates, into the smaller image that starts at
            // shadingOrigin.
            layer.translate(-QPointF(shadingOrigin));
            paintGlobeShading(layer, projection);
        }
        return true;
    }

    // A frame while the view point moves: no antialiasing but for the few
    // large shapes, every disc a stamp, the coastlines a little simplified.
    void paintRough(QPainter& painter, const GlobeInputs& inputs, const QSize& size, qreal ratio,
                    const GlobeProjection& projection, const GlobePalette& colours, qint64 paletteKey)
    {
        const QSizeF area(size);
        // Longitude and latitude are left at 0, so turning the globe keeps the key and the
        // pictures; size, zoom, palette and landVersion still change it.
        const LayerKey stillKey{size, ratio, 0.0, 0.0, view.zoom, paletteKey, landVersion};
        const bool pictures = keepStillPictures(inputs, stillKey, projection, colours);
        // The layers go in order: backdrop, land, shading over the land, arcs, dots and markers.
        if (pictures) {
            painter.drawImage(QPointF(0, 0), backdrop);
        } else {
            painter.setRenderHint(QPainter::Antialiasing);
            paintGlobeBackdrop(painter, area, projection, inputs.sea, colours);
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
        const GlobeRotation rotation(area, view.lon, view.lat, view.zoom);
        land.use(inputs.shapes);
        const QList<QPainterPath>& landPaths = land.project(rotation, kRoughCoastSpacing);
        const GlobeSurface surface{&inputs.shapes, &inputs.shares, inputs.land, inputs.sea, &landPaths};
        paintGlobeFeatures(painter, projection, surface, colours, GlobeQuality::rough);
        if (!pictures) {
            painter.setRenderHint(QPainter::Antialiasing);
            paintGlobeShading(painter, projection);
            painter.setRenderHint(QPainter::Antialiasing, false);
        } else if (!shading.isNull()) {
            painter.drawImage(QPointF(shadingOrigin), shading);
        }

        // Projected afresh on every rough frame; the arc cache rebuilds its samples only when home
        // or the ends change.
        roughArcs = projectArcs(inputs, area);
        paintGlobeArcs(painter, groups, roughArcs, inputs.highlighted, GlobeQuality::rough);
        paintGlobeDots(painter, groups, roughArcs, inputs.flow, &stamps);
        painter.setRenderHint(QPainter::TextAntialiasing);
        GlobeMarkers roughMarkers = markers(inputs);
        roughMarkers.stamps = &stamps;
        paintGlobeMarkers(painter, projection, roughMarkers, colours);
    }

    // Turns the shorter way round; the longitude is left unnormalised.
    void animateTo(double lon, double lat, double zoom)
    {
        // Stopping first makes moveFrom the current view, even partway through an earlier move.
        // From 170 to -170 the turn is +20, so moveTo.lon is 190 and longitude may grow past 180.
        // A non-finite lon gives no turn.
        move->stop();
        followsHome = false;
        moveFrom = view;
        const double turn = std::isfinite(lon) ? shortestLongitudeTurn(view.lon, lon) : 0.0;
        moveTo = {view.lon + turn, clampLatitude(lat), clampZoom(zoom)};
        move->start();
    }
};

GlobeView::GlobeView(QWidget* parent)
    : QWidget(parent),
      m_state(std::make_unique<State>())
{
    // A saved view point wins over following home.
    if (const std::optional<ViewPoint>& saved = savedViewPoint()) {
        m_state->view = *saved;
        m_state->followsHome = false;
    }
    m_state->move = new QVariantAnimation(this);
    m_state->move->setDuration(kMoveMs);
    m_state->move->setEasingCurve(QEasingCurve::InOutCubic);
    m_state->move->setStartValue(0.0);
    m_state->move->setEndValue(1.0);
    m_state->settle = new QTimer(this);
    m_state->settle->setSingleShot(true);
    m_state->settle->setInterval(kSettleMs);
    // Shared by the timer and the end of an animation, so a finished move leaves rough mode at
    // once instead of waiting for the timer; it does nothing when not moving.
    auto settleNow = [this] {
        m_state->settle->stop();
        if (!m_state->moving)
            return;
        m_state->moving = false;
        update();
    };
    connect(m_state->settle, &QTimer::timeout, this, settleNow);
    // Each step goes through viewMoved, which also saves the view point and keeps the settle timer
    // from firing mid-move.
    connect(m_state->move, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double e = value.toDouble();
        State& s = *m_state;
        s.view.lon = s.moveFrom.lon + (s.moveTo.lon - s.moveFrom.lon) * e;
        s.view.lat = s.moveFrom.lat + (s.moveTo.lat - s.moveFrom.lat) * e;
        s.view.zoom = s.moveFrom.zoom + (s.moveTo.zoom - s.moveFrom.zoom) * e;
        s.viewMoved(this);
    });
    connect(m_state->move, &QVariantAnimation::finished, this, settleNow);

    setMouseTracking(true);
    setCursor(Qt::OpenHandCursor);
    // Every frame covers the whole widget: the surface and the backdrop are opaque.
    setAttribute(Qt::WA_OpaquePaintEvent);
    grabGesture(Qt::PinchGesture);
}

GlobeView::~GlobeView()
{
    // Stops the move, so its handler, which reads m_state, cannot run while the widget is being
    // torn down.
    m_state->move->stop();
}

void GlobeView::setInputs(GlobeInputs inputs)
{
    State& s = *m_state;
    // A change to any of these four bumps landVersion and so invalidates the surface key; a
    // network change bumps networkVersion for the under and over layers.
    const bool landChanged = inputs.shapes != m_inputs.shapes || inputs.shares != m_inputs.shares
                          || inputs.land != m_inputs.land || inputs.sea != m_inputs.sea;
    QList<GlobeGroup> groups = globeGroups(inputs.groups);
    const bool networkChanged = groups != s.groups || inputs.selfLocation != m_inputs.selfLocation
                             || inputs.highlighted != m_inputs.highlighted || inputs.connected != m_inputs.connected;
    if (landChanged)
        ++s.landVersion;
    if (networkChanged) {
        ++s.networkVersion;
        s.groups = std::move(groups);
    }
    // The first finite home longitude centres the view once; after that, home changes no longer
    // turn the globe.
    if (s.followsHome && inputs.selfLocation && std::isfinite(inputs.selfLocation->lon)) {
        s.view.lon = inputs.selfLocation->lon;
        s.followsHome = false;
    }
    m_inputs = std::move(inputs);
    update();
}

void GlobeView::focusOn(double lon, double lat)
{
    // Zooms in to at least 2.2 but never zooms out.
    m_state->animateTo(lon, lat, std::max(m_state->view.zoom, kFocusZoom));
}

void GlobeView::zoomBy(double factor)
{
    // A non-finite or non-positive factor becomes 1, so the call still animates, but to the same
    // zoom.
    const double valid = std::isfinite(factor) && factor > 0.0 ? factor : 1.0;
    m_state->animateTo(m_state->view.lon, m_state->view.lat, m_state->view.zoom * valid);
}

void GlobeView::reset()
{
    // Back to home longitude when known, else the current one, at latitude 20 and zoom 1.
    const double lon = m_inputs.selfLocation ? m_inputs.selfLocation->lon : m_state->view.lon;
    m_state->animateTo(lon, kResetLatitude, 1.0);
}

double GlobeView::centreLon() const
{
    return m_state->view.lon;
}

double GlobeView::centreLat() const
{
    return m_state->view.lat;
}

double GlobeView::zoom() const
{
    return m_state->view.zoom;
}

bool GlobeView::movingView() const
{
    return m_state->moving;
}

void GlobeView::forgetSavedViewPoint()
{
    // The next globe then opens at the defaults and follows home.
    savedViewPoint().reset();
}

void GlobeView::paintEvent(QPaintEvent*)
{
    State& s = *m_state;
    if (width() <= 0 || height() <= 0)
        return;
    const QSizeF area(size());
    const GlobeProjection projection = GlobeProjection::forView(area, s.view.lon, s.view.lat, s.view.zoom);
    const QPalette& themePalette = palette();
    const qreal ratio = devicePixelRatioF();

    GlobePalette colours;
    colours.dark = isDark(themePalette);
    colours.border = withOpacity(dividerColor(themePalette), 0.6);
    colours.text = themePalette.color(QPalette::WindowText);
    colours.labelBackground = withOpacity(themePalette.color(QPalette::Window), 0.85);

    // While the view moves, the cached layers are neither built nor used, since they would be
    // stale after one frame.
    if (s.moving) {
        QPainter painter(this);
        s.paintRough(painter, m_inputs, size(), ratio, projection, colours, themePalette.cacheKey());
        return;
    }

    LayerKey surfaceKey{size(), ratio, s.view.lon, s.view.lat, s.view.zoom, themePalette.cacheKey(), s.landVersion};
    if (s.surface.isNull() || !(surfaceKey == s.surfaceKey)) {
        // Opaque: the surface covers the whole area with its background.
        s.surface = blankLayer(size(), ratio, QImage::Format_RGB32);
        QPainter layer(&s.surface);
        layer.setRenderHint(QPainter::Antialiasing);
        s.land.use(m_inputs.shapes);
        const QList<QPainterPath>& landPaths
            = s.land.project(GlobeRotation(area, s.view.lon, s.view.lat, s.view.zoom));
        GlobeSurface surface{&m_inputs.shapes, &m_inputs.shares, m_inputs.land, m_inputs.sea, &landPaths};
        paintGlobeSurface(layer, area, projection, surface, colours);
        s.surfaceKey = surfaceKey;
        ++s.surfaceRenders;
    }

    LayerKey networkKey = surfaceKey;
    networkKey.version = s.networkVersion;
    if (s.under.isNull() || !(networkKey == s.networkKey) || s.networkSurfaceVersion != s.surfaceRenders) {
        s.arcs = s.projectArcs(m_inputs, area);
        // under starts from the surface's pixels; painting into it leaves the surface unchanged,
        // because QImage copies on write.
        s.under = s.surface;
        {
            QPainter layer(&s.under);
            layer.setRenderHint(QPainter::Antialiasing);
            paintGlobeArcs(layer, s.groups, s.arcs, m_inputs.highlighted);
        }
        // Markers sit on their own transparent layer, so the dots drawn each frame go between the
        // arcs and the markers.
        s.over = blankLayer(size(), ratio, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter layer(&s.over);
            layer.setRenderHint(QPainter::Antialiasing);
            layer.setRenderHint(QPainter::TextAntialiasing);
            paintGlobeMarkers(layer, projection, s.markers(m_inputs), colours);
        }
        s.networkKey = networkKey;
        s.networkSurfaceVersion = s.surfaceRenders;
    }

    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), s.under);
    painter.setRenderHint(QPainter::Antialiasing);
    // The dots use the arcs projected when under was built, so they follow the same paths.
    paintGlobeDots(painter, s.groups, s.arcs, m_inputs.flow);
    painter.drawImage(QPointF(0, 0), s.over);
}

void GlobeView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    State& s = *m_state;
    // A press takes over from any animated move; the view stays where the move had got to.
    s.move->stop();
    s.dragging = true;
    s.gestureZoom = s.view.zoom;
    s.lastPointer = event->position();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void GlobeView::mouseMoveEvent(QMouseEvent* event)
{
    State& s = *m_state;
    if (s.dragging && (event->buttons() & Qt::LeftButton)) {
        const QPointF delta = event->position() - s.lastPointer;
        s.lastPointer = event->position();
        const double radius = GlobeProjection::forView(QSizeF(size()), s.view.lon, s.view.lat, s.view.zoom).radius();
        if (radius > 0.0) {
            s.followsHome = false;
            // Pixels become degrees through the radius: at radius 252, a 44-pixel drag turns about
            // 10°. Dragging right lowers the longitude, so the surface follows the pointer.
            s.view.lon -= delta.x() / radius * kDegreesPerRadian;
            s.view.lat = clampLatitude(s.view.lat + delta.y() / radius * kDegreesPerRadian);
            s.viewMoved(this);
        }
        event->accept();
        return;
    }
    const GlobeProjection projection = GlobeProjection::forView(QSizeF(size()), s.view.lon, s.view.lat, s.view.zoom);
    // Without a drag, the pointer is hit-tested, and hovered is emitted only when the group under
    // it differs from the highlighted one.
    const QString key = globeGroupAt(projection, s.groups, event->position());
    if (key != m_inputs.highlighted)
        emit hovered(key);
    event->accept();
}

void GlobeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // No inertia: the globe stops where it was let go.
    m_state->dragging = false;
    setCursor(Qt::OpenHandCursor);
    event->accept();
}

void GlobeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    m_state->dragging = false;
    // Animated, unlike the wheel, which changes zoom at once.
    zoomBy(kDoubleClickZoom);
    event->accept();
}

void GlobeView::wheelEvent(QWheelEvent* event)
{
    // Wheel up (away from the user) zooms in: about 20 % a notch.
    const double delta = !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y();
    State& s = *m_state;
    s.move->stop();
    s.followsHome = false;
    s.view.zoom = clampZoom(s.view.zoom * std::pow(kWheelZoomBase, delta));
    s.viewMoved(this);
    event->accept();
}

void GlobeView::leaveEvent(QEvent* event)
{
    // An empty key clears any hover.
    emit hovered(QString());
    QWidget::leaveEvent(event);
}

bool GlobeView::event(QEvent* event)
{
    State& s = *m_state;
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            s.move->stop();
            s.gestureZoom = s.view.zoom;
            s.nativeScale = 1.0;
            return true;
        case Qt::ZoomNativeGesture:
            // Each event carries the change in scale since the last one.
            s.nativeScale *= 1.0 + gesture->value();
            s.followsHome = false;
            s.view.zoom = clampZoom(s.gestureZoom * s.nativeScale);
            s.viewMoved(this);
            return true;
        default:
            break;
        }
    } else if (event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
            // At the start, the zoom and centre are recorded; later events pan by how far the
            // pinch centre moved and set zoom from the total scale.
            if (pinch->state() == Qt::GestureStarted) {
                s.move->stop();
                s.gestureZoom = s.view.zoom;
                s.lastPinchCentre = pinch->centerPoint();
            }
            const QPointF delta = pinch->centerPoint() - s.lastPinchCentre;
            s.lastPinchCentre = pinch->centerPoint();
            const double radius
                = GlobeProjection::forView(QSizeF(size()), s.view.lon, s.view.lat, s.view.zoom).radius();
            if (radius > 0.0) {
                s.view.lon -= delta.x() / radius * kDegreesPerRadian;
                s.view.lat = clampLatitude(s.view.lat + delta.y() / radius * kDegreesPerRadian);
            }
            s.view.zoom = clampZoom(s.gestureZoom * pinch->totalScaleFactor());
            s.followsHome = false;
            s.viewMoved(this);
            gestures->accept(pinch);
            return true;
        }
    }
    return QWidget::event(event);
}

} // namespace hl
