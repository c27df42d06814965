/*
 * A wrapping row layout. arrange walks the items in order, skipping empty ones, and places each
 * after the previous with the horizontal spacing. It starts a new row, lower by the vertical
 * spacing, when the next item would pass the right edge. The same walk answers heightForWidth
 * without moving anything and places items in setGeometry, so the measured and real heights agree.
 * sizeHint assumes a single row.
 */
#include "app/ui/dialogs/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace hl {

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), m_horizontal(horizontalSpacing), m_vertical(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items and deletes them; takeAt returns null once the list is empty,
    // ending the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The preferred size puts everything on one row: all widths plus the spacings between
        // them, and the tallest height.
        width += (width > 0 ? m_horizontal : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FlowLayout::minimumSize() const
{
    // The minimum is the largest single item, since any item can stand on a row of its own.
    QSize size;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    bool rowEmpty = true;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        QSize size = item->sizeHint();
        // An item wider than the area is narrowed to it (at least 1 pixel); a height-for-width
        // item then gets the height for that narrowed width.
        size.setWidth(std::min(size.width(), std::max(1, area.width())));
        if (item->hasHeightForWidth())
            size.setHeight(item->heightForWidth(size.width()));
        // The first item of a row never wraps. Example: for an area spanning x 0 to 199, x at 150,
        // spacing 8 and an item 50 wide, 150 + 8 + 50 = 208 > 200, so the item starts a new row.
        if (!rowEmpty && x + m_horizontal + size.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + m_vertical;
            rowHeight = 0;
            rowEmpty = true;
        }
        if (!rowEmpty)
            x += m_horizontal;
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
        rowEmpty = false;
    }
    const QMargins m = contentsMargins();
    // The bottom of the last row, measured from the rect's top, plus the bottom margin; the top
    // margin is already counted in y.
    return y + rowHeight - rect.y() + m.bottom();
}

} // namespace hl
