#pragma once

#include "models/provider_models.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace hl {

// One drawn bar of the health chart.
struct HealthBar {
    QRectF rect;
    QColor color;
};

// A provider's response time per check as bars, newest at the right edge:
// green for a successful check, scaled to the slowest check (at least
// 500 ms); a full-height red bar for a failed one. The width holds 96
// slots, so a short history leaves the left part empty.
class HealthChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlots = 96;
    static constexpr std::int64_t kMinScaleMs = 500;

    explicit HealthChart(QWidget* parent = nullptr);

    // Oldest first, as the aggregator keeps them.
    void setChecks(QList<ProviderCheck> checks);
    const QList<ProviderCheck>& checks() const { return m_checks; }

    // The bars for these checks in an area of this size, oldest first.
    static QList<HealthBar> barsFor(const QList<ProviderCheck>& checks, const QSizeF& size);
    QList<HealthBar> bars() const { return barsFor(m_checks, size()); }

    QSize sizeHint() const override { return {400, 100}; }
    QSize minimumSizeHint() const override { return {96, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<ProviderCheck> m_checks;
};

} // namespace hl
