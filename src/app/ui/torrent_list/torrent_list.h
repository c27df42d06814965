#pragma once

#include "app/ui/torrent_list/torrent_columns.h"
#include "app/ui/ui_context.h"

#include <QPointer>
#include <QWidget>

class QMenu;

namespace hl {

using TorrentTable = DenseTable<TorrentStatus>;

// The home page's main table: the controller's filtered torrents, mirroring
// its selection, with double-click to pause or start and the per-torrent
// context menu. Rebuilds whenever the controller notifies.
class TorrentList : public QWidget {
    Q_OBJECT
public:
    static QString noTorrentsText();
    static QString noMatchText();

    explicit TorrentList(UiContext context, QWidget* parent = nullptr);

    TorrentTable* table() const { return m_table; }
    // The context menu while it is open.
    QMenu* openMenu() const;

    // Takes the controller's current list and selection.
    void refresh();

private:
    void activate(const TorrentStatus& row);
    void showMenu(const TorrentStatus& row, const QPoint& globalPos);

    UiContext m_context;
    TorrentTable* m_table = nullptr;
    QPointer<QMenu> m_menu;
};

} // namespace hl
