/*
 * Computes planar centroids of outline rings stored as flat lists of alternating longitude and
 * latitude floats. ringCentroid uses the shoelace area and falls back to the plain mean of the
 * points when that area is near zero; shapeCentroid applies it to the ring with the largest
 * absolute area.
 */
#include "app/ui/geo/world_centroid.h"

#include <cmath>

namespace hl {

namespace {

// Twice the signed area of the ring (shoelace formula).
double doubledArea(const QList<float>& ring)
{
    // An odd trailing value is dropped by the integer division.
    const qsizetype points = ring.size() / 2;
    if (points < 3)
        return 0.0;
    double sum = 0.0;
    for (qsizetype i = 0; i < points; ++i) {
        // The last point wraps to index 0, so open rings close themselves; a repeated first point
        // only adds a zero-length edge whose cross product is 0.
        const qsizetype j = (i + 1) % points;
        sum += double(ring[2 * i]) * double(ring[2 * j + 1]) - double(ring[2 * j]) * double(ring[2 * i + 1]);
    }
    return sum;
}

} // namespace

std::optional<LonLat> ringCentroid(const QList<float>& ring)
{
    const qsizetype points = ring.size() / 2;
    if (points < 1)
        return std::nullopt;

    const double area2 = doubledArea(ring);
    // Collinear points, or fewer than three points (doubledArea answers 0), take the mean: (0,0)
    // and (2,4) give (1,2).
    if (std::abs(area2) < 1e-9) {
        LonLat mean;
        for (qsizetype i = 0; i < points; ++i) {
            mean.lon += ring[2 * i];
            mean.lat += ring[2 * i + 1];
        }
        mean.lon /= double(points);
        mean.lat /= double(points);
        return mean;
    }

    double cx = 0.0;
    double cy = 0.0;
    for (qsizetype i = 0; i < points; ++i) {
        const qsizetype j = (i + 1) % points;
        const double x0 = ring[2 * i], y0 = ring[2 * i + 1];
        const double x1 = ring[2 * j], y1 = ring[2 * j + 1];
        const double cross = x0 * y1 - x1 * y0;
        cx += (x0 + x1) * cross;
        cy += (y0 + y1) * cross;
    }
    // area2 is twice the signed area, so 3·area2 is the usual 6A; the sign cancels, and clockwise
    // rings give the same point.
    return LonLat{cx / (3.0 * area2), cy / (3.0 * area2)};
}

std::optional<LonLat> shapeCentroid(const CountryShape& shape)
{
    const QList<float>* largest = nullptr;
    double largestArea = -1.0;
    for (const QList<float>& ring : shape.rings) {
        const double area = std::abs(doubledArea(ring));
        // A ring needs at least one point; largestArea starts at −1 so a zero-area ring can still
        // win, and on a tie the earlier ring is kept.
        if (ring.size() >= 2 && area > largestArea) {
            largest = &ring;
            largestArea = area;
        }
    }
    return largest ? ringCentroid(*largest) : std::nullopt;
}

} // namespace hl
