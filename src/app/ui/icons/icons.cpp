/*
 * Draws every Icon as vector strokes on a 24×24 grid. paintIcon() maps the grid onto the target
 * box, sets a round-capped pen 1.8 grid units wide in the given colour with no brush, and calls
 * draw(). Each case of draw() combines the small shape helpers. Shapes that need a fill set the
 * brush themselves, mostly inside save()/restore(). makeIcon() renders the same drawing into
 * pixmaps at several sizes to build a QIcon, painting the disabled mode in the palette's disabled
 * text colour.
 */
#include "app/ui/icons/icons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <cmath>

namespace hl {

namespace {

using P = QPointF;

void line(QPainter& p, P a, P b) { p.drawLine(a, b); }

// Joins the points into an open path stroked with the current pen and never closed; the first
// point only moves the pen.
void polyline(QPainter& p, std::initializer_list<P> points)
{
    QPainterPath path;
    bool first = true;
    for (const P& pt : points) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    p.drawPath(path);
}

// Like polyline, but the path is closed and filled with color. save/restore stops the brush change
// from leaking into later shapes, while the current pen still outlines the fill.
void filledPolygon(QPainter& p, std::initializer_list<P> points, const QColor& color)
{
    QPainterPath path;
    bool first = true;
    for (const P& pt : points) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    path.closeSubpath();
    p.save();
    p.setBrush(color);
    p.drawPath(path);
    p.restore();
}

void circle(QPainter& p, P centre, double radius) { p.drawEllipse(centre, radius, radius); }

// A filled disc with no outline, used for marks smaller than the pen would stroke cleanly.
void dot(QPainter& p, P centre, double radius, const QColor& color)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(centre, radius, radius);
    p.restore();
}

// Draws a shaft from top to bottom, with arrowhead arms reaching 5 units back and 5 to each side;
// arrowDown mirrors this at the bottom end.
void arrowUp(QPainter& p, double x, double top, double bottom)
{
    line(p, P(x, top), P(x, bottom));
    polyline(p, {P(x - 5, top + 5), P(x, top), P(x + 5, top + 5)});
}

void arrowDown(QPainter& p, double x, double top, double bottom)
{
    line(p, P(x, top), P(x, bottom));
    polyline(p, {P(x - 5, bottom - 5), P(x, bottom), P(x + 5, bottom - 5)});
}

// Outlines a sheet with a folded top-right corner. The path runs round the page and back up the
// cut corner, then traces the fold's two inner edges.
void document(QPainter& p)
{
    polyline(p, {P(14, 3), P(6, 3), P(6, 21), P(18, 21), P(18, 7), P(14, 3), P(14, 7), P(18, 7)});
}

// Sixteen steps of π/8 (22.5°) alternate between radius 9 and radius 7. Each step is a flat
// segment spanning ±0.6 of a half step (±6.75°) around its angle. Joining them gives eight teeth,
// with a ring of radius 3 in the centre.
void gear(QPainter& p)
{
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double angle = M_PI * i / teeth;
        const double r = (i % 2 == 0) ? 9.0 : 7.0;
        const double a1 = angle - M_PI / (teeth * 2) * 0.6;
        const double a2 = angle + M_PI / (teeth * 2) * 0.6;
        const P p1(12 + r * std::cos(a1), 12 + r * std::sin(a1));
        const P p2(12 + r * std::cos(a2), 12 + r * std::sin(a2));
        if (i == 0)
            path.moveTo(p1);
        else
            path.lineTo(p1);
        path.lineTo(p2);
    }
    path.closeSubpath();
    p.drawPath(path);
    circle(p, P(12, 12), 3);
}

// The handle starts 0.72·radius out on both axes, just outside the ring, and runs 5 units further
// diagonally. For radius 6 that is 4.32 per axis, about 6.1 from the centre.
void magnifier(QPainter& p, P centre, double radius)
{
    circle(p, centre, radius);
    const double d = radius * 0.72;
    line(p, P(centre.x() + d, centre.y() + d), P(centre.x() + d + 5, centre.y() + d + 5));
}

// All coordinates are grid units and the pen comes from paintIcon; c is used only for fills.
// Shapes are drawn in order, so later strokes lie over earlier ones.
void draw(QPainter& p, Icon icon, const QColor& c)
{
    switch (icon) {
    case Icon::addFile:
        document(p);
        line(p, P(12, 11), P(12, 17));
        line(p, P(9, 14), P(15, 14));
        break;
    // addLink and link share the two overlapping rounded links. addLink adds a plus drawn with a
    // 2.2-unit pen inside save/restore.
    case Icon::addLink:
    case Icon::link:
        p.drawRoundedRect(QRectF(2.5, 8.5, 10, 7), 3.5, 3.5);
        p.drawRoundedRect(QRectF(11.5, 8.5, 10, 7), 3.5, 3.5);
        if (icon == Icon::addLink) {
            p.save();
            p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
            line(p, P(19, 17), P(19, 23));
            line(p, P(16, 20), P(22, 20));
            p.restore();
        }
        break;
    case Icon::createNew:
        document(p);
        polyline(p, {P(9, 17), P(9, 15), P(14, 10), P(16, 12), P(11, 17), P(9, 17)});
        break;
    case Icon::remove:
        line(p, P(4, 6), P(20, 6));
        polyline(p, {P(9, 6), P(9, 3.5), P(15, 3.5), P(15, 6)});
        polyline(p, {P(6, 6), P(7, 21), P(17, 21), P(18, 6)});
        line(p, P(10, 10), P(10, 17));
        line(p, P(14, 10), P(14, 17));
        break;
    case Icon::start:
        // start is a single filled triangle; forceStart below draws two narrower ones side by
        // side.
        filledPolygon(p, {P(7, 4.5), P(19, 12), P(7, 19.5)}, c);
        break;
    case Icon::pause:
        // The brush fills the bars while the pen still outlines them; restore returns to no brush.
        p.save();
        p.setBrush(c);
        p.drawRoundedRect(QRectF(6.5, 5, 3.5, 14), 1, 1);
        p.drawRoundedRect(QRectF(14, 5, 3.5, 14), 1, 1);
        p.restore();
        break;
    case Icon::forceStart:
        filledPolygon(p, {P(3, 6), P(12, 12), P(3, 18)}, c);
        filledPolygon(p, {P(12, 6), P(21, 12), P(12, 18)}, c);
        break;
    case Icon::queueUp:
        arrowUp(p, 12, 5, 19);
        break;
    case Icon::queueDown:
        arrowDown(p, 12, 5, 19);
        break;
    // The top and bottom variants add a bar and shorten the arrow so that both fit on the grid.
    case Icon::queueTop:
        line(p, P(5, 4), P(19, 4));
        arrowUp(p, 12, 8, 20);
        break;
    case Icon::queueBottom:
        line(p, P(5, 20), P(19, 20));
        arrowDown(p, 12, 4, 16);
        break;
    // Both variants share the frame. Shown fills the lower part; hidden draws only the dividing
    // line at y 13.
    case Icon::detailsShown:
    case Icon::detailsHidden:
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        if (icon == Icon::detailsShown) {
            p.save();
            p.setBrush(c);
            p.drawRect(QRectF(3, 13, 18, 7));
            p.restore();
        } else {
            line(p, P(3, 13), P(21, 13));
        }
        break;
    case Icon::preferences:
        gear(p);
        break;
    case Icon::search:
        magnifier(p, P(10, 10), 6);
        break;
    case Icon::inbox:
        polyline(p, {P(3, 13), P(6, 4), P(18, 4), P(21, 13), P(21, 20), P(3, 20), P(3, 13)});
        polyline(p, {P(3, 13), P(8, 13), P(9.5, 16), P(14.5, 16), P(16, 13), P(21, 13)});
        break;
    case Icon::arrowDown:
        arrowDown(p, 12, 4, 20);
        break;
    case Icon::arrowUp:
        arrowUp(p, 12, 4, 20);
        break;
    case Icon::checkCircle:
        circle(p, P(12, 12), 9);
        polyline(p, {P(7.5, 12.5), P(10.5, 15.5), P(16.5, 9)});
        break;
    case Icon::upDown:
        arrowUp(p, 8, 4, 19);
        arrowDown(p, 16, 5, 20);
        break;
    case Icon::pauseCircle:
        circle(p, P(12, 12), 9);
        line(p, P(10, 8.5), P(10, 15.5));
        line(p, P(14, 8.5), P(14, 15.5));
        break;
    case Icon::stopCircle:
        circle(p, P(12, 12), 9);
        p.save();
        p.setBrush(c);
        p.drawRect(QRectF(8.5, 8.5, 7, 7));
        p.restore();
        break;
    case Icon::error:
        circle(p, P(12, 12), 9);
        line(p, P(12, 7), P(12, 13));
        dot(p, P(12, 16.5), 1.3, c);
        break;
    case Icon::label:
        polyline(p, {P(3, 7), P(15, 7), P(21, 12), P(15, 17), P(3, 17), P(3, 7)});
        break;
    case Icon::globeSearch:
        circle(p, P(10.5, 10.5), 7.5);
        // The narrower ellipse inside the circle is the meridian. The diagonal from (16,16) starts
        // just outside the 7.5 radius ring.
        p.drawEllipse(P(10.5, 10.5), 3.3, 7.5);
        line(p, P(3, 10.5), P(18, 10.5));
        line(p, P(16, 16), P(21, 21));
        break;
    case Icon::monitor:
        polyline(p, {P(2, 12), P(7, 12), P(9.5, 6), P(13, 18), P(15.5, 12), P(22, 12)});
        break;
    case Icon::listSearch:
        line(p, P(3, 6), P(11, 6));
        line(p, P(3, 11), P(9, 11));
        line(p, P(3, 16), P(9, 16));
        magnifier(p, P(15.5, 12.5), 4);
        break;
    // Two rows: a tick and then a cross, each followed by a line.
    case Icon::rule:
        polyline(p, {P(3, 8), P(5.5, 10.5), P(10, 6)});
        line(p, P(13, 8.5), P(21, 8.5));
        line(p, P(4, 15), P(9, 20));
        line(p, P(9, 15), P(4, 20));
        line(p, P(13, 17.5), P(21, 17.5));
        break;
    // A rounded card with two offset L-shaped outlines behind it, stepping down to the left.
    case Icon::feeds:
        p.drawRoundedRect(QRectF(7, 3, 14, 11), 2, 2);
        polyline(p, {P(4, 7), P(4, 17), P(17, 17)});
        polyline(p, {P(1.5, 10), P(1.5, 20.5), P(13, 20.5)});
        break;
    case Icon::rss:
        dot(p, P(6, 18), 2, c);
        // drawArc angles are in sixteenths of a degree, counter-clockwise from three o'clock, so 0
        // to 90·16 is a quarter arc rising from the right. Both arcs share the centre (6, 12),
        // with radii 12 and 21.
        p.drawArc(QRectF(-6, 0, 24, 24), 0, 90 * 16);
        p.drawArc(QRectF(-15, -9, 42, 42), 0, 90 * 16);
        break;
    case Icon::open:
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        polyline(p, {P(11, 4), P(11, 4)});
        polyline(p, {P(13, 11), P(20, 4)});
        polyline(p, {P(15, 4), P(20, 4), P(20, 9)});
        break;
    case Icon::folder:
    case Icon::moveData:
        polyline(p, {P(3, 6), P(9, 6), P(11, 8), P(21, 8), P(21, 19), P(3, 19), P(3, 6)});
        if (icon == Icon::moveData) {
            line(p, P(8, 13.5), P(16, 13.5));
            polyline(p, {P(13, 10.5), P(16, 13.5), P(13, 16.5)});
        }
        break;
    case Icon::recheck:
    case Icon::renew:
        // A 270-degree arc starting at 30 degrees leaves a gap from 300 to 30 degrees on the
        // right, next to the arrowhead. recheck adds a tick inside the arc.
        p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 270 * 16);
        polyline(p, {P(19.5, 3.5), P(19, 8.5), P(14, 8)});
        if (icon == Icon::recheck)
            polyline(p, {P(9, 12.5), P(11, 14.5), P(15, 10)});
        break;
    case Icon::announce:
        polyline(p, {P(3, 10), P(3, 14), P(7, 14), P(15, 19), P(15, 5), P(7, 10), P(3, 10)});
        p.drawArc(QRectF(14, 8, 8, 8), -60 * 16, 120 * 16);
        break;
    case Icon::speed:
        // An upper half circle from 0 to 180 degrees, with a needle from its centre towards the
        // upper right.
        p.drawArc(QRectF(3, 5, 18, 18), 0, 180 * 16);
        line(p, P(12, 14), P(16.5, 9));
        break;
    case Icon::trackers:
        circle(p, P(12, 12), 2.5);
        // Short 80-degree arcs at two radii, placed on both sides and mirrored through 180
        // degrees.
        p.drawArc(QRectF(6, 6, 12, 12), -40 * 16, 80 * 16);
        p.drawArc(QRectF(6, 6, 12, 12), 140 * 16, 80 * 16);
        p.drawArc(QRectF(2, 2, 20, 20), -40 * 16, 80 * 16);
        p.drawArc(QRectF(2, 2, 20, 20), 140 * 16, 80 * 16);
        break;
    case Icon::downCircle:
        circle(p, P(12, 12), 9);
        arrowDown(p, 12, 7, 17);
        break;
    case Icon::upCircle:
        circle(p, P(12, 12), 9);
        arrowUp(p, 12, 7, 17);
        break;
    case Icon::clock:
        circle(p, P(12, 12), 9);
        polyline(p, {P(12, 7), P(12, 12), P(15.5, 14)});
        break;
    case Icon::plus:
        line(p, P(12, 5), P(12, 19));
        line(p, P(5, 12), P(19, 12));
        break;
    case Icon::check:
        polyline(p, {P(5, 12.5), P(10, 17.5), P(19, 7)});
        break;
    case Icon::cross:
        line(p, P(6, 6), P(18, 18));
        line(p, P(18, 6), P(6, 18));
        break;
    // Braces give the local path its own scope. The brush is set directly and reset to Qt::NoBrush
    // afterwards, rather than saved and restored.
    case Icon::bolt: {
        QPainterPath path(P(13.5, 2.5));
        for (const QPointF& point : {P(5, 13.5), P(11.5, 13.5), P(10.5, 21.5), P(19, 10.5), P(12.5, 10.5)})
            path.lineTo(point);
        path.closeSubpath();
        p.setBrush(c);
        p.drawPath(path);
        p.setBrush(Qt::NoBrush);
        break;
    }
    case Icon::history:
        // A negative span draws clockwise: starting at 200 degrees and sweeping 290 degrees ends
        // at −90 degrees.
        p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -290 * 16);
        polyline(p, {P(2.5, 9), P(4.5, 12.5), P(7.5, 10)});
        polyline(p, {P(12, 8), P(12, 12), P(15, 14)});
        break;
    case Icon::torrentFile:
        document(p);
        polyline(p, {P(12, 10.5), P(12, 17), P(9.5, 14.5)});
        line(p, P(12, 17), P(14.5, 14.5));
        break;
    case Icon::filter:
        polyline(p, {P(4, 5), P(20, 5), P(14, 12.5), P(14, 19), P(10, 17), P(10, 12.5), P(4, 5)});
        break;
    case Icon::download:
        line(p, P(12, 4), P(12, 15));
        polyline(p, {P(7.5, 10.5), P(12, 15), P(16.5, 10.5)});
        line(p, P(5, 19.5), P(19, 19.5));
        break;
    case Icon::edit:
        polyline(p, {P(5, 19), P(5.5, 15), P(15.5, 5), P(19, 8.5), P(9, 18.5), P(5, 19)});
        line(p, P(13, 7.5), P(16.5, 11));
        break;
    case Icon::hub:
        circle(p, P(12, 12), 2.5);
        // Three spokes run from the centre ring, and each ends in a small ring.
        for (const P& end : {P(12, 4), P(19, 16.5), P(5, 16.5)}) {
            line(p, P(12, 12), end);
            circle(p, end, 1.8);
        }
        break;
    case Icon::networkCheck:
        // Two concentric 90-degree arcs centred at the top, a dot below them, and a tick at the
        // lower right.
        p.drawArc(QRectF(3, 6, 18, 18), 45 * 16, 90 * 16);
        p.drawArc(QRectF(6.5, 9.5, 11, 11), 45 * 16, 90 * 16);
        dot(p, P(12, 15.5), 1.5, c);
        polyline(p, {P(14.5, 18.5), P(16.5, 20.5), P(21, 16)});
        break;
    case Icon::heartMonitor:
        polyline(p, {P(2.5, 12.5), P(7, 12.5), P(9, 8), P(12, 17), P(14.5, 6), P(16.5, 12.5), P(21.5, 12.5)});
        break;
    case Icon::globe:
        circle(p, P(12, 12), 9);
        p.drawEllipse(P(12, 12), 4, 9);
        line(p, P(3, 12), P(21, 12));
        break;
    case Icon::explore:
        circle(p, P(12, 12), 9);
        filledPolygon(p, {P(15.5, 8.5), P(13.5, 13.5), P(8.5, 15.5), P(10.5, 10.5)}, c);
        break;
    case Icon::gameController:
        p.drawRoundedRect(QRectF(2.5, 7, 19, 11), 5.5, 5.5);
        line(p, P(8, 10), P(8, 15));
        line(p, P(5.5, 12.5), P(10.5, 12.5));
        dot(p, P(15.5, 11), 1.2, c);
        dot(p, P(18, 13.5), 1.2, c);
        break;
    case Icon::film:
        p.drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
        line(p, P(8, 3), P(8, 21));
        line(p, P(16, 3), P(16, 21));
        line(p, P(4, 12), P(20, 12));
        // Perforation ticks at y 7.5 and 16.5 on both side strips.
        for (double y : {7.5, 16.5}) {
            line(p, P(4, y), P(8, y));
            line(p, P(16, y), P(20, y));
        }
        break;
    case Icon::animation:
        circle(p, P(14.5, 14.5), 6.5);
        // A full circle with two quarter arcs offset toward the top left behind it.
        p.drawArc(QRectF(6, 6, 13, 13), 90 * 16, 90 * 16);
        p.drawArc(QRectF(3, 3, 13, 13), 90 * 16, 90 * 16);
        break;
    case Icon::bookmark:
        polyline(p, {P(6, 3.5), P(18, 3.5), P(18, 21), P(12, 16.5), P(6, 21), P(6, 3.5)});
        break;
    case Icon::shield:
    case Icon::shieldWarning:
        polyline(p, {P(12, 2.5), P(20, 5.5), P(20, 11), P(12, 21.5), P(4, 11), P(4, 5.5), P(12, 2.5)});
        if (icon == Icon::shieldWarning) {
            line(p, P(12, 7.5), P(12, 12.5));
            dot(p, P(12, 15.8), 1.2, c);
        }
        break;
    case Icon::more:
        for (double y : {5.5, 12.0, 18.5})
            dot(p, P(12, y), 1.7, c);
        break;
    case Icon::home:
        polyline(p, {P(3, 11.5), P(12, 3.5), P(21, 11.5)});
        polyline(p, {P(5.5, 9.5), P(5.5, 20.5), P(18.5, 20.5), P(18.5, 9.5)});
        polyline(p, {P(10, 20.5), P(10, 14.5), P(14, 14.5), P(14, 20.5)});
        break;
    case Icon::back:
        line(p, P(20, 12), P(4.5, 12));
        polyline(p, {P(10.5, 6), P(4.5, 12), P(10.5, 18)});
        break;
    case Icon::forward:
        line(p, P(4, 12), P(19.5, 12));
        polyline(p, {P(13.5, 6), P(19.5, 12), P(13.5, 18)});
        break;
    case Icon::lock:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        // The upper half of an 8×10 ellipse forms the shackle, joined to the body by two short
        // lines.
        p.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
        line(p, P(8, 9), P(8, 10.5));
        line(p, P(16, 9), P(16, 10.5));
        dot(p, P(12, 15.5), 1.3, c);
        break;
    case Icon::copy:
        p.drawRoundedRect(QRectF(8.5, 8.5, 12, 12), 2, 2);
        polyline(p, {P(15.5, 5.5), P(15.5, 3.5), P(3.5, 3.5), P(3.5, 15.5), P(5.5, 15.5)});
        break;
    case Icon::stack:
        polyline(p, {P(12, 3.5), P(21, 8), P(12, 12.5), P(3, 8), P(12, 3.5)});
        polyline(p, {P(3, 12), P(12, 16.5), P(21, 12)});
        polyline(p, {P(3, 16), P(12, 20.5), P(21, 16)});
        break;
    }
}

QPixmap renderPixmap(Icon icon, const QColor& color, int size, qreal dpr)
{
    // The pixmap is size·dpr device pixels with that ratio set, so painting uses logical units:
    // size 16 at dpr 2 gives 32×32 pixels painted into a 16×16 box. It is filled transparent first
    // because a new QPixmap's contents are undefined.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintIcon(painter, QRectF(0, 0, size, size), icon, color);
    return pixmap;
}

} // namespace

void paintIcon(QPainter& painter, const QRectF& box, Icon icon, const QColor& color)
{
    // save/restore wraps the transform, pen and brush changes, so the caller's painter comes back
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // The pen width scales with the box: the 1.8-unit stroke is 1.2 pixels in a 16-pixel box and
    // 2.4 in a 32-pixel one.
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    draw(painter, icon, color);
    painter.restore();
}

QIcon makeIcon(Icon icon, const QColor& color)
{
    // Without an application object, the pixmaps are rendered at ratio 1.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    const QColor disabled = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    QIcon result;
    // Each of the four sizes gets Normal and Active pixmaps in the given colour, plus a Disabled
    // one in the palette's disabled text colour; QIcon picks among them by size and mode.
    for (int size : {16, 20, 24, 32}) {
        result.addPixmap(renderPixmap(icon, color, size, dpr), QIcon::Normal);
        result.addPixmap(renderPixmap(icon, color, size, dpr), QIcon::Active);
        result.addPixmap(renderPixmap(icon, disabled, size, dpr), QIcon::Disabled);
    }
    return result;
}

QIcon makeIcon(Icon icon)
{
    // Takes the application palette's text colour at the time of the call. The colour is baked
    // into the pixmaps, so later palette changes don't recolour the icon.
    return makeIcon(icon, QApplication::palette().color(QPalette::WindowText));
}

} // namespace hl
