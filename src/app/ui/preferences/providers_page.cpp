/*
 * Fills the Providers page with a switch for automatic downloads by follow rules, a minutes field
 * for the default provider check interval, and a pointer to the sidebar.
 */
#include "app/ui/preferences/page_builder.h"
#include "app/ui/preferences/preferences_pages.h"

namespace hl {

void buildProvidersPage(PageBuilder& page)
{
    page.section(QStringLiteral("Torrent provider aggregator"));
    page.switchRow(QStringLiteral("Allow follow rules to add torrents automatically"), &AppSettings::autoDownloadEnabled);
    // Kept as a pointer so the field can be named before row() places it under its label.
    NumField* interval = page.numField(&AppSettings::defaultProviderIntervalMin, NumField::kValueMax, 1);
    interval->setObjectName(QStringLiteral("defaultProviderIntervalMin"));
    page.row(QStringLiteral("Default check interval for new providers (minutes)"), interval);
    page.note(QStringLiteral("Manage providers and follow rules from the \"Providers\" section of the sidebar."));
}

} // namespace hl
