/*
 * Builds the country blocking preferences page: an on/off switch, a note naming the location
 * source, a live status line and three country lists (block all, block as source, block as
 * leecher). Each list is bound to a QList<QString> field of AppSettings through a member pointer.
 * Edits from a checklist or from Clear all go into the draft through draft->change, and page.watch
 * callbacks push the draft back into the widgets. The status line refreshes through page.watch and
 * also on the blocking and torrent controllers' changed signals.
 */
#include "app/ui/dialogs/form_dialog.h"
#include "app/ui/icons/icons.h"
#include "app/ui/preferences/country_checklist.h"
#include "app/ui/preferences/page_builder.h"
#include "app/ui/preferences/preferences_pages.h"
#include "app/ui/theme.h"
#include "services/geoip/geoip_service.h"
#include "state/blocking_controller.h"
#include "state/torrent_controller.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace hl {

namespace {

// The translation context of the page's texts.
struct BlockingPage {
    // Supplies the static tr() that every text on this page goes through.
    Q_DECLARE_TR_FUNCTIONS(BlockingPage)
};

// Shared by the shield icon and the status text.
const QColor kActiveGreen{0x38, 0x8E, 0x3C};

// Picks the singular text only for exactly one: 1 gives "1 country", 3 gives "3 countries".
QString countText(qsizetype n)
{
    return n == 1 ? BlockingPage::tr("1 country") : BlockingPage::tr("%1 countries").arg(n);
}

// How peers are placed, naming the source actually in use.
QString sourceNote(const GeoIpService* geo)
{
    const QString lead = BlockingPage::tr(
        "A peer is allowed until its location is known, usually within a few seconds; peers on your local network "
        "are never blocked.");
    // Without a geo service the note names no source but still adds the lead sentence.
    if (!geo)
        return BlockingPage::tr("Peers are located by IP address and blocked when they are in a checked country.") +
               QLatin1Char(' ') + lead;
    // Offline shows only the file name of the database path; online inserts the source description
    // in both %1 places.
    switch (geo->sourceKind()) {
    case GeoSourceKind::offline:
        return BlockingPage::tr("Peers are located by IP address (the location database %1 on this computer; no "
                                "address leaves it) and blocked when they are in a checked country.")
                   .arg(QFileInfo(geo->sourceDescription()).fileName()) +
               QLatin1Char(' ') + lead;
    case GeoSourceKind::online:
        return BlockingPage::tr("Peers are located by IP address (%1, cached) and blocked when they are in a checked "
                                "country. While blocking is on, the addresses of your peers are sent to %1.")
                   .arg(geo->sourceDescription()) +
               QLatin1Char(' ') + lead;
    // Off leaves the switch and reaches the final return, whose text has no lead sentence.
    case GeoSourceKind::off:
        break;
    }
    return BlockingPage::tr("Peer locations are switched off in UI Settings, so no peer can be placed in a country "
                            "and nothing is blocked.");
}

QString nowText(const BlockingController& blocking, const SessionStats& stats)
{
    // The locating suffix appears only while at least one peer is being located: 3 gives " ·
    // locating 3", 0 gives nothing.
    const QString locating =
        blocking.locating() >= 1 ? BlockingPage::tr(" · locating %1").arg(blocking.locating()) : QString();
    // %4 takes that suffix, possibly empty, straight after the leecher count.
    return BlockingPage::tr("Blocking now: %1 fully, %2 as sources, %3 as leechers%4 · this session: %5 sources and "
                            "%6 leechers refused, %7 connections closed")
        .arg(blocking.fullyBlocked())
        .arg(blocking.sourceBlocked())
        .arg(blocking.leechBlocked())
        .arg(locating)
        .arg(stats.blockedSources)
        .arg(stats.blockedLeechers)
        .arg(stats.blockedDropped);
}

void statusLine(PageBuilder& page)
{
    auto* line = new QWidget(page.page());
    line->setObjectName(QStringLiteral("blockingStatus"));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    auto* mark = new QLabel(line);
    mark->setPixmap(makeIcon(Icon::shield, kActiveGreen).pixmap(16, 16));
    auto* text = new QLabel(line);
    text->setObjectName(QStringLiteral("blockingStatusText"));
    text->setWordWrap(true);
    QPalette green = text->palette();
    green.setColor(QPalette::WindowText, kActiveGreen);
    text->setPalette(green);
    layout->addWidget(mark, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    page.add(line);

    // QPointer so the update lambda sees null once a controller is destroyed while the line still
    // exists.
    QPointer<BlockingController> blocking = page.context().blocking;
    QPointer<TorrentController> torrents = page.context().torrents;
    PreferencesDraft* draft = &page.draft();
    auto update = [line, text, blocking, torrents, draft] {
        // Shown only when the draft has blocking on and the controller exists and reports itself
        // active; the text is rebuilt only while shown.
        const bool shown = draft->settings().blockingEnabled && blocking && blocking->active();
        line->setVisible(shown);
        if (shown)
            text->setText(nowText(*blocking, torrents ? torrents->stats() : SessionStats{}));
    };
    // The watch ignores its argument because update reads the draft directly.
    page.watch(line, [update](const AppSettings&) { update(); });
    // Controller signals refresh the counts while the dialog stays open; using line as the context
    // object ends these connections when the line is destroyed.
    if (blocking)
        QObject::connect(blocking, &BlockingController::changed, line, update);
    if (torrents)
        QObject::connect(torrents, &TorrentController::changed, line, update);
}

void listSection(PageBuilder& page, const QString& title, const QString& help, QList<QString> AppSettings::*field,
                 const QString& name)
{
    auto* head = new QWidget(page.page());
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 14, 0, 0);
    row->setSpacing(8);
    QLabel* heading = page.heading(title);
    heading->setParent(head); // out of the column, into this row
    heading->setContentsMargins(0, 0, 0, 0);
    row->addWidget(heading);
    auto* count = new QLabel(head);
    count->setObjectName(name + QStringLiteral("Count"));
    QPalette muted = count->palette();
    muted.setColor(QPalette::WindowText, secondaryText(muted));
    count->setPalette(muted);
    row->addWidget(count);
    row->addStretch(1);
    QPushButton* clear = FormDialog::textButton(BlockingPage::tr("Clear all"), head);
    clear->setObjectName(name + QStringLiteral("Clear"));
    clear->setIcon(makeIcon(Icon::cross, primaryColor(clear->palette())));
    row->addWidget(clear);
    page.add(head);
    page.note(help);
    page.spacing(6);

    PreferencesDraft* draft = &page.draft();
    // Starts from the draft's current list; each toggle hands over the new sorted list, which is
    // moved into the draft field.
    auto* checklist = new CountryChecklist(draft->settings().*field, [draft, field](QList<QString> codes) {
        draft->change([&](AppSettings& s) { s.*field = std::move(codes); });
    }, page.page());
    checklist->setObjectName(name);
    page.add(checklist);
    // Clear empties only the draft field; the checklist catches up through the watch below.
    QObject::connect(clear, &QPushButton::clicked, checklist, [draft, field] {
        draft->change([field](AppSettings& s) { (s.*field).clear(); });
    });
    page.watch(checklist, [checklist, count, clear, field](const AppSettings& s) {
        const QList<QString>& codes = s.*field;
        // Resets the checklist only when it differs from the draft, which skips a rebuild when the
        // change came from the checklist itself.
        if (checklist->selected() != codes)
            checklist->setSelected(codes);
        // With blocking off the list stays visible but takes no input; Clear all also needs at
        // least one code.
        checklist->setInputEnabled(s.blockingEnabled);
        // The count label is hidden when the list is empty.
        count->setText(codes.isEmpty() ? QString() : countText(codes.size()));
        count->setVisible(!codes.isEmpty());
        clear->setEnabled(s.blockingEnabled && !codes.isEmpty());
    });
}

} // namespace

// Builds the page top to bottom; each list's name also prefixes its count label and clear button
// object names, e.g. blockAllCountriesCount and blockAllCountriesClear.
void buildBlockingPage(PageBuilder& page)
{
    page.switchRow(BlockingPage::tr("Enable country blocking"), &AppSettings::blockingEnabled);
    // The source note is computed once when the page is built and does not follow later changes of
    // the location source.
    QLabel* note = page.note(sourceNote(page.context().geo));
    note->setObjectName(QStringLiteral("blockingSourceNote"));
    statusLine(page);
    listSection(page, BlockingPage::tr("Block all network from"),
                BlockingPage::tr("No connections at all with peers in these countries — no downloading and no uploading."),
                &AppSettings::blockAllCountries, QStringLiteral("blockAllCountries"));
    listSection(page, BlockingPage::tr("Block sources from"),
                BlockingPage::tr("Never download from peers in these countries. They can still download from you."),
                &AppSettings::blockSourceCountries, QStringLiteral("blockSourceCountries"));
    listSection(page, BlockingPage::tr("Block leechers from"),
                BlockingPage::tr("Never upload to peers in these countries. You can still download from them."),
                &AppSettings::blockLeechCountries, QStringLiteral("blockLeechCountries"));
}

} // namespace hl
