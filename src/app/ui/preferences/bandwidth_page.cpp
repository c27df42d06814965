/*
 * Builds the Bandwidth preferences page: global rate limits, connection caps and the
 * fast-peers-only options, each bound to an AppSettings field through PageBuilder. A note under
 * the rate limits is rebuilt from the settings each time the watch callback runs. It is hidden
 * while neither schedule is on, so it only appears when a schedule takes over one of these limits.
 */
#include "app/ui/preferences/page_builder.h"
#include "app/ui/preferences/preferences_pages.h"
#include "app/ui/theme.h"

#include <QLabel>

namespace hl {

// Adds one clause per enabled schedule; with both on the text reads "While on, the download
// schedule sets the download rate and the seed schedule sets the upload rate (...)". With neither
// on it returns an empty string, which the page uses to hide the note.
QString bandwidthScheduleNote(const AppSettings& settings)
{
    QStringList parts;
    if (settings.dlScheduleEnabled)
        parts.append(QStringLiteral("the download schedule sets the download rate"));
    if (settings.seedScheduleEnabled)
        parts.append(QStringLiteral("the seed schedule sets the upload rate (this limit is ignored)"));
    if (parts.isEmpty())
        return {};
    return QStringLiteral("While on, ") + parts.join(QStringLiteral(" and "));
}

void buildBandwidthPage(PageBuilder& page)
{
    page.section(QStringLiteral("Global rate limits (0 = unlimited)"));
    NumField* download = page.numField(&AppSettings::downloadLimitKBs);
    download->setObjectName(QStringLiteral("downloadLimitKBs"));
    page.row(QStringLiteral("Maximum download rate (kB/s)"), download);
    NumField* upload = page.numField(&AppSettings::uploadLimitKBs);
    upload->setObjectName(QStringLiteral("uploadLimitKBs"));
    page.row(QStringLiteral("Maximum upload rate (kB/s)"), upload);

    // Created empty; the watch callback below gives it its text.
    QLabel* schedule = page.note(QString());
    schedule->setObjectName(QStringLiteral("scheduleNote"));
    // Tints the note with the theme's primary colour and makes WindowText its foreground role, so
    // the label actually draws in that colour.
    QPalette p = schedule->palette();
    p.setColor(QPalette::WindowText, primaryColor(p));
    schedule->setPalette(p);
    schedule->setForegroundRole(QPalette::WindowText);
    // Sets text and visibility together from the same string, so the note disappears whenever both
    // schedules are off.
    page.watch(schedule, [schedule](const AppSettings& s) {
        const QString text = bandwidthScheduleNote(s);
        schedule->setText(text);
        schedule->setVisible(!text.isEmpty());
    });

    page.section(QStringLiteral("Connections"));
    NumField* connections = page.numField(&AppSettings::connectionsLimit);
    connections->setObjectName(QStringLiteral("connectionsLimit"));
    page.row(QStringLiteral("Global maximum number of connections"), connections);
    NumField* perDownload = page.numField(&AppSettings::maxConnPerDownload);
    perDownload->setObjectName(QStringLiteral("maxConnPerDownload"));
    page.row(QStringLiteral("Maximum connections per downloading torrent (0 = unlimited)"), perDownload);
    NumField* perSeed = page.numField(&AppSettings::maxConnPerSeed);
    perSeed->setObjectName(QStringLiteral("maxConnPerSeed"));
    page.row(QStringLiteral("Maximum connections per seeding torrent (0 = unlimited)"), perSeed);

    page.heading(QStringLiteral("Fast peers only (downloads)"));
    page.switchRow(QStringLiteral("Keep only high-speed peers while downloading"), &AppSettings::fastPeersOnly);
    NumField* minimum = page.numField(&AppSettings::fastPeerMinKBs, NumField::kValueMax, 1);
    minimum->setObjectName(QStringLiteral("fastPeerMinKBs"));
    page.row(QStringLiteral("Minimum download speed per peer (kB/s)"), minimum);
    NumField* grace = page.numField(&AppSettings::fastPeerGraceSec, NumField::kValueMax, 5);
    grace->setObjectName(QStringLiteral("fastPeerGraceSec"));
    page.row(QStringLiteral("Grace period for new peers (seconds)"), grace);
    page.note(QStringLiteral("Peers that deliver less than the minimum after the grace period are disconnected and "
                             "kept away for 5 minutes, so their slots go to faster peers. At least 5 peers are always "
                             "kept, and seeding torrents are never affected."));
}

} // namespace hl
