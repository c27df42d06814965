#include "app/ui/preferences/page_builder.h"
#include "app/ui/preferences/preferences_pages.h"

namespace hl {

namespace {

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

} // namespace

void buildGeneralPage(PageBuilder& page)
{
    page.section(QStringLiteral("When adding torrents"));
    page.switchRow(QStringLiteral("Start downloading automatically"), &AppSettings::startOnAdd);
    page.switchRow(QStringLiteral("Show the \"Add New Torrent\" dialog"), &AppSettings::showAddDialog);
    page.section(QStringLiteral("Removing"));
    page.switchRow(QStringLiteral("Confirm before removing torrents"), &AppSettings::confirmOnDelete);
    page.section(QStringLiteral("System"));
    page.switchRow(QStringLiteral("Show active download count on the Dock icon"), &AppSettings::showDockBadge);
    page.switchRow(QStringLiteral("Keep running in the menu bar when the window is closed"), &AppSettings::closeToTray);
    page.note(defaultAppNote());
}

} // namespace hl
