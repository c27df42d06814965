#pragma once

#include "app/ui/fonts.h"
#include "app/ui/theme.h"

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Text styles shared by the dialogs. Every size is on the app's one text
// scale (hl::fonts), so a dialog's texts keep their proportions on any
// desktop and no dialog reads larger or smaller than the others.
namespace hl::dialog_style {

// The body text: the size of the application font.
inline constexpr double kBodySize = fonts::kToolkitDefaultSize * kTextScale;
// Dense choices: check and radio options in rows, file rows.
inline constexpr double kOptionSize = 12.0;

// The application font at a size on the text scale (and weight).
QFont font(double size, QFont::Weight weight = QFont::Normal);
// What a dialog's texts are written in unless styled otherwise.
QFont body();
// Dense choices: check and radio options in rows.
QFont option();
// The small body style, a point below the body: hints and secondary lines.
QFont smallBody();
// A dialog's heading above its content, half as large again as the body.
QFont heading();

// A label in the small body style and the palette's secondary text colour.
QLabel* smallText(const QString& text, QWidget* parent = nullptr);

// The shortest decimal form with at least one decimal: 2 → "2.0", 1.25 → "1.25".
QString decimalText(double value);

} // namespace hl::dialog_style
