#pragma once

#include "app/ui/widgets/dense_table.h"
#include "models/provider_models.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

namespace hl {

class AggregatorController;

// One row of the provider monitor: the provider with the figures its cells
// show, worked out once per rebuild rather than once per painted cell.
struct ProviderRow {
    TorrentProvider provider;
    ProviderHealth health;
    int score = 0;
    HealthStatus status = HealthStatus::unknown;
    int items = 0;
    bool refreshing = false;

    static ProviderRow of(const TorrentProvider& provider, const AggregatorController& aggregator);
};

using ProviderCol = TableCol<ProviderRow>;

// The monitor's 13 columns, left to right, at their initial widths.
QList<ProviderCol> providerColumns();

// Cell texts and colours whose rules are more than a formatter call.
namespace provider_cells {
QColor statusColor(HealthStatus status);
QString statusTooltip(const ProviderRow& row);
QColor scoreColor(int score);
QString kindText(ProviderKind kind);
QString uptimeText(const ProviderRow& row);
QString latencyText(const ProviderRow& row);
QString seedsText(const ProviderRow& row);
QString newestText(const ProviderRow& row);
QString checkedText(const ProviderRow& row);
// The address without its user info, query (API keys, passkeys) or fragment.
QString urlText(const TorrentProvider& provider);
// The error of the last check, with the provider's address and key masked
// should the text quote them; empty when the last check did not fail.
QString lastError(const ProviderRow& row);

// The small switch of the Follow and Monitor cells: where it sits in a
// cell's content rectangle, and how it is drawn.
QRect switchRect(const QRect& content);
void paintSwitch(QPainter& painter, const QRect& box, bool on, const QPalette& palette);
} // namespace provider_cells

} // namespace hl
