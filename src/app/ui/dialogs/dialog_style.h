#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Text styles shared by the dialogs.
namespace hl::dialog_style {

// The application font at the given point size (and weight).
QFont font(double points, QFont::Weight weight = QFont::Normal);
// The small body style, a point below the application font: hints and
// secondary lines.
QFont smallBody();
// A dialog's heading above its content, half as large again as the body.
QFont heading();

// A label in the small body style and the palette's secondary text colour.
QLabel* smallText(const QString& text, QWidget* parent = nullptr);

// The shortest decimal form with at least one decimal: 2 → "2.0", 1.25 → "1.25".
QString decimalText(double value);

} // namespace hl::dialog_style
