#include "screenshot_session.h"

#include "app/harborline_app.h"
#include "app/startup.h"
#include "app/ui/actions/hl_actions.h"
#include "app/ui/details/details_panel.h"
#include "app/ui/dialogs/add_queue.h"
#include "app/ui/dialogs/form_dialog.h"
#include "app/ui/home/home_page.h"
#include "app/ui/home/torrents_view.h"
#include "app/ui/preferences/preferences_pages.h"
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
#include <QTabBar>
#include <QTest>
#include <QTextStream>
#include <QThread>

#include <functional>

namespace hl {

ScreenshotSession::ScreenshotSession(QDir output) : m_output(std::move(output)) {}

void ScreenshotSession::saveDialog(QDialog* dialog, const QString& name)
{
    dialog->show();
    settle(400);
    save(dialog, name);
    dialog->reject();
    settle(50);
}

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
        QElapsedTimer timer;
        timer.start();
        while (aggregator.searching() && timer.elapsed() < 10000)
            settle(50);
    }
    settle(400);
    save(m_root.get(), QStringLiteral("search") + suffix);

    home->showView(MainView{ViewKind::providers, std::nullopt});
    settle(200);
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

    if (std::optional<TorrentProvider> linux = aggregator.providerById(QStringLiteral("linux"))) {
        auto* dialog = new ProviderDialog(context, linux, m_root.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        saveDialog(dialog, QStringLiteral("dialog-provider") + suffix);
    }
    for (const FollowRule& rule : aggregator.rules()) {
        if (rule.id != QLatin1String("rule-films"))
            continue;
        auto* dialog = new RuleDialog(context, rule, m_root.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        saveDialog(dialog, QStringLiteral("dialog-rule-preview") + suffix);
    }
    auto* broken = new RuleDialog(context, std::nullopt, m_root.get());
    broken->setAttribute(Qt::WA_DeleteOnClose);
    broken->nameField()->setText(QStringLiteral("Kernel images"));
    broken->regexCheck()->setChecked(true);
    broken->patternField()->setText(QStringLiteral("(debian|ubuntu.*amd64"));
    saveDialog(broken, QStringLiteral("dialog-rule-regex-error") + suffix);
}

void ScreenshotSession::sitesShots(const QString& suffix)
{
    HomePage* home = m_root->homePage();
    SitesController& sites = *m_root->sites();
    home->showView(MainView{ViewKind::sites, std::nullopt});
    if (m_feeds) {
        // A site of the user's own, served here; its first visit takes the
        // preview that its card then shows.
        std::optional<TorrentSite> local;
        for (const TorrentSite& site : sites.customSites())
            local = site;
        if (!local)
            local = hl::waitFor(sites.upsert(SiteCategory::custom, std::nullopt, QStringLiteral("LinuxTracker (local)"),
                                             m_feeds->url(QStringLiteral("/site"))));
        sites.open(local);
        SiteBrowser* browser = home->sitesScreen() ? home->sitesScreen()->browser() : nullptr;
        QElapsedTimer timer;
        timer.start();
        while (browser && browser->linkList()->links().isEmpty() && timer.elapsed() < 20000)
            settle(100);
        while (sites.previewNeedsRefresh(local->id) && timer.elapsed() < 25000)
            settle(100);
        if (browser && browser->linkList()->rows().size() > 1) {
            QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
            QApplication::sendEvent(browser->linkList()->rows().at(1), &enter);
        }
        settle(1200);
        save(m_root.get(), QStringLiteral("site-browser") + suffix);
        sites.open(std::nullopt);
    }
    SitesView* catalogue = home->sitesScreen() ? home->sitesScreen()->catalogue() : nullptr;
    if (catalogue)
        catalogue->setCategoryFilter(SiteCategory::custom);
    settle(400);
    save(m_root.get(), QStringLiteral("sites-mine") + suffix);
    if (catalogue)
        catalogue->setCategoryFilter(std::nullopt);
    settle(400);
    save(m_root.get(), QStringLiteral("sites") + suffix);
}

ScreenshotSession::~ScreenshotSession()
{
    if (m_root) {
        hl::waitFor(m_root->shutdown());
        m_root.reset();
    }
}

void ScreenshotSession::settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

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
    m_root->resize(1320, 820);
    m_root->show();
    // Let the simulation move so rates, peers and progress show.
    settle(3500);
    TorrentController& torrents = m_root->torrentController();
    if (!torrents.torrents().isEmpty())
        torrents.select({torrents.torrents().constFirst().hash});
    settle(1200);

    homeShots();
    detailsShots();
    contextMenuShot();
    dialogShots(QString());
    addQueueShot(QString());
    setTheme(ThemeMode::dark);
    dialogShots(QStringLiteral("-dark"));
    addQueueShot(QStringLiteral("-dark"));
    setTheme(ThemeMode::light);
    preferencesShots();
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

void ScreenshotSession::setTheme(ThemeMode mode)
{
    SettingsController& settings = m_root->settingsController();
    hl::waitFor(settings.update(settings.settings().copyWith([mode](AppSettings& s) { s.themeMode = mode; })));
    settle(300);
}

void ScreenshotSession::homeShots()
{
    for (const auto& [mode, name] : {std::pair{ThemeMode::light, "home-light"}, std::pair{ThemeMode::dark, "home-dark"}}) {
        setTheme(mode);
        save(m_root.get(), QString::fromLatin1(name));
    }
    setTheme(ThemeMode::light);
}

void ScreenshotSession::detailsShots()
{
    DetailsPanel* panel = m_root->homePage()->torrentsView()->details();
    QTabBar* tabs = panel->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
        const QString title = tabs->tabText(i);
        panel->showTab(title);
        settle(250);
        save(m_root.get(), QStringLiteral("details-") + title.toLower());
    }
    panel->showTab(tabs->tabText(0));
}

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
        QCoro::Task<void> task = shot.open();
        QDialog* dialog = nullptr;
        QElapsedTimer timer;
        timer.start();
        while (!dialog && timer.elapsed() < 3000) {
            settle(50);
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

void ScreenshotSession::preferencesShots()
{
    const UiContext context = m_root->homePage()->context();
    const QList<PreferencesPage>& pages = preferencesPages();
    for (int page = 0; page < pages.size(); ++page) {
        // A page without controls yet has nothing to show.
        if (!pages.at(page).build)
            continue;
        QCoro::Task<void> task = HlActions::preferences(context, page);
        QDialog* dialog = nullptr;
        QElapsedTimer timer;
        timer.start();
        while (!dialog && timer.elapsed() < 3000) {
            settle(50);
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<QDialog*>(w);
                    d && d->isVisible() && d->objectName() == QStringLiteral("preferencesDialog"))
                    dialog = d;
            }
        }
        if (!dialog) {
            QTextStream(stderr) << "no preferences dialog for page " << page << '\n';
            continue;
        }
        settle(400);
        const QWidget* heading = dialog->findChild<QWidget*>(QStringLiteral("pageTitle"));
        const QString title = heading ? heading->property("text").toString() : QString::number(page);
        save(dialog, QStringLiteral("preferences-%1-%2")
                         .arg(page, 2, 10, QLatin1Char('0'))
                         .arg(title.toLower().replace(QLatin1Char(' '), QLatin1Char('-'))));
        dialog->reject();
        hl::waitFor(std::move(task));
    }
}

} // namespace hl
