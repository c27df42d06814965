#include "app/harborline_app.h"

#include "app/ui/actions/hl_actions.h"
#include "app/ui/dialogs/create_torrent_dialog.h"
#include "app/ui/home/home_page.h"
#include "app/ui/home/notice_host.h"
#include "app/ui/preferences/preferences_dialog.h"
#include "app/ui/theme.h"
#include "app/ui/theme_fade.h"
#include "app/ui/sites/site_web_host.h"
#include "services/provider_client.h"

#include <QTimer>
#include <QVBoxLayout>

namespace hl {

HarborlineApp::HarborlineApp(AppParts parts, QWidget* parent) : QWidget(parent), m_parts(std::move(parts))
{
    setObjectName(QStringLiteral("HarborlineApp"));
    setWindowTitle(QStringLiteral("Harborline"));
    HlActions::setPreferencesOpener(openPreferences);
    HlActions::setCreateTorrentOpener(openCreateTorrent);
    applyTheme(m_parts.settings->settings().themeMode);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_notices = new NoticeHost(this);
    m_home = new HomePage(*m_parts.torrents, *m_parts.settings, *m_parts.engine, m_notices, m_parts.aggregator.get(),
                          HomeServices{m_parts.sites.get(), m_parts.siteNetwork.get(), m_parts.webHost.get(), m_parts.geo.get(),
                                       m_parts.blocking.get(), m_parts.remote.get()}, this);
    layout->addWidget(m_home, 1);
    m_notices->raise();

    connect(m_parts.settings.get(), &SettingsController::changed, this, &HarborlineApp::rebuildShell);
    rebuildShell();
}

HarborlineApp::~HarborlineApp()
{
    // The screens hold references to the controllers: they go first.
    delete m_home;
    m_home = nullptr;
    // The site network goes before the torrent controller that asks it for
    // a client.
    if (m_parts.torrents)
        m_parts.torrents->providerClient().setClientHook({});
}

bool HarborlineApp::isDemoBannerShown() const
{
    return m_home != nullptr && m_home->isDemoBannerShown();
}

void HarborlineApp::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // What the settings store met at start (a damaged file, no keyring) was
    // found before anyone listened; now the home page shows notices.
    QTimer::singleShot(0, this, [this] {
        m_parts.settings->postStartNotices();
        // A location database that cannot be read is said once, at start.
        if (m_parts.geo && !m_parts.geo->sourceError().isEmpty() && m_parts.torrents)
            m_parts.torrents->notify(m_parts.geo->sourceError(), true);
        if (m_parts.aggregator)
            m_parts.aggregator->postStartNotices();
    });
}

void HarborlineApp::rebuildShell()
{
    const ThemeMode mode = m_parts.settings->settings().themeMode;
    if (m_themeApplied && mode == m_theme)
        return;
    const bool firstLook = !m_themeApplied;
    m_theme = mode;
    m_themeApplied = true;
    if (firstLook) {
        applyTheme(mode);
        return;
    }
    fadeLookChange(window(), [mode] { applyTheme(mode); });
}

QCoro::Task<void> HarborlineApp::shutdown()
{
    if (m_shutDown)
        co_return;
    m_shutDown = true;
    // No remote call may start anything once the exit has begun.
    if (m_parts.remote)
        m_parts.remote->dispose();
    if (m_parts.siteNetwork)
        m_parts.siteNetwork->dispose();
    if (m_parts.blocking)
        m_parts.blocking->dispose();
    if (m_parts.geo)
        m_parts.geo->dispose();
    try {
        if (m_parts.aggregator)
            co_await m_parts.aggregator->shutdown();
    } catch (...) {
        // Losing the last few health checks must not hold the exit up.
    }
    try {
        if (m_parts.torrents)
            co_await m_parts.torrents->shutdown();
        else
            co_await m_parts.engine->shutdown();
    } catch (...) {
        // The exit goes ahead whatever the engine says.
    }
}

} // namespace hl
