#pragma once

#include "app/ui/icons/icons.h"
#include "app/ui/widgets/dense_table.h"
#include "engine/engine_models.h"

namespace hl {

// The Name column's cell: a 14-pixel state icon in the state's colour, a
// 6-pixel gap, then the name on one line cut with an ellipsis.
struct NameCell {
    static constexpr int kIconSize = 14;
    static constexpr int kGap = 6;

    static Icon iconFor(TorrentState state);
    static void paint(QPainter& painter, const QRect& content, const TorrentStatus& status,
                      const CellPaintContext& context);
};

} // namespace hl
