#pragma once

#include <QLayout>
#include <QList>

namespace hl {

// Lays cards out in rows of equal columns: as many columns as fit when no
// card is wider than the maximum, the cards sharing the row's width, every
// card the same height.
class CardGridLayout : public QLayout {
public:
    CardGridLayout(int maxCardWidth, int cardHeight, int spacing, QWidget* parent = nullptr);
    ~CardGridLayout() override;

    // The number of columns for a row of that width.
    int columnsFor(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int visibleCount() const;

    QList<QLayoutItem*> m_items;
    int m_maxWidth;
    int m_height;
    int m_spacing;
};

} // namespace hl
