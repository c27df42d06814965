/*
 * Fills the Remote Control page with the on/off switch, a live status line from the remote
 * endpoint, editors for address, port and login, and two notes. The notes say who can reach the
 * address and which URL clients use. They are recomputed from collected() both when the draft
 * changes and on every keystroke in the three editors, because typing in an editor does not emit
 * changed().
 */
#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/preferences/page_builder.h"
#include "app/ui/preferences/preferences_pages.h"
#include "app/ui/preferences/switch_row.h"
#include "app/ui/widgets/form_fields.h"
#include "remote/remote_control.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace hl {

namespace {

// Exists only to give tr() the "RemotePage" translation context inside these free functions.
struct RemotePage {
    Q_DECLARE_TR_FUNCTIONS(RemotePage)
};

bool isLoopback(const QString& address)
{
    const QHostAddress host(address.trimmed());
    return !host.isNull() && host.isLoopback();
}

// The endpoint's state as it is now, not as the working copy would have it.
QLabel* statusLine(PageBuilder& page)
{
    QLabel* line = dialog_style::smallText(QString(), page.page());
    line->setObjectName(QStringLiteral("remoteStatus"));
    line->setWordWrap(true);
    // The QPointer lets update() fall back to the unavailable text if the remote control object is
    // destroyed. The connection uses line as its context, so it ends when the page is rebuilt.
    QPointer<RemoteControl> remote = page.context().remote;
    auto update = [line, remote] {
        line->setText(remote ? remote->statusText() : RemotePage::tr("Remote control is not available here."));
    };
    update();
    if (remote)
        QObject::connect(remote, &RemoteControl::changed, line, update);
    page.add(line);
    return line;
}

} // namespace

void buildRemotePage(PageBuilder& page)
{
    using Editor = PreferencesDraft::Editor;
    page.section(RemotePage::tr("Remote control"));
    page.switchRow(RemotePage::tr("Allow remote control"), &AppSettings::rpcEnabled);
    page.note(RemotePage::tr("Download managers, media servers, phone remotes and scripts that speak the Transmission "
                             "RPC protocol can then add, start, stop and remove torrents and change limits. What they "
                             "do shows in this window at once."));
    statusLine(page);

    QLineEdit* address = page.editor(Editor::rpcAddress);
    address->setObjectName(QStringLiteral("rpcAddress"));
    address->setPlaceholderText(QStringLiteral("127.0.0.1"));
    NumField* port = page.numField(&AppSettings::rpcPort, NumField::kPortMax, 1, RemotePage::tr("Port"));
    port->setObjectName(QStringLiteral("rpcPort"));
    port->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    page.add(fieldPair(captionedField(RemotePage::tr("Listen on address"), address), port, page.page()));

    QLineEdit* user = page.editor(Editor::rpcUser);
    user->setObjectName(QStringLiteral("rpcUsername"));
    QLineEdit* pass = page.editor(Editor::rpcPass);
    pass->setObjectName(QStringLiteral("rpcPassword"));
    pass->setEchoMode(QLineEdit::Password);
    page.add(fieldPair(captionedField(RemotePage::tr("Username"), user),
                     captionedField(RemotePage::tr("Password"), pass), page.page()));

    QLabel* needsLogin = page.note(QString());
    needsLogin->setObjectName(QStringLiteral("rpcNeedsLogin"));
    QLabel* endpoint = page.note(QString());
    endpoint->setObjectName(QStringLiteral("rpcEndpoint"));
    endpoint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The address and login live in the editors until the page is applied.
    PreferencesDraft* draft = &page.draft();
    auto refresh = [needsLogin, endpoint, draft] {
        const AppSettings s = draft->collected();
        const QString address = s.rpcAddress.isEmpty() ? QStringLiteral("127.0.0.1") : s.rpcAddress;
        const bool open = !isLoopback(address);
        const bool missingLogin = s.rpcUsername.isEmpty() || s.rpcPassword.isEmpty();
        needsLogin->setText(
            open ? RemotePage::tr("Other computers can reach this address, so remote control starts only with a "
                                  "username and password.")
                 : RemotePage::tr("Only programs on this computer can reach this address."));
        // Raised only for a reachable address with a blank username or password, as a dynamic
        // property named warning.
        needsLogin->setProperty("warning", open && missingLogin);
        const QHostAddress host(address);
        const QString shown =
            host.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(address) : address;
        endpoint->setText(RemotePage::tr("Clients connect to http://%1:%2/transmission/rpc").arg(shown).arg(s.rpcPort));
    };
    // Reruns refresh for settings changes reported through watch; the three editors are hooked up
    // separately below.
    page.watch(needsLogin, [refresh](const AppSettings&) { refresh(); });
    for (QLineEdit* edit : {address, user, pass})
        QObject::connect(edit, &QLineEdit::textChanged, needsLogin, refresh);
}

} // namespace hl
