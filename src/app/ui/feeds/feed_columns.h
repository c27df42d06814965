#pragma once

#include "app/ui/icons/icons.h"
#include "app/ui/widgets/dense_table.h"
#include "models/provider_models.h"

#include <QColor>
#include <QList>
#include <QString>

class QPalette;

namespace hl {

class AggregatorController;
class TorrentController;

using FeedCol = TableCol<FeedItem>;

// What the first column shows for an item.
struct FeedItemState {
    enum Kind { inList, seen, magnet, torrentFile };
    Kind kind = magnet;
    Icon icon = Icon::link;
    QColor color;
    QString tooltip;
};

// In the torrent list (by a full info-hash) first, then added before, else
// the kind of link the item offers. Either controller may be null.
FeedItemState feedItemState(const FeedItem& item, const TorrentController* torrents,
                            const AggregatorController* aggregator, const QPalette& palette);

// The feed table's eight columns, left to right. The state column reads both
// controllers each time a cell is painted; they must outlive the columns.
QList<FeedCol> feedColumns(const TorrentController* torrents, const AggregatorController* aggregator);

// Cell texts whose rules are more than a formatter call.
namespace feed_cells {
QString sizeText(const FeedItem& item);
QString countText(int count);
QString providerText(const FeedItem& item);
} // namespace feed_cells

} // namespace hl
