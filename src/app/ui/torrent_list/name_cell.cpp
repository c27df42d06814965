/*
 * Paints the Name column: a state icon in the state's colour, centred vertically at the left edge,
 * then the torrent name after a gap. iconFor picks the icon shape for each state, and stateIcon
 * renders each state at each pixel ratio once and reuses the pixmap afterwards.
 */
#include "app/ui/torrent_list/name_cell.h"

#include "app/ui/torrent_list/state_colors.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace hl {

Icon NameCell::iconFor(TorrentState state)
{
    switch (state) {
    case TorrentState::downloading:
    case TorrentState::metadata:
        return Icon::downCircle;
    case TorrentState::seeding:
        return Icon::upCircle;
    case TorrentState::finished:
        return Icon::checkCircle;
    case TorrentState::paused:
        return Icon::stopCircle;
    case TorrentState::queued:
        return Icon::clock;
    case TorrentState::checking:
        return Icon::renew;
    case TorrentState::error:
        return Icon::error;
    }
    // Reached only for a value outside the listed enumerators.
    return Icon::downCircle;
}

namespace {

// The state icons drawn once per state, colour and pixel ratio: stroking
// their curves for every painted row would cost more than the rest of the row.
const QPixmap& stateIcon(TorrentState state, qreal dpr)
{
    // The key is the state and the pixel ratio times 100, truncated: a ratio of 1.25 gives 125.
    // The colour follows from the state, so it is not part of the key. Entries are never removed.
    static QHash<QPair<int, int>, QPixmap> cache;
    const QPair<int, int> key(int(state), int(dpr * 100));
    auto it = cache.find(key);
    if (it == cache.end()) {
        // The pixmap is sized in device pixels (14 × 1.5 = 21 at a ratio of 1.5), then tagged with
        // the ratio so it still draws at 14 logical pixels.
        QPixmap pixmap(QSize(NameCell::kIconSize, NameCell::kIconSize) * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintIcon(painter, QRectF(0, 0, NameCell::kIconSize, NameCell::kIconSize), NameCell::iconFor(state),
                  HlColors::forState(state));
        painter.end();
        it = cache.insert(key, pixmap);
    }
    return *it;
}

} // namespace

void NameCell::paint(QPainter& painter, const QRect& content, const TorrentStatus& status,
                     const CellPaintContext&)
{
    // With a content height of 20, the icon's top sits 3 pixels below the content's top.
    const QPointF iconAt(content.left(), content.top() + (content.height() - kIconSize) / 2.0);
    // A painter without a device is drawn at a ratio of 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawPixmap(iconAt, stateIcon(status.state, dpr));
    // The text starts 20 pixels (icon plus gap) right of the content's left edge.
    const QRect text = content.adjusted(kIconSize + kGap, 0, 0, 0);
    paintTextCell(painter, text, status.name, Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace hl
