/*
 * Defines the fixed list of preference pages, each an icon, a translated title and the function
 * that fills the page's column.
 */
#include "app/ui/preferences/preferences_pages.h"

#include <QCoreApplication>

namespace hl {

const QList<PreferencesPage>& preferencesPages()
{
    // This is a function-local static, so the list and its translated titles are made once, on the
    // first call, and later calls return the same list. Its order is the page numbering: index 0
    // is General, 4 is Bandwidth and 12 is Remote Control.
    static const QList<PreferencesPage> pages = {
        {Icon::preferences, QCoreApplication::translate("PreferencesPages", "General"), buildGeneralPage},
        {Icon::monitor, QCoreApplication::translate("PreferencesPages", "UI Settings"), buildUiSettingsPage},
        {Icon::folder, QCoreApplication::translate("PreferencesPages", "Directories"), buildDirectoriesPage},
        {Icon::link, QCoreApplication::translate("PreferencesPages", "Connection"), buildConnectionPage},
        {Icon::speed, QCoreApplication::translate("PreferencesPages", "Bandwidth"), buildBandwidthPage},
        {Icon::upCircle, QCoreApplication::translate("PreferencesPages", "Seeding"), buildSeedingPage},
        {Icon::clock, QCoreApplication::translate("PreferencesPages", "Scheduler"), buildSchedulerPage},
        {Icon::trackers, QCoreApplication::translate("PreferencesPages", "BitTorrent"), buildBitTorrentPage},
        {Icon::upDown, QCoreApplication::translate("PreferencesPages", "Queueing"), buildQueueingPage},
        {Icon::feeds, QCoreApplication::translate("PreferencesPages", "Providers"), buildProvidersPage},
        {Icon::globeSearch, QCoreApplication::translate("PreferencesPages", "Torrent Sites"), buildSitesPage},
        {Icon::stopCircle, QCoreApplication::translate("PreferencesPages", "Blocking"), buildBlockingPage},
        {Icon::hub, QCoreApplication::translate("PreferencesPages", "Remote Control"), buildRemotePage},
    };
    return pages;
}

} // namespace hl
