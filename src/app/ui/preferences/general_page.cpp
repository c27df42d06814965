/*
 * Builds the General page from switch rows bound to AppSettings flags, followed by a note on
 * default apps. The wording of the badge, tray and default-app text is chosen at compile time for
 * macOS or other platforms.
 */
#include "app/ui/preferences/page_builder.h"
#include "app/ui/preferences/preferences_pages.h"

#include <QCoreApplication>

namespace hl {

namespace {

// On macOS the note points to Finder; on other platforms it points to the desktop settings and to
// the Defaults section of the BitTorrent page.
QString defaultAppNote()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("Harborline registers itself for .torrent files and magnet: links. To make it the default, "
                          "use Finder ▸ Get Info ▸ Open with on a .torrent file.");
#else
    return QStringLiteral("Harborline registers itself for .torrent files and magnet: links. To make it the default, "
                          "use your desktop's Settings ▸ Default Applications, or the Defaults section on the "
                          "BitTorrent page.");
#endif
}

// The badge and the tray item in the platform's own words.
QString badgeSwitchText()
{
#ifdef Q_OS_MACOS
    // Both variants are looked up under the "GeneralPage" translation context.
    return QCoreApplication::translate("GeneralPage", "Show active download count on the Dock icon");
#else
    return QCoreApplication::translate("GeneralPage", "Show active download count on the launcher icon");
#endif
}

QString traySwitchText()
{
#ifdef Q_OS_MACOS
    return QCoreApplication::translate("GeneralPage", "Keep running in the menu bar when the window is closed");
#else
    return QCoreApplication::translate("GeneralPage", "Keep running in the system tray when the window is closed");
#endif
}

} // namespace

// Each call appends to the page column, so the call order is the on-screen order.
void buildGeneralPage(PageBuilder& page)
{
    page.section(QStringLiteral("When adding torrents"));
    page.switchRow(QStringLiteral("Start downloading automatically"), &AppSettings::startOnAdd);
    page.switchRow(QStringLiteral("Show the \"Add New Torrent\" dialog"), &AppSettings::showAddDialog);
    page.section(QStringLiteral("Removing"));
    page.switchRow(QStringLiteral("Confirm before removing torrents"), &AppSettings::confirmOnDelete);
    page.section(QStringLiteral("System"));
    page.switchRow(badgeSwitchText(), &AppSettings::showDockBadge);
    page.switchRow(traySwitchText(), &AppSettings::closeToTray);
    page.note(defaultAppNote());
}

} // namespace hl
