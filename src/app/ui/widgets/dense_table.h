#pragma once

#include "app/ui/widgets/table_sort_key.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace hl {

class DenseTableHeader;

// What a custom cell painter gets besides the row: the table's palette and
// body font, and whether the row is selected.
struct CellPaintContext {
    const QWidget* widget = nullptr;
    QPalette palette;
    QFont font;
    bool selected = false;
    int displayRow = 0;
};

// One column of a DenseTable. `width` is the current width and changes when
// the user drags the column's grip; the table keeps its columns (and so the
// widths) for as long as the table lives. Every column has `text` or `cell`;
// `cell` paints into the cell's content rectangle (inside the 6-pixel
// padding) and wins over `text`. Without `sortKey` the column sorts by its
// lower-cased text; with neither the caller's order stands.
template <class Row>
struct TableCol {
    QString id;
    QString title;
    double width = 100;
    double minWidth = 40;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    std::function<QString(const Row&)> text{};
    std::function<void(QPainter&, const QRect&, const Row&, const CellPaintContext&)> cell{};
    std::function<SortKey(const Row&)> sortKey{};
    QString tooltip{};
};

// Paints a text cell's content: one line, cut with an ellipsis, in the
// painter's current pen and font.
void paintTextCell(QPainter& painter, const QRect& content, const QString& text, Qt::Alignment align);

// The header facts the untyped part of the table needs about a column.
struct TableColumnInfo {
    QString id;
    QString title;
    QString tooltip;
    double width = 100;
    double minWidth = 40;
    Qt::Alignment align;
};

// The untyped body of every table of the app: a header with click-to-sort
// titles and resize grips, fixed-height rows of which only those in view are
// painted, and selection by the platform's modifier keys. The selection
// belongs to the owner: a click computes a new selection and hands it to
// onSelectionChanged, and the owner hands it back with setSelected. Use the
// typed front DenseTable<Row>.
class DenseTableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double kMaxColumnWidth = 2000;
    static constexpr int kHeaderHeight = 24;
    static constexpr int kCellPadding = 6;
    static constexpr int kGripWidth = 6;
    static constexpr double kBodyPointSize = 12;

    explicit DenseTableView(QWidget* parent = nullptr);
    ~DenseTableView() override;

    // --- selection (keys in a stable order: kept ones first, new ones after)
    void setSelected(const QList<QString>& keys);
    const QList<QString>& selectedKeys() const { return m_selected; }
    bool isSelected(const QString& key) const { return m_selectedSet.contains(key); }
    std::function<void(const QList<QString>&)> onSelectionChanged;
    const std::optional<QString>& anchor() const { return m_anchor; }

    // --- sorting
    void setSort(const QString& columnId, bool ascending);
    const QString& sortColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_ascending; }
    // What a click on a column's header does.
    void clickHeader(int column);

    // --- look
    void setEmptyText(const QString& text);
    const QString& emptyText() const { return m_emptyText; }
    void setRowHeight(int height);
    int rowHeight() const { return m_rowHeight; }

    // --- geometry, in viewport coordinates for rows and header coordinates
    // for columns (both scroll horizontally together)
    QWidget* header() const;
    int displayedRowCount() const { return rowCount(); }
    QString keyAtDisplayRow(int displayRow) const { return keyAt(displayRow); }
    int displayRowOfKey(const QString& key) const;
    int rowAt(const QPoint& viewportPos) const;
    QRect rowRect(int displayRow) const;
    int columnAt(int headerX) const;
    QRect headerSectionRect(int column) const;
    // The width a column is laid out at: its width, plus the surplus for the last.
    double displayedColumnWidth(int column) const;
    double naturalWidth() const;
    // How many rows the last paint of the body drew.
    int lastPaintedRowCount() const { return m_lastPainted; }

    // Resizing as a drag does it: adds delta to the width, clamped to
    // minWidth..2000.
    void resizeColumnBy(int column, double delta);

    // --- for the typed front
    virtual int columnCount() const = 0;
    virtual TableColumnInfo columnInfo(int column) const = 0;

protected:
    virtual int rowCount() const = 0;
    virtual QString keyAt(int displayRow) const = 0;
    virtual void paintCell(QPainter& painter, const QRect& content, int displayRow, int column,
                           const CellPaintContext& context) const = 0;
    virtual void setColumnWidth(int column, double width) = 0;
    // Whether the column paints its own cells (and so needs a clip).
    virtual bool hasCellPainter(int column) const = 0;
    // Recompute the display order after the rows or the sort changed.
    virtual void reorder() = 0;
    virtual void activateRow(int displayRow) = 0;
    virtual void rowMenu(int displayRow, const QPoint& globalPos) = 0;

    // After the rows changed: re-sorts, keeps the scroll position, repaints.
    void rowsChanged();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class DenseTableHeader;

    void updateScrollBars();
    void primaryClick(int displayRow, Qt::KeyboardModifiers modifiers);
    void secondaryClick(int displayRow, const QPoint& globalPos);
    void publishSelection(const QList<QString>& keys);
    void layoutHeader();
    void columnsResized();

    DenseTableHeader* m_header = nullptr;
    QList<QString> m_selected;
    QSet<QString> m_selectedSet;
    std::optional<QString> m_anchor;
    QString m_sortColumn;
    bool m_ascending = true;
    QString m_emptyText;
    int m_rowHeight = 22;
    int m_lastPainted = 0;
};

// A table over rows of type Row, keyed by a QString per row. Configure the
// columns once, then hand it rows and the selection on every rebuild.
template <class Row>
class DenseTable : public DenseTableView {
public:
    using Column = TableCol<Row>;

    explicit DenseTable(QWidget* parent = nullptr) : DenseTableView(parent) {}

    std::function<void(const Row&)> onActivate;
    std::function<void(const Row&, const QPoint& globalPos)> onRowMenu;

    void setKeyOf(std::function<QString(const Row&)> keyOf)
    {
        m_keyOf = std::move(keyOf);
        m_sortedBy.reset();
        rowsChanged();
    }

    void setColumns(QList<Column> columns)
    {
        m_columns = std::move(columns);
        m_sortedBy.reset();
        rowsChanged();
    }
    const QList<Column>& columns() const { return m_columns; }
    int columnIndex(const QString& id) const
    {
        for (int i = 0; i < m_columns.size(); ++i)
            if (m_columns[i].id == id)
                return i;
        return -1;
    }

    // The rows in the caller's order; the table shows them sorted.
    void setRows(QList<Row> rows)
    {
        m_rows = std::move(rows);
        rowsChanged();
    }
    const QList<Row>& rows() const { return m_rows; }

    // The row shown at a display position (after sorting).
    const Row& rowAtDisplay(int displayRow) const { return m_rows[m_order[displayRow]]; }
    // The text a column shows for a displayed row (empty for a paint-only column).
    QString cellText(int displayRow, int column) const
    {
        const Column& c = m_columns[column];
        return c.text ? c.text(rowAtDisplay(displayRow)) : QString();
    }
    QList<QString> displayedKeys() const
    {
        QList<QString> keys;
        keys.reserve(qsizetype(m_order.size()));
        for (int i : m_order)
            keys.append(m_keys[i]);
        return keys;
    }

    int columnCount() const override { return int(m_columns.size()); }
    TableColumnInfo columnInfo(int column) const override
    {
        const Column& c = m_columns[column];
        return {c.id, c.title, c.tooltip, c.width, c.minWidth, c.align};
    }

protected:
    int rowCount() const override { return int(m_order.size()); }
    QString keyAt(int displayRow) const override { return m_keys[m_order[displayRow]]; }

    void paintCell(QPainter& painter, const QRect& content, int displayRow, int column,
                   const CellPaintContext& context) const override
    {
        const Column& c = m_columns[column];
        const Row& row = rowAtDisplay(displayRow);
        if (c.cell)
            c.cell(painter, content, row, context);
        else if (c.text)
            paintTextCell(painter, content, c.text(row), c.align);
    }

    void setColumnWidth(int column, double width) override { m_columns[column].width = width; }
    bool hasCellPainter(int column) const override { return bool(m_columns[column].cell); }

    void reorder() override
    {
        std::vector<QString> previousKeys;
        previousKeys.swap(m_keys);
        m_keys.resize(size_t(m_rows.size()));
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            m_keys[size_t(i)] = m_keyOf ? m_keyOf(m_rows[i]) : QString::number(i);
        const int column = columnIndex(sortColumn());
        const Column* c = column >= 0 ? &m_columns[column] : nullptr;
        if (!c || (!c->sortKey && !c->text)) {
            m_order.resize(m_keys.size());
            for (size_t i = 0; i < m_order.size(); ++i)
                m_order[i] = int(i);
            m_sortedBy.reset();
            return;
        }
        std::vector<SortKey> keys;
        keys.reserve(m_keys.size());
        for (const Row& row : m_rows)
            keys.push_back(c->sortKey ? c->sortKey(row) : SortKey(c->text(row).toLower()));
        // A poll mostly brings the same rows in the same order with the same
        // order of keys: then the previous order stands.
        const bool sameSort = m_sortedBy && *m_sortedBy == sortColumn() && m_sortedAscending == sortAscending();
        if (sameSort && previousKeys == m_keys && isSortedOrder(keys, m_order, sortAscending()))
            return;
        m_order = sortedOrder(keys, sortAscending());
        m_sortedBy = sortColumn();
        m_sortedAscending = sortAscending();
    }

    // The callbacks get a copy: an owner may rebuild the rows inside them.
    void activateRow(int displayRow) override
    {
        if (onActivate) {
            const Row row = rowAtDisplay(displayRow);
            onActivate(row);
        }
    }

    void rowMenu(int displayRow, const QPoint& globalPos) override
    {
        if (onRowMenu) {
            const Row row = rowAtDisplay(displayRow);
            onRowMenu(row, globalPos);
        }
    }

private:
    QList<Row> m_rows;
    QList<Column> m_columns;
    std::function<QString(const Row&)> m_keyOf;
    std::vector<QString> m_keys;
    std::vector<int> m_order;
    std::optional<QString> m_sortedBy; // what m_order was sorted by, if sorted
    bool m_sortedAscending = true;
};

} // namespace hl
