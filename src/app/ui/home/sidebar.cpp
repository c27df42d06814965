/*
 * Builds the sidebar column and keeps it current. It holds a Torrents header with one item per
 * category and a Labels header whose rows are rebuilt from the controller's labels. With an
 * aggregator it also holds a Providers section: fixed view items plus one row per followed and
 * enabled provider. All rows sit in one QVBoxLayout on m_column, and the rebuilt rows go in after
 * an anchor widget found with indexOf. The controllers' changed signals drive refresh() and
 * refreshProviders(), which reset counts and selection from m_view; clicks leave through
 * viewRequested.
 */
#include "app/ui/home/sidebar.h"

#include "app/ui/fonts.h"

#include "app/ui/home/sidebar_item.h"
#include "app/ui/theme.h"
#include "state/aggregator_controller.h"
#include "state/torrent_controller.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace hl {

namespace {

Icon categoryIcon(TorrentCategory category)
{
    switch (category) {
    case TorrentCategory::all: return Icon::inbox;
    case TorrentCategory::downloading: return Icon::arrowDown;
    case TorrentCategory::seeding: return Icon::arrowUp;
    case TorrentCategory::completed: return Icon::checkCircle;
    case TorrentCategory::active: return Icon::upDown;
    case TorrentCategory::inactive: return Icon::pauseCircle;
    case TorrentCategory::stopped: return Icon::stopCircle;
    case TorrentCategory::error: return Icon::error;
    }
    // Reached only for a value outside the listed cases; it falls back to the All icon.
    return Icon::inbox;
}

} // namespace

QString categoryTitle(TorrentCategory category)
{
    switch (category) {
    case TorrentCategory::all: return QStringLiteral("All");
    case TorrentCategory::downloading: return QStringLiteral("Downloading");
    case TorrentCategory::seeding: return QStringLiteral("Seeding");
    case TorrentCategory::completed: return QStringLiteral("Completed");
    case TorrentCategory::active: return QStringLiteral("Active");
    case TorrentCategory::inactive: return QStringLiteral("Inactive");
    case TorrentCategory::stopped: return QStringLiteral("Stopped");
    case TorrentCategory::error: return QStringLiteral("Error");
    }
    // An unlisted value gives an empty title, so that item's object name would be just
    // "category-".
    return {};
}

Sidebar::Sidebar(UiContext context, QWidget* parent)
    : QScrollArea(parent), m_context(std::move(context)), m_column(new QWidget), m_layout(new QVBoxLayout(m_column))
{
    setObjectName(QStringLiteral("sidebar"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_layout->setContentsMargins(0, 6, 0, 6);
    m_layout->setSpacing(0);

    // Passing count() appends. The label rows are later inserted right after m_labelHeader, so
    // they land between the categories and the Providers section.
    addHeader(QStringLiteral("Torrents"), m_layout->count());
    for (TorrentCategory category : torrent_category::values()) {
        auto* item = new SidebarItem(categoryIcon(category), categoryTitle(category),
                                     category == TorrentCategory::all ? 0 : 1, m_column);
        item->setObjectName(QStringLiteral("category-") + categoryTitle(category));
        // A click sets the controller's category and asks for the torrents view; the highlight
        // itself is drawn later by refresh().
        item->setOnClick([this, category] {
            m_context.torrents->setCategory(category);
            emit viewRequested(MainView{ViewKind::torrents, std::nullopt});
        });
        m_categories.insert(category, item);
        m_layout->addWidget(item);
    }
    m_labelHeader = addHeader(QStringLiteral("Labels"), m_layout->count());
    if (m_context.aggregator)
        buildProvidersSection();
    // The final stretch keeps every row packed at the top. The widget is set only after the column
    // is filled, and widgetResizable makes the column follow the viewport's width.
    m_layout->addStretch(1);
    setWidget(m_column);

    connect(m_context.torrents, &TorrentController::changed, this, &Sidebar::refresh);
    // Without an aggregator only torrent changes are watched, and refreshProviders() returns at
    // once.
    if (m_context.aggregator)
        connect(m_context.aggregator, &AggregatorController::changed, this, &Sidebar::refreshProviders);
    // One pass fills the counts and builds the label rows before the first show.
    refresh();
}

QLabel* Sidebar::addHeader(const QString& title, int index)
{
    auto* header = new QLabel(title.toUpper(), m_column);
    QFont f = header->font();
    f.setPointSizeF(fonts::points(10.5));
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    header->setFont(f);
    // Headers are drawn upper-cased and bold, at 10.5 scaled points with 0.6 pixels of letter
    // spacing, in the palette's placeholder colour.
    header->setForegroundRole(QPalette::PlaceholderText);
    header->setContentsMargins(14, 12, 8, 4);
    m_layout->insertWidget(index, header);
    return header;
}

namespace {

QColor statusColour(HealthStatus status)
{
    switch (status) {
    case HealthStatus::online: return QColor(0x3F, 0xA3, 0x4D);
    case HealthStatus::degraded: return QColor(0xE0, 0xA0, 0x30);
    case HealthStatus::offline: return QColor(0xD9, 0x44, 0x3C);
    case HealthStatus::unknown: break;
    }
    // HealthStatus::unknown, and any unlisted value, get this fallback colour.
    return QColor(0x9E, 0x9E, 0x9E);
}

} // namespace

SidebarItem* Sidebar::addViewItem(Icon icon, const QString& text, const MainView& view)
{
    auto* item = new SidebarItem(icon, text, 0, m_column);
    // The view is captured by value, so every click requests the same MainView.
    item->setOnClick([this, view] { emit viewRequested(view); });
    m_layout->addWidget(item);
    return item;
}

void Sidebar::buildProvidersSection()
{
    addHeader(tr("Providers"), m_layout->count());
    // The Torrent sites item exists only with a sites context; otherwise
    // providersItem(ViewKind::sites) returns null.
    if (m_context.sites) {
        m_providerViews.insert(ViewKind::sites, addViewItem(Icon::globeSearch, tr("Torrent sites"), {ViewKind::sites, {}}));
        m_providerViews.value(ViewKind::sites)->setObjectName(QStringLiteral("providers-sites"));
    }
    m_providerViews.insert(ViewKind::providers, addViewItem(Icon::monitor, tr("Monitor"), {ViewKind::providers, {}}));
    m_providerViews.insert(ViewKind::search, addViewItem(Icon::listSearch, tr("Search"), {ViewKind::search, {}}));
    m_providerViews.insert(ViewKind::rules, addViewItem(Icon::rule, tr("Follow rules"), {ViewKind::rules, {}}));
    // All followed feeds stays out of m_providerViews because its selection also depends on
    // providerId. It is the anchor after which the provider rows are inserted.
    m_allFeeds = addViewItem(Icon::feeds, tr("All followed feeds"), {ViewKind::feed, {}});
    m_providerViews.value(ViewKind::providers)->setObjectName(QStringLiteral("providers-monitor"));
    m_providerViews.value(ViewKind::search)->setObjectName(QStringLiteral("providers-search"));
    m_providerViews.value(ViewKind::rules)->setObjectName(QStringLiteral("providers-rules"));
    m_allFeeds->setObjectName(QStringLiteral("providers-allFeeds"));
}

void Sidebar::refreshProviders()
{
    const AggregatorController* aggregator = m_context.aggregator;
    if (!aggregator)
        return;
    // Counts only the enabled rules. The Monitor item instead shows the number of all providers,
    // followed or not.
    int enabledRules = 0;
    for (const FollowRule& rule : aggregator->rules())
        enabledRules += rule.enabled ? 1 : 0;
    m_providerViews.value(ViewKind::providers)->setCount(static_cast<int>(aggregator->providers().size()));
    m_providerViews.value(ViewKind::rules)->setCount(enabledRules);
    // A fixed item is selected when the view kind matches its key, so a feed view selects none of
    // them.
    for (auto it = m_providerViews.cbegin(); it != m_providerViews.cend(); ++it)
        it.value()->setSelected(m_view.kind == it.key());
    m_allFeeds->setSelected(m_view.kind == ViewKind::feed && !m_view.providerId);

    QList<QString> ids;
    QList<QString> names;
    for (const TorrentProvider& provider : aggregator->providers()) {
        if (provider.followed && provider.enabled) {
            ids.append(provider.id);
            names.append(provider.name);
        }
    }
    // Rows are rebuilt only when the ids or the names differ in value or order; otherwise the
    // widgets are kept and only updated below. Deleting a widget also removes it from the layout.
    if (ids != m_providerOrder || names != m_providerNames) {
        qDeleteAll(m_providerItems);
        m_providerItems.clear();
        m_providerOrder = ids;
        m_providerNames = names;
        // Rows follow All followed feeds in order. For example, with that item at index 14 the
        // first provider goes to 15 and the next to 16.
        int index = m_layout->indexOf(m_allFeeds) + 1;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const QString id = ids[i];
            auto* item = new SidebarItem(Icon::rss, names[i], 1, m_column);
            item->setObjectName(QStringLiteral("provider-") + id);
            // The id is captured by copy, so each row keeps requesting its own feed.
            item->setOnClick([this, id] { emit viewRequested(MainView{ViewKind::feed, id}); });
            m_providerItems.insert(id, item);
            m_layout->insertWidget(index++, item);
        }
    }
    // Counts, spinners, health colours and selection are set on every call, whether or not the
    // rows were rebuilt.
    for (auto it = m_providerItems.cbegin(); it != m_providerItems.cend(); ++it) {
        SidebarItem* item = it.value();
        item->setCount(aggregator->itemCount(it.key()));
        item->setBusy(aggregator->isRefreshing(it.key()));
        item->setIconColor(statusColour(aggregator->health(it.key()).status()));
        item->setSelected(m_view.kind == ViewKind::feed && m_view.providerId == it.key());
    }
}

void Sidebar::setMainView(const MainView& view)
{
    m_view = view;
    // Changing the view only recomputes selection and counts; nothing is emitted back.
    refresh();
}

bool Sidebar::isLabelSectionShown() const
{
    // Uses isHidden rather than isVisible, so the answer holds even while the sidebar itself isn't
    // shown.
    return !m_labelHeader->isHidden();
}

void Sidebar::refresh()
{
    const TorrentController& controller = *m_context.torrents;
    // All category counts are gathered first, so the Error row's visibility below reads the same
    // number as its badge.
    QMap<TorrentCategory, int> counts;
    for (TorrentCategory category : torrent_category::values())
        counts.insert(category, controller.countForCategory(category));
    const bool torrentsView = m_view.kind == ViewKind::torrents;
    const bool labelFiltered = controller.labelFilter().has_value();
    for (auto it = m_categories.cbegin(); it != m_categories.cend(); ++it) {
        SidebarItem* item = it.value();
        item->setCount(counts.value(it.key()));
        // A category is highlighted only in the torrents view with no label filter; a label filter
        // highlights the label row instead.
        item->setSelected(torrentsView && !labelFiltered && controller.category() == it.key());
        // The Error row shows only while at least one torrent is in error.
        if (it.key() == TorrentCategory::error)
            item->setVisible(counts.value(TorrentCategory::error) > 0);
    }

    // Provider rows are refreshed here too, so setMainView() moves their selection as well.
    refreshProviders();
    // Labels are rebuilt before their counts are set, so new rows get counts in this same pass.
    rebuildLabels(controller.allLabels());
    for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it) {
        it.value()->setCount(controller.countForLabel(it.key()));
        it.value()->setSelected(torrentsView && controller.labelFilter() == it.key());
    }
}

void Sidebar::rebuildLabels(const QList<QString>& labels)
{
    // Header visibility is set before the early return, so it follows the list even when the rows
    // are kept.
    m_labelHeader->setVisible(!labels.isEmpty());
    if (labels == m_labelOrder)
        return;
    qDeleteAll(m_labels);
    m_labels.clear();
    m_labelOrder = labels;
    int index = m_layout->indexOf(m_labelHeader) + 1;
    for (const QString& label : labels) {
        auto* item = new SidebarItem(Icon::label, label, 1, m_column);
        item->setObjectName(QStringLiteral("label-") + label);
        item->setOnClick([this, label] {
            m_context.torrents->setLabelFilter(label);
            emit viewRequested(MainView{ViewKind::torrents, std::nullopt});
        });
        m_labels.insert(label, item);
        m_layout->insertWidget(index++, item);
    }
}

void Sidebar::paintEvent(QPaintEvent* event)
{
    // QAbstractScrollArea routes the viewport's paint events here, so the painter targets
    // viewport(). Auto-fill is off on both the viewport and the column, so this fill is the
    // background that shows.
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), surfaceContainerLow(palette()));
    QScrollArea::paintEvent(event);
}

} // namespace hl
