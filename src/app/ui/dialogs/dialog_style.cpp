#include "app/ui/dialogs/dialog_style.h"

#include "app/ui/fonts.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace hl::dialog_style {

QFont font(double points, QFont::Weight weight)
{
    QFont f = QApplication::font();
    f.setPointSizeF(fonts::points(points));
    f.setWeight(weight);
    return f;
}

QFont smallBody()
{
    const QFont base = QApplication::font();
    return font(std::max(7.0, base.pointSizeF() - 1), QFont::Normal);
}

QFont heading()
{
    const QFont base = QApplication::font();
    return font(base.pointSizeF() * 1.5, QFont::DemiBold);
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
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace hl::dialog_style
