#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace hl {

// The app's own line icons, drawn on a 24-unit grid so they stay sharp at
// any size and take any colour.
enum class Icon {
    addFile, addLink, createNew, remove, start, pause, forceStart,
    queueUp, queueDown, queueTop, queueBottom,
    detailsShown, detailsHidden, preferences, search,
    inbox, arrowDown, arrowUp, checkCircle, upDown, pauseCircle, stopCircle, error,
    label, globeSearch, monitor, listSearch, rule, feeds, rss,
    open, folder, link, recheck, announce, speed, trackers, moveData,
    downCircle, upCircle, clock, renew,
    plus, check, cross, bolt,
    history, torrentFile, filter, download, edit, hub, networkCheck, heartMonitor,
    globe, explore, gameController, film, animation, bookmark, shield, shieldWarning, more,
    home, back, forward, lock, copy, stack,
};

void paintIcon(QPainter& painter, const QRectF& box, Icon icon, const QColor& color);

// An icon in the given colour; its disabled form uses the palette's
// disabled text colour.
QIcon makeIcon(Icon icon, const QColor& color);
// In the application palette's text colour.
QIcon makeIcon(Icon icon);

} // namespace hl
