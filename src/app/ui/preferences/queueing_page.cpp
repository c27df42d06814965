/*
 * Fills the Queueing page with three number fields bound to the active, downloading and seeding
 * limits, each given an object name and placed under its label.
 */
#include "app/ui/preferences/page_builder.h"
#include "app/ui/preferences/preferences_pages.h"

namespace hl {

void buildQueueingPage(PageBuilder& page)
{
    page.section(QStringLiteral("Queue settings"));
    // Uses numField's default arguments, unlike the Providers and Seeding fields, which pass
    // further arguments.
    NumField* active = page.numField(&AppSettings::activeLimit);
    active->setObjectName(QStringLiteral("activeLimit"));
    page.row(QStringLiteral("Maximum number of active torrents"), active);
    NumField* downloads = page.numField(&AppSettings::activeDownloads);
    downloads->setObjectName(QStringLiteral("activeDownloads"));
    page.row(QStringLiteral("Maximum number of active downloads"), downloads);
    NumField* seeds = page.numField(&AppSettings::activeSeeds);
    seeds->setObjectName(QStringLiteral("activeSeeds"));
    page.row(QStringLiteral("Maximum number of active seeds"), seeds);
    page.note(QStringLiteral("When completed torrents stop seeding is set on the Seeding page."));
}

} // namespace hl
