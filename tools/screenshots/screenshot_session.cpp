/*
 * Drives the running app through a scripted tour and grabs each screen as a PNG in the output
 * folder. run() starts a loopback feed server whose state files seed the store folder, starts the
 * app and lets it simulate for a while. It then calls each shot method in a fixed order, switching
 * the theme so most shots exist twice, the dark ones with a "-dark" suffix. Every step pumps the
 * event loop through settle() or waitUntil() rather than blocking, because dialogs, animations and
 * async tasks only advance while events are processed. save() counts the files written, and that
 * count is what run() returns.
 */
#include "screenshot_session.h"

#include "app/harborline_app.h"
#include "app/startup.h"
#include "app/ui/actions/hl_actions.h"
#include "app/ui/details/details_panel.h"
#include "app/ui/details/network_tab.h"
#include "app/ui/dialogs/add_queue.h"
#include "app/ui/dialogs/form_dialog.h"
#include "app/ui/geo/globe_view.h"
#include "app/ui/geo/location_list.h"
#include "app/ui/geo/peer_grouping.h"
#include "app/ui/geo/peer_map_view.h"
#include "app/ui/geo/traffic_board.h"
#include "app/ui/home/home_page.h"
#include "app/ui/home/splitter_grip.h"
#include "app/ui/home/torrents_view.h"
#include "app/ui/preferences/country_checklist.h"
#include "app/ui/preferences/preferences_dialog.h"
#include "app/ui/preferences/preferences_pages.h"
#include "app/ui/preferences/switch_row.h"
#include "app/ui/preferences/toggle_switch.h"
#include "app/ui/feeds/search_view.h"
#include "app/ui/providers/provider_dialog.h"
#include "app/ui/providers/providers_view.h"
#include "app/ui/providers/rule_dialog.h"
#include "app/ui/sites/page_link_list.h"
#include "app/ui/sites/site_browser.h"
#include "app/ui/sites/sites_screen.h"
#include "app/ui/sites/sites_view.h"
#include "state/sites_controller.h"
#include "feed_server.h"
#include "state/aggregator_controller.h"
#include "app/ui/torrent_list/torrent_context_menu.h"
#include "app/ui/torrent_list/torrent_list.h"
#include "state/error_text.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"
#include "utils/wait_for.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTabBar>
#include <QTest>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>

namespace hl {

namespace {

// The countries ticked on the blocking page's shot.
const char* const kBlockedCountries[] = {"CN", "KR", "RU"};

// Height in pixels the details panel is dragged to for the peer map shots so the map has room; the
// previous height is put back afterwards.
constexpr int kMapPanelHeight = 520;

} // namespace

ScreenshotSession::ScreenshotSession(QDir output) : m_output(std::move(output)) {}

// Settles before the grab so the dialog is laid out and painted, and after the reject so it is
// gone before the next step. Every caller here sets WA_DeleteOnClose, so the reject also deletes
// the dialog, as done() does for that flag.
void ScreenshotSession::saveDialog(QDialog* dialog, const QString& name)
{
    dialog->show();
    settle(400);
    save(dialog, name);
    dialog->reject();
    settle(50);
}

// Captures the feed, search, provider monitor and rules views, then the provider, rule preview and
// rule error dialogs, each name ending in suffix. Their data comes from the feed server's state
// files and from the refresh that run() awaits before calling here.
void ScreenshotSession::aggregatorShots(const QString& suffix)
{
    HomePage* home = m_root->homePage();
    AggregatorController& aggregator = *m_root->aggregator();
    const UiContext context = home->context();

    home->showView(MainView{ViewKind::feed, std::nullopt});
    settle(400);
    save(m_root.get(), QStringLiteral("feed") + suffix);

    home->showView(MainView{ViewKind::search, std::nullopt});
    if (auto* search = qobject_cast<SearchView*>(home->currentAggregatorView())) {
        search->searchField()->setText(QStringLiteral("1080p"));
        search->runSearch();
        // The search finishes asynchronously, so searching() is polled for up to ten seconds; on
        // timeout the shot is still taken with whatever results arrived.
        QElapsedTimer timer;
        timer.start();
        while (aggregator.searching() && timer.elapsed() < 10000)
            settle(50);
    }
    settle(400);
    save(m_root.get(), QStringLiteral("search") + suffix);

    home->showView(MainView{ViewKind::providers, std::nullopt});
    settle(200);
    // Clicks the centre of the row at index 1, the second provider, so the monitor shot has a
    // selected row.
    if (auto* monitor = qobject_cast<ProvidersView*>(home->currentAggregatorView())) {
        QWidget* viewport = monitor->table()->viewport();
        const QRect row = monitor->table()->rowRect(1);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, row.center());
    }
    settle(400);
    save(m_root.get(), QStringLiteral("provider-monitor") + suffix);

    home->showView(MainView{ViewKind::rules, std::nullopt});
    settle(400);
    save(m_root.get(), QStringLiteral("rules") + suffix);

    // The edit dialog is filled from the provider whose id is "linux"; without such a provider
    // this shot is skipped.
    if (std::optional<TorrentProvider> linux = aggregator.providerById(QStringLiteral("linux"))) {
        auto* dialog = new ProviderDialog(context, linux, m_root.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        saveDialog(dialog, QStringLiteral("dialog-provider") + suffix);
    }
    // Only the rule with id "rule-films" opens the preview dialog.
    for (const FollowRule& rule : aggregator.rules()) {
        if (rule.id != QLatin1String("rule-films"))
            continue;
        auto* dialog = new RuleDialog(context, rule, m_root.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        saveDialog(dialog, QStringLiteral("dialog-rule-preview") + suffix);
    }
    // A new rule with no existing one behind it. The pattern has an unclosed group, so with the
    // regex box ticked it is not a valid expression, and the shot is named for that error state.
    auto* broken = new RuleDialog(context, std::nullopt, m_root.get());
    broken->setAttribute(Qt::WA_DeleteOnClose);
    broken->nameField()->setText(QStringLiteral("Kernel images"));
    broken->regexCheck()->setChecked(true);
    broken->patternField()->setText(QStringLiteral("(debian|ubuntu.*amd64"));
    saveDialog(broken, QStringLiteral("dialog-rule-regex-error") + suffix);
}

// When the feed server exists, captures a local site in the in-app browser. In both cases it then
// captures the catalogue, first filtered to the user's own sites and then unfiltered.
void ScreenshotSession::sitesShots(const QString& suffix)
{
    HomePage* home = m_root->homePage();
    SitesController& sites = *m_root->sites();
    home->showView(MainView{ViewKind::sites, std::nullopt});
    if (m_feeds) {
        // A site of the user's own, served here; its first visit takes the
        // preview that its card then shows.
        std::optional<TorrentSite> local;
        // The last custom site already stored is reused, so the dark pass does not add a second
        // one. Only the first pass creates it through upsert, pointing at the feed server's /site
        // page.
        for (const TorrentSite& site : sites.customSites())
            local = site;
        if (!local)
            local = hl::waitFor(sites.upsert(SiteCategory::custom, std::nullopt, QStringLiteral("LinuxTracker (local)"),
                                             m_feeds->url(QStringLiteral("/site"))));
        sites.open(local);
        // With no sites screen the browser is null; the link wait is then skipped and only the
        // preview wait runs.
        SiteBrowser* browser = home->sitesScreen() ? home->sitesScreen()->browser() : nullptr;
        QElapsedTimer timer;
        timer.start();
        // Both waits share one timer. Up to 20 s goes to the page's links being listed, then up to
        // 25 s in total to the preview being refreshed.
        while (browser && browser->linkList()->links().isEmpty() && timer.elapsed() < 20000)
            settle(100);
        while (sites.previewNeedsRefresh(local->id) && timer.elapsed() < 25000)
            settle(100);
        // An enter event sent to the second link row makes it act as hovered in the shot; it needs
        // at least two rows.
        if (browser && browser->linkList()->rows().size() > 1) {
            QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
            QApplication::sendEvent(browser->linkList()->rows().at(1), &enter);
        }
        settle(1200);
        save(m_root.get(), QStringLiteral("site-browser") + suffix);
        // Opening no site takes the screen away from the browser before the catalogue shots.
        sites.open(std::nullopt);
    }
    SitesView* catalogue = home->sitesScreen() ? home->sitesScreen()->catalogue() : nullptr;
    // Filtering to the custom category gives the sites-mine shot; clearing the filter afterwards
    // gives the full catalogue.
    if (catalogue)
        catalogue->setCategoryFilter(SiteCategory::custom);
    settle(400);
    save(m_root.get(), QStringLiteral("sites-mine") + suffix);
    if (catalogue)
        catalogue->setCategoryFilter(std::nullopt);
    settle(400);
    save(m_root.get(), QStringLiteral("sites") + suffix);
}

// Waits for the app's asynchronous shutdown before destroying the root, so it is not deleted with
// shutdown work still pending. If start-up never produced a root, nothing happens.
ScreenshotSession::~ScreenshotSession()
{
    if (m_root) {
        hl::waitFor(m_root->shutdown());
        m_root.reset();
    }
}

// Keeps the event loop running for ms milliseconds, processing events for at most 20 ms per round
// and sleeping 10 ms between rounds so the loop does not spin. With ms at 0 or below it returns at
// once. Timers, animations and network replies all progress during the wait.
void ScreenshotSession::settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// Settles about 50 ms between checks of done. It returns true once done holds, or reports what it
// waited for and returns false when timeoutMs has passed. done is checked before the timer, so a
// condition that already holds returns true even with a timeout of 0.
bool ScreenshotSession::waitUntil(const std::function<bool()>& done, int timeoutMs, const QString& what)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() >= timeoutMs) {
            QTextStream(stderr) << "gave up waiting for " << what << '\n';
            return false;
        }
        settle(50);
    }
    return true;
}

// Grabs the widget's rendering into name plus ".png" in the output folder. A null widget writes
// nothing, and only successful writes raise m_written.
void ScreenshotSession::save(QWidget* widget, const QString& name)
{
    if (!widget)
        return;
    const QString path = m_output.filePath(name + QStringLiteral(".png"));
    if (widget->grab().save(path)) {
        ++m_written;
        QTextStream(stdout) << path << '\n';
    } else {
        QTextStream(stderr) << "could not write " << path << '\n';
    }
}

// Order matters: the feed server writes the provider and health state into the store folder before
// startUp reads that folder. If listen() fails, the app starts without that state. If start-up
// throws, the error is reported and 0 is returned.
int ScreenshotSession::run()
{
    m_feeds = std::make_unique<ScreenshotFeedServer>(QDateTime::currentDateTime());
    if (m_feeds->listen())
        m_feeds->writeState(m_state.path());
    StartupOptions options;
    options.store.dir = m_state.path();
    // The site shown in the browser is served here, on loopback.
    options.siteNetwork.relayLimits.allowLoopbackTargets = true;
    try {
        m_root = hl::waitFor(startUp(options));
    } catch (const std::exception& e) {
        QTextStream(stderr) << "start-up failed: " << e.what() << '\n';
        return 0;
    }
    // A fixed window size gives every window shot the same dimensions.
    m_root->resize(1320, 820);
    m_root->show();
    // Let the simulation move so rates, peers and progress show.
    settle(3500);
    TorrentController& torrents = m_root->torrentController();
    // Selecting the first torrent gives the details panel and context menu something to show. With
    // no torrents nothing is selected, and contextMenuShot then saves nothing.
    if (!torrents.torrents().isEmpty())
        torrents.select({torrents.torrents().constFirst().hash});
    settle(1200);

    homeShots();
    detailsShots(QString());
    peerMapShots(QString());
    contextMenuShot();
    dialogShots(QString());
    addQueueShot(QString());
    // Each dark pass is followed by a switch back to light, because the methods called next assume
    // the light theme.
    setTheme(ThemeMode::dark);
    detailsShots(QStringLiteral("-dark"));
    peerMapShots(QStringLiteral("-dark"));
    dialogShots(QStringLiteral("-dark"));
    addQueueShot(QStringLiteral("-dark"));
    setTheme(ThemeMode::light);
    preferencesShots(QString());
    blockingShot(QString());
    setTheme(ThemeMode::dark);
    preferencesShots(QStringLiteral("-dark"));
    blockingShot(QStringLiteral("-dark"));
    setTheme(ThemeMode::light);
    // The aggregator shots run only when the app has an aggregator; the sites shots likewise
    // depend on hasSitesView().
    if (AggregatorController* aggregator = m_root->aggregator()) {
        // The rules act on this refresh; their notices fade before the shots.
        hl::waitFor(aggregator->refreshAll());
        settle(6000);
        aggregatorShots(QString());
        setTheme(ThemeMode::dark);
        aggregatorShots(QStringLiteral("-dark"));
        setTheme(ThemeMode::light);
    }
    if (m_root->homePage()->hasSitesView()) {
        sitesShots(QString());
        setTheme(ThemeMode::dark);
        sitesShots(QStringLiteral("-dark"));
        setTheme(ThemeMode::light);
    }
    return m_written;
}

// Waits for the settings update to complete, then settles 300 ms so the new palette is painted
// before the next grab.
void ScreenshotSession::setTheme(ThemeMode mode)
{
    SettingsController& settings = m_root->settingsController();
    hl::waitFor(settings.update(settings.settings().copyWith([mode](AppSettings& s) { s.themeMode = mode; })));
    settle(300);
}

// Saves the main window under fixed names in each theme, then leaves the light theme on.
void ScreenshotSession::homeShots()
{
    for (const auto& [mode, name] : {std::pair{ThemeMode::light, "home-light"}, std::pair{ThemeMode::dark, "home-dark"}}) {
        setTheme(mode);
        save(m_root.get(), QString::fromLatin1(name));
    }
    setTheme(ThemeMode::light);
}

// Takes one shot per details tab, named after the lowered tab title: a tab titled "Files" with
// suffix "-dark" gives details-files-dark.png. It ends on the first tab.
void ScreenshotSession::detailsShots(const QString& suffix)
{
    DetailsPanel* panel = m_root->homePage()->torrentsView()->details();
    QTabBar* tabs = panel->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
        const QString title = tabs->tabText(i);
        panel->showTab(title);
        settle(250);
        save(m_root.get(), QStringLiteral("details-") + title.toLower() + suffix);
    }
    panel->showTab(tabs->tabText(0));
}

// Resizes the details panel by sending press, move and release events to the grip named
// detailsGrip; it does nothing if the grip is missing or hidden. The vertical move is the current
// height minus the target, so going from 300 to 520 moves the pointer by -220, upward.
void ScreenshotSession::dragDetailsTo(int height)
{
    TorrentsView* view = m_root->homePage()->torrentsView();
    auto* grip = view->findChild<SplitterGrip*>(QStringLiteral("detailsGrip"));
    if (grip == nullptr || !grip->isVisible())
        return;
    // Dragging up enlarges the panel.
    const QPointF from(grip->rect().center());
    const QPointF to = from + QPointF(0, view->shownPanelHeight() - height);
    QMouseEvent press(QEvent::MouseButtonPress, from, grip->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(grip, &press);
    QMouseEvent move(QEvent::MouseMove, to, grip->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grip, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, grip->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(grip, &release);
    settle(200);
}

// Returns null if the details have no Network tab or the page shown is not a NetworkTab.
PeerMapView* ScreenshotSession::showPeerMap()
{
    DetailsPanel* panel = m_root->homePage()->torrentsView()->details();
    if (!panel->showTab(QStringLiteral("Network"))) {
        QTextStream(stderr) << "no Network tab in the details\n";
        return nullptr;
    }
    settle(100);
    auto* tab = qobject_cast<NetworkTab*>(panel->currentPage());
    return tab != nullptr ? tab->map() : nullptr;
}

// Captures the flat map by country, the flat map by city with a hover card, and the globe for the
// busiest torrent. restore() puts back the flat mode, the first tab, the panel height and the
// earlier selection on every exit path.
void ScreenshotSession::peerMapShots(const QString& suffix)
{
    TorrentController& torrents = m_root->torrentController();
    // A torrent that both downloads and uploads fills the arcs both ways and both columns of the board.
    QString busy;
    // Takes the first unpaused torrent with peers, but keeps looking for one that both downloads
    // and uploads and stops at the first of those. With A downloading only, B paused and C doing
    // both, A is taken, B is skipped, and C replaces A and ends the loop.
    for (const TorrentStatus& t : torrents.torrents()) {
        if (t.paused || t.numPeers == 0)
            continue;
        if (busy.isEmpty() || (t.downloadRate > 0 && t.uploadRate > 0)) {
            busy = t.hash;
            if (t.downloadRate > 0 && t.uploadRate > 0)
                break;
        }
    }
    if (busy.isEmpty()) {
        QTextStream(stderr) << "no torrent with peers for the peer map\n";
        return;
    }
    // Only the first selected torrent is remembered, so restore() reselects at most one.
    const QList<QString> selection = torrents.selectedTorrents().isEmpty()
        ? QList<QString>{}
        : QList<QString>{torrents.selectedTorrents().constFirst().hash};
    torrents.select({busy});
    settle(300);
    TorrentsView* view = m_root->homePage()->torrentsView();
    const int panelHeight = view->shownPanelHeight();
    dragDetailsTo(kMapPanelHeight);

    // The QPointer becomes null if the map widget is deleted during any wait below, which is why
    // each step checks map again and leaves through restore().
    QPointer<PeerMapView> map = showPeerMap();
    auto restore = [&] {
        if (map)
            map->modeButton(MapMode::Flat)->click();
        DetailsPanel* panel = view->details();
        panel->showTab(panel->tabBar()->tabText(0));
        dragDetailsTo(panelHeight);
        torrents.select(selection);
        settle(300);
    };
    if (!map) {
        restore();
        return;
    }
    map->modeButton(MapMode::Flat)->click();
    map->levelButton(MapLevel::Country)->click();
    // Every peer placed, the world drawn and the board filled.
    auto ready = [&map, &torrents] {
        if (!map || map->isLoadingWorld() || map->groups().isEmpty() || !map->trafficBoard()->hasEntries())
            return false;
        const std::optional<TorrentDetails>& details = torrents.details();
        return details && locatedPeerCount(map->groups()) >= details->peers.size();
    };
    // On timeout the shot is still taken; a world load error, if any, is reported in addition.
    if (!waitUntil(ready, 20000, QStringLiteral("the peers on the map")) && map && !map->worldErrorText().isEmpty())
        QTextStream(stderr) << "the world data did not load: " << map->worldErrorText() << '\n';
    if (!map) {
        restore();
        return;
    }
    settle(600);
    save(m_root.get(), QStringLiteral("peer-map") + suffix);

    map->levelButton(MapLevel::City)->click();
    // A '|' in the first group's key is taken as the sign that the peers are now grouped by city.
    waitUntil([&] { return !map || (!map->groups().isEmpty() && map->groups().constFirst().key.contains(u'|')); }, 5000,
              QStringLiteral("the peers grouped by city"));
    if (!map) {
        restore();
        return;
    }
    // Pointing at the first place shows its card.
    LocationList* list = map->locationList();
    if (list->rowCount() > 0) {
        // From below the rows: a move to where the pointer already is reports nothing.
        QTest::mouseMove(list->rowsWidget(), list->rowCentre(list->rowCount() - 1) + QPoint(0, LocationList::kRowHeight));
        QTest::mouseMove(list->rowsWidget(), list->rowCentre(0));
    }
    // A non-empty highlighted() shows that the hover over the first row has reached the map.
    waitUntil([&] { return !map || !map->highlighted().isEmpty(); }, 2000, QStringLiteral("the hover card"));
    if (!map) {
        restore();
        return;
    }
    settle(600);
    save(m_root.get(), QStringLiteral("peer-map-city") + suffix);

    map->levelButton(MapLevel::Country)->click();
    map->modeButton(MapMode::Globe)->click();
    waitUntil([&] { return !map || (map->globe() != nullptr && map->globe()->isVisible() && !map->groups().isEmpty()); },
              5000, QStringLiteral("the globe"));
    if (!map || map->globe() == nullptr) {
        restore();
        return;
    }
    // Turned to the place whose side of the globe shows the most places (a
    // click on its row), then back to the whole globe with the reset button.
    GlobeView* globe = map->globe();
    const QList<PeerGroup> groups = map->groups();
    // Chooses the group with the most groups, itself included, within 70 degrees of longitude of
    // it. std::remainder wraps each gap into [-180, 180], so 170 and -170 are 20 apart. Because of
    // the strict comparison, ties keep the earliest group.
    qsizetype best = 0;
    int bestShown = -1;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        int shown = 0;
        for (const PeerGroup& other : groups) {
            const double gap = std::remainder(other.lon() - groups.at(i).lon(), 360.0);
            shown += std::abs(gap) < 70.0 ? 1 : 0;
        }
        if (shown > bestShown) {
            best = i;
            bestShown = shown;
        }
    }
    const double targetLon = groups.at(best).lon();
    // Clicking the chosen place's row turns the globe towards it.
    QTest::mouseClick(list->rowsWidget(), Qt::LeftButton, {}, list->rowCentre(int(best)));
    auto still = [&] {
        // The turn animates; it is over once two looks a moment apart agree.
        const double lon = globe->centreLon(), lat = globe->centreLat(), zoom = globe->zoom();
        settle(120);
        return map && globe->centreLon() == lon && globe->centreLat() == lat && globe->zoom() == zoom;
    };
    // Done when the centre longitude, wrapped, is within one degree of the target and the view has
    // stopped moving.
    waitUntil([&] { return !map || (std::abs(std::remainder(globe->centreLon() - targetLon, 360.0)) < 1.0 && still()); },
              5000, QStringLiteral("the globe to turn"));
    if (!map) {
        restore();
        return;
    }
    QTest::mouseClick(map->resetZoomButton(), Qt::LeftButton);
    // The reset is complete when the zoom is within 0.01 of 1.0 and the globe has stopped moving.
    waitUntil([&] { return !map || (std::abs(globe->zoom() - 1.0) < 0.01 && still()); }, 5000,
              QStringLiteral("the globe to zoom out"));
    if (!map) {
        restore();
        return;
    }
    settle(400);
    save(m_root.get(), QStringLiteral("peer-globe") + suffix);
    restore();
}

// Builds the menu for the first selected torrent, pops it up at a fixed point over the home page
// and grabs the menu itself. With no selection nothing is saved. This shot is taken only once, in
// the light theme, and deleteLater frees the menu.
void ScreenshotSession::contextMenuShot()
{
    HomePage* home = m_root->homePage();
    TorrentController& torrents = m_root->torrentController();
    if (torrents.selectedTorrents().isEmpty())
        return;
    QMenu* menu = buildTorrentMenu(home->context(), torrents.selectedTorrents().constFirst(), home);
    menu->popup(home->mapToGlobal(QPoint(400, 200)));
    settle(200);
    save(menu, QStringLiteral("context-menu"));
    menu->close();
    menu->deleteLater();
}

// For each entry, selects the listed torrents and starts the action's coroutine. It then polls the
// top-level widgets for up to 3 s for a visible dialog, grabs it, rejects it and waits for the
// coroutine, so the next action starts with no dialog open.
void ScreenshotSession::dialogShots(const QString& suffix)
{
    HomePage* home = m_root->homePage();
    const UiContext context = home->context();
    TorrentController& torrents = m_root->torrentController();
    const QString first = torrents.torrents().isEmpty() ? QString() : torrents.torrents().constFirst().hash;

    struct Shot {
        QString name;
        QList<QString> selection;
        std::function<QCoro::Task<void>()> open;
    };
    // The first seven torrents at most, for the remove-several dialog.
    QList<QString> several;
    for (const TorrentStatus& t : torrents.torrents()) {
        if (several.size() < 7)
            several.append(t.hash);
    }
    const QList<Shot> shots = {
        {QStringLiteral("dialog-remove"), {first}, [context] { return HlActions::remove(context, false); }},
        {QStringLiteral("dialog-remove-several"), several, [context] { return HlActions::remove(context, true); }},
        {QStringLiteral("dialog-bandwidth"), {first}, [context] { return HlActions::setLimits(context); }},
        {QStringLiteral("dialog-label"), {first}, [context] { return HlActions::setLabel(context); }},
        {QStringLiteral("dialog-add-trackers"), {first}, [context] { return HlActions::addTrackers(context); }},
        {QStringLiteral("dialog-seeding"), {first}, [context] { return HlActions::showSeedingOptions(context); }},
        {QStringLiteral("dialog-add-url"), {first}, [context] {
             // Forty 'c' characters make a hex info hash of the length a magnet's btih field
             // takes.
             return HlActions::addFromUrl(context,
                                          QStringLiteral("magnet:?xt=urn:btih:") + QString(40, QLatin1Char('c')) +
                                              QStringLiteral("&dn=debian-12.8.0-amd64-netinst.iso"),
                                          AddOrigin::typed);
         }},
        {QStringLiteral("dialog-create-torrent"), {}, [context] { return HlActions::createTorrent(context); }},
        {QStringLiteral("dialog-add-torrent"), {first}, [context] {
             return HlActions::openTorrentPath(context, QStringLiteral("/tmp/ubuntu-24.04.1-desktop-amd64.iso.torrent"));
         }},
    };
    for (const Shot& shot : shots) {
        torrents.select(shot.selection);
        settle(100);
        // The task is kept so it can be awaited once its dialog is rejected.
        QCoro::Task<void> task = shot.open();
        QDialog* dialog = nullptr;
        QElapsedTimer timer;
        timer.start();
        while (!dialog && timer.elapsed() < 3000) {
            settle(50);
            // If several dialogs are visible, the last one listed is the one grabbed.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    dialog = d;
            }
        }
        if (!dialog) {
            QTextStream(stderr) << "no dialog for " << shot.name << '\n';
            continue;
        }
        settle(400);
        save(dialog, shot.name + suffix);
        dialog->reject();
        hl::waitFor(std::move(task));
    }
}

// Starts four torrent opens without awaiting them so they queue up together. It waits up to 3 s
// for the queue's dialog and captures it while the others wait.
void ScreenshotSession::addQueueShot(const QString& suffix)
{
    const UiContext context = m_root->homePage()->context();
    AddQueue& queue = AddQueue::of(context);
    for (const char* name : {"debian-12.8.0-amd64-netinst.iso", "archlinux-2026.10.01-x86_64.iso",
                             "Big Buck Bunny (1080p)", "ubuntu-24.04.1-desktop-amd64.iso"})
        detach(HlActions::openTorrentPath(context, QStringLiteral("/tmp/%1.torrent").arg(QString::fromUtf8(name))));
    QElapsedTimer timer;
    timer.start();
    while (!queue.dialog() && timer.elapsed() < 3000)
        settle(50);
    FormDialog* dialog = queue.dialog();
    if (!dialog) {
        QTextStream(stderr) << "no dialog for the add queue\n";
        return;
    }
    settle(400);
    save(dialog, QStringLiteral("dialog-add-torrent-waiting") + suffix);
    // Cancelled for all: the waiting ones are skipped.
    if (QCheckBox* all = queue.applyToAllCheck())
        all->setChecked(true);
    dialog->reject();
    settle(200);
}

// Polls the top-level widgets for up to 3 s for a visible dialog named preferencesDialog; returns
// null on timeout.
QDialog* ScreenshotSession::waitForPreferencesDialog()
{
    QDialog* dialog = nullptr;
    waitUntil(
        [&dialog] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<QDialog*>(w);
                    d && d->isVisible() && d->objectName() == QStringLiteral("preferencesDialog"))
                    dialog = d;
            }
            return dialog != nullptr;
        },
        3000, QStringLiteral("the preferences dialog"));
    return dialog;
}

// Takes one shot per page that has a build function. Each name has a two-digit index and the
// lowered page heading with spaces turned to dashes, so page 3 titled "Web UI" gives
// preferences-03-web-ui.png. Without a pageTitle widget, the page number is used as the title.
void ScreenshotSession::preferencesShots(const QString& suffix)
{
    const UiContext context = m_root->homePage()->context();
    const QList<PreferencesPage>& pages = preferencesPages();
    for (int page = 0; page < pages.size(); ++page) {
        // A page without controls yet has nothing to show.
        if (!pages.at(page).build)
            continue;
        QCoro::Task<void> task = HlActions::preferences(context, page);
        QDialog* dialog = waitForPreferencesDialog();
        if (!dialog)
            continue;
        settle(400);
        const QWidget* heading = dialog->findChild<QWidget*>(QStringLiteral("pageTitle"));
        const QString title = heading ? heading->property("text").toString() : QString::number(page);
        save(dialog, QStringLiteral("preferences-%1-%2")
                         .arg(page, 2, 10, QLatin1Char('0'))
                         .arg(title.toLower().replace(QLatin1Char(' '), QLatin1Char('-'))) +
                         suffix);
        dialog->reject();
        hl::waitFor(std::move(task));
    }
}

// Turns blocking on, ticks the countries in kBlockedCountries, applies, and waits for the status
// line before the capture. It then clears the countries, turns the switch off and applies again.
// The page is found by title, and the last match wins.
void ScreenshotSession::blockingShot(const QString& suffix)
{
    const UiContext context = m_root->homePage()->context();
    const QList<PreferencesPage>& pages = preferencesPages();
    int page = -1;
    for (int i = 0; i < pages.size(); ++i) {
        // Compared with the translated title, so a translated interface still matches.
        if (pages.at(i).title == QCoreApplication::translate("PreferencesPages", "Blocking"))
            page = i;
    }
    if (page < 0 || !pages.at(page).build) {
        QTextStream(stderr) << "no blocking page\n";
        return;
    }
    QCoro::Task<void> task = HlActions::preferences(context, page);
    QPointer<PreferencesDialog> dialog = qobject_cast<PreferencesDialog*>(waitForPreferencesDialog());
    if (!dialog)
        return;
    settle(300);
    QWidget* content = dialog->pageContent();
    auto* enable = content ? content->findChild<SwitchRow*>() : nullptr;
    auto* checklist = content ? content->findChild<CountryChecklist*>(QStringLiteral("blockAllCountries")) : nullptr;
    if (enable == nullptr || checklist == nullptr) {
        QTextStream(stderr) << "the blocking page has no switch or country list\n";
        dialog->reject();
        hl::waitFor(std::move(task));
        return;
    }
    // Clicks Apply and waits up to 5 s for isApplying() to clear. Returns false if the dialog is
    // gone or the wait ran out.
    auto applied = [&] {
        if (!dialog)
            return false;
        QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
        return waitUntil([&] { return !dialog || !dialog->isApplying(); }, 5000, QStringLiteral("Apply"));
    };
    if (!enable->isChecked())
        QTest::mouseClick(enable->toggleSwitch(), Qt::LeftButton);
    // Codes already selected are left alone, so toggle() is only used to add.
    for (const char* code : kBlockedCountries) {
        if (!checklist->selected().contains(QLatin1String(code)))
            checklist->toggle(QString::fromLatin1(code));
    }
    applied();
    waitUntil(
        [&] {
            QWidget* status = dialog ? dialog->findChild<QWidget*>(QStringLiteral("blockingStatus")) : nullptr;
            return !dialog || (status != nullptr && status->isVisible());
        },
        5000, QStringLiteral("the blocking status line"));
    if (!dialog)
        return;
    settle(400);
    save(dialog, QStringLiteral("preferences-blocking") + suffix);

    // Back as it was: the other shots show no blocking.
    if (QPushButton* clear = content->findChild<QPushButton*>(QStringLiteral("blockAllCountriesClear")))
        QTest::mouseClick(clear, Qt::LeftButton);
    if (enable->isChecked())
        QTest::mouseClick(enable->toggleSwitch(), Qt::LeftButton);
    applied();
    if (dialog)
        dialog->reject();
    hl::waitFor(std::move(task));
}

} // namespace hl
