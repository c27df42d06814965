/*
 * Wraps a FeedItemTable in a widget with a footer that shows the item count and the Download and
 * Add stopped buttons. The table reports its selection as item keys. FeedTable keeps m_items and
 * m_selection in step, and selectedItems() maps the keys back to items in list order. Downloads
 * run as detached coroutines through the aggregator, one item at a time, with one notice at the
 * end. The context menu and the tooltip filter on the viewport reuse the same selection and state
 * logic.
 */
#include "app/ui/feeds/feed_table.h"

#include "app/ui/dialogs/filled_button.h"
#include "app/ui/fonts.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/table_menu_style.h"
#include "state/aggregator_controller.h"
#include "state/error_text.h"
#include "state/torrent_controller.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace hl {

namespace {

// The strip under the table, with a divider along its top edge.
class FeedFooter : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Only a one-pixel divider along the top is painted here.
        QPainter(this).fillRect(QRect(0, 0, width(), 1), dividerColor(palette()));
    }
};

} // namespace

FeedTable::FeedTable(UiContext context, QString tableId, QString initialSort, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_tableId(std::move(tableId))
{
    setObjectName(QStringLiteral("feedTable"));

    m_table = new FeedItemTable(this);
    m_table->setObjectName(QStringLiteral("feedItems"));
    m_table->setRowHeight(22);
    // Rows are identified by key, which lets setItems keep the selection across refreshes.
    m_table->setKeyOf([](const FeedItem& item) { return item.key(); });
    m_table->setColumns(feedColumns(m_context.torrents, m_context.aggregator));
    m_table->setSort(initialSort, false);
    m_table->onSelectionChanged = [this](const QList<QString>& keys) { select(keys); };
    // Activation downloads just that row, whatever is selected, and passes no start-paused choice.
    m_table->onActivate = [this](const FeedItem& item) {
        QList<FeedItem> one{item};
        detach(downloadItems(m_context, std::move(one), std::nullopt));
    };
    m_table->onRowMenu = [this](const FeedItem& item, const QPoint& pos) { showMenu(item, pos); };
    // Tooltip events for the cells arrive at the viewport, and eventFilter handles them.
    m_table->viewport()->installEventFilter(this);

    auto* footer = new FeedFooter(this);
    footer->setObjectName(QStringLiteral("feedFooter"));
    footer->setFixedHeight(kFooterHeight);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(10, 1, 8, 0);
    row->setSpacing(6);
    m_count = new QLabel(footer);
    m_count->setObjectName(QStringLiteral("itemCount"));
    m_count->setFont(fonts::sized(12));
    row->addWidget(m_count);
    row->addStretch(1);

    m_addStopped = new QToolButton(footer);
    m_addStopped->setObjectName(QStringLiteral("addStoppedButton"));
    m_addStopped->setText(tr("Add stopped"));
    m_addStopped->setIcon(makeIcon(Icon::pause));
    m_addStopped->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addStopped->setAutoRaise(true);
    m_addStopped->setCursor(Qt::PointingHandCursor);
    connect(m_addStopped, &QToolButton::clicked, this, [this] { downloadSelected(true); });
    row->addWidget(m_addStopped);

    m_download = new FilledButton(Icon::download, tr("Download"), footer);
    m_download->setObjectName(QStringLiteral("downloadButton"));
    m_download->setFixedHeight(26);
    connect(m_download, &QPushButton::clicked, this, [this] { downloadSelected(std::nullopt); });
    row->addWidget(m_download);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_table, 1);
    layout->addWidget(footer);

    updateFooter();
}

QMenu* FeedTable::openMenu() const
{
    return m_menu.data();
}

void FeedTable::setItems(QList<FeedItem> items)
{
    m_items = std::move(items);
    QSet<QString> present;
    // The key set is built only when something is selected. With an empty selection, kept stays
    // empty anyway.
    if (!m_selection.isEmpty()) {
        present.reserve(m_items.size());
        for (const FeedItem& item : std::as_const(m_items))
            present.insert(item.key());
    }
    QList<QString> kept;
    for (const QString& key : std::as_const(m_selection))
        if (present.contains(key))
            kept.append(key);
    // Keys can only be dropped here, never added, so comparing sizes is enough to tell whether the
    // selection changed.
    const bool selectionChanged = kept.size() != m_selection.size();
    m_selection = kept;
    m_table->setSelected(m_selection);
    m_table->setRows(m_items);
    updateFooter();
    // Emitted only when keys were dropped. this-> names the signal rather than the local bool of
    // the same name.
    if (selectionChanged)
        emit this->selectionChanged();
}

void FeedTable::setEmptyText(const QString& text)
{
    m_table->setEmptyText(text);
}

QList<FeedItem> FeedTable::selectedItems() const
{
    // The result follows the order of m_items, not the order in which rows were selected.
    const QSet<QString> selected(m_selection.cbegin(), m_selection.cend());
    QList<FeedItem> out;
    for (const FeedItem& item : m_items)
        if (selected.contains(item.key()))
            out.append(item);
    return out;
}

void FeedTable::select(const QList<QString>& keys)
{
    m_selection = keys;
    m_table->setSelected(keys);
    updateFooter();
    // Emitted on every report from the table, even if the keys are the same.
    emit selectionChanged();
}

void FeedTable::updateFooter()
{
    m_count->setText(tr("%n items", nullptr, int(m_items.size())));
    const int selected = int(selectedItems().size());
    // With 0 or 1 selected the label is "Download". With more it carries the count, for example
    // "Download 3".
    m_download->setText(selected < 2 ? tr("Download") : tr("Download %n", nullptr, selected));
    m_download->updateGeometry();
    m_download->setEnabled(selected > 0);
    m_addStopped->setEnabled(selected > 0);
}

void FeedTable::downloadSelected(std::optional<bool> startPaused)
{
    const QList<FeedItem> items = selectedItems();
    if (!items.isEmpty())
        detach(downloadItems(m_context, items, startPaused));
}

QCoro::Task<void> FeedTable::downloadItems(UiContext context, QList<FeedItem> items, std::optional<bool> startPaused)
{
    // QPointers because the loop awaits: if a controller is destroyed in between, the loop stops
    // or the notice is skipped. The parameters are taken by value, so the coroutine keeps its own
    // copies.
    const QPointer<AggregatorController> aggregator(context.aggregator);
    const QPointer<TorrentController> torrents(context.torrents);
    int added = 0;
    QString firstTitle;
    for (const FeedItem& item : std::as_const(items)) {
        if (!aggregator)
            break;
        // A copy is moved into download, so item stays intact for its title below.
        FeedItem each = item;
        const bool ok = co_await aggregator->download(std::move(each), startPaused);
        // A failed item is skipped. It does not count and does not stop the rest.
        if (!ok)
            continue;
        if (added == 0)
            firstTitle = item.title;
        ++added;
    }
    if (!torrents || added == 0)
        co_return;
    // For example, if 3 of 4 items succeed the notice is "Added 3 torrents". A single success
    // names its title.
    if (added == 1)
        torrents->notify(tr("Added \"%1\"").arg(firstTitle));
    else
        torrents->notify(tr("Added %n torrents", nullptr, added));
}

void FeedTable::showMenu(const FeedItem& clicked, const QPoint& globalPos)
{
    // Closing the previous menu first keeps at most one open. WA_DeleteOnClose frees each menu
    // once it closes.
    if (m_menu)
        m_menu->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("feedMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    applyTableMenuStyle(menu);

    const auto add = [this, menu](const QString& value, Icon icon, const QString& text, std::function<void()> run) {
        QAction* action = menu->addAction(makeIcon(icon), text);
        action->setObjectName(value);
        // Connected to the table: once it is gone the choice does nothing.
        connect(action, &QAction::triggered, this, std::move(run));
    };
    // Download, Add stopped and Copy link act on the whole selection. Only the details URL comes
    // from the clicked row.
    add(QStringLiteral("download"), Icon::download, tr("Download"), [this] { downloadSelected(std::nullopt); });
    add(QStringLiteral("addStopped"), Icon::pause, tr("Add stopped"), [this] { downloadSelected(true); });
    menu->addSeparator();
    add(QStringLiteral("copyLink"), Icon::link, tr("Copy magnet / torrent link"), [this] {
        QStringList links;
        for (const FeedItem& item : selectedItems())
            links.append(item.downloadUri());
        QGuiApplication::clipboard()->setText(links.join(QLatin1Char('\n')));
    });
    // Falls back to the item's link when it has no details URL.
    const QString page = clicked.detailsUrl.isEmpty() ? clicked.link : clicked.detailsUrl;
    add(QStringLiteral("copyDetails"), Icon::open, tr("Copy details page URL"),
        [page] { QGuiApplication::clipboard()->setText(page); });

    m_menu = menu;
    menu->popup(globalPos);
}

bool FeedTable::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = m_table->rowAt(help->pos());
        const int column = m_table->columnAt(help->pos().x());
        // Only the state column has tooltips. Hovering any other cell hides a tooltip that is
        // showing.
        if (row >= 0 && column == m_table->columnIndex(QStringLiteral("state"))) {
            const FeedItemState state =
                feedItemState(m_table->rowAtDisplay(row), m_context.torrents, m_context.aggregator, palette());
            QToolTip::showText(help->globalPos(), state.tooltip, m_table->viewport());
        } else {
            QToolTip::hideText();
        }
        // The event is consumed in both branches, so the viewport shows no tooltip of its own.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace hl
