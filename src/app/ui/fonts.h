#pragma once

#include <QFont>

// Explicit text sizes in the screens are toolkit sizes, where the toolkit's
// default text is 14. They scale with the desktop's own font, so a size of 14
// is the desktop's default size on any desktop and the proportions between
// texts stay as designed.
namespace hl::fonts {

inline constexpr double kToolkitDefaultSize = 14.0;

// The point size for a toolkit size.
double points(double toolkitSize);
// The application font at a toolkit size and weight.
QFont sized(double toolkitSize, QFont::Weight weight = QFont::Normal);

} // namespace hl::fonts
