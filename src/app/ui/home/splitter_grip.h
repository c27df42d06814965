#pragma once

#include <QWidget>

namespace hl {

// A 5-pixel grip with a 1-pixel divider in its middle; a drag reports its
// movement along the axis since the last report.
class SplitterGrip : public QWidget {
    Q_OBJECT
public:
    explicit SplitterGrip(Qt::Orientation orientation, QWidget* parent = nullptr);

signals:
    void dragged(int delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int along(const QPointF& point) const;

    Qt::Orientation m_orientation;
    bool m_dragging = false;
    int m_last = 0;
};

} // namespace hl
