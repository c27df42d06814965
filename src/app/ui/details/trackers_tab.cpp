/*
 * Shows the torrent's trackers in a dense table keyed by URL. columns() describes each column's
 * text and sort key, and paints the status column red when details_text reports the tracker
 * failed. refresh replaces the rows with the details' tracker list and ignores a null refresh.
 * Selection is written back to the table alone and triggers nothing.
 */
#include "app/ui/details/trackers_tab.h"

#include "app/ui/details/column.h"
#include "app/ui/details/details_text.h"
#include "app/ui/theme.h"
#include "utils/format.h"

#include <QPainter>
#include <QVBoxLayout>

namespace hl {

QList<TableCol<TrackerEntry>> TrackersTab::columns()
{
    using Col = TableCol<TrackerEntry>;
    QList<Col> cols;

    Col url = column<TrackerEntry>(QStringLiteral("url"), QStringLiteral("Name"), 320);
    url.text = [](const TrackerEntry& t) { return t.url; };
    cols.append(url);

    Col tier = column<TrackerEntry>(QStringLiteral("tier"), QStringLiteral("Tier"), 44);
    // Tier shows as a number and sorts numerically, so tier 10 follows tier 9.
    tier.text = [](const TrackerEntry& t) { return QString::number(t.tier); };
    tier.sortKey = [](const TrackerEntry& t) { return SortKey(t.tier); };
    cols.append(tier);

    // The status is painted (red for a failing tracker). Its sort key is the
    // same for every row, so choosing the column keeps the engine's order.
    Col status = column<TrackerEntry>(QStringLiteral("status"), QStringLiteral("Status"), 220);
    status.text = [](const TrackerEntry& t) { return details_text::trackerStatus(t); };
    status.cell = [](QPainter& painter, const QRect& content, const TrackerEntry& t, const CellPaintContext&) {
        // save and restore keep the red pen from leaking into later cells painted with the same
        // painter.
        painter.save();
        if (details_text::trackerFailed(t))
            painter.setPen(HlColors::error);
        paintTextCell(painter, content, details_text::trackerStatus(t), kCellLeft);
        painter.restore();
    };
    status.sortKey = [](const TrackerEntry&) { return SortKey(std::int64_t(0)); };
    cols.append(status);

    Col next = column<TrackerEntry>(QStringLiteral("next"), QStringLiteral("Update In"), 80);
    // Values below 1 leave the cell blank. The sort key still uses the raw value, so the blank
    // rows sort together at one end.
    next.text = [](const TrackerEntry& t) { return t.nextAnnounce < 1 ? QString() : formatEta(t.nextAnnounce); };
    next.sortKey = [](const TrackerEntry& t) { return SortKey(t.nextAnnounce); };
    cols.append(next);

    Col seeds = column<TrackerEntry>(QStringLiteral("seeds"), QStringLiteral("Seeds"), 60, kCellRight);
    // The text comes from details_text::knownCount, while the sort key uses the raw count, so the
    // ordering does not depend on that text.
    seeds.text = [](const TrackerEntry& t) { return details_text::knownCount(t.seeds); };
    seeds.sortKey = [](const TrackerEntry& t) { return SortKey(t.seeds); };
    cols.append(seeds);

    Col peers = column<TrackerEntry>(QStringLiteral("peers"), QStringLiteral("Peers"), 60, kCellRight);
    peers.text = [](const TrackerEntry& t) { return details_text::knownCount(t.peers); };
    peers.sortKey = [](const TrackerEntry& t) { return SortKey(t.peers); };
    cols.append(peers);

    // The column id is "dl" while the header reads Downloaded; lookups and sorting by id must use
    // "dl".
    Col downloaded = column<TrackerEntry>(QStringLiteral("dl"), QStringLiteral("Downloaded"), 80, kCellRight);
    downloaded.text = [](const TrackerEntry& t) { return details_text::knownCount(t.downloaded); };
    downloaded.sortKey = [](const TrackerEntry& t) { return SortKey(t.downloaded); };
    cols.append(downloaded);

    return cols;
}

TrackersTab::TrackersTab(DetailsPageContext context, QWidget* parent) : DetailsPage(std::move(context), parent)
{
    setObjectName(QStringLiteral("trackersTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new DenseTable<TrackerEntry>(this);
    m_table->setObjectName(QStringLiteral("trackersTable"));
    // Rows are keyed by URL, and those keys are what the selection list holds.
    m_table->setKeyOf([](const TrackerEntry& t) { return t.url; });
    m_table->setColumns(columns());
    m_table->setEmptyText(QStringLiteral("No trackers (DHT / PeX only)"));
    m_table->onSelectionChanged = [this](const QList<QString>& keys) { m_table->setSelected(keys); };
    layout->addWidget(m_table);
}

void TrackersTab::refresh(const TorrentDetails* details)
{
    if (details != nullptr)
        m_table->setRows(details->trackers);
}

} // namespace hl
