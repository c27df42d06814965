#pragma once

#include "app/ui/sites/site_browser.h"
#include "app/ui/ui_context.h"

#include <QPointer>
#include <QStackedWidget>

namespace hl {

class SitesController;
class SitesView;
class SiteWebHost;

// The torrent-sites page of the main window: the catalogue, or the browser
// of the site that is open. A new browser is made whenever another site
// opens; closing the site returns to the catalogue.
class SitesScreen : public QStackedWidget {
    Q_OBJECT
public:
    SitesScreen(UiContext context, SitesController& sites, SiteWebHost& host, SiteBrowserOptions options = {},
                QWidget* parent = nullptr);
    ~SitesScreen() override;

    SitesView* catalogue() const { return m_catalogue; }
    // The open site's browser, null while the catalogue shows.
    SiteBrowser* browser() const { return m_browser; }

private:
    void follow();

    UiContext m_context;
    QPointer<SitesController> m_sites;
    SiteWebHost& m_host;
    SiteBrowserOptions m_options;
    SitesView* m_catalogue;
    SiteBrowser* m_browser = nullptr;
};

} // namespace hl
