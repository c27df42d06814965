#include "app/ui/preferences/page_builder.h"
#include "app/ui/preferences/preferences_pages.h"
#include "app/ui/preferences/segmented_control.h"

namespace hl {

namespace {

// The public IP-geolocation service peers are located with.
const QString kGeoIpService = QStringLiteral("ip-api.com");

const QList<ThemeMode> kModes = {ThemeMode::system, ThemeMode::light, ThemeMode::dark};

} // namespace

void buildUiSettingsPage(PageBuilder& page)
{
    page.section(QStringLiteral("Appearance"));
    auto* theme = new SegmentedControl({QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")},
                                       page.page());
    theme->setObjectName(QStringLiteral("themeMode"));
    PreferencesDraft* draft = &page.draft();
    QObject::connect(theme, &SegmentedControl::currentChanged, theme, [draft](int index) {
        const ThemeMode mode = kModes.value(index, ThemeMode::system);
        draft->change([mode](AppSettings& s) { s.themeMode = mode; });
    });
    page.watch(theme, [theme](const AppSettings& s) { theme->setCurrentIndex(static_cast<int>(kModes.indexOf(s.themeMode))); });
    page.row(QStringLiteral("Theme"), theme);
    page.switchRow(QStringLiteral("Show detailed info panel"), &AppSettings::showDetailsPanel);
    page.switchRow(QStringLiteral("Show peer locations on the Network map"), &AppSettings::enableGeoIp);
    page.note(QStringLiteral("Public peer IP addresses are sent to %1 to find their country and city. Results are "
                             "cached for 30 days; local-network addresses are never sent.")
                  .arg(kGeoIpService));
    NumField* refresh = page.numField(&AppSettings::refreshIntervalMs);
    refresh->setObjectName(QStringLiteral("refreshIntervalMs"));
    page.row(QStringLiteral("List refresh interval (ms)"), refresh);
}

} // namespace hl
