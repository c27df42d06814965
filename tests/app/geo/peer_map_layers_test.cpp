/*
 * Checks that the peer map canvas keeps its drawn layers as cached pictures and rebuilds them when
 * something they show changes. Each refresh case paints a fresh canvas once, applies one change
 * and grabs a new image. It then requires the layer build counter to have grown, and samples
 * pixels at the screen points of known coordinates. A separate test requires the flow animation to
 * change the picture without any rebuild, and to reproduce the first image exactly when the flow
 * returns to zero.
 */
#include "app/ui/geo/peer_map_canvas.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

using namespace hl;

namespace {

const QColor kLand(0xC8, 0xCC, 0xD0);
const QColor kSea(0x20, 0x48, 0x90);
const QColor kBorder(0x80, 0x80, 0x80);
const QSize kCanvasSize(720, 400);

// Default tolerance is 12 per channel; the highlight case widens it to 40.
bool near(const QColor& a, const QColor& b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// One square country from 60°W to 60°E and 40°S to 40°N.
CountryShapes oneSquare()
{
    auto shapes = std::make_shared<QList<CountryShape>>();
    // The square reaches 60° east, which is why the zoom case samples the eastern coast at 56° and
    // 64°.
    shapes->append(CountryShape{QStringLiteral("AA"), {{-60, -40, 60, -40, 60, 40, -60, 40}}});
    return shapes;
}

PeerGroup groupAt(const QString& key, double lon, double lat, int peers, std::int64_t down = 0)
{
    PeerGroup group;
    group.key = key;
    group.label = key;
    group.countryCode = QStringLiteral("AA");
    for (int i = 0; i < peers; ++i) {
        PeerEntry peer;
        peer.ip = QStringLiteral("203.0.113.%1").arg(i + 1);
        // Only the first peer carries download traffic, so `down` sets the group's total.
        peer.downSpeed = i == 0 ? down : 0;
        group.peers.append(peer);
        // Adding the position once per peer makes each sum equal peers × position, so the group's
        // average is exactly (lon, lat).
        group.lonSum += lon;
        group.latSum += lat;
    }
    return group;
}

PeerMapCanvas::Colors colours(const QColor& land = kLand, const QColor& sea = kSea)
{
    // Land, sea and border come first in the list; the last colour is white with alpha 200.
    return {land, sea, kBorder, Qt::black, QColor(255, 255, 255, 200)};
}

// A canvas showing the square with one group of four peers on it, drawn once
// so that its pictures are kept.
std::unique_ptr<PeerMapCanvas> paintedCanvas()
{
    auto canvas = std::make_unique<PeerMapCanvas>();
    canvas->resize(kCanvasSize);
    canvas->setShapes(oneSquare());
    canvas->setColors(colours());
    // Four peers at 30° west on the equator, inside the square.
    canvas->setScene({groupAt(QStringLiteral("AA|One"), -30, 0, 4)}, std::nullopt, {}, 4);
    // Grabbing paints once, so the layers exist and layerBuilds has a baseline before any change.
    canvas->grab();
    return canvas;
}

QColor pixelAt(const QImage& image, const QPointF& point)
{
    return image.pixelColor(point.toPoint());
}

struct RefreshCase {
    const char* name;
    std::function<void(PeerMapCanvas&)> change;
    // What the fresh picture must show, checked against a grab after the change.
    std::function<void(PeerMapCanvas&, const QImage&)> expect;
};

TEST(PeerMapLayers, KeptPicturesAreRedrawnWhenWhatTheyShowChanges)
{
    const double radius = bubbleRadius(4);
    const RefreshCase cases[] = {
        {"groups move",
         [](PeerMapCanvas& c) { c.setScene({groupAt(QStringLiteral("AA|One"), 30, 0, 4)}, std::nullopt, {}, 4); },
         [radius](PeerMapCanvas& c, const QImage& image) {
             const PeerGroup moved = c.groups().first();
             // Sampling 0.6 of the radius right of centre stays inside the bubble. The old spot
             // must now show bare land and the new one the group's colour.
             EXPECT_TRUE(near(pixelAt(image, c.screenPoint(-30, 0) + QPointF(radius * 0.6, 0)), kLand));
             EXPECT_TRUE(near(pixelAt(image, c.screenPoint(30, 0) + QPointF(radius * 0.6, 0)), peerGroupColor(moved)));
         }},
        {"theme colours",
         [](PeerMapCanvas& c) { c.setColors(colours(QColor(0x30, 0x30, 0x30), QColor(0x10, 0x10, 0x10))); },
         [](PeerMapCanvas& c, const QImage& image) {
             // (20, 20) lies inside the square and (120, 20) outside it, so both the new land
             // colour and the new sea colour must appear.
             EXPECT_TRUE(near(pixelAt(image, c.screenPoint(20, 20)), QColor(0x30, 0x30, 0x30)));
             EXPECT_TRUE(near(pixelAt(image, c.screenPoint(120, 20)), QColor(0x10, 0x10, 0x10)));
         }},
        {"size",
         [](PeerMapCanvas& c) { c.resize(kCanvasSize.width() + 300, kCanvasSize.height() + 200); },
         [](PeerMapCanvas& c, const QImage& image) {
             // The grab must follow the new size, and the far corner must be painted as sea rather
             // than left empty.
             ASSERT_EQ(image.size(), c.size());
             EXPECT_TRUE(near(pixelAt(image, c.screenPoint(50, 30)), kLand));
             EXPECT_TRUE(near(pixelAt(image, c.screenPoint(70, 30)), kSea));
             EXPECT_TRUE(near(image.pixelColor(image.width() - 2, image.height() - 2), kSea));
         }},
        {"zoom",
         [](PeerMapCanvas& c) {
             c.zoomBy(2.5, c.screenPoint(0, 0));
             // Ending the animation at once makes scale() report the target 2.5 before the grab.
             c.finishAnimation();
         },
         [](PeerMapCanvas& c, const QImage& image) {
             ASSERT_NEAR(c.scale(), 2.5, 1e-9);
             // Just inside and just outside the eastern coast.
             EXPECT_TRUE(near(pixelAt(image, c.screenPoint(56, 0)), kLand));
             EXPECT_TRUE(near(pixelAt(image, c.screenPoint(64, 0)), kSea));
         }},
        {"highlight",
         [](PeerMapCanvas& c) { c.setHighlighted(QStringLiteral("AA|One")); },
         [radius](PeerMapCanvas& c, const QImage& image) {
             // The ring 4 px beyond the bubble, above it (the label is below).
             const QColor ring = pixelAt(image, c.screenPoint(-30, 0) - QPointF(0, radius + 4.0));
             EXPECT_TRUE(near(ring, peerGroupColor(c.groups().first()), 40)) << ring.name().toStdString();
         }},
    };
    for (const RefreshCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto canvas = paintedCanvas();
        // Each case starts from a fresh canvas, so the counter reflects only its own change.
        const quint64 builds = canvas->layerBuilds();
        c.change(*canvas);
        const QImage image = canvas->grab().toImage();
        // A rebuild is required; merely reusing the kept pictures must not be enough to show the
        // change.
        EXPECT_GT(canvas->layerBuilds(), builds);
        c.expect(*canvas, image);
    }
}

TEST(PeerMapLayers, TheFlowMovesTheDotsWithoutRedrawingTheRest)
{
    auto canvas = std::make_unique<PeerMapCanvas>();
    canvas->resize(kCanvasSize);
    canvas->setShapes(oneSquare());
    canvas->setColors(colours());
    GeoLocation home;
    home.lon = -150;
    home.lat = 0;
    // Home at 150° west and a downloading group at 150° east give the flow a path; the 5000
    // download speed sits on the first peer.
    canvas->setScene({groupAt(QStringLiteral("AA|One"), 150, 0, 4, 5000)}, home, {}, 4);
    const QImage first = canvas->grab().toImage();
    const quint64 builds = canvas->layerBuilds();

    // Changing only the flow phase must leave the build counter unchanged while still altering the
    // grabbed picture.
    canvas->setFlow(0.37);
    const QImage second = canvas->grab().toImage();
    EXPECT_EQ(canvas->layerBuilds(), builds);
    EXPECT_NE(first, second);

    // Back at the first flow, the picture is the first one again.
    canvas->setFlow(0.0);
    EXPECT_EQ(canvas->grab().toImage(), first);
    EXPECT_EQ(canvas->layerBuilds(), builds);
}

} // namespace
