#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;
class QPalette;

namespace hl {

// The compact progress bar of table cells: 15 pixels high, corners of
// radius 2, the fraction (clamped to 0..1) filled in the colour over a track
// of the text colour at 8%, and the text centred on it (10.5 pt, weight 600,
// black at 87%). The bar spans the rectangle's width, centred vertically.
void paintCellProgress(QPainter& painter, const QRect& rect, double fraction, const QColor& color,
                       const QString& text, const QPalette& palette);

// The same bar as a widget, for places outside a table.
class CellProgress : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 15;

    explicit CellProgress(QWidget* parent = nullptr);

    void setValue(double fraction, const QColor& color, const QString& text);
    double value() const { return m_fraction; }
    QColor color() const { return m_color; }
    QString text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction = 0;
    QColor m_color;
    QString m_text;
};

} // namespace hl
