/*
 * Switches between the catalogue and a single site browser, following the controller's open site.
 * follow runs at construction and on each controller change. It replaces the browser when a
 * different site opens and shows whichever widget applies.
 */
#include "app/ui/sites/sites_screen.h"

#include "app/ui/sites/sites_view.h"
#include "state/sites_controller.h"

namespace hl {

SitesScreen::SitesScreen(UiContext context, SitesController& sites, SiteWebHost& host, SiteBrowserOptions options,
                         QWidget* parent)
    : QStackedWidget(parent), m_context(std::move(context)), m_sites(&sites), m_host(host), m_options(options)
{
    setObjectName(QStringLiteral("sitesScreen"));
    m_catalogue = new SitesView(m_context, sites, m_context.siteNetwork, this);
    addWidget(m_catalogue);
    connect(&sites, &SitesController::changed, this, &SitesScreen::follow);
    follow();
}

SitesScreen::~SitesScreen()
{
    // The browser is deleted here, before the QStackedWidget base destructor deletes the remaining
    // children.
    delete m_browser;
    m_browser = nullptr;
}

void SitesScreen::follow()
{
    if (!m_sites)
        return;
    const std::optional<TorrentSite>& open = m_sites->openSite();
    // Compared by id, so a browser for the same site is kept across changes.
    if (m_browser && (!open || open->id != m_browser->site().id)) {
        removeWidget(m_browser);
        // Deleted later rather than now, so a browser whose own signal led to this change is not
        // destroyed while it is still in its handler.
        m_browser->deleteLater();
        m_browser = nullptr;
    }
    if (open && !m_browser) {
        m_browser = new SiteBrowser(m_context, *open, m_sites, m_host, m_options, this);
        QPointer<SitesController> sites = m_sites;
        connect(m_browser, &SiteBrowser::homeRequested, this, [sites] {
            if (sites)
                sites->open(std::nullopt);
        });
        addWidget(m_browser);
    }
    setCurrentWidget(m_browser ? static_cast<QWidget*>(m_browser) : m_catalogue);
}

} // namespace hl
