#pragma once

#include <QStringList>
#include <QWidget>

namespace hl {

// A row of joined choices of which exactly one is selected.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QStringList segments, QWidget* parent = nullptr);

    const QStringList& segments() const { return m_segments; }
    int currentIndex() const { return m_current; }
    // Selects without reporting; out-of-range indices are ignored.
    void setCurrentIndex(int index);
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // A segment the user chose.
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int index);
    int segmentWidth() const;

    QStringList m_segments;
    int m_current = 0;
};

} // namespace hl
