#pragma once

#include "app/ui/home/main_view.h"
#include "app/ui/ui_context.h"

#include <QWidget>

class QMenuBar;
class QStackedWidget;

namespace hl {

class HlStatusBar;
class HlToolbar;
class HomeMenuBar;
class NoticeHost;
class Sidebar;
class SplitterGrip;
class TorrentEngine;
class TorrentsView;
class AggregatorController;
class SiteNetwork;
class BlockingController;
class GeoIpService;
class RemoteControl;
class SitesController;
class SitesScreen;
class SiteWebHost;

// The controllers of the torrent sites and of geography; each null without it.
struct HomeServices {
    SitesController* sites = nullptr;
    SiteNetwork* network = nullptr;
    SiteWebHost* webHost = nullptr;
    GeoIpService* geo = nullptr;
    BlockingController* blocking = nullptr;
    RemoteControl* remote = nullptr;
};

// The window's content: demo banner, menu bar, toolbar, sidebar and main
// view, status bar. Shows the controllers' notices and routes the system's
// open requests to the add commands.
class HomePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinSidebar = 150;
    static constexpr int kMaxSidebar = 400;

    // notices may be null: notices are then dropped. Without an aggregator
    // the feed views and the sidebar's providers stay away; without sites
    // (controller and web host) the torrent-sites page does.
    HomePage(TorrentController& torrents, SettingsController& settings, const TorrentEngine& engine,
             NoticeHost* notices, AggregatorController* aggregator = nullptr, HomeServices sites = {},
             QWidget* parent = nullptr);
    ~HomePage() override;

    UiContext context() const;
    // Whether the torrent-sites page exists.
    bool hasSitesView() const { return m_sites.sites != nullptr && m_sites.webHost != nullptr; }
    // The torrent-sites page; null until first shown.
    SitesScreen* sitesScreen() const { return m_sitesScreen; }
    const MainView& mainView() const { return m_view; }
    void showView(const MainView& view);

    int sidebarWidth() const { return m_sidebarWidth; }
    void setSidebarWidth(int width);

    bool isDemoBannerShown() const;
    const QString& engineName() const { return m_engineName; }
    HlToolbar* toolbar() const { return m_toolbar; }
    Sidebar* sidebar() const { return m_sidebar; }
    HlStatusBar* statusBar() const { return m_statusBar; }
    TorrentsView* torrentsView() const { return m_torrentsView; }
    // The view shown for a kind other than torrents; null until first shown.
    QWidget* currentAggregatorView() const { return m_aggregatorView; }
    HomeMenuBar* menus() const { return m_menus; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void installShortcuts();
    QWidget* makeAggregatorView(const MainView& view);

    TorrentController& m_torrents;
    SettingsController& m_settings;
    NoticeHost* m_notices;
    QString m_engineName;
    MainView m_view;
    int m_sidebarWidth = 210;
    bool m_startChecked = false;
    QWidget* m_banner = nullptr;
    HomeMenuBar* m_menus = nullptr;
    HlToolbar* m_toolbar = nullptr;
    Sidebar* m_sidebar = nullptr;
    SplitterGrip* m_sidebarGrip = nullptr;
    QStackedWidget* m_views = nullptr;
    TorrentsView* m_torrentsView = nullptr;
    AggregatorController* m_aggregator = nullptr;
    HomeServices m_sites;
    SitesScreen* m_sitesScreen = nullptr;
    // One aggregator view at a time, rebuilt when the view changes.
    QWidget* m_aggregatorView = nullptr;
    MainView m_aggregatorViewKey;
    HlStatusBar* m_statusBar = nullptr;
};

} // namespace hl
