/*
 * Assembles the window's content from top to bottom: menu bar, a demo banner when the engine is
 * not native, toolbar, a row of sidebar, drag grip and stacked main views, then the status bar.
 * Every child receives a UiContext from context(), which points back to this page and passes on
 * only the services present. showView is the single switch for the main area: it normalises the
 * requested view, keeps the torrents view and the sites screen for the whole run, rebuilds the one
 * aggregator view whenever its key changes, then updates the toolbar and sidebar. The constructor
 * also relays controller notices and routes system open requests to the add commands.
 */
#include "app/ui/home/home_page.h"

#include "app/ui/sites/sites_screen.h"

#include "app/ui/actions/hl_actions.h"
#include "app/ui/demo_banner.h"
#include "app/ui/feeds/feed_view.h"
#include "app/ui/feeds/search_view.h"
#include "app/ui/providers/provider_dialog.h"
#include "app/ui/providers/providers_view.h"
#include "app/ui/providers/rules_view.h"
#include "app/ui/home/hl_status_bar.h"
#include "app/ui/home/hl_toolbar.h"
#include "app/ui/home/home_menu_bar.h"
#include "app/ui/home/notice_host.h"
#include "app/ui/home/shortcuts.h"
#include "app/ui/home/sidebar.h"
#include "app/ui/home/splitter_grip.h"
#include "app/ui/home/torrents_view.h"
#include "engine/torrent_engine.h"
#include "state/aggregator_controller.h"
#include "state/error_text.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace hl {

HomePage::HomePage(TorrentController& torrents, SettingsController& settings, const TorrentEngine& engine,
                   NoticeHost* notices, AggregatorController* aggregator, HomeServices sites, QWidget* parent)
    : QWidget(parent),
      m_torrents(torrents),
      m_settings(settings),
      m_notices(notices),
      m_engineName(engine.name()),
      m_aggregator(aggregator),
      m_sites(sites)
{
    setObjectName(QStringLiteral("homePage"));
    setFocusPolicy(Qt::StrongFocus);
    // Set before the menus and toolbar exist, so their first refresh already reads the saved
    // details setting.
    m_torrents.setDetailsVisible(m_settings.settings().showDetailsPanel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The menu bar calls context() while being built, which depends only on members already set in
    // the initializer list.
    m_menus = new HomeMenuBar(*this);
    layout->setMenuBar(m_menus->menuBar());

    if (!engine.isNative()) {
        m_banner = new DemoBanner(this);
        layout->addWidget(m_banner);
    }
    m_toolbar = new HlToolbar(context(), this);
    layout->addWidget(m_toolbar);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new Sidebar(context(), this);
    // The sidebar has a fixed width that only setSidebarWidth changes; it starts at the 210 px
    // default.
    m_sidebar->setFixedWidth(m_sidebarWidth);
    connect(m_sidebar, &Sidebar::viewRequested, this, &HomePage::showView);
    row->addWidget(m_sidebar);
    m_sidebarGrip = new SplitterGrip(Qt::Vertical, this);
    m_sidebarGrip->setObjectName(QStringLiteral("sidebarGrip"));
    // Example: at 210 px a drag of +250 asks for 460, which setSidebarWidth clamps to 400.
    connect(m_sidebarGrip, &SplitterGrip::dragged, this,
            [this](int delta) { setSidebarWidth(m_sidebarWidth + delta); });
    row->addWidget(m_sidebarGrip);
    m_views = new QStackedWidget(this);
    m_torrentsView = new TorrentsView(context(), m_views);
    m_views->addWidget(m_torrentsView);
    // Stretch factor 1 gives the stacked views all width the sidebar and grip leave.
    row->addWidget(m_views, 1);
    layout->addLayout(row, 1);

    m_statusBar = new HlStatusBar(context(), engine.name(), this);
    layout->addWidget(m_statusBar);

    // The one notice stream: the torrent controller relays the settings notices too.
    connect(&m_torrents, &TorrentController::notice, this, [this](const AppNotice& notice) {
        if (m_notices)
            m_notices->show(notice);
    });
    connect(&m_torrents, &TorrentController::openRequest, this, [this](const OpenRequest& request) {
        // Open requests that arrive while the page is hidden are dropped, not queued.
        if (!isVisible())
            return;
        // With the add dialog on, these wait in line behind one dialog at a time.
        if (const auto* file = std::get_if<OpenTorrentFileRequest>(&request))
            detach(HlActions::openTorrentPath(context(), file->path, file->preset));
        else if (const auto* magnet = std::get_if<OpenMagnetRequest>(&request))
            detach(HlActions::addFromUrl(context(), magnet->uri, AddOrigin::system, magnet->preset));
    });
    installShortcuts();
    // Shows the torrents view, which also sets the toolbar's filter and the sidebar's highlight
    // for the first time.
    showView(MainView{});
}

HomePage::~HomePage()
{
    // The browser's page goes before the web host's profile, which the root owns.
    delete m_sitesScreen;
    m_sitesScreen = nullptr;
}

UiContext HomePage::context() const
{
    // context() is const, but UiContext takes a non-const page pointer, hence the cast.
    UiContext context{&m_torrents, &m_settings, const_cast<HomePage*>(this), m_aggregator};
    context.siteNetwork = m_sites.network;
    // The sites controller is passed on only when both it and the web host exist; the other
    // services pass through as given, null or not.
    if (hasSitesView())
        context.sites = m_sites.sites;
    context.geo = m_sites.geo;
    context.blocking = m_sites.blocking;
    context.remote = m_sites.remote;
    return context;
}

void HomePage::showView(const MainView& view)
{
    MainView shown = view;
    // Example: sites without an aggregator, or without a web host, falls back to torrents; any
    // non-torrents kind needs an aggregator.
    if (shown.kind != ViewKind::torrents && (!m_aggregator || (shown.kind == ViewKind::sites && !hasSitesView())))
        shown = MainView{};
    // Only the feed keeps its provider id, so search with an id compares equal to plain search
    // below.
    if (shown.kind != ViewKind::feed)
        shown.providerId.reset();
    m_view = shown;
    if (shown.kind == ViewKind::torrents) {
        m_views->setCurrentWidget(m_torrentsView);
    } else if (shown.kind == ViewKind::sites) {
        // Kept for the whole run: an open site keeps its page while other views show.
        if (!m_sitesScreen) {
            // Built lazily on the first visit and never removed from the stack; the destructor
            // deletes it explicitly.
            m_sitesScreen = new SitesScreen(context(), *m_sites.sites, *m_sites.webHost, {}, m_views);
            m_views->addWidget(m_sitesScreen);
        }
        m_views->setCurrentWidget(m_sitesScreen);
    } else if (!m_aggregatorView || m_aggregatorViewKey != shown) {
        // The search view keeps nothing the aggregator does not hold, and a
        // feed view belongs to one provider: each visit builds afresh.
        QWidget* next = makeAggregatorView(shown);
        m_views->addWidget(next);
        m_views->setCurrentWidget(next);
        if (m_aggregatorView) {
            m_views->removeWidget(m_aggregatorView);
            m_aggregatorView->deleteLater();
        }
        m_aggregatorView = next;
        // The key uses MainView's defaulted equality, so a second visit to search reuses the view,
        // while feeds for two different providers each build a new one.
        m_aggregatorViewKey = shown;
    } else {
        m_views->setCurrentWidget(m_aggregatorView);
    }
    // Outside the torrents view the toolbar hides its filter and disables its selection buttons.
    m_toolbar->setTorrentsViewShown(m_view.kind == ViewKind::torrents);
    m_sidebar->setMainView(m_view);
}

QWidget* HomePage::makeAggregatorView(const MainView& view)
{
    switch (view.kind) {
    case ViewKind::feed: {
        auto* feed = new FeedView(context(), view.providerId, m_views);
        connect(feed, &FeedView::editProviderRequested, this, [this](const QString& id) {
            // The provider may have gone since the feed was built; then no dialog opens.
            if (std::optional<TorrentProvider> provider = m_aggregator->providerById(id))
                openProviderDialog(context(), std::move(provider));
        });
        return feed;
    }
    case ViewKind::search: return new SearchView(context(), m_views);
    case ViewKind::providers: return new ProvidersView(context(), m_views);
    case ViewKind::rules: return new RulesView(context(), m_views);
    case ViewKind::torrents:
    case ViewKind::sites: break;
    }
    // torrents and sites are handled in showView before this is called; an empty widget is
    // returned for them.
    return new QWidget(m_views);
}

void HomePage::setSidebarWidth(int width)
{
    // Kept within kMinSidebar to kMaxSidebar, 150 to 400 px.
    m_sidebarWidth = std::clamp(width, kMinSidebar, kMaxSidebar);
    m_sidebar->setFixedWidth(m_sidebarWidth);
}

bool HomePage::isDemoBannerShown() const
{
    // isHidden rather than isVisible, so the answer is right even before the page itself is shown.
    return m_banner != nullptr && !m_banner->isHidden();
}

void HomePage::installShortcuts()
{
    for (const QKeySequence& keys : shortcuts::removeKeys()) {
        auto* shortcut = new QShortcut(keys, this);
        // These keys act only while focus is inside the page, and holding them repeats the action.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, [this] { HlActions::remove(context(), false); });
    }
    auto* selectAll = new QShortcut(shortcuts::selectAll(), this);
    selectAll->setContext(Qt::WidgetWithChildrenShortcut);
    selectAll->setAutoRepeat(true);
    connect(selectAll, &QShortcut::activated, this, [this] {
        // In other views the select-all keys do nothing.
        if (m_view.kind == ViewKind::torrents)
            m_torrents.selectAllVisible();
    });
}

void HomePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is moved only if it is not already in the page, so the page's shortcuts work right
    // after it is shown.
    if (!hasFocus() && !isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    // The start-error check runs once per page, on the first show only.
    if (m_startChecked)
        return;
    m_startChecked = true;
    // The controller's own notice of the failure went out before anyone listened.
    QTimer::singleShot(0, this, [this] {
        // A zero-delay timer runs after the current show handling, once the window is up and able
        // to show the notice.
        if (m_torrents.startError() && m_notices)
            m_notices->show(AppNotice{QStringLiteral("Engine failed to start: ") + *m_torrents.startError(), true});
    });
}

} // namespace hl
