#pragma once

#include "models/torrent_types.h"

#include <QList>
#include <QWidget>

#include <cstdint>

namespace hl {

// Download and upload rates over time: a legend with the latest rates and
// the peak, then two filled curves on a five-line grid. The newest sample
// sits at the right edge; a history shorter than the window starts part-way
// across.
class SpeedGraph : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlots = 300;

    explicit SpeedGraph(QWidget* parent = nullptr);

    // Oldest sample first; only the newest kSlots are drawn.
    void setHistory(const QList<SpeedSample>& history);
    // The span of time the full width stands for, shown in the legend.
    void setWindowSeconds(std::int64_t seconds);

    const QList<SpeedSample>& history() const { return m_history; }
    std::int64_t windowSeconds() const { return m_windowSeconds; }
    std::int64_t peak() const;

    QString downloadLegend() const;
    QString uploadLegend() const;
    // "Peak 1.0 kB/s   ·   300s window"
    QString peakText() const;

    // Where the curves are drawn, in widget coordinates.
    QRectF plotRect() const;
    // The highest value the plot's top edge stands for.
    double plotTop() const;
    // The point of sample i (0 = oldest shown) inside a plot of size w × h.
    QPointF pointFor(qsizetype index, std::int64_t value, double w, double h) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct HeaderItem {
        QString text;
        QColor swatch; // invalid: no swatch, secondary text
        QRectF box;
    };
    QList<HeaderItem> headerItems(double width) const;
    double headerBottom() const;
    void paintPlot(QPainter& painter, const QRectF& plot) const;

    QList<SpeedSample> m_history;
    std::int64_t m_windowSeconds = kSlots;
};

} // namespace hl
