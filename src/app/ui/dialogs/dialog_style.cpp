/*
 * Builds the dialogs' fonts from the shared text scale, with the small and heading styles derived
 * from the body font, and formats decimals for display.
 */
#include "app/ui/dialogs/dialog_style.h"

#include "app/ui/fonts.h"

#include <QLabel>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace hl::dialog_style {

QFont font(double size, QFont::Weight weight)
{
    return fonts::sized(size, weight);
}

QFont body()
{
    return font(kBodySize);
}

QFont option()
{
    return font(kOptionSize);
}

QFont smallBody()
{
    QFont f = body();
    // One point below the body, but never under 6 points: a 6.5 body gives 5.5, which is raised to
    // 6.
    f.setPointSizeF(std::max(6.0, f.pointSizeF() - 1));
    return f;
}

QFont heading()
{
    QFont f = body();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setWeight(QFont::DemiBold);
    return f;
}

QLabel* smallText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(smallBody());
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QString decimalText(double value)
{
    // NaN and infinities read as 0.0.
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // A whole number has no point in the shortest form, so 3 gives "3" and then "3.0".
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace hl::dialog_style
