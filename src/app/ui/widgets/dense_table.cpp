/*
 * Implements a lightweight virtual table on QAbstractScrollArea. Rows come from rowCount and
 * keyAt, columns from columnInfo, and cells from paintCell, and only the rows inside the viewport
 * are painted. The selection is held as keys, both in order and as a set, so it survives
 * reordering. Clicks do not store a new selection; they build the next list and pass it to
 * onSelectionChanged, and it takes effect only when setSelected is called. A separate header
 * widget sits in the top viewport margin and follows the viewport whenever it moves. Sorting, row
 * changes and column resizes each end by refreshing the scroll ranges, the header and the
 * viewport.
 */
#include "app/ui/widgets/dense_table.h"

#include "app/ui/fonts.h"

#include "app/ui/widgets/dense_table_header.h"
#include "app/ui/widgets/table_text_cache.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace hl {

void paintTextCell(QPainter& painter, const QRect& content, const QString& text, Qt::Alignment align)
{
    TableTextCache::instance().draw(painter, content, text, align);
}

DenseTableView::DenseTableView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setObjectName("table");
    // Clicks on the viewport give focus to the view itself.
    viewport()->setFocusProxy(this);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(false);
    m_header = new DenseTableHeader(this);
    // Reserves a strip of header height above the viewport, and layoutHeader places the header
    // there.
    setViewportMargins(0, kHeaderHeight, 0, 0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(m_rowHeight);
    horizontalScrollBar()->setSingleStep(20);
}

DenseTableView::~DenseTableView() = default;

QWidget* DenseTableView::header() const
{
    return m_header;
}

void DenseTableView::setSelected(const QList<QString>& keys)
{
    QSet<QString> set;
    QList<QString> ordered;
    set.reserve(keys.size());
    for (const QString& key : keys)
        if (!set.contains(key)) {
            set.insert(key);
            ordered.append(key);
        }
    if (ordered == m_selected)
        return;
    m_selected = std::move(ordered);
    m_selectedSet = std::move(set);
    viewport()->update();
}

void DenseTableView::setSort(const QString& columnId, bool ascending)
{
    m_sortColumn = columnId;
    m_ascending = ascending;
    reorder();
    m_header->update();
    viewport()->update();
}

void DenseTableView::clickHeader(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    const QString id = columnInfo(column).id;
    // Clicking the current sort column flips its direction. Clicking any other column sorts it
    // ascending.
    setSort(id, id == m_sortColumn ? !m_ascending : true);
}

void DenseTableView::setEmptyText(const QString& text)
{
    if (text == m_emptyText)
        return;
    m_emptyText = text;
    // The placeholder is drawn only when there are no rows, so otherwise no repaint is needed.
    if (rowCount() == 0)
        viewport()->update();
}

void DenseTableView::setRowHeight(int height)
{
    // Clamped to at least 1, because rowAt and paintEvent divide by the row height.
    m_rowHeight = std::max(1, height);
    verticalScrollBar()->setSingleStep(m_rowHeight);
    updateScrollBars();
    viewport()->update();
}

int DenseTableView::displayRowOfKey(const QString& key) const
{
    const int count = rowCount();
    for (int i = 0; i < count; ++i)
        if (keyAt(i) == key)
            return i;
    return -1;
}

int DenseTableView::rowAt(const QPoint& viewportPos) const
{
    if (viewportPos.y() < 0)
        return -1;
    // Example: y 10, scroll 45 and row height 20 give row 2. A point below the last row returns
    // -1.
    const int row = (viewportPos.y() + verticalScrollBar()->value()) / m_rowHeight;
    return row < rowCount() ? row : -1;
}

QRect DenseTableView::rowRect(int displayRow) const
{
    return {0, displayRow * m_rowHeight - verticalScrollBar()->value(), viewport()->width(), m_rowHeight};
}

int DenseTableView::columnAt(int headerX) const
{
    for (int c = 0; c < columnCount(); ++c) {
        const QRect section = headerSectionRect(c);
        if (headerX >= section.left() && headerX <= section.right())
            return c;
    }
    return -1;
}

QRect DenseTableView::headerSectionRect(int column) const
{
    double left = -horizontalScrollBar()->value();
    for (int c = 0; c < column; ++c)
        left += displayedColumnWidth(c);
    // Both edges are rounded from the running double sum, so neighbouring sections meet without
    // gaps or overlap. This matches the spans computed in paintEvent.
    const int x = int(std::lround(left));
    const int right = int(std::lround(left + displayedColumnWidth(column)));
    return {x, 0, right - x, kHeaderHeight};
}

double DenseTableView::naturalWidth() const
{
    double sum = 0;
    for (int c = 0; c < columnCount(); ++c)
        sum += columnInfo(c).width;
    return sum;
}

double DenseTableView::displayedColumnWidth(int column) const
{
    const double width = columnInfo(column).width;
    if (column != columnCount() - 1)
        return width;
    // The last column absorbs any spare viewport width. Widths of 100 and 150 in a 300-pixel
    // viewport display the last column at 200. A column never shows narrower than its own width.
    return width + std::max(0.0, viewport()->width() - naturalWidth());
}

void DenseTableView::resizeColumnBy(int column, double delta)
{
    if (column < 0 || column >= columnCount())
        return;
    const TableColumnInfo info = columnInfo(column);
    // The new width is clamped between the column's minWidth and kMaxColumnWidth.
    setColumnWidth(column, std::clamp(info.width + delta, info.minWidth, kMaxColumnWidth));
    columnsResized();
}

void DenseTableView::rowsChanged()
{
    reorder();
    updateScrollBars();
    m_header->update();
    viewport()->update();
}

void DenseTableView::columnsResized()
{
    updateScrollBars();
    m_header->update();
    viewport()->update();
}

void DenseTableView::updateScrollBars()
{
    const QSize area = viewport()->size();
    verticalScrollBar()->setPageStep(area.height());
    // The range is total row height minus the viewport height, and never below 0.
    verticalScrollBar()->setRange(0, std::max(0, rowCount() * m_rowHeight - area.height()));
    horizontalScrollBar()->setPageStep(area.width());
    // Uses the natural width, rounded up, so stretching the last column never creates horizontal
    // scrolling.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(naturalWidth())) - area.width()));
}

void DenseTableView::layoutHeader()
{
    const QRect area = viewport()->geometry();
    // Sits directly above the viewport at the same width, so it follows when a vertical scroll bar
    // narrows the viewport.
    m_header->setGeometry(area.left(), area.top() - kHeaderHeight, area.width(), kHeaderHeight);
}

void DenseTableView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    layoutHeader();
}

void DenseTableView::scrollContentsBy(int, int)
{
    // The scroll deltas are ignored. paintEvent reads the scroll bar values directly, so a full
    // repaint of the header and rows is enough.
    m_header->update();
    viewport()->update();
}

bool DenseTableView::viewportEvent(QEvent* event)
{
    // The viewport moves when scroll bars appear; the header follows it.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        layoutHeader();
    return QAbstractScrollArea::viewportEvent(event);
}

void DenseTableView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPalette& pal = palette();
    const QRect area = viewport()->rect();
    painter.fillRect(area, pal.color(QPalette::Base));
    QFont body = font();
    body.setPointSizeF(fonts::points(kBodyPointSize));
    painter.setFont(body);

    const int count = rowCount();
    if (count == 0) {
        // m_lastPainted counts the rows drawn in the last paint; it is 0 when the table is empty.
        m_lastPainted = 0;
        painter.setPen(pal.color(QPalette::PlaceholderText));
        painter.drawText(area.adjusted(24, 0, -24, 0), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
        return;
    }

    const int scrollY = verticalScrollBar()->value();
    const int scrollX = horizontalScrollBar()->value();
    const int first = std::max(0, scrollY / m_rowHeight);
    // Example: scroll 45, viewport 100 and row height 20 paint rows 2 to 7, with row 7 partly
    // visible.
    const int last = std::min(count - 1, (scrollY + area.height() - 1) / m_rowHeight);

    QColor selectedTint = pal.color(QPalette::Highlight);
    selectedTint.setAlphaF(0.22f);
    QColor oddTint = pal.color(QPalette::Text);
    oddTint.setAlphaF(0.025f);
    const QColor textColor = pal.color(QPalette::Text);

    // Column positions once per paint; only columns in view are painted.
    const int columns = columnCount();
    std::vector<std::pair<int, int>> spans;
    spans.reserve(size_t(columns));
    double left = -scrollX;
    for (int c = 0; c < columns; ++c) {
        const double width = displayedColumnWidth(c);
        const int x = int(std::lround(left));
        spans.emplace_back(x, int(std::lround(left + width)) - x);
        left += width;
    }

    CellPaintContext context;
    context.widget = this;
    context.palette = pal;
    context.font = body;

    for (int row = first; row <= last; ++row) {
        const QRect rowBox(0, row * m_rowHeight - scrollY, area.width(), m_rowHeight);
        const QString key = keyAt(row);
        const bool selected = m_selectedSet.contains(key);
        // The selection tint takes the place of odd-row striping on selected rows.
        if (selected)
            painter.fillRect(rowBox, selectedTint);
        else if (row % 2 == 1)
            painter.fillRect(rowBox, oddTint);
        context.selected = selected;
        context.displayRow = row;
        for (int c = 0; c < columns; ++c) {
            const auto [x, width] = spans[size_t(c)];
            // Columns lying wholly outside the viewport are skipped.
            if (x + width <= 0 || x >= area.width())
                continue;
            const QRect cell(x, rowBox.top(), width, m_rowHeight);
            const QRect content = cell.adjusted(kCellPadding, 0, -kCellPadding, 0);
            // Text cells are elided to fit; only painted cells need a clip
            // and a painter state of their own.
            if (hasCellPainter(c)) {
                painter.save();
                painter.setClipRect(cell);
                painter.setPen(textColor);
                paintCell(painter, content, row, c, context);
                painter.restore();
            } else {
                // The pen is set only if an earlier painted cell left it changed, which avoids a
                // state change on every cell.
                if (painter.pen().color() != textColor)
                    painter.setPen(textColor);
                paintCell(painter, content, row, c, context);
            }
        }
    }
    m_lastPainted = last - first + 1;
}

void DenseTableView::mousePressEvent(QMouseEvent* event)
{
    // Focus is taken before the hit test, so a click on empty space still focuses the table.
    setFocus(Qt::MouseFocusReason);
    const int row = rowAt(event->position().toPoint());
    if (row < 0)
        return;
    if (event->button() == Qt::LeftButton)
        primaryClick(row, event->modifiers());
    else if (event->button() == Qt::RightButton)
        secondaryClick(row, event->globalPosition().toPoint());
}

void DenseTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int row = rowAt(event->position().toPoint());
    if (row >= 0)
        activateRow(row);
}

void DenseTableView::mouseReleaseEvent(QMouseEvent* event)
{
    // Clicks act on press; the release is ours all the same.
    event->accept();
}

void DenseTableView::keyPressEvent(QKeyEvent* event)
{
    // No keys of its own (not even scrolling): they go on to the page, whose
    // shortcuts act on the selection.
    event->ignore();
}

void DenseTableView::primaryClick(int displayRow, Qt::KeyboardModifiers modifiers)
{
    const QString key = keyAt(displayRow);
    // Qt reports the macOS Command key as Control, so one test serves both.
    const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = modifiers & Qt::ShiftModifier;
    // A Shift range needs an anchor that is still among the rows. If the anchor is gone, the click
    // falls through to the Command or plain branch.
    const int anchorRow = shift && m_anchor ? displayRowOfKey(*m_anchor) : -1;

    QList<QString> next;
    if (anchorRow >= 0) {
        QSet<QString> members;
        // Control with Shift adds the range to the current selection, while plain Shift replaces
        // it. Example: anchor on row 2, then Shift-click on row 5, selects rows 2 to 5. The anchor
        // does not move, so further Shift-clicks pivot on the same row.
        if (modifiers & Qt::ControlModifier) {
            next = m_selected;
            members = m_selectedSet;
        }
        for (int r = std::min(anchorRow, displayRow); r <= std::max(anchorRow, displayRow); ++r) {
            const QString k = keyAt(r);
            if (!members.contains(k)) {
                members.insert(k);
                next.append(k);
            }
        }
    } else if (command) {
        next = m_selected;
        // Toggles the row: removes it if it is selected, otherwise appends it. The row becomes the
        // new anchor.
        if (!next.removeOne(key))
            next.append(key);
        m_anchor = key;
    } else {
        next = {key};
        m_anchor = key;
    }
    publishSelection(next);
}

void DenseTableView::secondaryClick(int displayRow, const QPoint& globalPos)
{
    const QString key = keyAt(displayRow);
    // Right-clicking an unselected row selects only that row. Right-clicking a selected row keeps
    // the whole selection for the menu.
    if (!m_selectedSet.contains(key)) {
        m_anchor = key;
        publishSelection({key});
    }
    // The owner may have rebuilt the rows while taking the selection.
    const int row = displayRow < rowCount() && keyAt(displayRow) == key ? displayRow : displayRowOfKey(key);
    if (row >= 0)
        rowMenu(row, globalPos);
}

void DenseTableView::publishSelection(const QList<QString>& keys)
{
    // Without a callback, clicks change nothing. m_selected changes only through setSelected.
    if (onSelectionChanged)
        onSelectionChanged(keys);
}

} // namespace hl
