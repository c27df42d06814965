#pragma once

#include <QList>
#include <QWidget>

#include <cstdint>

namespace hl {

// A torrent's piece map as rows of small squares, one per map cell, wrapped
// to the available width. Its height follows from the width (rows × pitch).
class PieceGrid : public QWidget {
    Q_OBJECT
public:
    explicit PieceGrid(int cellSize = 9, int gap = 2, QWidget* parent = nullptr);

    void setPieceMap(const QList<std::int64_t>& map);
    const QList<std::int64_t>& pieceMap() const { return m_map; }

    int pitch() const { return m_cell + m_gap; }
    int columnsFor(int width) const;
    int rowsFor(int width) const;
    // The square of cell i at the given width.
    QRectF cellRect(qsizetype index, int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<std::int64_t> m_map;
    int m_cell;
    int m_gap;
};

} // namespace hl
