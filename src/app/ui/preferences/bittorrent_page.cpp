/*
 * Builds the BitTorrent preferences page: an optional defaults section, switches for DHT, peer
 * exchange, local peer discovery and anonymous mode, and a three-choice encryption drop-down.
 * Every control except the defaults section is bound to an AppSettings field through PageBuilder.
 */
#include "app/ui/preferences/default_apps_section.h"
#include "app/ui/preferences/page_builder.h"
#include "app/ui/preferences/preferences_pages.h"
#include "state/torrent_controller.h"

#include <QComboBox>

namespace hl {

void buildBitTorrentPage(PageBuilder& page)
{
    page.section(QStringLiteral("Defaults"));
    // The default-apps section is added only when the page context has a torrent controller;
    // without one the Defaults heading stands alone.
    if (TorrentController* torrents = page.context().torrents)
        page.add(new DefaultAppsSection(DefaultAppsSection::engineSource(torrents->engine()), page.page()));
    page.section(QStringLiteral("Basic BitTorrent features"));
    page.switchRow(QStringLiteral("Enable DHT network"), &AppSettings::enableDht);
    page.switchRow(QStringLiteral("Enable Peer Exchange (applies after restart)"), &AppSettings::enablePex);
    page.switchRow(QStringLiteral("Enable Local Peer Discovery"), &AppSettings::enableLsd);
    page.switchRow(QStringLiteral("Anonymous mode"), &AppSettings::anonymousMode);
    page.section(QStringLiteral("Protocol encryption"));
    QComboBox* encryption = page.dropDown(
        {QStringLiteral("Disabled"), QStringLiteral("Enabled"), QStringLiteral("Forced")}, &AppSettings::encryption);
    encryption->setObjectName(QStringLiteral("encryption"));
    page.row(QStringLiteral("Outgoing / incoming"), encryption);
}

} // namespace hl
