/*
 * Styles a settings heading from the application font: one point larger and demi-bold.
 */
#include "app/ui/widgets/form_section.h"

#include <QApplication>

namespace hl {

FormSection::FormSection(const QString& title, QWidget* parent) : QLabel(title, parent)
{
    setObjectName(QStringLiteral("formSection"));
    QFont f = QApplication::font();
    f.setPointSizeF(f.pointSizeF() + 1);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    // The colour follows the palette's Highlight role, so it changes with the palette.
    setForegroundRole(QPalette::Highlight);
    setContentsMargins(0, 14, 0, 6);
}

} // namespace hl
