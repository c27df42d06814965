/*
 * Tests GlobeView as a widget. Each test builds a view of a known size through freshGlobe and
 * feeds it GlobeInputs of land, sea, shapes, peer groups and home. It then drives the view with
 * synthetic mouse and wheel events or calls focusOn, zoomBy and reset. Moves run on a
 * QVariantAnimation child, which the tests step by setting its time rather than waiting. Results
 * are read from centreLon, centreLat and zoom, or by grabbing the painted image and comparing
 * pixels, located through projectionOf, with expected colours within a tolerance. A saved view
 * point is shared by all GlobeView instances and outlives each one, so tests clear it first or
 * check that it carries over.
 */
#include "app/ui/geo/globe_projection.h"
#include "app/ui/geo/land_painter.h"
#include "app/ui/geo/globe_view.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace hl;

namespace {

// Land and sea colours that are far apart, so tinted land, plain land and sea can be told apart by
// pixel.
const QColor kSea(0x20, 0x48, 0x90);
const QColor kLand(0xC8, 0xCC, 0xD0);
const QSize kViewSize(500, 400);

// Compares red, green and blue separately, each within the tolerance. Alpha is not compared.
bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Every peer adds the same lon and lat to the sums, so sum divided by peer count gives back the
// given place. Only the first peer carries the speeds. IPs stay distinct by counting through 250
// per third octet: peer 300 gets 10.0.1.51.
PeerGroup groupAt(const QString& key, double lon, double lat, int peers, std::int64_t down = 0, std::int64_t up = 0)
{
    PeerGroup group;
    group.key = key;
    group.label = key;
    group.countryCode = key.left(2);
    for (int i = 0; i < peers; ++i) {
        PeerEntry peer;
        peer.ip = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
        peer.downSpeed = i == 0 ? down : 0;
        peer.upSpeed = i == 0 ? up : 0;
        group.peers.append(peer);
        group.lonSum += lon;
        group.latSum += lat;
    }
    return group;
}

GeoLocation placeAt(double lon, double lat)
{
    GeoLocation location;
    location.countryCode = QStringLiteral("DE");
    location.lon = lon;
    location.lat = lat;
    return location;
}

GlobeInputs plainInputs()
{
    GlobeInputs inputs;
    inputs.land = kLand;
    inputs.sea = kSea;
    return inputs;
}

// A fresh globe of a known size that starts without a saved view point.
std::unique_ptr<GlobeView> freshGlobe(GlobeInputs inputs = plainInputs())
{
    // Must run before construction, because a new view opens at the saved view point when one
    // exists.
    GlobeView::forgetSavedViewPoint();
    auto view = std::make_unique<GlobeView>();
    view->resize(kViewSize);
    view->setInputs(std::move(inputs));
    return view;
}

GlobeProjection projectionOf(const GlobeView& view)
{
    // Rebuilds the projection from the view's current centre and zoom. The tests rely on this
    // matching how the view draws, to find where a place appears in a grabbed image.
    return GlobeProjection::forView(QSizeF(view.size()), view.centreLon(), view.centreLat(), view.zoom());
}

// Runs the running move to the given time (ms) instead of waiting for it.
void driveMove(GlobeView& view, int ms)
{
    // The view's move is found as its QVariantAnimation child. The ASSERT stops only this helper,
    // not the calling test.
    auto* move = view.findChild<QVariantAnimation*>();
    ASSERT_NE(move, nullptr);
    // 600 ms is the full length of a move in these tests, and 300 ms is its middle.
    move->setCurrentTime(ms);
}

void sendMouse(GlobeView& view, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // Sent synchronously, so the view has handled the event before the helper returns.
    QMouseEvent event(type, at, view.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
}

// A press, two moves with the left button held, then a release, so the view sees one continuous
// drag that ends at the target.
void drag(GlobeView& view, QPointF from, QPointF to)
{
    sendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, (from + to) / 2.0, Qt::NoButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void hoverAt(GlobeView& view, QPointF at)
{
    sendMouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
}

// Converts an angle to the arc length it spans on the disc at the current radius, for example 30°
// at radius 168 ≈ 88 px.
double degreesToPixels(const GlobeView& view, double degrees)
{
    return degrees * std::numbers::pi / 180.0 * projectionOf(view).radius();
}

TEST(GlobeView, StartsAtResetViewPointOrFacingHome)
{
    // With no saved view point and no home, the globe faces (0, 20) at zoom 1.
    auto plain = freshGlobe();
    EXPECT_DOUBLE_EQ(plain->centreLon(), 0.0);
    EXPECT_DOUBLE_EQ(plain->centreLat(), 20.0);
    EXPECT_DOUBLE_EQ(plain->zoom(), 1.0);

    GlobeInputs inputs = plainInputs();
    inputs.selfLocation = placeAt(13.4, 52.5);
    // A known home sets the starting longitude only. Latitude still starts at 20.
    auto facingHome = freshGlobe(inputs);
    EXPECT_DOUBLE_EQ(facingHome->centreLon(), 13.4);
    EXPECT_DOUBLE_EQ(facingHome->centreLat(), 20.0);
}

TEST(GlobeView, PaintsOceanBubbleAndBackgroundWithFiveHundredGroups)
{
    GlobeInputs inputs = plainInputs();
    inputs.selfLocation = placeAt(-8.0, -20.0);
    auto view = freshGlobe(inputs);
    const GlobeProjection projection = projectionOf(*view);
    const double lon0 = view->centreLon();
    const double lat0 = view->centreLat();
    // The view opened facing home, so its longitude is home's -8.
    ASSERT_DOUBLE_EQ(lon0, -8.0);

    // The largest group faces the viewer, home lies 40° south of it, and the
    // rest lie 60° to 210° east, many on the far side or near the rim, so that
    // their arcs keep to the eastern half.
    inputs.groups.append(groupAt(QStringLiteral("AA"), lon0, lat0, 25, 5000, 0));
    for (int i = 1; i < 500; ++i) {
        // Longitudes run 60° to 210° east of the centre and latitudes from -70 to 70. Peers per
        // group cycle from 1 to 3, and every odd group has an upload of 2000.
        const double lon = lon0 + 60.0 + std::fmod(i * 37.3, 150.0);
        const double lat = std::fmod(i * 23.7, 140.0) - 70.0;
        inputs.groups.append(groupAt(QStringLiteral("G%1").arg(i), lon, lat, 1 + i % 3, i * 10, (i % 2) * 2000));
    }
    inputs.connected = 1000;
    inputs.flow = 0.3;
    inputs.highlighted = QStringLiteral("G7");
    view->setInputs(inputs);

    const QImage image = view->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QPointF centre = projection.center();
    // The bubble radius is √peers × 3.2 + 5, so 25 peers give 21 px. The sample is taken 0.6 × 21
    // ≈ 12.6 px left of centre, inside the bubble and clear of the eastern arcs.
    const double bubbleRadius = std::sqrt(25.0) * 3.2 + 5.0;

    const QColor bubble = image.pixelColor((centre + QPointF(-bubbleRadius * 0.6, 0)).toPoint());
    EXPECT_TRUE(near(bubble, peerGroupColor(inputs.groups.first()), 8)) << bubble.name().toStdString();

    // Open sea, clear of the graticule, the bubble and the arcs: the sea colour
    // under a faint shading.
    const QColor sea = image.pixelColor((centre + QPointF(-0.5 * projection.radius(), 0.52 * projection.radius())).toPoint());
    EXPECT_TRUE(near(sea, kSea, 24)) << sea.name().toStdString();

    // The corner lies outside the disc, so it shows the view's background, which depends on
    // whether the palette is dark.
    const QColor corner = image.pixelColor(2, 2);
    const QColor background = isDark(view->palette()) ? QColor(0x11, 0x13, 0x16) : QColor(0xE9, 0xED, 0xF2);
    EXPECT_TRUE(near(corner, background, 1)) << corner.name().toStdString();
}

TEST(GlobeView, LandOnTheNearSideIsTintedByItsShare)
{
    auto shapes = std::make_shared<QList<CountryShape>>();
    auto view = freshGlobe();
    const double lon0 = view->centreLon();
    const double lat0 = view->centreLat();
    // AA lies 5° to 15° west of the centre and BB 5° to 15° east. Only BB is given a share, so
    // only BB should be tinted.
    shapes->append(CountryShape{QStringLiteral("AA"),
                                {{float(lon0 - 15), float(lat0 - 10), float(lon0 - 5), float(lat0 - 10),
                                  float(lon0 - 5), float(lat0 + 10), float(lon0 - 15), float(lat0 + 10)}}});
    shapes->append(CountryShape{QStringLiteral("BB"),
                                {{float(lon0 + 5), float(lat0 - 10), float(lon0 + 15), float(lat0 - 10),
                                  float(lon0 + 15), float(lat0 + 10), float(lon0 + 5), float(lat0 + 10)}}});
    GlobeInputs inputs = plainInputs();
    inputs.shapes = shapes;
    inputs.shares.insert(QStringLiteral("BB"), 1.0);
    view->setInputs(inputs);

    const GlobeProjection projection = projectionOf(*view);
    const QImage image = view->grab().toImage();
    // Both samples sit 3° north of the view centre, in the middle of each square.
    const QColor plain = image.pixelColor(projection.project(lon0 - 10, lat0 + 3).point.toPoint());
    const QColor tinted = image.pixelColor(projection.project(lon0 + 10, lat0 + 3).point.toPoint());
    EXPECT_TRUE(near(plain, kLand, 24)) << plain.name().toStdString();
    EXPECT_TRUE(near(tinted, landFillColor(kLand, kLandHighlight, 1.0), 24)) << tinted.name().toStdString();
    EXPECT_FALSE(near(plain, tinted, 40));
}

struct LandRefreshCase {
    const char* name;
    std::function<void(GlobeView&, GlobeInputs&)> change;
};

// The globe's kept pictures and projected outlines follow every turn, zoom
// and change of the shapes: the tinted country is found where the current
// projection puts it, and the sea where it was before.
TEST(GlobeView, LandFollowsTurnsZoomsAndNewShapes)
{
    // The square spans 16° around (lon, lat) and its first vertex is (lon − 8, lat − 8), so
    // ring[0] + 8 and ring[1] + 8 recover its centre.
    auto squareAt = [](double lon, double lat) {
        auto shapes = std::make_shared<QList<CountryShape>>();
        shapes->append(CountryShape{QStringLiteral("BB"),
                                    {{float(lon - 8), float(lat - 8), float(lon + 8), float(lat - 8),
                                      float(lon + 8), float(lat + 8), float(lon - 8), float(lat + 8)}}});
        return CountryShapes(shapes);
    };
    const QColor tint = landFillColor(kLand, kLandHighlight, 1.0);
    const QPointF centre(kViewSize.width() / 2.0, kViewSize.height() / 2.0);
    // Each case moves the square on screen: a 60 px drag right, a 70 px drag down, a zoom of 1.7
    // run to its end, or new shapes 25° west of the centre.
    const LandRefreshCase cases[] = {
        {"drag east", [&](GlobeView& v, GlobeInputs&) { drag(v, centre, centre + QPointF(60, 0)); }},
        {"drag north", [&](GlobeView& v, GlobeInputs&) { drag(v, centre, centre + QPointF(0, 70)); }},
        {"zoom", [](GlobeView& v, GlobeInputs&) {
             v.zoomBy(1.7);
             driveMove(v, 600);
         }},
        {"new shapes", [&](GlobeView& v, GlobeInputs& inputs) {
             inputs.shapes = squareAt(v.centreLon() - 25.0, v.centreLat());
             v.setInputs(inputs);
         }},
    };
    for (const LandRefreshCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = freshGlobe();
        GlobeInputs inputs = plainInputs();
        inputs.shapes = squareAt(view->centreLon() + 20.0, view->centreLat());
        inputs.shares.insert(QStringLiteral("BB"), 1.0);
        view->setInputs(inputs);
        // The first grab lets the view build its kept pictures for the old state, so the later
        // grab shows whether they are rebuilt rather than reused.
        view->grab();
        const QPointF before = projectionOf(*view).project(inputs.shapes->first().rings.first()[0] + 8.0,
                                                           inputs.shapes->first().rings.first()[1] + 8.0).point;

        // The change may replace inputs.shapes, so the square's centre is read again afterwards.
        c.change(*view, inputs);
        const QList<float>& ring = inputs.shapes->first().rings.first();
        const double lon = ring[0] + 8.0;
        const double lat = ring[1] + 8.0;
        const GlobeProjection projection = projectionOf(*view);
        const QImage image = view->grab().toImage();
        const QColor now = image.pixelColor(projection.project(lon, lat).point.toPoint());
        EXPECT_TRUE(near(now, tint, 24)) << now.name().toStdString();
        // Where the square was drawn before lies well clear of it now.
        const QPointF offset = before - projection.project(lon, lat).point;
        // The square is about 16 × π/180 × 168 ≈ 47 px wide, so a shift of more than 30 px puts
        // the old centre outside the new square, and the check on the sea there means something.
        ASSERT_GT(std::hypot(offset.x(), offset.y()), 30.0);
        const QColor left = image.pixelColor(before.toPoint());
        EXPECT_FALSE(near(left, tint, 24)) << left.name().toStdString();
    }
}

struct MoveCase {
    const char* name;
    double startLon;
    std::function<void(GlobeView&)> move;
    double lon;
    double lat;
    double zoom;
};

TEST(GlobeView, MovesReachTheirTargetsAfterSixHundredMilliseconds)
{
    // focusOn ends at zoom 2.2. Crossing the date line, it turns the short way and leaves the
    // longitude outside ±180 (190 or -190) instead of wrapping it. Latitude is clamped to 80 and
    // zoom to the range 0.8 to 8. reset returns to home's longitude, latitude 20 and zoom 1.
    const MoveCase cases[] = {
        {"focus", 10.0, [](GlobeView& v) { v.focusOn(100.0, 50.0); }, 100.0, 50.0, 2.2},
        {"focus the short way east", 170.0, [](GlobeView& v) { v.focusOn(-170.0, 0.0); }, 190.0, 0.0, 2.2},
        {"focus the short way west", -170.0, [](GlobeView& v) { v.focusOn(170.0, 0.0); }, -190.0, 0.0, 2.2},
        {"focus clamps latitude", 0.0, [](GlobeView& v) { v.focusOn(0.0, 95.0); }, 0.0, 80.0, 2.2},
        {"zoom in", 10.0, [](GlobeView& v) { v.zoomBy(1.6); }, 10.0, 20.0, 1.6},
        {"zoom out stops at 0.8", 10.0, [](GlobeView& v) { v.zoomBy(0.01); }, 10.0, 20.0, 0.8},
        {"zoom in stops at 8", 10.0, [](GlobeView& v) { v.zoomBy(100.0); }, 10.0, 20.0, 8.0},
        {"reset faces home", 10.0,
         [](GlobeView& v) {
             v.focusOn(120.0, -40.0);
             driveMove(v, 600);
             v.reset();
         },
         10.0, 20.0, 1.0},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        GlobeInputs inputs = plainInputs();
        // Home at the start longitude sets where the view begins, with latitude 20 and zoom 1.
        inputs.selfLocation = placeAt(c.startLon, 0.0);
        auto view = freshGlobe(inputs);
        const double lon0 = view->centreLon();
        const double lat0 = view->centreLat();
        const double zoom0 = view->zoom();
        c.move(*view);
        // Half way through, the ease-in-out curve is half way too.
        driveMove(*view, 300);
        // The reset move starts from the focused point, not from the values captured before
        // c.move, so the halfway check does not apply to it.
        if (std::string(c.name) != "reset faces home") {
            // For example, focusing from (10, 20) at zoom 1 on (100, 50) gives (55, 35) at zoom
            // 1.6 after 300 ms.
            EXPECT_NEAR(view->centreLon(), (lon0 + c.lon) / 2.0, 1e-6);
            EXPECT_NEAR(view->centreLat(), (lat0 + c.lat) / 2.0, 1e-6);
            EXPECT_NEAR(view->zoom(), (zoom0 + c.zoom) / 2.0, 1e-6);
        }
        driveMove(*view, 600);
        EXPECT_NEAR(view->centreLon(), c.lon, 1e-9);
        EXPECT_NEAR(view->centreLat(), c.lat, 1e-9);
        EXPECT_NEAR(view->zoom(), c.zoom, 1e-9);
    }
}

TEST(GlobeView, MoveFinishesOnItsOwn)
{
    auto view = freshGlobe();
    view->focusOn(40.0, 10.0);
    auto* move = view->findChild<QVariantAnimation*>();
    ASSERT_NE(move, nullptr);
    // Real timers this time: waits up to 100 × 50 ms = 5 s while the move is still running.
    for (int i = 0; i < 100 && move->state() == QAbstractAnimation::Running; ++i)
        QTest::qWait(50);
    EXPECT_NEAR(view->centreLon(), 40.0, 1e-9);
    EXPECT_NEAR(view->centreLat(), 10.0, 1e-9);
    EXPECT_NEAR(view->zoom(), 2.2, 1e-9);
}

TEST(GlobeView, ViewPointCarriesOverToTheNextGlobeUntilForgotten)
{
    {
        // The first view is destroyed at the end of this block, but its view point is kept.
        auto first = freshGlobe();
        first->focusOn(75.0, -30.0);
        driveMove(*first, 600);
    }
    GlobeInputs inputs = plainInputs();
    inputs.selfLocation = placeAt(13.4, 52.5);
    {
        GlobeView second;
        second.resize(kViewSize);
        second.setInputs(inputs);
        // The saved view point wins over the home given in the inputs.
        EXPECT_NEAR(second.centreLon(), 75.0, 1e-9);
        EXPECT_NEAR(second.centreLat(), -30.0, 1e-9);
        EXPECT_NEAR(second.zoom(), 2.2, 1e-9);
    }
    GlobeView::forgetSavedViewPoint();
    // Not resized: where the view starts does not depend on its size.
    GlobeView third;
    third.setInputs(inputs);
    EXPECT_DOUBLE_EQ(third.centreLon(), 13.4);
    EXPECT_DOUBLE_EQ(third.centreLat(), 20.0);
    EXPECT_DOUBLE_EQ(third.zoom(), 1.0);
}

TEST(GlobeView, DraggingTurnsTheGlobeAndKeepsLatitudeInRange)
{
    auto view = freshGlobe();
    const QPointF centre(kViewSize.width() / 2.0, kViewSize.height() / 2.0);

    // Dragging right brings the land to the west into view.
    drag(*view, centre, centre + QPointF(degreesToPixels(*view, 30.0), 0));
    // A drag of 30° worth of pixels to the right moves the centre 30° west.
    EXPECT_NEAR(view->centreLon(), -30.0, 1e-6);
    EXPECT_NEAR(view->centreLat(), 20.0, 1e-6);

    // Dragging down brings the north into view.
    drag(*view, centre, centre + QPointF(0, degreesToPixels(*view, 25.0)));
    EXPECT_NEAR(view->centreLat(), 45.0, 1e-6);
    EXPECT_NEAR(view->centreLon(), -30.0, 1e-6);

    // Each full-height drag is 380 px, about 380/168 rad ≈ 130°, so the latitude hits its clamp of
    // 80, and later -80, however often the drag is repeated.
    for (int i = 0; i < 5; ++i)
        drag(*view, QPointF(centre.x(), 10), QPointF(centre.x(), 390));
    EXPECT_DOUBLE_EQ(view->centreLat(), 80.0);
    for (int i = 0; i < 10; ++i)
        drag(*view, QPointF(centre.x(), 390), QPointF(centre.x(), 10));
    EXPECT_DOUBLE_EQ(view->centreLat(), -80.0);
    // Dragging turns the globe but never changes its zoom.
    EXPECT_DOUBLE_EQ(view->zoom(), 1.0);

    // The next globe opens where this one was left.
    GlobeView next;
    // No forgetSavedViewPoint call before this, so the view point left by dragging is picked up.
    EXPECT_DOUBLE_EQ(next.centreLat(), -80.0);
    EXPECT_NEAR(next.centreLon(), -30.0, 1e-6);
}

TEST(GlobeView, ScrollAndDoubleClickZoomWithinBounds)
{
    auto view = freshGlobe();
    const QPointF centre(250, 200);
    // One wheel notch is a delta of 120, and zoom is multiplied by 1.0015 to the power of the
    // delta.
    auto scroll = [&](int notches) {
        QWheelEvent event(centre, view->mapToGlobal(centre), QPoint(), QPoint(0, notches * 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.get(), &event);
    };
    scroll(1);
    // One notch up gives 1.0015^120 ≈ 1.197, and two notches down from there give 1.0015^-120.
    EXPECT_NEAR(view->zoom(), std::pow(1.0015, 120.0), 1e-9);
    scroll(-2);
    EXPECT_NEAR(view->zoom(), std::pow(1.0015, -120.0), 1e-9);
    // Far too many notches either way stop at the bounds 0.8 and 8.
    scroll(-50);
    EXPECT_DOUBLE_EQ(view->zoom(), 0.8);
    scroll(100);
    EXPECT_DOUBLE_EQ(view->zoom(), 8.0);

    scroll(-100);
    // From 0.8, a double-click runs an animated zoom by 1.8, ending at 1.44.
    sendMouse(*view, QEvent::MouseButtonDblClick, centre, Qt::LeftButton, Qt::LeftButton);
    driveMove(*view, 600);
    EXPECT_NEAR(view->zoom(), 0.8 * 1.8, 1e-9);
}

TEST(GlobeView, HoverReportsTheBubbleUnderThePointerAndLeavingClearsIt)
{
    auto view = freshGlobe();
    const double lon0 = view->centreLon();
    const double lat0 = view->centreLat();
    GlobeInputs inputs = plainInputs();
    inputs.groups.append(groupAt(QStringLiteral("NL"), lon0, lat0, 9));
    inputs.groups.append(groupAt(QStringLiteral("JP"), lon0 + 40.0, lat0, 4));
    inputs.groups.append(groupAt(QStringLiteral("AR"), lon0 + 150.0, lat0, 16)); // far side
    view->setInputs(inputs);

    const GlobeProjection projection = projectionOf(*view);
    const QPointF nl = projection.project(lon0, lat0).point;
    const QPointF jp = projection.project(lon0 + 40.0, lat0).point;
    const QPointF arThrough = projection.project(lon0 + 150.0, lat0).point; // where the far group lies behind

    QSignalSpy spy(view.get(), &GlobeView::hovered);
    // NL has 9 peers, so its bubble radius is 3 × 3.2 + 5 = 14.6 px. The pointer is 17.6 px right
    // of its centre.
    hoverAt(*view, nl + QPointF(std::sqrt(9.0) * 3.2 + 5.0 + 3.0, 0)); // within the reach of 4 beyond the rim
    // hovered fires only when the key under the pointer changes, so the spy counts changes, not
    // moves.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.last().at(0).toString(), QStringLiteral("NL"));

    hoverAt(*view, jp);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.last().at(0).toString(), QStringLiteral("JP"));

    // The peer map answers by highlighting; the same bubble then stays quiet.
    inputs.highlighted = QStringLiteral("JP");
    view->setInputs(inputs);
    hoverAt(*view, jp + QPointF(1, 1));
    EXPECT_EQ(spy.count(), 2);

    // AR lies behind the globe, so nothing is hit at its projected point and the key changes to
    // empty.
    hoverAt(*view, arThrough);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.last().at(0).toString(), QString());

    hoverAt(*view, jp);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view.get(), &leave);
    // Hovering JP again and leaving together add one signal, and the last one carries an empty
    // key.
    ASSERT_EQ(spy.count(), 4);
    EXPECT_EQ(spy.last().at(0).toString(), QString());
}

} // namespace

namespace {

struct SettleCase {
    const char* name;
    std::function<void(GlobeView&)> move;
    bool settlesAtOnce; // the move's own end draws the full frame
};

// Polls for up to 100 × 20 ms = 2 s until the view reports it has stopped moving.
void waitUntilSettled(GlobeView& view)
{
    for (int i = 0; i < 100 && view.movingView(); ++i)
        QTest::qWait(20);
}

} // namespace

// While the view point moves the globe draws quick frames that still put the
// land where the view shows it; once still, the frame is exactly that of a
// globe opened at the same view point.
TEST(GlobeView, MovingFramesShowTheLandAndTheFullFrameReturnsOnceStill)
{
    const QPointF centre(kViewSize.width() / 2.0, kViewSize.height() / 2.0);
    // A held drag without a release, a released drag, and a wheel notch leave the view moving
    // until it settles by itself. A focus driven to its end settles at once.
    const SettleCase cases[] = {
        {"drag held", [&](GlobeView& v) {
             sendMouse(v, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
             sendMouse(v, QEvent::MouseMove, centre + QPointF(70, 20), Qt::NoButton, Qt::LeftButton);
         }, false},
        {"drag released", [&](GlobeView& v) { drag(v, centre, centre + QPointF(-60, 30)); }, false},
        {"scroll", [&](GlobeView& v) {
             QWheelEvent event(centre, v.mapToGlobal(centre), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(&v, &event);
         }, false},
        {"focus", [](GlobeView& v) {
             v.focusOn(v.centreLon() + 60.0, v.centreLat() - 10.0);
             driveMove(v, 300);
         }, true},
    };
    const QColor tint = landFillColor(kLand, kLandHighlight, 1.0);
    for (const SettleCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = freshGlobe();
        // The tinted square spans 18° and sits 15° east of the view centre.
        const double lon = view->centreLon() + 15.0;
        const double lat = view->centreLat();
        auto shapes = std::make_shared<QList<CountryShape>>();
        shapes->append(CountryShape{QStringLiteral("BB"),
                                    {{float(lon - 9), float(lat - 9), float(lon + 9), float(lat - 9), float(lon + 9),
                                      float(lat + 9), float(lon - 9), float(lat + 9)}}});
        GlobeInputs inputs = plainInputs();
        inputs.shapes = shapes;
        inputs.shares.insert(QStringLiteral("BB"), 1.0);
        inputs.selfLocation = placeAt(view->centreLon() - 20.0, lat - 15.0);
        // Its arc keeps to the west, clear of the square.
        inputs.groups.append(groupAt(QStringLiteral("AA"), lon - 55.0, lat + 25.0, 4, 3000, 0));
        view->setInputs(inputs);
        const QPointF before = projectionOf(*view).project(lon, lat).point;
        // Setting inputs alone does not count as moving the view.
        EXPECT_FALSE(view->movingView());

        c.move(*view);
        ASSERT_TRUE(view->movingView());
        const QPointF now = projectionOf(*view).project(lon, lat).point;
        // The square must have moved more than 20 px, so the pixel at its old place can be told
        // from the pixel at its new one.
        ASSERT_GT(QLineF(before, now).length(), 20.0);
        const QImage moving = view->grab().toImage();
        const QColor there = moving.pixelColor(now.toPoint());
        EXPECT_TRUE(near(there, tint, 24)) << there.name().toStdString();
        // Even the quick frame no longer shows the tint where the square was.
        const QColor left = moving.pixelColor(before.toPoint());
        EXPECT_FALSE(near(left, tint, 24)) << left.name().toStdString();

        if (c.settlesAtOnce) {
            driveMove(*view, 600);
            EXPECT_FALSE(view->movingView());
        } else {
            waitUntilSettled(*view);
            ASSERT_FALSE(view->movingView());
        }
        const QImage settled = view->grab().toImage();
        // A new globe opens where this one is now and has never moved.
        GlobeView still;
        // Resized like the moved view, so that the two grabs can be compared.
        still.resize(kViewSize);
        still.setInputs(inputs);
        ASSERT_FALSE(still.movingView());
        // The new view opens at the saved view point that the moved one left behind.
        ASSERT_DOUBLE_EQ(still.centreLon(), view->centreLon());
        ASSERT_DOUBLE_EQ(still.zoom(), view->zoom());
        const QImage reference = still.grab().toImage();
        // The settled frame must equal, pixel for pixel, the frame of a view opened at that point.
        EXPECT_TRUE(settled == reference);
        if (!c.settlesAtOnce) {
            EXPECT_FALSE(moving == reference) << "the moving frame is drawn the quick way";
        }
    }
}
