#pragma once

#include "engine/engine_models.h"

#include <QColor>
#include <QIcon>
#include <QString>

class QFont;
class QPainter;
class QRect;

namespace hl::prio_label {

// "Don't Download", "Low", "Normal", "High".
QString text(FilePriority priority);
// Grey, orange, green and blue, in the same order.
QColor color(FilePriority priority);
// The priorities as a menu lists them: High first.
QList<FilePriority> menuOrder();

// An 8-pixel dot and the text in the priority's colour, weight 600,
// vertically centred in the rectangle.
void paint(QPainter& painter, const QRect& rect, FilePriority priority, const QFont& font);
// The dot alone, for menu items.
QIcon dotIcon(FilePriority priority);

} // namespace hl::prio_label
