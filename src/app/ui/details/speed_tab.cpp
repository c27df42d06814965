/*
 * Wraps a speed graph. On each refresh it sets the graph's time span from the controller's poll
 * interval. It sets the history from the torrent's hash, or uses the session's history when the
 * details are null.
 */
#include "app/ui/details/speed_tab.h"

#include "app/ui/graphs/speed_graph.h"
#include "state/torrent_controller.h"

#include <QVBoxLayout>

#include <algorithm>

namespace hl {

SpeedTab::SpeedTab(DetailsPageContext context, QWidget* parent) : DetailsPage(std::move(context), parent)
{
    setObjectName(QStringLiteral("speedTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_graph = new SpeedGraph(this);
    m_graph->setObjectName(QStringLiteral("speedGraph"));
    layout->addWidget(m_graph);
}

std::int64_t SpeedTab::windowSeconds(std::int64_t pollIntervalMs)
{
    const std::int64_t ms = std::max<std::int64_t>(0, pollIntervalMs);
    // The slot count times the interval in ms, rounded to the nearest second; negative intervals
    // count as 0. With 60 slots at 1500 ms this gives (90000 + 500) / 1000 = 90.
    return (SpeedGraph::kSlots * ms + 500) / 1000;
}

void SpeedTab::refresh(const TorrentDetails* details)
{
    const TorrentController& controller = torrents();
    m_graph->setWindowSeconds(windowSeconds(controller.pollIntervalMs()));
    m_graph->setHistory(details != nullptr ? controller.torrentHistory(details->status.hash) : controller.history());
}

} // namespace hl
