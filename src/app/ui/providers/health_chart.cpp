/*
 * Turns a provider's check history into coloured bars and paints them. setChecks stores the list
 * and schedules a repaint. paintEvent fills the background, then draws the rectangles from
 * barsFor, a static function of the checks and the widget size that keeps no state of its own.
 */
#include "app/ui/providers/health_chart.h"

#include "app/ui/theme.h"

#include <QPainter>

#include <algorithm>

namespace hl {

HealthChart::HealthChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("healthChart"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void HealthChart::setChecks(QList<ProviderCheck> checks)
{
    // Skips the repaint when the list is unchanged.
    if (checks == m_checks)
        return;
    m_checks = std::move(checks);
    update();
}

QList<HealthBar> HealthChart::barsFor(const QList<ProviderCheck>& checks, const QSizeF& size)
{
    QList<HealthBar> bars;
    if (checks.isEmpty() || size.width() <= 0 || size.height() <= 0)
        return bars;
    // Only as many checks as there are slots fit; the oldest give way.
    const qsizetype n = std::min<qsizetype>(checks.size(), kSlots);
    const qsizetype first = checks.size() - n;
    // Failed bars stand full height whatever they took; a 20-second time-out
    // in the scale would flatten every successful bar to nothing.
    std::int64_t scale = kMinScaleMs;
    for (qsizetype i = first; i < checks.size(); ++i)
        if (checks[i].ok)
            scale = std::max(scale, checks[i].ms);

    const double slot = size.width() / kSlots;
    // Leaves one pixel between neighbouring slots. Once slots are under two pixels wide, the bar
    // is held at one pixel.
    const double barWidth = std::max(slot - 1, 1.0);
    const double height = size.height();
    QColor ok = HlColors::upload;
    ok.setAlphaF(0.8f);
    QColor failed = HlColors::error;
    failed.setAlphaF(0.6f);
    bars.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const ProviderCheck& check = checks[first + i];
        // Bars are right-aligned. With 3 checks and 96 slots, the oldest lands in slot 93 and the
        // newest in slot 95, so the slots to their left stay empty.
        const double x = double(i - n + kSlots) * slot;
        // Negative times count as zero. For example, 250 ms against a 500 ms scale in a 100 px
        // area gives 50 px. Anything under 2 px is raised to 2, so even a very fast check stays
        // visible.
        const double h = check.ok ? std::max(double(std::max<std::int64_t>(check.ms, 0)) / double(scale) * height, 2.0)
                                  : height;
        bars.append({QRectF(x, height - h, barWidth, h), check.ok ? ok : failed});
    }
    return bars;
}

void HealthChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), surfaceContainerLow(palette()));
    for (const HealthBar& bar : bars())
        painter.fillRect(bar.rect, bar.color);
}

} // namespace hl
