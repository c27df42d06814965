#pragma once

#include <QWidget>

namespace hl {

class DenseTableView;

// The header row of a DenseTableView: titles with the sort arrow, and a
// resize grip at the right edge of every column. It scrolls horizontally
// with the body.
class DenseTableHeader : public QWidget {
    Q_OBJECT
public:
    explicit DenseTableHeader(DenseTableView* table);

    // The column whose grip is under x (header coordinates), or -1.
    int gripAt(int x) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    DenseTableView* m_table;
    int m_dragColumn = -1;
    int m_pressColumn = -1;
    double m_lastX = 0;
};

} // namespace hl
