/*
 * Builds the interface settings page: a theme control, switches, the peer-location source, a
 * database path field with a file chooser, a note about the chosen source, and the list refresh
 * interval. Controls write into the draft through change. page.watch callbacks push draft values
 * back into the theme control, the path field, the visibility of the path row and the note text.
 * In geoIpSource, 1 means the online service, 2 means off, and 0 or any other value means the
 * local database.
 */
#include "app/ui/preferences/page_builder.h"
#include "app/ui/preferences/preferences_pages.h"
#include "app/ui/preferences/segmented_control.h"
#include "app/geo_setup.h"
#include "app/ui/pickers.h"
#include "services/geoip/geoip_service.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace hl {

namespace {

// The translation context of the page's texts.
struct UiSettingsPage {
    Q_DECLARE_TR_FUNCTIONS(UiSettingsPage)
};

// What the peer-location note says for the source chosen in the working copy.
QString locationNote(const AppSettings& s, const GeoIpService* geo)
{
    switch (s.geoIpSource) {
    case 1: {
        // The note names only the host of the service URL. It falls back to a generic phrase when
        // there is no GeoIP service or the URL has no host.
        const QString service = geo ? QUrl(geo->serviceUrl()).host() : QString();
        return UiSettingsPage::tr("Public peer IP addresses are sent to %1 to find their country and city. Results are "
                                  "cached for 30 days; local-network addresses are never sent.")
            .arg(service.isEmpty() ? UiSettingsPage::tr("the online service") : service);
    }
    case 2:
        return UiSettingsPage::tr("Peers are not placed: the map shows no locations and country blocking blocks "
                                  "nothing.");
    default:
        break;
    }
    // A path that is empty after trimming, such as "  ", means the bundled database. The
    // missing-file sentence is added when that path is empty or is not a file.
    const QString database = s.geoIpDatabase.trimmed().isEmpty() ? geo_setup::bundledDatabase() : s.geoIpDatabase.trimmed();
    QString note = UiSettingsPage::tr("Peers are placed with the location database on this computer; no address "
                                      "leaves it.");
    if (database.isEmpty() || !QFileInfo(database).isFile())
        note += QLatin1Char(' ') + UiSettingsPage::tr("The database file is missing, so no peer can be placed.");
    return note;
}

// Segment order of the theme control; the index of a segment is its position in this list.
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
        // An index outside the list falls back to the system theme.
        const ThemeMode mode = kModes.value(index, ThemeMode::system);
        draft->change([mode](AppSettings& s) { s.themeMode = mode; });
    });
    // indexOf answers -1 for a mode not in the list, and setCurrentIndex ignores that, so the
    // control keeps its current segment.
    page.watch(theme, [theme](const AppSettings& s) { theme->setCurrentIndex(static_cast<int>(kModes.indexOf(s.themeMode))); });
    page.row(QStringLiteral("Theme"), theme);
    page.switchRow(QStringLiteral("Show detailed info panel"), &AppSettings::showDetailsPanel);
    page.switchRow(QStringLiteral("Show peer locations on the Network map"), &AppSettings::enableGeoIp);
    QComboBox* source = page.dropDown({UiSettingsPage::tr("Location database on this computer"),
                                       UiSettingsPage::tr("Online service"), UiSettingsPage::tr("Off")},
                                      &AppSettings::geoIpSource);
    source->setObjectName(QStringLiteral("geoIpSource"));
    page.row(UiSettingsPage::tr("Locate peers with"), source);
    auto* database = new QLineEdit(page.page());
    database->setObjectName(QStringLiteral("geoIpDatabase"));
    database->setPlaceholderText(UiSettingsPage::tr("The database Harborline ships (country level)"));
    database->setClearButtonEnabled(true);
    database->setMinimumWidth(300);
    // textEdited reports only user edits, not setText, so the watch callback that writes the field
    // does not feed back into the draft.
    QObject::connect(database, &QLineEdit::textEdited, database, [draft](const QString& text) {
        draft->change([&text](AppSettings& s) { s.geoIpDatabase = text; });
    });
    auto* databaseField = new QWidget(page.page());
    auto* databaseLayout = new QHBoxLayout(databaseField);
    databaseLayout->setContentsMargins(0, 0, 0, 0);
    databaseLayout->setSpacing(8);
    databaseLayout->addWidget(database, 1);
    auto* choose = new QPushButton(UiSettingsPage::tr("Choose…"), databaseField);
    choose->setObjectName(QStringLiteral("geoIpDatabaseChoose"));
    choose->setAutoDefault(false);
    databaseLayout->addWidget(choose);
    QObject::connect(choose, &QPushButton::clicked, database, [database, draft] {
        // The file picker is modal, and the page may be destroyed while it is open. The QPointer
        // detects this, and the handler also returns when the picker is cancelled.
        QPointer<QLineEdit> field(database);
        const std::optional<QString> chosen = pickers::pickFile(
            database->window(), UiSettingsPage::tr("Location database"),
            UiSettingsPage::tr("Location databases (*.mmdb)"));
        if (!field || !chosen)
            return;
        field->setText(*chosen);
        const QString path = *chosen;
        draft->change([&path](AppSettings& s) { s.geoIpDatabase = path; });
    });
    QWidget* databaseRow = page.row(UiSettingsPage::tr("Location database file (.mmdb)"), databaseField);
    QLabel* note = page.note(QString());
    note->setObjectName(QStringLiteral("geoIpNote"));
    GeoIpService* geo = page.context().geo;
    page.watch(note, [note, database, databaseRow, geo](const AppSettings& s) {
        // Compared first because setText would reset the cursor of a field the user is typing in.
        if (database->text() != s.geoIpDatabase)
            database->setText(s.geoIpDatabase);
        // The path row is shown only for the local database source.
        databaseRow->setVisible(s.geoIpSource != 1 && s.geoIpSource != 2);
        note->setText(locationNote(s, geo));
    });
    NumField* refresh = page.numField(&AppSettings::refreshIntervalMs);
    refresh->setObjectName(QStringLiteral("refreshIntervalMs"));
    page.row(QStringLiteral("List refresh interval (ms)"), refresh);
}

} // namespace hl
