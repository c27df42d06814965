#include "app/ui/fonts.h"

#include "app/ui/theme.h"

#include <QApplication>

#include <algorithm>

namespace hl::fonts {

double points(double toolkitSize)
{
    double base = desktopFont().pointSizeF();
    if (base <= 0)
        base = kToolkitDefaultSize * 0.75;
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
