/*
 * Builds the Connection preferences page: the listening port with a live "Currently listening on"
 * line, port-mapping switches, and a proxy section whose address and login rows appear only when a
 * proxy type is chosen. A note that passwords last for this run only shows while a proxy is set
 * and the settings controller reports secrets as session-only. The note is also shown when the
 * credential store signals that it has become unavailable. Fields are bound to AppSettings or to
 * draft editors through PageBuilder.
 */
#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/preferences/page_builder.h"
#include "app/ui/preferences/preferences_pages.h"
#include "app/ui/widgets/form_fields.h"
#include "services/settings_store.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace hl {

namespace {

// "Currently listening on {port}" while the session has a port, else empty.
QString listeningText(const TorrentController& torrents)
{
    // A controller port of 0 means the session has none, and the line is then hidden.
    if (torrents.listenPort() == 0)
        return {};
    // The port in the session stats wins when it is non-zero; with stats 0 and a controller port
    // of 51413 the line shows 51413.
    const std::int64_t reported = torrents.stats().listenPort;
    return QStringLiteral("Currently listening on %1").arg(reported != 0 ? reported : torrents.listenPort());
}

QLabel* listeningLine(PageBuilder& page)
{
    QLabel* line = dialog_style::smallText(QString(), page.page());
    line->setObjectName(QStringLiteral("listeningOn"));
    line->setContentsMargins(0, 0, 0, 4);
    // QPointer lets update treat a destroyed controller as null and clear the line.
    QPointer<TorrentController> torrents = page.context().torrents;
    auto update = [line, torrents] {
        const QString text = torrents ? listeningText(*torrents) : QString();
        line->setText(text);
        line->setVisible(!text.isEmpty());
    };
    // Filled once now, then again on each changed signal; the line is the connection's context, so
    // the connection ends with it.
    update();
    if (torrents)
        QObject::connect(torrents, &TorrentController::changed, line, update);
    page.add(line);
    return line;
}

// Beside the password fields while the keyring cannot be reached: what is
// typed there lasts for this run only.
QLabel* sessionOnlyPasswordNote(PageBuilder& page)
{
    QLabel* note = page.note(QCoreApplication::translate(
        "ConnectionPage", "The system keyring is not available: passwords will not be remembered after a restart."));
    note->setObjectName(QStringLiteral("passwordsNotRemembered"));
    return note;
}

} // namespace

void buildConnectionPage(PageBuilder& page)
{
    using Editor = PreferencesDraft::Editor;
    page.section(QStringLiteral("Listening port"));
    NumField* port = page.numField(&AppSettings::listenPort, NumField::kPortMax);
    port->setObjectName(QStringLiteral("listenPort"));
    page.row(QStringLiteral("Port used for incoming connections"), port);
    listeningLine(page);
    page.switchRow(QStringLiteral("Randomize port each start"), &AppSettings::randomizePort);
    page.switchRow(QStringLiteral("Enable UPnP port mapping"), &AppSettings::enableUpnp);
    page.switchRow(QStringLiteral("Enable NAT-PMP port mapping"), &AppSettings::enableNatpmp);

    page.section(QStringLiteral("Proxy server"));
    QComboBox* type = page.dropDown({QStringLiteral("(none)"), QStringLiteral("SOCKS5"), QStringLiteral("HTTP")},
                                    &AppSettings::proxyType);
    type->setObjectName(QStringLiteral("proxyType"));
    page.row(QStringLiteral("Type"), type);

    // Host and login fields are draft editors chosen by an Editor value, not by an AppSettings
    // member pointer.
    QLineEdit* host = page.editor(Editor::proxyHost);
    host->setObjectName(QStringLiteral("proxyHost"));
    NumField* proxyPort = page.numField(&AppSettings::proxyPort, NumField::kPortMax, 0, QStringLiteral("Port"));
    proxyPort->setObjectName(QStringLiteral("proxyPort"));
    // Fixed horizontally, so the port box keeps its own width beside the host field in the pair.
    proxyPort->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    QWidget* address = fieldPair(captionedField(QStringLiteral("Proxy"), host), proxyPort, page.page());
    address->setObjectName(QStringLiteral("proxyAddressRow"));
    page.add(address);

    QLineEdit* user = page.editor(Editor::proxyUser);
    user->setObjectName(QStringLiteral("proxyUser"));
    QLineEdit* pass = page.editor(Editor::proxyPass);
    pass->setObjectName(QStringLiteral("proxyPass"));
    pass->setEchoMode(QLineEdit::Password);
    QWidget* login = fieldPair(captionedField(QStringLiteral("Username"), user),
                               captionedField(QStringLiteral("Password"), pass), page.page());
    login->setObjectName(QStringLiteral("proxyLoginRow"));
    page.add(login);

    // Created once; its visibility is set by the watch below and by the credential store's
    // unavailable signal.
    QLabel* passwordNote = sessionOnlyPasswordNote(page);
    QPointer<SettingsController> settings = page.context().settings;
    // Checked at each call and false once the controller is gone.
    auto sessionOnly = [settings] { return settings && settings->secretsAreSessionOnly(); };
    // Index 0 is the "(none)" entry, so both proxy rows hide together without a proxy; the note
    // also needs the keyring to be session-only.
    page.watch(address, [address, login, passwordNote, sessionOnly](const AppSettings& s) {
        address->setVisible(s.proxyType != 0);
        login->setVisible(s.proxyType != 0);
        passwordNote->setVisible(s.proxyType != 0 && sessionOnly());
    });
    // The keyring may also be lost while the dialog is open.
    if (settings) {
        PreferencesDraft* draft = &page.draft();
        // On loss of the keyring the note shows for any proxy type other than none, without
        // consulting sessionOnly.
        QObject::connect(&settings->store().credentials(), &CredentialStore::unavailable, passwordNote,
                         [passwordNote, draft] { passwordNote->setVisible(draft->settings().proxyType != 0); });
    }
}

} // namespace hl
