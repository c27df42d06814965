/*
 * Defines the feed table's columns as TableCol<FeedItem> entries, each with an id, title, width,
 * alignment and optional text, sort-key and paint callbacks. feedItemState chooses an item's state
 * icon, colour and tooltip by a fixed order of checks. It serves both the state column's painter
 * and FeedTable's tooltip filter. The feed_cells functions hold the text rules that columns share.
 */
#include "app/ui/feeds/feed_columns.h"

#include "app/ui/theme.h"
#include "state/aggregator_controller.h"
#include "state/torrent_controller.h"
#include "utils/format.h"

#include <QCoreApplication>
#include <QPainter>

namespace hl {

namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr int kStateIconSize = 14;
// Only info-hashes of exactly this length are looked up in the torrent list. Any other length goes
// straight to the later checks.
constexpr qsizetype kFullHashLength = 40;

FeedCol column(QString id, QString title, double width, Qt::Alignment align)
{
    FeedCol c;
    c.id = std::move(id);
    c.title = std::move(title);
    c.width = width;
    c.align = align;
    return c;
}

void paintSeeders(QPainter& painter, const QRect& content, const FeedItem& item, const CellPaintContext& context)
{
    const QString text = feed_cells::countText(item.seeders);
    // An empty text, which countText gives for a negative count, means nothing is painted.
    if (text.isEmpty())
        return;
    QFont font = context.font;
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    // One or more seeders use the upload colour. With zero, the painter's current pen is used.
    if (item.seeders >= 1)
        painter.setPen(HlColors::upload);
    // Elided to the cell width so a long number does not run into the next column.
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, content.width());
    painter.drawText(content, int(kRight | Qt::TextSingleLine), shown);
}

} // namespace

namespace feed_cells {

QString sizeText(const FeedItem& item)
{
    // A size below 1 shows as a blank cell instead of a formatted zero.
    return item.size < 1 ? QString() : formatBytes(item.size);
}

QString countText(int count)
{
    // Negative counts show blank, while 0 shows "0".
    return count < 0 ? QString() : QString::number(count);
}

QString providerText(const FeedItem& item)
{
    if (item.alsoOn.isEmpty())
        return item.providerName;
    // For example, provider "X" with two alsoOn entries shows "X +2".
    return QCoreApplication::translate("FeedTable", "%1 +%2").arg(item.providerName).arg(item.alsoOn.size());
}

} // namespace feed_cells

FeedItemState feedItemState(const FeedItem& item, const TorrentController* torrents,
                            const AggregatorController* aggregator, const QPalette& palette)
{
    FeedItemState state;
    // The order of checks matters: an item already in the list shows as "in list" even if it was
    // also seen before. An item with no magnet falls through to torrentFile.
    if (torrents && item.infoHash.size() == kFullHashLength && torrents->byHash(item.infoHash)) {
        state.kind = FeedItemState::inList;
        state.icon = Icon::checkCircle;
        state.color = HlColors::upload;
        state.tooltip = QCoreApplication::translate("FeedTable", "In your torrent list");
    } else if (aggregator && aggregator->isSeen(item)) {
        state.kind = FeedItemState::seen;
        state.icon = Icon::history;
        state.color = HlColors::paused;
        state.tooltip = QCoreApplication::translate("FeedTable", "Added before");
    } else if (!item.magnet.isEmpty()) {
        state.kind = FeedItemState::magnet;
        state.icon = Icon::link;
        state.color = secondaryText(palette);
        state.tooltip = QCoreApplication::translate("FeedTable", "Magnet link");
    } else {
        state.kind = FeedItemState::torrentFile;
        state.icon = Icon::torrentFile;
        state.color = secondaryText(palette);
        state.tooltip = QCoreApplication::translate("FeedTable", ".torrent file");
    }
    return state;
}

QList<FeedCol> feedColumns(const TorrentController* torrents, const AggregatorController* aggregator)
{
    QList<FeedCol> columns;

    FeedCol state = column(QStringLiteral("state"), QString(), 26, kLeft);
    state.cell = [torrents, aggregator](QPainter& painter, const QRect& content, const FeedItem& item,
                                        const CellPaintContext& context) {
        // The state is worked out again on every paint, so it follows the torrent list and the
        // seen set without rebuilding the columns.
        const FeedItemState s = feedItemState(item, torrents, aggregator, context.palette);
        painter.setRenderHint(QPainter::Antialiasing);
        // The icon is left-aligned and vertically centred. For a content height of 22, the box top
        // sits 4 pixels down.
        const QRectF box(content.left(), content.top() + (content.height() - kStateIconSize) / 2.0, kStateIconSize,
                         kStateIconSize);
        paintIcon(painter, box, s.icon, s.color);
    };
    columns.append(state);

    FeedCol title = column(QStringLiteral("title"), QCoreApplication::translate("FeedTable", "Name"), 420, kLeft);
    title.minWidth = 120;
    title.text = [](const FeedItem& item) { return item.title; };
    title.sortKey = [](const FeedItem& item) { return SortKey(item.title); };
    columns.append(title);

    FeedCol size = column(QStringLiteral("size"), QCoreApplication::translate("FeedTable", "Size"), 80, kRight);
    size.text = &feed_cells::sizeText;
    // Sizes sort as numbers, so items shown blank still sort by their raw value.
    size.sortKey = [](const FeedItem& item) { return SortKey(std::int64_t(item.size)); };
    columns.append(size);

    FeedCol seeders = column(QStringLiteral("seeders"), QCoreApplication::translate("FeedTable", "Seeds"), 60, kRight);
    seeders.text = [](const FeedItem& item) { return feed_cells::countText(item.seeders); };
    seeders.cell = &paintSeeders;
    // Unknown, negative counts sort below 0.
    seeders.sortKey = [](const FeedItem& item) { return SortKey(std::int64_t(item.seeders)); };
    columns.append(seeders);

    FeedCol leechers = column(QStringLiteral("leechers"),
                              QCoreApplication::translate("FeedTable", "Peers"), 60, kRight);
    leechers.text = [](const FeedItem& item) { return feed_cells::countText(item.leechers); };
    leechers.sortKey = [](const FeedItem& item) { return SortKey(std::int64_t(item.leechers)); };
    columns.append(leechers);

    FeedCol published = column(QStringLiteral("published"),
                               QCoreApplication::translate("FeedTable", "Published"), 120, kLeft);
    published.text = [](const FeedItem& item) { return formatDateTime(item.published); };
    published.sortKey = [](const FeedItem& item) {
        const bool dated = item.published && item.published->isValid();
        // Items without a valid date sort as 0 ms since the epoch.
        return SortKey(std::int64_t(dated ? item.published->toMSecsSinceEpoch() : 0));
    };
    columns.append(published);

    FeedCol provider = column(QStringLiteral("provider"),
                              QCoreApplication::translate("FeedTable", "Provider"), 150, kLeft);
    provider.text = &feed_cells::providerText;
    // Sorts by the lower-cased provider name only, without the "+N" suffix. Title and category
    // sort as given.
    provider.sortKey = [](const FeedItem& item) { return SortKey(item.providerName.toLower()); };
    columns.append(provider);

    FeedCol category = column(QStringLiteral("category"),
                              QCoreApplication::translate("FeedTable", "Category"), 110, kLeft);
    category.text = [](const FeedItem& item) { return item.category; };
    category.sortKey = [](const FeedItem& item) { return SortKey(item.category); };
    columns.append(category);

    return columns;
}

} // namespace hl
