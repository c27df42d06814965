#include "app/ui/preferences/preferences_pages.h"

namespace hl {

const QList<PreferencesPage>& preferencesPages()
{
    static const QList<PreferencesPage> pages = {
        {Icon::preferences, QStringLiteral("General"), buildGeneralPage},
        {Icon::monitor, QStringLiteral("UI Settings"), buildUiSettingsPage},
        {Icon::folder, QStringLiteral("Directories"), buildDirectoriesPage},
        {Icon::link, QStringLiteral("Connection"), buildConnectionPage},
        {Icon::speed, QStringLiteral("Bandwidth"), buildBandwidthPage},
        {Icon::upCircle, QStringLiteral("Seeding"), buildSeedingPage},
        {Icon::clock, QStringLiteral("Scheduler"), buildSchedulerPage},
        {Icon::trackers, QStringLiteral("BitTorrent"), buildBitTorrentPage},
        {Icon::upDown, QStringLiteral("Queueing"), buildQueueingPage},
        {Icon::feeds, QStringLiteral("Providers"), buildProvidersPage},
        {Icon::globeSearch, QStringLiteral("Torrent Sites"), buildSitesPage},
        {Icon::stopCircle, QStringLiteral("Blocking"), nullptr},
    };
    return pages;
}

} // namespace hl
