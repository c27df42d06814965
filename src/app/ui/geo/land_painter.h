#pragma once

#include "app/ui/geo/world_map.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QSizeF>

#include <optional>

class QPainter;

namespace hl {

// The land's tint towards this colour shows where peers are.
inline const QColor kLandHighlight{0x2E, 0x7D, 0xD7};

// The fill of a country with the given share of peers (0..1): the plain fill
// without a share, else tinted towards the highlight by 25 % plus up to 55 %
// more for the largest share.
QColor landFillColor(const QColor& fill, const QColor& highlight, std::optional<double> share);

// One path per shape, each ring closed, projected onto a flat map of size.
QList<QPainterPath> buildLandPaths(const QList<CountryShape>& shapes, const QSizeF& size);

// Draws the land of the flat map: every country filled (tinted by its share)
// and outlined. Built afresh for each frame; the projected paths are cached
// across painters for the last size and shape list, so a zoom or pan frame
// only changes colours and the border width.
class LandPainter {
public:
    LandPainter(CountryShapes shapes, QColor fill, QColor border, QColor highlight, QHash<QString, double> shares,
                double scale);

    // Paints in map coordinates (0,0)..size; the caller applies the zoom.
    void paint(QPainter& painter, const QSizeF& size) const;

    // False only when the old painter would draw exactly the same picture.
    bool shouldRepaint(const LandPainter& old) const;

    QColor fillFor(const QString& iso) const;

    // The cached paths for the size (built when the size or shapes changed).
    QList<QPainterPath> landPaths(const QSizeF& size) const;

private:
    CountryShapes m_shapes;
    QColor m_fill;
    QColor m_border;
    QColor m_highlight;
    QHash<QString, double> m_shares;
    double m_scale;
};

} // namespace hl
