/*
 * Defines the torrent list's columns as TorrentCol entries, each with an id, title, initial width
 * and alignment, a text function, and optionally a custom cell painter, a sort key and a tooltip.
 * The torrent_cells helpers hold the text rules that need fallbacks, such as the swarm counts and
 * the queue position, and the sort keys reuse them. The order of the appends is the left-to-right
 * order of the columns.
 */
#include "app/ui/torrent_list/torrent_columns.h"

#include "app/ui/torrent_list/name_cell.h"
#include "app/ui/torrent_list/state_colors.h"
#include "app/ui/widgets/cell_progress.h"
#include "state/torrent_controller.h"
#include "utils/format.h"
#include "utils/status_text.h"

#include <QPainter>

#include <cmath>

namespace hl {

namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
// Sort keys for missing values: an unqueued torrent uses 2^30 and an unknown ETA uses 2^40, so
// both sort after any smaller real value in ascending order.
constexpr std::int64_t kUnqueuedLast = std::int64_t(1) << 30;
constexpr std::int64_t kUnknownEtaLast = std::int64_t(1) << 40;
// Seeds and peers sort by connected × 100000 + swarm: 3 connected with 50 in the swarm gives
// 300050, which is above 2 connected with 900 (200900). The swarm count breaks ties only while it
// stays below 100000.
constexpr std::int64_t kSwarmWeight = 100000;

std::int64_t sizeBytes(const TorrentStatus& s)
{
    // A wanted size below 1 falls back to the torrent's total size.
    return s.totalWanted < 1 ? s.totalSize : s.totalWanted;
}

TorrentCol column(QString id, QString title, double width, Qt::Alignment align)
{
    TorrentCol c;
    c.id = std::move(id);
    c.title = std::move(title);
    c.width = width;
    c.align = align;
    return c;
}

} // namespace

namespace torrent_cells {

QString queueText(const TorrentStatus& s)
{
    // The position is zero-based and shown one-based, so 0 shows "1"; a negative position shows
    // "*".
    return s.queuePosition < 0 ? QStringLiteral("*") : QString::number(s.queuePosition + 1);
}

std::int64_t swarmSeeds(const TorrentStatus& s)
{
    // A negative numComplete falls back to listSeeds.
    return s.numComplete < 0 ? s.listSeeds : s.numComplete;
}

std::int64_t swarmPeers(const TorrentStatus& s)
{
    if (s.numIncomplete >= 0)
        return s.numIncomplete;
    // Without numIncomplete, the peers are listPeers minus listSeeds, floored at 0: 10 and 4 give
    // 6, while 3 and 5 give 0.
    return std::max<std::int64_t>(0, s.listPeers - s.listSeeds);
}

QString seedsText(const TorrentStatus& s)
{
    // Connected, then swarm in brackets, e.g. "4 (120)".
    return QStringLiteral("%1 (%2)").arg(s.numSeeds).arg(swarmSeeds(s));
}

QString peersText(const TorrentStatus& s)
{
    return QStringLiteral("%1 (%2)").arg(s.numPeers).arg(swarmPeers(s));
}

QString sizeText(const TorrentStatus& s)
{
    return formatBytes(sizeBytes(s));
}

QString etaText(const TorrentStatus& s)
{
    // Finished torrents show no ETA.
    return s.isFinished ? QString() : formatEta(s.eta);
}

QString availabilityText(const TorrentStatus& s)
{
    if (!(s.availability >= 0)) // negative or NaN: not known
        return QStringLiteral("–");
    // Two decimals: 1.234 shows "1.23".
    return QString::number(s.availability, 'f', 2);
}

} // namespace torrent_cells

QList<TorrentCol> torrentColumns(const TorrentController* controller)
{
    using namespace torrent_cells;
    QList<TorrentCol> cols;

    TorrentCol queue = column("queue", "#", 36, kRight);
    queue.text = queueText;
    queue.sortKey = [](const TorrentStatus& s) -> SortKey {
        return s.queuePosition < 0 ? kUnqueuedLast : s.queuePosition;
    };
    cols.append(queue);

    // The name sorts by its lower-cased text, the table's rule for text columns.
    TorrentCol name = column("name", "Name", 340, kLeft);
    name.minWidth = 120;
    name.text = [](const TorrentStatus& s) { return s.name; };
    name.cell = NameCell::paint;
    cols.append(name);

    TorrentCol size = column("size", "Size", 80, kRight);
    size.text = sizeText;
    size.sortKey = [](const TorrentStatus& s) -> SortKey { return sizeBytes(s); };
    cols.append(size);

    TorrentCol done = column("done", "Done", 110, kLeft);
    done.text = [](const TorrentStatus& s) { return formatPercent(s.progress); };
    // The bar uses the upload colour once finished and the download colour otherwise, with the
    // percentage drawn as its text.
    done.cell = [](QPainter& p, const QRect& r, const TorrentStatus& s, const CellPaintContext& c) {
        paintCellProgress(p, r, s.progress, s.isFinished ? HlColors::upload : HlColors::download,
                          formatPercent(s.progress), c.palette);
    };
    done.sortKey = [](const TorrentStatus& s) -> SortKey { return s.progress; };
    cols.append(done);

    TorrentCol status = column("status", "Status", 130, kLeft);
    status.text = statusText;
    status.cell = [](QPainter& p, const QRect& r, const TorrentStatus& s, const CellPaintContext&) {
        // The pen is set before the text is painted, so only error rows use the error colour.
        if (s.state == TorrentState::error)
            p.setPen(HlColors::error);
        paintTextCell(p, r, statusText(s), kLeft);
    };
    // Status sorts by the state's enum order, not by the shown text.
    status.sortKey = [](const TorrentStatus& s) -> SortKey { return std::int64_t(s.state); };
    cols.append(status);

    TorrentCol seeds = column("seeds", "Seeds", 80, kRight);
    seeds.text = seedsText;
    seeds.sortKey = [](const TorrentStatus& s) -> SortKey { return s.numSeeds * kSwarmWeight + swarmSeeds(s); };
    seeds.tooltip = "Connected (in swarm)";
    cols.append(seeds);

    TorrentCol peers = column("peers", "Peers", 80, kRight);
    peers.text = peersText;
    peers.sortKey = [](const TorrentStatus& s) -> SortKey { return s.numPeers * kSwarmWeight + swarmPeers(s); };
    peers.tooltip = "Connected (in swarm)";
    cols.append(peers);

    TorrentCol down = column("down", "Down Speed", 90, kRight);
    down.text = [](const TorrentStatus& s) { return formatSpeed(s.downloadRate); };
    down.sortKey = [](const TorrentStatus& s) -> SortKey { return s.downloadRate; };
    cols.append(down);

    TorrentCol up = column("up", "Up Speed", 90, kRight);
    up.text = [](const TorrentStatus& s) { return formatSpeed(s.uploadRate); };
    up.sortKey = [](const TorrentStatus& s) -> SortKey { return s.uploadRate; };
    cols.append(up);

    TorrentCol eta = column("eta", "ETA", 70, kRight);
    eta.text = etaText;
    // A negative ETA means unknown and sorts last.
    eta.sortKey = [](const TorrentStatus& s) -> SortKey { return s.eta < 0 ? kUnknownEtaLast : s.eta; };
    cols.append(eta);

    TorrentCol uploaded = column("uploaded", "Uploaded", 80, kRight);
    uploaded.text = [](const TorrentStatus& s) { return formatBytes(s.allTimeUpload); };
    uploaded.sortKey = [](const TorrentStatus& s) -> SortKey { return s.allTimeUpload; };
    cols.append(uploaded);

    TorrentCol ratio = column("ratio", "Ratio", 60, kRight);
    ratio.text = [](const TorrentStatus& s) { return formatRatio(s.ratio); };
    ratio.sortKey = [](const TorrentStatus& s) -> SortKey { return s.ratio; };
    cols.append(ratio);

    TorrentCol avail = column("avail", "Avail.", 60, kRight);
    avail.text = availabilityText;
    avail.sortKey = [](const TorrentStatus& s) -> SortKey { return s.availability; };
    cols.append(avail);

    TorrentCol label = column("label", "Label", 90, kLeft);
    // The controller pointer is captured as given and read at each draw, so label changes appear
    // without rebuilding the columns; the controller must outlive these columns. A null controller
    // gives empty labels.
    label.text = [controller](const TorrentStatus& s) { return controller ? controller->labelOf(s.hash) : QString(); };
    label.sortKey = [controller](const TorrentStatus& s) -> SortKey {
        // Lower-cased so labels sort without regard to case, like the text columns.
        return controller ? controller->labelOf(s.hash).toLower() : QString();
    };
    cols.append(label);

    TorrentCol added = column("added", "Added On", 120, kLeft);
    added.text = [](const TorrentStatus& s) { return formatUnixTime(s.addedTime); };
    added.sortKey = [](const TorrentStatus& s) -> SortKey { return s.addedTime; };
    cols.append(added);

    TorrentCol completed = column("completed", "Completed On", 120, kLeft);
    completed.text = [](const TorrentStatus& s) { return formatUnixTime(s.completedTime); };
    completed.sortKey = [](const TorrentStatus& s) -> SortKey { return s.completedTime; };
    cols.append(completed);

    TorrentCol path = column("path", "Save Path", 220, kLeft);
    path.text = [](const TorrentStatus& s) { return s.savePath; };
    // Save Path has no sort key of its own.
    cols.append(path);

    return cols;
}

} // namespace hl
