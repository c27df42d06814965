/*
 * Shows the torrent controller's visible torrents in a dense table and keeps the table in step
 * with the controller. Selection changes in the table go to the controller, and the controller's
 * changed signal triggers refresh, which reloads the rows, the selection and the empty-state text.
 * A double-click pauses or starts a torrent through activate. A right-click opens a per-torrent
 * menu that replaces any menu already open.
 */
#include "app/ui/torrent_list/torrent_list.h"

#include "app/ui/torrent_list/torrent_context_menu.h"
#include "state/error_text.h"
#include "state/torrent_controller.h"

#include <QKeySequence>
#include <QMenu>
#include <QVBoxLayout>

namespace hl {

QString TorrentList::noTorrentsText()
{
    // NativeText renders each shortcut in the platform's own notation, so the hint reads the way
    // the shortcut would appear in a menu.
    const QString open = QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText);
    const QString magnet = QKeySequence(Qt::CTRL | Qt::Key_U).toString(QKeySequence::NativeText);
    return QStringLiteral("No torrents yet — add a .torrent file (%1), a magnet link (%2) or pick one from a "
                          "provider feed.")
        .arg(open, magnet);
}

QString TorrentList::noMatchText()
{
    return QStringLiteral("No torrents match this filter");
}

TorrentList::TorrentList(UiContext context, QWidget* parent) : QWidget(parent), m_context(std::move(context))
{
    setObjectName("torrentList");
    m_context.screen = this;

    m_table = new TorrentTable(this);
    m_table->setObjectName("torrentTable");
    // Rows are keyed by info hash, so the keys that selection passes around are hashes.
    m_table->setKeyOf([](const TorrentStatus& s) { return s.hash; });
    m_table->setColumns(torrentColumns(m_context.torrents));
    m_table->setSort("queue", true);
    m_table->onSelectionChanged = [this](const QList<QString>& keys) {
        if (m_context.torrents)
            m_context.torrents->select(keys);
        // The controller notifies and the list follows; keep the table in
        // step even when the controller has nothing to say.
        m_table->setSelected(keys);
    };
    m_table->onActivate = [this](const TorrentStatus& row) { activate(row); };
    m_table->onRowMenu = [this](const TorrentStatus& row, const QPoint& pos) { showMenu(row, pos); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    if (m_context.torrents)
        connect(m_context.torrents, &TorrentController::changed, this, &TorrentList::refresh);
    // The first fill happens here, so the table has rows and empty text before the controller ever
    // notifies.
    refresh();
}

QMenu* TorrentList::openMenu() const
{
    // This is null when no menu has been shown, or once the last menu has closed and been deleted.
    return m_menu.data();
}

void TorrentList::refresh()
{
    TorrentController* controller = m_context.torrents;
    if (!controller) {
        m_table->setEmptyText(noTorrentsText());
        return;
    }
    // An empty controller list gets the "add a torrent" hint. A filter that hides every torrent
    // gets the no-match text instead.
    m_table->setEmptyText(controller->torrents().isEmpty() ? noTorrentsText() : noMatchText());
    m_table->setSelected(controller->selected());
    m_table->setRows(controller->visible());
}

void TorrentList::activate(const TorrentStatus& row)
{
    TorrentController* controller = m_context.torrents;
    if (!controller)
        return;
    // The table's row may be an older copy, so the decision uses the controller's current entry. A
    // torrent removed in the meantime does nothing.
    const TorrentStatus* current = controller->byHash(row.hash);
    if (!current)
        return;
    const QList<QString> one{current->hash};
    // A running or auto-managed torrent is paused. Only a paused torrent that is not auto-managed
    // is started.
    if (!current->paused || current->autoManaged)
        detach(controller->pause(one));
    else
        detach(controller->start(one));
}

void TorrentList::showMenu(const TorrentStatus& row, const QPoint& globalPos)
{
    // Only one context menu is kept at a time: the previous one closes before the next is built.
    if (m_menu)
        m_menu->close();
    QMenu* menu = buildTorrentMenu(m_context, row, this);
    // The menu deletes itself after closing, and the QPointer in m_menu then reads null, which
    // openMenu relies on.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    menu->popup(globalPos);
}

} // namespace hl
