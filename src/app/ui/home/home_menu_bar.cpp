/*
 * Builds the home page's menu bar with File, Edit, Torrent, an optional Providers menu, View,
 * Window and Help. Every item goes through add, which names the action, binds an optional
 * window-wide shortcut and runs a stored std::function when triggered. The lambdas reach the page
 * through the HomePage reference and call its context() at trigger time, not at construction. The
 * selection-dependent Torrent items are gathered in m_selectionActions; refresh, connected to the
 * torrent controller's changed signal, enables them only when something is selected and sets the
 * View item's text to match the details panel.
 */
#include "app/ui/home/home_menu_bar.h"

#include "app/ui/home/about_text.h"

#include "app/ui/actions/hl_actions.h"
#include "app/ui/home/home_page.h"
#include "app/ui/home/shortcuts.h"
#include "state/aggregator_controller.h"
#include "state/error_text.h"
#include "state/torrent_controller.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>

namespace hl {

// Both this object and the QMenuBar are children of the page, so Qt deletes them together with it.
HomeMenuBar::HomeMenuBar(HomePage& page) : QObject(&page), m_page(page), m_bar(new QMenuBar(&page))
{
    m_bar->setObjectName(QStringLiteral("menuBar"));
    // These lambdas call page.context() on each trigger, so each action sees the page's context as
    // it is at that moment.
    auto ctx = [this] { return m_page.context(); };
    auto controller = [this] { return m_page.context().torrents; };

    QMenu* file = m_bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File"));
    add(file, QStringLiteral("menuAddTorrent"), QStringLiteral("Add Torrent…"),
        [ctx] { HlActions::addTorrentFiles(ctx()); }, shortcuts::addTorrent());
    add(file, QStringLiteral("menuAddUrl"), QStringLiteral("Add Torrent from URL…"),
        [ctx] { HlActions::addFromUrl(ctx()); }, shortcuts::addUrl());
    add(file, QStringLiteral("menuCreateTorrent"), QStringLiteral("Create New Torrent…"),
        [ctx] { HlActions::createTorrent(ctx()); }, shortcuts::createTorrent());
    file->addSeparator();
    QAction* quit = add(file, QStringLiteral("menuQuit"), QStringLiteral("Quit"), [] { QApplication::quit(); },
                        shortcuts::quit());
    // QuitRole lets Qt move the item into the application menu on macOS; PreferencesRole and
    // AboutRole below work the same way.
    quit->setMenuRole(QAction::QuitRole);

    QMenu* edit = m_bar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("Edit"));
    QAction* preferences = add(edit, QStringLiteral("menuPreferences"), QStringLiteral("Preferences…"),
                               [ctx] { HlActions::preferences(ctx(), 0); }, shortcuts::preferences());
    preferences->setMenuRole(QAction::PreferencesRole);

    QMenu* torrent = m_bar->addMenu(QStringLiteral("&Torrent"));
    torrent->setObjectName(QStringLiteral("Torrent"));
    // Adds a Torrent menu item and records it in m_selectionActions; it captures locals by
    // reference, which is valid because it is only called inside this constructor.
    auto selectionItem = [&](const char* name, const char* text, std::function<void()> run) {
        m_selectionActions.append(add(torrent, QString::fromLatin1(name), QString::fromUtf8(text), std::move(run)));
    };
    selectionItem("menuStart", "Start", [controller] { controller()->start(); });
    selectionItem("menuPause", "Pause", [controller] { controller()->pause(); });
    selectionItem("menuForceStart", "Force Start", [controller] { controller()->forceStart(); });
    selectionItem("menuRecheck", "Force Re-Check", [controller] { controller()->recheck(); });
    selectionItem("menuReannounce", "Update Tracker", [controller] { controller()->reannounce(); });
    torrent->addSeparator();
    // Start All and Pause All stay out of m_selectionActions, so they remain enabled with nothing
    // selected.
    add(torrent, QStringLiteral("menuStartAll"), QStringLiteral("Start All"), [controller] { controller()->startAll(); });
    add(torrent, QStringLiteral("menuPauseAll"), QStringLiteral("Pause All"), [controller] { controller()->pauseAll(); });
    torrent->addSeparator();
    selectionItem("menuCopyMagnet", "Copy Magnet URI", [ctx] { HlActions::copyMagnet(ctx()); });
    selectionItem("menuRemove", "Remove", [ctx] { HlActions::remove(ctx(), false); });

    // The Providers menu is built only when an aggregator exists; Torrent Sites is added only when
    // context() passes sites on, which it does only when the page has a sites view.
    if (AggregatorController* aggregator = m_page.context().aggregator) {
        QMenu* providers = m_bar->addMenu(tr("&Providers"));
        providers->setObjectName(QStringLiteral("Providers"));
        // show makes one trigger lambda per view kind, always with no provider id.
        auto show = [this](ViewKind kind) { return [this, kind] { m_page.showView(MainView{kind, std::nullopt}); }; };
        add(providers, QStringLiteral("menuProviderMonitor"), tr("Provider Monitor"), show(ViewKind::providers));
        if (m_page.context().sites)
            add(providers, QStringLiteral("menuTorrentSites"), tr("Torrent Sites"), show(ViewKind::sites),
                shortcuts::sitesView());
        add(providers, QStringLiteral("menuSearchProviders"), tr("Search Providers"), show(ViewKind::search),
            shortcuts::searchView());
        add(providers, QStringLiteral("menuFollowRules"), tr("Follow Rules"), show(ViewKind::rules));
        providers->addSeparator();
        add(providers, QStringLiteral("menuCheckAllProviders"), tr("Check All Providers Now"),
            [aggregator] { detach(aggregator->refreshAll()); });
    }

    QMenu* view = m_bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("View"));
    // The initial text is replaced by refresh at the end of the constructor, according to the
    // controller's details flag.
    m_toggleDetails = add(view, QStringLiteral("menuToggleDetails"), QStringLiteral("Hide Detailed Info"),
                          [ctx] { HlActions::toggleDetailsPanel(ctx()); }, shortcuts::toggleDetails());
    add(view, QStringLiteral("menuTorrentsView"), QStringLiteral("Torrents"),
        [this] { m_page.showView(MainView{ViewKind::torrents, std::nullopt}); }, shortcuts::torrentsView());
    if (m_page.context().aggregator)
        add(view, QStringLiteral("menuFeedView"), tr("Followed Feeds"),
            [this] { m_page.showView(MainView{ViewKind::feed, std::nullopt}); }, shortcuts::feedView());
    view->addSeparator();
    add(view, QStringLiteral("menuFullScreen"), QStringLiteral("Toggle Full Screen"), [this] {
        QWidget* window = m_page.window();
        // XOR flips only the full-screen bit, so other state bits such as maximized are kept.
        window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
    }, QKeySequence(QKeySequence::FullScreen));

    QMenu* window = m_bar->addMenu(QStringLiteral("&Window"));
    window->setObjectName(QStringLiteral("Window"));
    // Qt maps CTRL to the Command key on macOS.
    add(window, QStringLiteral("menuMinimize"), QStringLiteral("Minimize"), [this] { m_page.window()->showMinimized(); },
        QKeySequence(Qt::CTRL | Qt::Key_M));
    add(window, QStringLiteral("menuZoom"), QStringLiteral("Zoom"), [this] {
        QWidget* w = m_page.window();
        // Zoom toggles between maximized and normal size.
        if (w->isMaximized())
            w->showNormal();
        else
            w->showMaximized();
    });

    QMenu* help = m_bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help"));
    QAction* about = add(help, QStringLiteral("menuAbout"), tr("About Harborline"), [this] {
        QMessageBox::about(m_page.window(), tr("About Harborline"), aboutText(m_page.engineName()));
    });
    about->setMenuRole(QAction::AboutRole);

    // refresh is called once here for the initial state, then again on every controller change.
    connect(m_page.context().torrents, &TorrentController::changed, this, &HomeMenuBar::refresh);
    refresh();
}

QAction* HomeMenuBar::add(QMenu* menu, const QString& objectName, const QString& text, std::function<void()> run,
                          const QKeySequence& keys)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(objectName);
    // An empty sequence means no shortcut; WindowShortcut makes the keys work anywhere in the
    // page's window, not only with the menu focused.
    if (!keys.isEmpty()) {
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    // run is moved into the slot; the connection is tied to this object, so it ends when the menu
    // bar is destroyed.
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return action;
}

QAction* HomeMenuBar::action(const QString& objectName) const
{
    // Actions added via QMenu::addAction are children of their menu, and the menus are children of
    // the bar, so this recursive search finds any item by object name.
    return m_bar->findChild<QAction*>(objectName);
}

QMenu* HomeMenuBar::menu(const QString& title) const
{
    // Looks up by object name, which each menu sets to its title without the ampersand, such as
    // "File" or "Providers".
    return m_bar->findChild<QMenu*>(title);
}

void HomeMenuBar::refresh()
{
    const TorrentController& controller = *m_page.context().torrents;
    const bool hasSelection = !controller.selected().isEmpty();
    for (QAction* action : m_selectionActions)
        action->setEnabled(hasSelection);
    // Example: with the details panel visible the item reads "Hide Detailed Info", otherwise "Show
    // Detailed Info".
    m_toggleDetails->setText(controller.detailsVisible() ? QStringLiteral("Hide Detailed Info")
                                                         : QStringLiteral("Show Detailed Info"));
}

} // namespace hl
