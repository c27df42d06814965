#include "app/ui/fonts.h"

#include "app/ui/theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace hl::fonts {

namespace {

// The desktop's default text size in points. A desktop may give its font in
// pixels; it then counts at the screen's logical resolution.
double desktopPoints()
{
    const QFont desktop = desktopFont();
    if (desktop.pointSizeF() > 0)
        return desktop.pointSizeF();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    if (desktop.pixelSize() > 0)
        return desktop.pixelSize() * 72.0 / dpi;
    return kToolkitDefaultSize * 0.75;
}

} // namespace

double points(double toolkitSize)
{
    const double base = desktopPoints();
    return std::max(6.0, base * toolkitSize / kToolkitDefaultSize);
}

QFont sized(double toolkitSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPointSizeF(points(toolkitSize));
    font.setWeight(weight);
    return font;
}

} // namespace hl::fonts
