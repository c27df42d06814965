#pragma once

#include "app/ui/icons/icons.h"

#include <QList>
#include <QString>

#include <functional>

namespace hl {

class PageBuilder;
struct AppSettings;

// Builds one page's controls into the builder's column.
using PageFactory = std::function<void(PageBuilder&)>;

struct PreferencesPage {
    Icon icon;
    QString title;
    PageFactory build; // empty: the page has no controls yet
};

// The pages of the preferences dialog in list order; their index is the page
// number the preferences command opens.
const QList<PreferencesPage>& preferencesPages();

void buildGeneralPage(PageBuilder& page);
void buildUiSettingsPage(PageBuilder& page);
void buildDirectoriesPage(PageBuilder& page);
void buildConnectionPage(PageBuilder& page);
void buildBandwidthPage(PageBuilder& page);
void buildSeedingPage(PageBuilder& page);
void buildSchedulerPage(PageBuilder& page);
void buildBitTorrentPage(PageBuilder& page);
void buildQueueingPage(PageBuilder& page);
void buildProvidersPage(PageBuilder& page);
void buildSitesPage(PageBuilder& page);
void buildBlockingPage(PageBuilder& page);
void buildRemotePage(PageBuilder& page);

// The Bandwidth page's note on the schedules that override its limits;
// empty while neither schedule is on.
QString bandwidthScheduleNote(const AppSettings& settings);

} // namespace hl
