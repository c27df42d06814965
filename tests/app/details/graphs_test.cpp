/*
 * Tests the graph widgets: PieceBar and PieceGrid colouring from per-piece percentages,
 * PieceGrid's wrapping layout, and SpeedGraph's legend text, point mapping and curve drawing.
 * Rendering tests grab the widget into an ARGB32 image and compare pixels with theme colours
 * within a per-channel tolerance. Expected colours for translucent fills are blended over the
 * missing colour by hand. Geometry tests call the layout methods directly, without showing a
 * widget.
 */
#include "app/ui/graphs/graph_colors.h"
#include "app/ui/graphs/piece_bar.h"
#include "app/ui/graphs/piece_grid.h"
#include "app/ui/graphs/speed_graph.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace hl;

namespace {

// Colour distance per channel, for comparing rendered pixels.
bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    // The tolerance is inclusive and applied to each channel; alpha is ignored.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// What a translucent colour looks like over an opaque background.
QColor over(const QColor& top, const QColor& background)
{
    // Source-over blending onto an opaque background. For example, alpha 0.625 gives 62.5% of the
    // top colour and 37.5% of the background.
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + background.redF() * (1 - a), top.greenF() * a + background.greenF() * (1 - a),
                            top.blueF() * a + background.blueF() * (1 - a));
}

QImage render(QWidget& widget)
{
    // Converting to ARGB32 gives every rendered widget the same pixel format before pixelColor
    // reads it.
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

std::string describe(const QColor& c)
{
    // Gives a readable hex name in failure messages.
    return c.name().toStdString();
}

// Whether any pixel of the image area has the colour (antialiased thin lines
// never cover a pixel fully, hence the tolerance).
bool contains(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 50)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(image.pixelColor(x, y), colour, tolerance))
                return true;
    return false;
}

QList<SpeedSample> samples(int count, std::int64_t down, std::int64_t up)
{
    // Every sample carries the same down and up rates.
    return QList<SpeedSample>(count, SpeedSample{down, up});
}

} // namespace

TEST(PieceBar, ColoursEachCellByItsShareOfBlue)
{
    PieceBar bar(18);
    bar.setPalette(buildPalette(false));
    bar.resize(400, 18);
    bar.setPieceMap({0, 100, 50, -7, 250});
    const QImage image = render(bar);
    const QColor missing = graph_colors::missing(bar.palette());
    const int y = 9;
    // 400 pixels over five cells gives 80 pixels per cell, so cell n is centred at n × 80 + 40.
    const auto centreOf = [](int cell) { return cell * 80 + 40; };

    EXPECT_TRUE(near(image.pixelColor(centreOf(0), y), missing)) << describe(image.pixelColor(centreOf(0), y));
    EXPECT_TRUE(near(image.pixelColor(centreOf(1), y), HlColors::download));
    QColor half = HlColors::download;
    // 50% maps to an alpha of 0.25 + 0.75 × 0.5 = 0.625, blended over the missing colour.
    half.setAlphaF(0.25 + 0.75 * 0.5);
    EXPECT_TRUE(near(image.pixelColor(centreOf(2), y), over(half, missing)))
        << describe(image.pixelColor(centreOf(2), y)) << " vs " << describe(over(half, missing));
    EXPECT_TRUE(near(image.pixelColor(centreOf(3), y), missing)); // below zero: not drawn
    EXPECT_TRUE(near(image.pixelColor(centreOf(4), y), HlColors::download)); // above 100: full
    // The border is drawn in the outline colour.
    EXPECT_TRUE(near(image.pixelColor(centreOf(1), 0), graph_colors::outline(bar.palette())));
}

TEST(PieceBar, AnEmptyMapIsAllMissing)
{
    PieceBar bar(16);
    bar.setPalette(buildPalette(true));
    bar.resize(120, 16);
    const QImage image = render(bar);
    // The height passed to the constructor is kept.
    EXPECT_EQ(bar.height(), 16);
    EXPECT_TRUE(near(image.pixelColor(60, 8), graph_colors::missing(bar.palette())));
}

TEST(PieceGrid, WrapsCellsToTheWidth)
{
    PieceGrid grid;
    grid.setPieceMap(QList<std::int64_t>(100, 0));
    struct Case {
        int width;
        int columns;
        int height;
    };
    // (width + gap) / pitch columns; rows of 11 pixels.
    const Case cases[] = {{200, 18, 66}, {9, 1, 1100}, {0, 1, 1100}, {1098, 100, 11}, {2000, 182, 11}};
    for (const Case& c : cases) {
        EXPECT_EQ(grid.columnsFor(c.width), c.columns) << c.width;
        EXPECT_EQ(grid.heightForWidth(c.width), c.height) << c.width;
    }
    // With 18 columns, cell 19 sits in row 1, column 1, so both offsets are 11 and the cell is 9
    // pixels square.
    EXPECT_EQ(grid.cellRect(19, 200), QRectF(11, 11, 9, 9));
    grid.setPieceMap({});
    // With no pieces, the grid asks for no height.
    EXPECT_EQ(grid.heightForWidth(200), 0);
}

TEST(PieceGrid, ShadesCellsFromMissingToBlue)
{
    QWidget host;
    host.setPalette(buildPalette(false));
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new PieceGrid(9, 2, &host);
    layout->addWidget(grid);
    // The stretch lets the grid keep its own height for the width, not fill the host.
    layout->addStretch(1);
    grid->setPieceMap({0, 50, 100, 1, 99, 100});
    host.resize(200, 100);
    host.show();
    QApplication::processEvents();
    ASSERT_EQ(grid->width(), 200);
    EXPECT_EQ(grid->height(), 11); // six cells fit in one row of 18

    const QImage image = render(*grid);
    const QColor missing = graph_colors::missing(grid->palette());
    const auto centre = [&](int cell) { return image.pixelColor(grid->cellRect(cell, 200).center().toPoint()); };
    EXPECT_TRUE(near(centre(0), missing)) << describe(centre(0));
    EXPECT_TRUE(near(centre(1), graph_colors::mix(missing, HlColors::download, 0.5))) << describe(centre(1));
    EXPECT_TRUE(near(centre(2), HlColors::download)) << describe(centre(2));
    // Partial cells use 0.25 + 0.5 × p / 100, so 1% gives 0.255, 50% gives 0.5 and 99% gives
    // 0.745. Only 0 and 100 reach the pure end colours.
    EXPECT_TRUE(near(centre(3), graph_colors::mix(missing, HlColors::download, 0.255)));
    EXPECT_TRUE(near(centre(4), graph_colors::mix(missing, HlColors::download, 0.745)));
}

TEST(SpeedGraph, LegendShowsLatestRatesPeakAndWindow)
{
    SpeedGraph graph;
    EXPECT_EQ(graph.downloadLegend(), QStringLiteral("Download 0 B/s"));
    EXPECT_EQ(graph.uploadLegend(), QStringLiteral("Upload 0 B/s"));
    // With no history, rates and peak are zero and the window defaults to 300 seconds.
    EXPECT_EQ(graph.peakText(), QStringLiteral("Peak 0 B/s   ·   300s window"));

    graph.setHistory({{2048, 100}, {5 * 1024 * 1024, 0}, {1024, 512}});
    graph.setWindowSeconds(75);
    // The legends show the newest sample, {1024, 512}; the peak is the largest rate over the whole
    // history, here 5 MiB down.
    EXPECT_EQ(graph.downloadLegend(), QStringLiteral("Download 1.0 kB/s"));
    EXPECT_EQ(graph.uploadLegend(), QStringLiteral("Upload 512 B/s"));
    EXPECT_EQ(graph.peakText(), QStringLiteral("Peak 5.0 MB/s   ·   75s window"));

    graph.setHistory(samples(40, 0, 0));
    EXPECT_EQ(graph.peak(), 0);
    EXPECT_EQ(graph.peakText(), QStringLiteral("Peak 0 B/s   ·   75s window"));
}

TEST(SpeedGraph, PlacesTheNewestSampleAtTheRightEdge)
{
    SpeedGraph graph;
    const double w = 598;
    const double h = 200;

    graph.setHistory(samples(300, 1000, 0));
    EXPECT_DOUBLE_EQ(graph.pointFor(0, 0, w, h).x(), 0.0);
    EXPECT_DOUBLE_EQ(graph.pointFor(299, 0, w, h).x(), w);

    graph.setHistory(samples(10, 1000, 0));
    // Samples fill slots from the right of a 300-slot axis, so ten samples start at slot 290 of
    // 299.
    EXPECT_NEAR(graph.pointFor(0, 0, w, h).x(), w * 290 / 299, 1e-9);
    EXPECT_NEAR(graph.pointFor(9, 0, w, h).x(), w, 1e-9);

    // Only the newest 300 of a longer list are drawn.
    graph.setHistory(samples(350, 1, 1));
    EXPECT_EQ(graph.history().size(), 300);
}

TEST(SpeedGraph, ScalesToThePeakWithHeadroom)
{
    SpeedGraph graph;
    const double h = 230;
    QList<SpeedSample> history = samples(20, 0, 0);
    history[7].down = 100 * 1024;
    graph.setHistory(history);
    // The vertical scale tops out at 1.15 × peak, so the peak sits at h - h / 1.15.
    EXPECT_DOUBLE_EQ(graph.plotTop(), 1.15 * 100 * 1024);
    EXPECT_NEAR(graph.pointFor(7, 100 * 1024, 100, h).y(), h - h / 1.15, 1e-9);
    // Zeros lie on the bottom edge, and an idle graph still spans 1 kB/s.
    EXPECT_DOUBLE_EQ(graph.pointFor(3, 0, 100, h).y(), h);
    graph.setHistory(samples(20, 0, 0));
    // With no traffic, the scale uses a 1024 B/s floor, so the top is 1.15 × 1024.
    EXPECT_DOUBLE_EQ(graph.plotTop(), 1.15 * 1024);
    // A negative rate is drawn as zero.
    EXPECT_DOUBLE_EQ(graph.pointFor(0, -500, 100, h).y(), h);
}

TEST(SpeedGraph, CurvesAppearFromTheFourthSample)
{
    SpeedGraph graph;
    graph.setPalette(buildPalette(false));
    graph.resize(400, 240);
    // The plot rectangle is shrunk by one pixel on each side so the frame is not counted as curve
    // pixels.
    const QRect plot = graph.plotRect().toAlignedRect().adjusted(1, 1, -1, -1);
    ASSERT_FALSE(plot.isEmpty());

    graph.setHistory(samples(3, 50000, 20000));
    QImage image = render(graph);
    // Three samples draw no curve in either colour.
    EXPECT_FALSE(contains(image, plot, HlColors::download));
    EXPECT_FALSE(contains(image, plot, HlColors::upload));

    graph.setHistory(samples(4, 50000, 20000));
    image = render(graph);
    EXPECT_TRUE(contains(image, plot, HlColors::download));
    EXPECT_TRUE(contains(image, plot, HlColors::upload));
    // A short history starts part-way across: the left of the plot stays clear.
    const QRect left(plot.left(), plot.top(), plot.width() / 2, plot.height());
    // Four samples occupy only slots 296 to 299 at the right, so the left half of the plot has no
    // download pixels.
    EXPECT_FALSE(contains(image, left, HlColors::download));
}
