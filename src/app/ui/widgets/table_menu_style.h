#pragma once

class QMenu;
class QStyle;

namespace hl {

// The look of the context menus opened from tables: 30-pixel rows with a
// 16-pixel icon before each text. One shared style object for all menus.
QStyle* tableMenuStyle();
void applyTableMenuStyle(QMenu* menu);

} // namespace hl
