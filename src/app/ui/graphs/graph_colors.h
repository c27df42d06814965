#pragma once

#include <QColor>
#include <QPalette>

#include <cstdint>

namespace hl::graph_colors {

// The colour of missing pieces: the palette's strongest surface tone, so an
// empty bar reads as a track in both light and dark mode.
QColor missing(const QPalette& palette);
// Thin borders and grid lines.
QColor outline(const QPalette& palette);
// Secondary text (legends, captions).
QColor secondaryText(const QPalette& palette);

// Linear blend from a (t = 0) to b (t = 1), alpha included; t is clamped.
QColor mix(const QColor& a, const QColor& b, double t);

// A piece-bar cell: blue from 25% opacity (value 0) to opaque (value 100).
QColor pieceBarCell(std::int64_t value);
// A piece-grid cell: the missing colour at 0 or below, opaque blue at 100 or
// above, partly present cells a quarter to three quarters of the way to blue.
QColor pieceGridCell(std::int64_t value, const QColor& missing);

} // namespace hl::graph_colors
