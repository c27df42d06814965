#pragma once

#include "app/ui/widgets/dense_table.h"

namespace hl {

inline constexpr Qt::Alignment kCellLeft = Qt::AlignLeft | Qt::AlignVCenter;
inline constexpr Qt::Alignment kCellRight = Qt::AlignRight | Qt::AlignVCenter;
inline constexpr Qt::Alignment kCellCentre = Qt::AlignCenter;

// A column descriptor with its layout set; the caller adds text, cell and sort key.
template <class Row>
TableCol<Row> column(const QString& id, const QString& title, double width, Qt::Alignment align = kCellLeft,
                     double minWidth = 40)
{
    TableCol<Row> c;
    c.id = id;
    c.title = title;
    c.width = width;
    c.minWidth = minWidth;
    c.align = align;
    return c;
}

} // namespace hl
