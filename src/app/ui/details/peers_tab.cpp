/*
 * Shows the torrent's connected peers in a dense table. columns() describes how each column turns
 * a PeerEntry into text and, for the numeric columns, a sort key. The constructor puts those
 * columns on a table keyed by peer address and sorted by download speed. refresh replaces the rows
 * with the details' peer list. The table's selection is written back to the table alone and
 * reaches nothing else.
 */
#include "app/ui/details/peers_tab.h"

#include "app/ui/details/column.h"
#include "app/ui/details/details_text.h"
#include "utils/format.h"

#include <QVBoxLayout>

namespace hl {

// Static, so the column set can be built without a tab. Columns given no sortKey here keep
// whatever column<>() sets up.
QList<TableCol<PeerEntry>> PeersTab::columns()
{
    using Col = TableCol<PeerEntry>;
    QList<Col> cols;

    // The same address helper is the row key in the constructor, so the IP text and the key always
    // match.
    Col ip = column<PeerEntry>(QStringLiteral("ip"), QStringLiteral("IP"), 200);
    ip.text = [](const PeerEntry& p) { return details_text::peerAddress(p); };
    cols.append(ip);

    Col client = column<PeerEntry>(QStringLiteral("client"), QStringLiteral("Client"), 150);
    client.text = [](const PeerEntry& p) { return p.client; };
    cols.append(client);

    Col flags = column<PeerEntry>(QStringLiteral("flags"), QStringLiteral("Flags"), 70);
    flags.text = [](const PeerEntry& p) { return p.flags; };
    cols.append(flags);

    Col pct = column<PeerEntry>(QStringLiteral("pct"), QStringLiteral("%"), 60, kCellRight);
    pct.text = [](const PeerEntry& p) { return formatPercent(p.progress); };
    // Sorting uses the raw progress value, not the formatted text, so 9% orders below 10%;
    // comparing the texts would reverse them.
    pct.sortKey = [](const PeerEntry& p) { return SortKey(p.progress); };
    cols.append(pct);

    Col down = column<PeerEntry>(QStringLiteral("down"), QStringLiteral("Down Speed"), 90, kCellRight);
    down.text = [](const PeerEntry& p) { return formatSpeed(p.downSpeed); };
    down.sortKey = [](const PeerEntry& p) { return SortKey(p.downSpeed); };
    cols.append(down);

    Col up = column<PeerEntry>(QStringLiteral("up"), QStringLiteral("Up Speed"), 90, kCellRight);
    up.text = [](const PeerEntry& p) { return formatSpeed(p.upSpeed); };
    up.sortKey = [](const PeerEntry& p) { return SortKey(p.upSpeed); };
    cols.append(up);

    Col downloaded = column<PeerEntry>(QStringLiteral("downloaded"), QStringLiteral("Downloaded"), 90, kCellRight);
    downloaded.text = [](const PeerEntry& p) { return formatBytes(p.downloaded); };
    downloaded.sortKey = [](const PeerEntry& p) { return SortKey(p.downloaded); };
    cols.append(downloaded);

    Col uploaded = column<PeerEntry>(QStringLiteral("uploaded"), QStringLiteral("Uploaded"), 90, kCellRight);
    uploaded.text = [](const PeerEntry& p) { return formatBytes(p.uploaded); };
    uploaded.sortKey = [](const PeerEntry& p) { return SortKey(p.uploaded); };
    cols.append(uploaded);

    return cols;
}

PeersTab::PeersTab(DetailsPageContext context, QWidget* parent) : DetailsPage(std::move(context), parent)
{
    setObjectName(QStringLiteral("peersTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new DenseTable<PeerEntry>(this);
    m_table->setObjectName(QStringLiteral("peersTable"));
    // Rows are keyed by the peer's address text, and those keys are what the selection list holds.
    m_table->setKeyOf([](const PeerEntry& p) { return details_text::peerAddress(p); });
    m_table->setColumns(columns());
    // The name must match the id of the speed column built in columns().
    m_table->setSort(QStringLiteral("down"), false);
    m_table->setEmptyText(QStringLiteral("No connected peers"));
    // Selection is stored back into the table and nothing else listens, so selecting a peer
    // triggers no action.
    m_table->onSelectionChanged = [this](const QList<QString>& keys) { m_table->setSelected(keys); };
    layout->addWidget(m_table);
}

void PeersTab::refresh(const TorrentDetails* details)
{
    if (details != nullptr)
        m_table->setRows(details->peers);
}

} // namespace hl
