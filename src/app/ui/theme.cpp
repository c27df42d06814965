/*
 * Builds the application's palette for light or dark mode from one function, derives surface,
 * divider and text tones from whichever palette is given, and applies the chosen theme with a
 * scaled font. startupLook keeps a single copy of the palette and font that existed the first time
 * it is called. applyTheme calls it before replacing anything, so systemPrefersDark and
 * desktopFont keep reporting the desktop's look after the app has changed both.
 */
#include "app/ui/theme.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>

#include <algorithm>

namespace hl {

namespace {

const QColor kSeed{0x2E, 0x7D, 0xD7};

struct StartupLook {
    QPalette palette;
    QFont font;
};

const StartupLook& startupLook()
{
    // A function-local static is initialised on the first call only, so later
    // QApplication::setPalette or setFont calls do not change what this returns.
    static const StartupLook look{QGuiApplication::palette(), QGuiApplication::font()};
    return look;
}

} // namespace

QPalette buildPalette(bool dark)
{
    QPalette p;
    const QColor window = dark ? QColor(0x1C, 0x1D, 0x20) : QColor(0xF4, 0xF5, 0xF7);
    const QColor base = dark ? QColor(0x24, 0x25, 0x29) : QColor(0xFF, 0xFF, 0xFF);
    const QColor alternate = dark ? QColor(0x2A, 0x2B, 0x30) : QColor(0xF0, 0xF2, 0xF5);
    const QColor text = dark ? QColor(0xE6, 0xE7, 0xEA) : QColor(0x1D, 0x1F, 0x24);
    const QColor muted = dark ? QColor(0x8A, 0x8D, 0x94) : QColor(0x7A, 0x7E, 0x87);
    const QColor button = dark ? QColor(0x2E, 0x30, 0x35) : QColor(0xFA, 0xFB, 0xFC);
    const QColor tertiary = dark ? QColor(0x3A, 0x32, 0x4F) : QColor(0xE9, 0xE3, 0xF7);
    const QColor onTertiary = dark ? QColor(0xE8, 0xDE, 0xFF) : QColor(0x2D, 0x22, 0x4A);

    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternate);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, HlColors::error);
    p.setColor(QPalette::Highlight, kSeed);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, kSeed);
    p.setColor(QPalette::ToolTipBase, tertiary);
    p.setColor(QPalette::ToolTipText, onTertiary);
    p.setColor(QPalette::Light, dark ? QColor(0x3A, 0x3C, 0x42) : Qt::white);
    p.setColor(QPalette::Midlight, dark ? QColor(0x33, 0x35, 0x3A) : QColor(0xE4, 0xE6, 0xEA));
    p.setColor(QPalette::Mid, dark ? QColor(0x44, 0x46, 0x4C) : QColor(0xC9, 0xCC, 0xD2));
    p.setColor(QPalette::Dark, dark ? QColor(0x14, 0x15, 0x17) : QColor(0xA0, 0xA4, 0xAB));
    p.setColor(QPalette::Shadow, Qt::black);
    // setColor without a group sets every colour group, so this loop overrides only the Disabled
    // group, dimming disabled text to the placeholder tone.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    return p;
}

bool isDark(const QPalette& palette)
{
    // Dark means the background is darker than its text; the test works on any palette, so the
    // surface helpers below follow palettes not made by buildPalette.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QColor surfaceContainer(const QPalette& palette)
{
    return isDark(palette) ? QColor(0x26, 0x27, 0x2B) : QColor(0xEC, 0xEE, 0xF2);
}

QColor surfaceContainerLow(const QPalette& palette)
{
    return isDark(palette) ? QColor(0x21, 0x22, 0x26) : QColor(0xEF, 0xF1, 0xF4);
}

QColor dividerColor(const QPalette& palette)
{
    return isDark(palette) ? QColor(0x3A, 0x3C, 0x42) : QColor(0xD3, 0xD6, 0xDC);
}

QColor secondaryText(const QPalette& palette)
{
    // buildPalette puts the muted tone in PlaceholderText, so secondary text and placeholders
    // share one colour in both modes.
    return palette.color(QPalette::PlaceholderText);
}

QColor primaryColor(const QPalette& palette)
{
    // buildPalette sets Highlight to kSeed in both modes.
    return palette.color(QPalette::Highlight);
}

QColor withOpacity(QColor colour, double opacity)
{
    // The opacity is clamped first: 1.5 gives fully opaque, -0.2 fully transparent.
    colour.setAlphaF(std::clamp(opacity, 0.0, 1.0));
    return colour;
}

bool systemPrefersDark()
{
    const QPalette& p = startupLook().palette;
    // The same test as isDark, but on the startup palette, so the app's own palette never decides
    // what the desktop prefers.
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}

void applyTheme(ThemeMode mode)
{
    startupLook(); // remember the desktop's own look before replacing it
    // In system mode the startup palette decides, so going back to system after a forced dark
    // theme still follows the desktop.
    const bool dark = mode == ThemeMode::dark || (mode == ThemeMode::system && systemPrefersDark());
    QApplication::setPalette(buildPalette(dark));
    QFont font = startupLook().font;
    // pointSizeF is -1 for a font sized in pixels, which is then left unscaled; a 13-point font
    // becomes 11.96 points.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * kTextScale);
    QApplication::setFont(font);
}

QFont desktopFont()
{
    // The unscaled font, without kTextScale applied.
    return startupLook().font;
}

} // namespace hl
