#pragma once

#include <QMenu>

namespace hl {

// A context menu whose items are 30 pixels high with 16-pixel icons. It
// deletes itself when it closes.
QMenu* makeTallMenu(QWidget* parent);

} // namespace hl
