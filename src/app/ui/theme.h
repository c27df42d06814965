#pragma once

#include "models/app_settings.h"

#include <QColor>
#include <QFont>
#include <QPalette>

namespace hl {

// Colours that carry meaning; the same in light and dark mode.
namespace HlColors {
inline const QColor download{0x2E, 0x7D, 0xD7};
inline const QColor upload{0x3F, 0xA3, 0x4D};
inline const QColor error{0xD9, 0x44, 0x3C};
inline const QColor warning{0xE0, 0xA0, 0x30};
inline const QColor paused{0x9E, 0x9E, 0x9E};
inline const QColor queued{0x8E, 0x7C, 0xC3};
} // namespace HlColors

// Surface tones derived from the palette, so both modes stay consistent.
QColor surfaceContainer(const QPalette& palette);
QColor surfaceContainerLow(const QPalette& palette);
QColor dividerColor(const QPalette& palette);
QColor secondaryText(const QPalette& palette);
QColor primaryColor(const QPalette& palette);
// colour with its alpha set to the given opacity (0..1).
QColor withOpacity(QColor colour, double opacity);
bool isDark(const QPalette& palette);

// Both themes come from one function: seed colour #2E7DD7, window
// backgrounds #F4F5F7 (light) and #1C1D20 (dark).
QPalette buildPalette(bool dark);

// Whether the desktop asked for a dark look, judged from the palette the
// application started with.
bool systemPrefersDark();
// The desktop's own font, as it was before the app applied its theme.
QFont desktopFont();
// The app's text is a little smaller than the desktop's default.
inline constexpr double kTextScale = 0.92;

// Applies the theme for the mode to the whole application.
void applyTheme(ThemeMode mode);

} // namespace hl
