/*
 * Builds the feed screen for one provider, or for all followed feeds when no id is given: a header
 * bar with icon, title, last-check text, filter field and edit and refresh buttons, above a
 * FeedTable. Aggregator notices restart a zero-interval single-shot timer whose timeout runs
 * rebuild, while torrent notices only repaint the table. rebuild refreshes the bar from the
 * aggregator and then gives the table the aggregator's feed filtered by title. It skips setItems
 * when that list is still the one last shown and the filter is unchanged. updateIcons redraws the
 * tinted icons on palette changes and when the view switches between one provider and all feeds.
 */
#include "app/ui/feeds/feed_view.h"

#include "app/ui/details/details_elided_text.h"
#include "app/ui/feeds/busy_tool_button.h"
#include "app/ui/feeds/feed_table.h"
#include "app/ui/feeds/header_bar.h"
#include "app/ui/fonts.h"
#include "app/ui/icons/icons.h"
#include "app/ui/theme.h"
#include "state/aggregator_controller.h"
#include "state/error_text.h"
#include "state/torrent_controller.h"
#include "utils/format.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace hl {

namespace {
constexpr int kTitleIconSize = 18;
}

QString FeedView::noProvidersText()
{
    return tr("No providers yet — add one from Providers ▸ Monitor.");
}

QString FeedView::noItemsText()
{
    return tr("No items yet. Feeds refresh on their schedule, or press refresh.");
}

FeedView::FeedView(UiContext context, std::optional<QString> providerId, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_providerId(std::move(providerId))
{
    setObjectName(QStringLiteral("feedView"));
    // The FeedTable made below gets a copy of this context, so it carries this view as its screen;
    // this line must stay before that construction.
    m_context.screen = this;

    // Bursts of notifications (a refresh notifies at its start and its end,
    // a download notifies both controllers) rebuild once.
    m_rebuildSoon = new QTimer(this);
    m_rebuildSoon->setSingleShot(true);
    // With a zero interval the timeout comes on a later turn of the event loop, so every start()
    // in one turn restarts the same timer and rebuild runs once.
    m_rebuildSoon->setInterval(0);
    connect(m_rebuildSoon, &QTimer::timeout, this, &FeedView::rebuild);

    auto* bar = new HeaderBar(kBarHeight, this);
    bar->setObjectName(QStringLiteral("feedBar"));
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    bar->rows()->addLayout(row);

    m_icon = new QLabel(bar);
    m_icon->setObjectName(QStringLiteral("feedIcon"));
    m_icon->setFixedSize(kTitleIconSize, kTitleIconSize);
    row->addWidget(m_icon);
    row->addSpacing(2);

    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("feedTitle"));
    m_title->setFont(fonts::sized(14, QFont::DemiBold));
    row->addWidget(m_title);
    row->addSpacing(8);

    m_lastCheck = new DetailsElidedText(bar);
    m_lastCheck->setObjectName(QStringLiteral("feedLastCheck"));
    m_lastCheck->setFont(fonts::sized(11.5));
    row->addWidget(m_lastCheck, 1);
    row->addSpacing(8);

    m_filter = new QLineEdit(bar);
    m_filter->setObjectName(QStringLiteral("feedFilter"));
    m_filter->setPlaceholderText(tr("Filter items"));
    m_filter->setFixedSize(220, 30);
    m_filter->setClearButtonEnabled(true);
    m_filterIcon = m_filter->addAction(makeIcon(Icon::filter, secondaryText(palette())), QLineEdit::LeadingPosition);
    // Filter edits rebuild at once rather than through the timer; rebuild compares the lowered
    // text with m_shownFilter to decide whether the rows are rebuilt.
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filterText = text;
        rebuild();
    });
    row->addWidget(m_filter);

    m_edit = new QToolButton(bar);
    m_edit->setObjectName(QStringLiteral("editProvider"));
    m_edit->setToolTip(tr("Edit provider"));
    m_edit->setAccessibleName(m_edit->toolTip());
    m_edit->setAutoRaise(true);
    m_edit->setIconSize(QSize(18, 18));
    m_edit->setFixedSize(30, 30);
    connect(m_edit, &QToolButton::clicked, this, [this] {
        // The button is hidden without a provider, and this guard keeps the all-feeds view from
        // ever emitting.
        if (m_providerId)
            emit editProviderRequested(*m_providerId);
    });
    row->addWidget(m_edit);

    m_refresh = new BusyToolButton(Icon::renew, tr("Refresh now"), bar);
    m_refresh->setObjectName(QStringLiteral("refreshFeed"));
    connect(m_refresh, &QToolButton::clicked, this, &FeedView::refreshNow);
    row->addWidget(m_refresh);

    // The all-feeds view gets just "feed-", so each provider's table and the all-feeds table keep
    // their own selection and sort.
    const QString tableId = QStringLiteral("feed-") + m_providerId.value_or(QString());
    m_table = new FeedTable(m_context, tableId, QStringLiteral("published"), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_table, 1);

    if (m_context.aggregator)
        connect(m_context.aggregator, &AggregatorController::changed, m_rebuildSoon, qOverload<>(&QTimer::start));
    // The torrent list only decides the state icons, which are drawn from it:
    // a repaint will do, however many items there are.
    if (m_context.torrents)
        connect(m_context.torrents, &TorrentController::changed, m_table->table()->viewport(),
                qOverload<>(&QWidget::update));
    // updateIcons sets the "single" property first, so rebuild's comparison below has a value to
    // compare with.
    updateIcons();
    rebuild();
}

bool FeedView::isBusy() const
{
    const AggregatorController* aggregator = m_context.aggregator;
    if (!aggregator)
        return false;
    return m_providerId ? aggregator->isRefreshing(*m_providerId) : !aggregator->refreshing().isEmpty();
}

void FeedView::rebuild()
{
    // A direct rebuild, as from the filter, cancels a pending one so it does not run twice.
    m_rebuildSoon->stop();
    const AggregatorController* aggregator = m_context.aggregator;
    const std::optional<TorrentProvider> provider =
        aggregator && m_providerId ? aggregator->providerById(*m_providerId) : std::nullopt;

    m_title->setText(provider ? provider->name : tr("All followed feeds"));
    m_edit->setVisible(provider.has_value());
    // Icons are remade only when the single-provider state flips, not on every rebuild.
    if (m_icon->property("single").toBool() != provider.has_value())
        updateIcons();

    QString checkText;
    QColor checkColour = secondaryText(palette());
    if (provider) {
        // A provider with no check yet leaves the text empty and the colour secondary.
        if (const std::optional<ProviderCheck> last = aggregator->health(provider->id).last()) {
            if (last->ok) {
                // For example "checked {ago} · 120 ms".
                checkText = tr("checked %1 · %2 ms").arg(formatAgo(last->time)).arg(last->ms);
            } else {
                checkText = tr("last check failed: %1").arg(last->error.value_or(QString()));
                checkColour = HlColors::error;
            }
        }
    }
    m_lastCheck->setText(checkText);
    m_lastCheck->setTextColor(checkColour);
    m_lastCheck->setToolTip(checkText);

    // A view of a provider that is gone shows nothing and cannot refresh it.
    m_refresh->setBusy(isBusy());
    // The enabled state is only recomputed while not busy. It needs an aggregator and, for a
    // single-provider view, a provider still known.
    if (!m_refresh->isBusy())
        m_refresh->setEnabled(aggregator && (!m_providerId || provider));

    // No aggregator counts as no providers.
    m_table->setEmptyText(aggregator && !aggregator->providers().isEmpty() ? noItemsText() : noProvidersText());
    // The aggregator answers the same shared list until its items change:
    // a notice about a spinner or a check leaves the rows alone.
    QList<FeedItem> source = aggregator ? aggregator->feed(m_providerId) : QList<FeedItem>();
    const QString filter = m_filterText.toLower();
    // isSharedWith holds when the aggregator returned the very list last shown. With the same
    // filter the rows would be identical, so only a repaint is needed for the state icons.
    // m_rowsShown makes the first call always fill the table.
    if (m_rowsShown && source.isSharedWith(m_source) && filter == m_shownFilter) {
        m_table->table()->viewport()->update();
        return;
    }
    // Assigned before source is moved from below. Moving first would leave m_source empty and the
    // next comparison would never match.
    m_source = source;
    m_shownFilter = filter;
    m_rowsShown = true;
    QList<FeedItem> rows = std::move(source);
    if (!filter.isEmpty())
        rows.removeIf([&filter](const FeedItem& item) { return !item.title.toLower().contains(filter); });
    m_table->setItems(std::move(rows));
}

void FeedView::refreshNow()
{
    AggregatorController* aggregator = m_context.aggregator;
    // Nothing happens while the shown provider (or any provider, for all feeds) is refreshing.
    if (!aggregator || isBusy())
        return;
    if (!m_providerId) {
        detach(aggregator->refreshAll());
        return;
    }
    // A provider that has gone away is not refreshed.
    if (const std::optional<TorrentProvider> provider = aggregator->providerById(*m_providerId))
        detach(aggregator->refresh(*provider));
}

void FeedView::updateIcons()
{
    // Same condition as rebuild's provider check: an aggregator, an id, and a provider still known
    // for it.
    const bool single = m_context.aggregator && m_providerId && m_context.aggregator->providerById(*m_providerId);
    m_icon->setProperty("single", single);
    // Rendered at the device pixel ratio so the icon stays sharp on scaled screens.
    m_icon->setPixmap(makeIcon(single ? Icon::rss : Icon::feeds, primaryColor(palette()))
                          .pixmap(QSize(kTitleIconSize, kTitleIconSize), devicePixelRatioF()));
    m_edit->setIcon(makeIcon(Icon::edit));
    m_filterIcon->setIcon(makeIcon(Icon::filter, secondaryText(palette())));
}

void FeedView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The icons are tinted from palette colours, so a palette change needs them remade.
    if (event->type() == QEvent::PaletteChange)
        updateIcons();
}

} // namespace hl
