/*
 * Places a layout's items as a grid of equal cards with a fixed height. It uses as many columns as
 * needed to keep each card no wider than the maximum, and stretches the cards to fill the width.
 * Items that report themselves empty are skipped, so hidden widgets leave no gap. heightForWidth,
 * sizeHint and setGeometry all use columnsFor, so the reported height always matches the
 * arrangement that setGeometry produces.
 */
#include "app/ui/sites/card_grid_layout.h"

#include <QWidget>

#include <algorithm>

namespace hl {

CardGridLayout::CardGridLayout(int maxCardWidth, int cardHeight, int spacing, QWidget* parent)
    : QLayout(parent), m_maxWidth(std::max(1, maxCardWidth)), m_height(cardHeight), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

CardGridLayout::~CardGridLayout()
{
    // The layout owns its items and deletes them when it is destroyed.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void CardGridLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem* CardGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

int CardGridLayout::visibleCount() const
{
    return static_cast<int>(std::count_if(m_items.cbegin(), m_items.cend(), [](QLayoutItem* i) { return !i->isEmpty(); }));
}

int CardGridLayout::columnsFor(int width) const
{
    // The fewest columns that keep every card within the maximum width.
    const int columns = (width + m_spacing + m_maxWidth + m_spacing - 1) / (m_maxWidth + m_spacing);
    return std::max(1, columns);
}

int CardGridLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int cards = visibleCount();
    if (cards == 0)
        return m.top() + m.bottom();
    const int columns = columnsFor(width - m.left() - m.right());
    // Rounds up, so a partly filled last row still counts. Gaps are added between rows only.
    const int rows = (cards + columns - 1) / columns;
    return rows * m_height + (rows - 1) * m_spacing + m.top() + m.bottom();
}

QSize CardGridLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    // The preferred width is one maximum-width card.
    const int width = m_maxWidth + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize CardGridLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    // A minimum width of 1 lets the layout shrink down to a single narrow column.
    return {m.left() + m.right() + 1, m.top() + m.bottom()};
}

void CardGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int columns = columnsFor(area.width());
    // Integer division can leave a few pixels unused at the right. Clamping to 1 keeps cards valid
    // when the area is narrower than the gaps.
    const int cardWidth = std::max(1, (area.width() - (columns - 1) * m_spacing) / columns);
    int index = 0;
    for (QLayoutItem* item : std::as_const(m_items)) {
        // Skipped items do not take up an index, so the visible cards that follow move up to fill
        // the gap.
        if (item->isEmpty())
            continue;
        const int column = index % columns;
        const int row = index / columns;
        item->setGeometry(QRect(area.x() + column * (cardWidth + m_spacing), area.y() + row * (m_height + m_spacing),
                                cardWidth, m_height));
        ++index;
    }
}

} // namespace hl
