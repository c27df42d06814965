/*
 * Checks the land layer of the map: how a country's fill is tinted by its share, and where the
 * tinted, plain and sea colours land on synthetic squares and on the bundled world. It also checks
 * that the border width is divided by the view scale, that projected paths are cached per shape
 * list and size, and when a new painter asks for a repaint. Each image is rendered onto a
 * sea-filled ARGB image and sampled at projected coordinates, so every pixel check goes through
 * MapProjection as well as LandPainter.
 */
#include "app/ui/geo/land_painter.h"
#include "app/ui/geo/map_projection.h"
#include "app/ui/geo/world_data.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace hl;

namespace {

const QColor kFill(0xDD, 0xE3, 0xEA);
const QColor kBorder(0x80, 0x80, 0x80);
const QColor kSea(0xF3, 0xF6, 0xF9);

// Fill moved the given fraction of the way from kFill to the highlight.
QColor partWay(double fraction)
{
    // Per-channel linear interpolation, rounded to the nearest integer. For fraction 0.25 the red
    // channel is 221 + (46 − 221) × 0.25 = 177.25, which rounds to 177.
    auto channel = [fraction](int from, int to) { return int(std::lround(from + (to - from) * fraction)); };
    return QColor(channel(kFill.red(), 0x2E), channel(kFill.green(), 0x7D), channel(kFill.blue(), 0xD7));
}

// Compares red, green and blue only, ignoring alpha. The tolerance absorbs rounding differences
// between this interpolation and the painter's own.
bool near(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Two square countries 20 degrees wide, around (0, 0) and (60, 0).
CountryShapes twoSquares()
{
    // Each call builds a new shared list, which lets the cache and repaint tests tell equal lists
    // apart by identity.
    auto shapes = std::make_shared<QList<CountryShape>>();
    // Each ring is a flat sequence of longitude, latitude pairs, here the four corners from (-10,
    // -10) round to (-10, 10).
    shapes->append(CountryShape{QStringLiteral("AA"), {{-10, -10, 10, -10, 10, 10, -10, 10}}});
    shapes->append(CountryShape{QStringLiteral("BB"), {{50, -10, 70, -10, 70, 10, 50, 10}}});
    return shapes;
}

QImage render(const LandPainter& painter, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    // Pre-filling with kSea makes any pixel the painter leaves untouched read back as exactly
    // kSea.
    image.fill(kSea);
    QPainter p(&image);
    painter.paint(p, QSizeF(size));
    // Ending the QPainter finishes drawing before the image is copied out.
    p.end();
    return image;
}

QPoint pixelAt(const QSize& size, double lon, double lat)
{
    // Samples use the same projection as the painter, so each check lands where the painter put
    // that longitude and latitude.
    return MapProjection::project(QSizeF(size), lon, lat).toPoint();
}

TEST(LandFillColor, TintsByShareBetweenAQuarterAndFourFifths)
{
    // With no share the fill is untouched. A share maps linearly to 0.25 + 0.55 × share of the way
    // to the highlight, so 0 gives 0.25, 1 gives 0.80 and 0.5 gives 0.525.
    EXPECT_EQ(landFillColor(kFill, kLandHighlight, std::nullopt), kFill);
    EXPECT_TRUE(near(landFillColor(kFill, kLandHighlight, 0.0), partWay(0.25), 1));
    EXPECT_TRUE(near(landFillColor(kFill, kLandHighlight, 1.0), partWay(0.80), 1));
    EXPECT_TRUE(near(landFillColor(kFill, kLandHighlight, 0.5), partWay(0.525), 1));
}

TEST(LandPainter, PaintsASharedCountryTintedAndTheOthersPlain)
{
    const QSize size(720, 284);
    // Only AA has a share, at 1.0, so it gets the full 0.8 tint while BB keeps the plain fill.
    const LandPainter painter(twoSquares(), kFill, kBorder, kLandHighlight, {{QStringLiteral("AA"), 1.0}}, 1.0);
    const QImage image = render(painter, size);

    const QColor inShared = image.pixelColor(pixelAt(size, 0, 0));
    const QColor inPlain = image.pixelColor(pixelAt(size, 60, 0));
    // Longitude −100 lies outside both squares, so the sea must show through there.
    const QColor inSea = image.pixelColor(pixelAt(size, -100, 0));
    EXPECT_TRUE(near(inShared, partWay(0.8))) << inShared.name().toStdString();
    EXPECT_TRUE(near(inPlain, kFill)) << inPlain.name().toStdString();
    EXPECT_TRUE(near(inSea, kSea)) << inSea.name().toStdString();
    // The outline is drawn on the edge of the shape.
    EXPECT_FALSE(near(image.pixelColor(pixelAt(size, 60, 10)), kFill, 8));
}

TEST(LandPainter, PaintsARealCountryFromTheBundledWorld)
{
    // Loading runs asynchronously; the test blocks until the bundled data is read and stops early
    // with the loader's error if it failed.
    QFuture<WorldLoadResult> loading = WorldData::load();
    loading.waitForFinished();
    const WorldLoadResult world = loading.result();
    ASSERT_TRUE(world.ok()) << world.error.toStdString();

    const QSize size(1440, 568);
    // Germany alone is shared, so neighbouring France serves as the control for an untinted
    // country.
    const LandPainter painter(world.shapes, kFill, kBorder, kLandHighlight, {{QStringLiteral("DE"), 1.0}}, 1.0);
    const QImage image = render(painter, size);

    const QColor germany = image.pixelColor(pixelAt(size, 10.4, 51.0));
    const QColor france = image.pixelColor(pixelAt(size, 2.3, 46.5));
    const QColor atlantic = image.pixelColor(pixelAt(size, -40, 30));
    EXPECT_TRUE(near(germany, partWay(0.8))) << germany.name().toStdString();
    EXPECT_TRUE(near(france, kFill)) << france.name().toStdString();
    EXPECT_TRUE(near(atlantic, kSea)) << atlantic.name().toStdString();
}

TEST(LandPainter, BorderWidthStaysConstantOnScreenAtAnyZoom)
{
    const QSize size(360, 142);
    const double zoom = 4.0;
    // Draws at a fixed 4× device zoom while the painter is told `scale`, which it uses to thin the
    // border pen.
    auto paintZoomed = [&](double scale) {
        QImage image(size * zoom, QImage::Format_ARGB32);
        image.fill(kSea);
        QPainter p(&image);
        p.scale(zoom, zoom);
        LandPainter(twoSquares(), kFill, Qt::black, kLandHighlight, {}, scale).paint(p, QSizeF(size));
        p.end();
        return image;
    };
    // Count dark pixels along a row crossing the left edge of a square.
    auto darkAcross = [&](const QImage& image) {
        // The row through latitude 0 crosses both squares, so it cuts four vertical edges: the
        // west and east edges of each square.
        const int y = int(MapProjection::project(QSizeF(size), 60, 0).y() * zoom);
        int dark = 0;
        for (int x = 0; x < image.width(); ++x)
            dark += image.pixelColor(x, y).lightness() < 100 ? 1 : 0;
        return dark;
    };
    // Passing the zoom as the scale keeps the pen at 0.6 device pixels per edge. Passing 1.0 lets
    // the device zoom widen it to 0.6 × 4 = 2.4.
    const int scaledBorder = darkAcross(paintZoomed(zoom));
    const int unscaledBorder = darkAcross(paintZoomed(1.0));
    EXPECT_GT(unscaledBorder, scaledBorder);
    EXPECT_GE(unscaledBorder, 8); // four edges 2.4 device pixels wide
    EXPECT_LE(scaledBorder, 4);   // four edges 0.6 device pixels wide
}

TEST(LandPainter, ReusesItsPathsForTheSameSizeAndShapes)
{
    const CountryShapes shapes = twoSquares();
    const LandPainter first(shapes, kFill, kBorder, kLandHighlight, {}, 1.0);
    // This painter differs only in fill and scale, which don't affect geometry, so the path cache
    // must still hit.
    const LandPainter second(shapes, Qt::red, kBorder, kLandHighlight, {}, 2.0);

    const QList<QPainterPath> a = first.landPaths(QSizeF(720, 284));
    const QList<QPainterPath> b = second.landPaths(QSizeF(720, 284));
    EXPECT_EQ(a.constData(), b.constData()); // the very same cached list
    ASSERT_EQ(a.size(), 2);
    // The first path is AA's square. It spans from its north-west corner (-10, 10) to its
    // south-east corner (10, -10), because north is drawn higher.
    EXPECT_EQ(a[0].boundingRect(), QRectF(MapProjection::project(QSizeF(720, 284), -10, 10),
                                          MapProjection::project(QSizeF(720, 284), 10, -10)));

    const QList<QPainterPath> resized = first.landPaths(QSizeF(360, 142));
    // A new size misses the cache, and so does an equal but separate shape list, which shows the
    // cache key uses the list's identity.
    EXPECT_NE(resized.constData(), a.constData());
    const QList<QPainterPath> otherShapes =
        LandPainter(twoSquares(), kFill, kBorder, kLandHighlight, {}, 1.0).landPaths(QSizeF(360, 142));
    EXPECT_NE(otherShapes.constData(), resized.constData());
}

TEST(LandPainter, RepaintsOnlyWhenSomethingDrawnChanged)
{
    const CountryShapes shapes = twoSquares();
    const QHash<QString, double> shares{{QStringLiteral("AA"), 0.5}};
    // Baseline that every case below is compared against.
    const LandPainter base(shapes, kFill, kBorder, kLandHighlight, shares, 1.0);

    struct Case {
        const char* name;
        LandPainter painter;
        bool repaint;
    };
    // Shapes are compared by identity and shares by value. An equal share map in a new hash
    // repaints nothing, but equal shapes in a new list do repaint.
    const Case cases[] = {
        {"same everything", LandPainter(shapes, kFill, kBorder, kLandHighlight, shares, 1.0), false},
        {"equal shares in a new map",
         LandPainter(shapes, kFill, kBorder, kLandHighlight, QHash<QString, double>{{QStringLiteral("AA"), 0.5}}, 1.0),
         false},
        {"equal shapes in another list", LandPainter(twoSquares(), kFill, kBorder, kLandHighlight, shares, 1.0), true},
        {"fill", LandPainter(shapes, Qt::red, kBorder, kLandHighlight, shares, 1.0), true},
        {"border", LandPainter(shapes, kFill, Qt::red, kLandHighlight, shares, 1.0), true},
        {"scale", LandPainter(shapes, kFill, kBorder, kLandHighlight, shares, 1.5), true},
        {"share value", LandPainter(shapes, kFill, kBorder, kLandHighlight, {{QStringLiteral("AA"), 0.6}}, 1.0), true},
        {"share key", LandPainter(shapes, kFill, kBorder, kLandHighlight, {{QStringLiteral("BB"), 0.5}}, 1.0), true},
        {"no shares", LandPainter(shapes, kFill, kBorder, kLandHighlight, {}, 1.0), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.painter.shouldRepaint(base), c.repaint) << c.name;
}

TEST(LandPainter, PaintsNothingWithoutShapesOrSpace)
{
    // With null shapes, painting leaves the sea untouched and no paths are produced.
    const LandPainter empty(nullptr, kFill, kBorder, kLandHighlight, {}, 1.0);
    const QImage image = render(empty, QSize(40, 20));
    EXPECT_EQ(image.pixelColor(20, 10), kSea);
    EXPECT_TRUE(empty.landPaths(QSizeF(40, 20)).isEmpty());

    const LandPainter zeroScale(twoSquares(), kFill, kBorder, kLandHighlight, {}, 0.0);
    // A 1×1 image just gives the painter a valid device for the zero-size call.
    QImage tiny(1, 1, QImage::Format_ARGB32);
    QPainter p(&tiny);
    zeroScale.paint(p, QSizeF(0, 0)); // no division by zero, no crash
}

} // namespace
