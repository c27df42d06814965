#pragma once

#include "app/ui/ui_context.h"
#include "engine/engine_models.h"

class QAction;
class QMenu;
class QWidget;

namespace hl {

// The per-torrent context menu of the torrent list, built after the
// secondary click has settled the selection. Single-torrent items are
// enabled only when exactly one torrent is selected. An item acts only while
// the context's screen is still shown, and single-torrent items only while
// the clicked torrent still exists. Each action's objectName is its value
// ("open", "reveal", "magnet", ...). The caller opens (and frees) the menu.
QMenu* buildTorrentMenu(const UiContext& context, const TorrentStatus& clicked, QWidget* parent);

// The menu's item with the given value, or null.
QAction* torrentMenuAction(QMenu* menu, const QString& value);

} // namespace hl
