#pragma once

#include "app/ui/widgets/dense_table.h"
#include "engine/engine_models.h"

#include <QList>

namespace hl {

class TorrentController;

using TorrentCol = TableCol<TorrentStatus>;

// The torrent list's 17 columns, left to right, at their initial widths. The
// Label column reads the controller's labels when a cell is drawn.
QList<TorrentCol> torrentColumns(const TorrentController* controller);

// Cell texts whose rules are more than a formatter call.
namespace torrent_cells {
QString queueText(const TorrentStatus& s);
std::int64_t swarmSeeds(const TorrentStatus& s);
std::int64_t swarmPeers(const TorrentStatus& s);
QString seedsText(const TorrentStatus& s);
QString peersText(const TorrentStatus& s);
QString sizeText(const TorrentStatus& s);
QString etaText(const TorrentStatus& s);
QString availabilityText(const TorrentStatus& s);
} // namespace torrent_cells

} // namespace hl
