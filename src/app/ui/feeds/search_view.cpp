/*
 * Builds the search screen: a header bar with the field and button, a flow row of provider chips
 * and an error line, above a FeedTable of results. Aggregator notices go through a zero-interval
 * single-shot timer to rebuild. rebuild updates the button's busy state, the chips, the error line
 * and the empty text, and resets the rows only when the aggregator holds a new result list.
 * Torrent notices only repaint. The chip choice stays nullopt until the first toggle, which seeds
 * it from the enabled followed providers; from then on runSearch passes exactly the chosen ids.
 */
#include "app/ui/feeds/search_view.h"

#include "app/ui/details/details_elided_text.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/flow_layout.h"
#include "app/ui/feeds/feed_table.h"
#include "app/ui/widgets/filter_chip.h"
#include "app/ui/feeds/header_bar.h"
#include "app/ui/fonts.h"
#include "app/ui/icons/icons.h"
#include "app/ui/theme.h"
#include "state/aggregator_controller.h"
#include "state/error_text.h"
#include "state/torrent_controller.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace hl {

QString SearchView::introText()
{
    return tr("Search Torznab indexers (Jackett, Prowlarr…) and your RSS feeds at once.");
}

SearchView::SearchView(UiContext context, QWidget* parent) : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("searchView"));
    m_context.screen = this;

    m_rebuildSoon = new QTimer(this);
    m_rebuildSoon->setSingleShot(true);
    m_rebuildSoon->setInterval(0);
    connect(m_rebuildSoon, &QTimer::timeout, this, &SearchView::rebuild);

    auto* bar = new HeaderBar(std::nullopt, this);
    bar->setObjectName(QStringLiteral("searchBar"));

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    m_field = new QLineEdit(bar);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setPlaceholderText(tr("Search all followed providers…"));
    m_field->setFixedHeight(32);
    m_field->setClearButtonEnabled(true);
    m_field->addAction(makeIcon(Icon::search, secondaryText(palette())), QLineEdit::LeadingPosition);
    // The field starts with the aggregator's last query.
    if (m_context.aggregator)
        m_field->setText(m_context.aggregator->searchQuery());
    connect(m_field, &QLineEdit::returnPressed, this, &SearchView::runSearch);
    searchRow->addWidget(m_field, 1);
    m_button = new FilledButton(tr("Search"), bar);
    m_button->setObjectName(QStringLiteral("searchButton"));
    connect(m_button, &QPushButton::clicked, this, &SearchView::runSearch);
    searchRow->addWidget(m_button);
    bar->rows()->addLayout(searchRow);

    m_chipRow = new QWidget(bar);
    m_chipRow->setObjectName(QStringLiteral("searchChips"));
    // The layout is installed on the chip row, and rebuildChips adds the chips through
    // m_chipRow->layout().
    new FlowLayout(6, 6, m_chipRow);
    bar->rows()->addWidget(m_chipRow);

    m_errors = new DetailsElidedText(bar);
    m_errors->setObjectName(QStringLiteral("searchErrors"));
    m_errors->setFont(fonts::sized(12));
    m_errors->setTextColor(HlColors::error);
    bar->rows()->addWidget(m_errors);

    m_table = new FeedTable(m_context, QStringLiteral("search"), QStringLiteral("seeders"), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_table, 1);

    if (m_context.aggregator)
        connect(m_context.aggregator, &AggregatorController::changed, m_rebuildSoon, qOverload<>(&QTimer::start));
    // The torrent list only decides the state icons, drawn at paint time.
    if (m_context.torrents)
        connect(m_context.torrents, &TorrentController::changed, m_table->table()->viewport(),
                qOverload<>(&QWidget::update));
    rebuild();
}

FilterChip* SearchView::chip(const QString& providerId) const
{
    // A linear scan; it returns nullptr for a disabled or unknown provider, since only enabled
    // providers get chips.
    for (const auto& [id, chip] : m_chips)
        if (id == providerId)
            return chip;
    return nullptr;
}

void SearchView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The field is focused only on the first show, so later reshows leave focus where the user put
    // it.
    if (!m_focused) {
        m_focused = true;
        m_field->setFocus(Qt::OtherFocusReason);
    }
}

void SearchView::runSearch()
{
    AggregatorController* aggregator = m_context.aggregator;
    if (!aggregator)
        return;
    std::optional<QStringList> ids;
    // Ids come out in the aggregator's provider order, and selected ids no longer among the
    // providers are dropped. An empty selection sends an empty list, not nullopt.
    if (m_selection) {
        ids.emplace();
        for (const TorrentProvider& p : aggregator->providers())
            if (m_selection->contains(p.id))
                ids->append(p.id);
    }
    detach(aggregator->search(m_field->text(), std::move(ids)));
}

void SearchView::rebuild()
{
    // Cancels a pending timer run, since this rebuild already covers it.
    m_rebuildSoon->stop();
    const AggregatorController* aggregator = m_context.aggregator;
    const bool searching = aggregator && aggregator->searching();
    m_button->setBusy(searching);
    // Only the button is disabled while searching; Return in the field still calls runSearch.
    m_button->setEnabled(aggregator && !searching);
    rebuildChips();

    QStringList errors;
    if (aggregator) {
        // One "key: message" per failed provider, joined with " · ", e.g. "A: timeout · B:
        // refused"; the line is hidden when there are none.
        for (auto it = aggregator->searchErrors().cbegin(); it != aggregator->searchErrors().cend(); ++it)
            errors.append(tr("%1: %2").arg(it.key(), it.value()));
    }
    const QString errorText = errors.join(QStringLiteral(" · "));
    m_errors->setText(errorText);
    m_errors->setToolTip(errorText);
    m_errors->setVisible(!errors.isEmpty());

    const QString query = aggregator ? aggregator->searchQuery() : QString();
    // The order matters: no query shows the intro, a query still running shows "Searching…", and
    // otherwise there were no results.
    if (query.isEmpty())
        m_table->setEmptyText(introText());
    else if (searching)
        m_table->setEmptyText(tr("Searching…"));
    else
        m_table->setEmptyText(tr("No results for \"%1\"").arg(query));
    // Results are replaced as a whole by each search: the same shared list
    // means nothing changed but a spinner or a check.
    const QList<FeedItem> results = aggregator ? aggregator->searchResults() : QList<FeedItem>();
    // m_resultsShown makes the first call always fill the table, even when both lists are empty.
    if (m_resultsShown && results.isSharedWith(m_shownResults)) {
        m_table->table()->viewport()->update();
    } else {
        // The copy shares the aggregator's data, which the next isSharedWith check relies on.
        m_shownResults = results;
        m_resultsShown = true;
        m_table->setItems(results);
    }
}

void SearchView::rebuildChips()
{
    // Only enabled providers get chips, in the aggregator's order.
    QList<TorrentProvider> enabled;
    if (m_context.aggregator)
        for (const TorrentProvider& p : m_context.aggregator->providers())
            if (p.enabled)
                enabled.append(p);

    // Chips are made anew only when the enabled providers or their names
    // change, so a rebuild keeps the chip that has the keyboard focus.
    QList<QPair<QString, QString>> wanted;
    for (const TorrentProvider& p : enabled)
        wanted.append({p.id, p.kind == ProviderKind::rss ? tr("%1 (local)").arg(p.name) : p.name});
    // Chips are recreated only when the id and label list differs, so the chip with focus survives
    // ordinary rebuilds.
    if (wanted != m_chipLabels) {
        m_chipLabels = wanted;
        for (const auto& entry : std::as_const(m_chips))
            delete entry.second;
        m_chips.clear();
        for (const auto& [id, label] : std::as_const(wanted)) {
            auto* chip = new FilterChip(label, m_chipRow);
            chip->setObjectName(QStringLiteral("chip-") + id);
            const QString providerId = id;
            // The id is copied into a plain string so the lambda captures its own copy by value.
            connect(chip, &QAbstractButton::clicked, this, [this, providerId] { toggleChip(providerId); });
            m_chipRow->layout()->addWidget(chip);
            m_chips.append({id, chip});
        }
    }
    // m_chips was built from enabled in the same order, so index i names the same provider in
    // both. The check states are refreshed on every call.
    for (qsizetype i = 0; i < enabled.size(); ++i)
        m_chips[i].second->setChecked(isChipSelected(enabled[i].id, enabled[i].followed));
    // The row is hidden when no provider is enabled.
    m_chipRow->setVisible(!m_chips.isEmpty());
}

bool SearchView::isChipSelected(const QString& providerId, bool followed) const
{
    // Before any toggle, a chip is checked exactly when its provider is followed.
    return m_selection ? m_selection->contains(providerId) : followed;
}

void SearchView::toggleChip(const QString& providerId)
{
    if (!m_context.aggregator)
        return;
    // The seed matches what the chips showed, so a click flips just one chip. With A and B
    // followed, clicking C gives {A, B, C} and clicking A gives {B}.
    if (!m_selection) {
        QSet<QString> followed;
        for (const TorrentProvider& p : m_context.aggregator->providers())
            if (p.enabled && p.followed)
                followed.insert(p.id);
        m_selection = followed;
    }
    if (m_selection->contains(providerId))
        m_selection->remove(providerId);
    else
        m_selection->insert(providerId);
    // Only the chips change; no search runs until runSearch is called.
    rebuildChips();
}

} // namespace hl
