/*
 * Answers the desktop methods of the engine channel on this object's own thread. handle() reposts
 * any call that arrives on another thread, then picks a private handler by method name; each
 * handler answers through the shared responder, some at once and some from a callback. State kept
 * across calls is the tray lines and tooltip, the tray item made by the first updateTray that can
 * show one, and the bus, connected on first use unless setBus gave one. The close-to-tray choice
 * lives in the user defaults store: setCloseToTray writes it and the static closeToTray() reads
 * it. current() returns the most recently constructed instance, or null once that instance is
 * destroyed.
 */
#include "plugin/desktop/desktop_services.h"

#include "plugin/desktop/default_handlers.h"
#include "plugin/desktop/file_manager.h"
#include "plugin/desktop/launcher_badge.h"
#include "plugin/desktop/tray_item.h"
#include "plugin/desktop/user_defaults.h"
#include "services/web_view_host.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>

#include <algorithm>
#include <array>

namespace hl {

namespace {

// Start All and Pause All are not carried out here: they go out on this channel as a "trayAction"
// call whose argument is the action name.
const QString trayChannel = QStringLiteral("harborline/tray");
// setCloseToTray writes and closeToTray reads under this one key, so both must keep using the same
// name.
const QString closeToTrayKey = QStringLiteral("HLCloseToTray");

// The file manager gets this long to answer before the folder is opened instead.
constexpr int fileManagerTimeoutMs = 3000;
// The tray menu shows status lines; more than a handful is not a status.
constexpr qsizetype maxTrayLines = 8;
// Each status line and the tooltip are cut to this many characters rather than refused.
constexpr qsizetype maxTrayTextLength = 1000;

const QString invalidArgument = QStringLiteral("invalid-argument");
const QString notFound = QStringLiteral("not-found");
const QString failed = QStringLiteral("failed");

const ChannelMap& argumentMap(const ChannelValue& arguments)
{
    return arguments.toMap();
}

QString textArgument(const ChannelValue& arguments, QStringView key)
{
    return argumentMap(arguments).value(key).toText();
}

// An absolute, clean form of the path, or "" when nothing exists there.
QString existingPath(const QString& path)
{
    // An empty path is answered as absent before QFileInfo sees it.
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    // Relative paths resolve against the working directory and dot segments are removed:
    // "dl/../a.txt" with the working directory /home/u becomes "/home/u/a.txt".
    return QDir::cleanPath(info.absoluteFilePath());
}

QString missingPathMessage(const QString& path)
{
    return QStringLiteral("No such file or folder: %1").arg(path);
}

// The latest instance; the process registers one plug-in, tests make several.
QPointer<DesktopServices>& currentInstance()
{
    // A QPointer clears itself when its object is destroyed, so current() then returns null rather
    // than a dangling pointer.
    static QPointer<DesktopServices> instance;
    return instance;
}

} // namespace

DesktopServices::DesktopServices(Messenger& messenger, QObject* parent) : QObject(parent), m_messenger(messenger)
{
    // A later instance replaces an earlier one here.
    currentInstance() = this;
}

DesktopServices* DesktopServices::current()
{
    return currentInstance().data();
}

bool DesktopServices::isTrayShown() const
{
    // False until updateTray has made the tray item.
    return m_tray && m_tray->isVisible();
}

DesktopServices::~DesktopServices() = default;

bool DesktopServices::handles(const QString& method)
{
    // Must name the same methods as the chain in handle(); a name listed here without a branch
    // there is answered as not implemented.
    static const std::array<QLatin1StringView, 10> methods{
        QLatin1StringView("defaultDownloadDir"), QLatin1StringView("openPath"),
        QLatin1StringView("revealInFinder"),     QLatin1StringView("setBadge"),
        QLatin1StringView("defaultHandlers"),    QLatin1StringView("setDefaultHandler"),
        QLatin1StringView("updateTray"),         QLatin1StringView("setCloseToTray"),
        QLatin1StringView("setWebProxy"),        QLatin1StringView("snapshotWebView"),
    };
    return std::find(methods.begin(), methods.end(), method) != methods.end();
}

void DesktopServices::handle(const MethodCall& call, std::shared_ptr<MethodResponder> responder)
{
    // Without a responder there is nobody to answer, so the call is dropped.
    if (!responder)
        return;
    // Reposts the call, with a copy of its arguments, onto this object's thread; the repeated call
    // then passes this check and is dispatched there.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, call, responder = std::move(responder)]() mutable { handle(call, std::move(responder)); },
            Qt::QueuedConnection);
        return;
    }
    const QString& method = call.method;
    if (method == QLatin1String("defaultDownloadDir"))
        defaultDownloadDir(responder);
    else if (method == QLatin1String("openPath"))
        openPath(call.arguments, responder);
    else if (method == QLatin1String("revealInFinder"))
        revealInFinder(call.arguments, responder);
    else if (method == QLatin1String("setBadge"))
        setBadge(call.arguments, responder);
    else if (method == QLatin1String("defaultHandlers"))
        defaultHandlers(responder);
    else if (method == QLatin1String("setDefaultHandler"))
        setDefaultHandler(call.arguments, responder);
    else if (method == QLatin1String("updateTray"))
        updateTray(call.arguments, responder);
    else if (method == QLatin1String("setCloseToTray"))
        setCloseToTray(call.arguments, responder);
    else if (method == QLatin1String("setWebProxy"))
        setWebProxy(call.arguments, responder);
    else if (method == QLatin1String("snapshotWebView"))
        snapshotWebView(call.arguments, responder);
    else
        responder->notImplemented();
}

std::optional<bool> DesktopServices::closeToTray()
{
    const QVariant stored = openUserDefaults()->value(closeToTrayKey);
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    // The settings file keeps booleans as the words true and false.
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString();
        // Only the exact words count: "True", "1" or "yes" fall through to no answer, as does a
        // value of any other type.
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

void DesktopServices::triggerTrayAction(const QString& action)
{
    // Unknown action names do nothing.
    if (action == QLatin1String("startAll") || action == QLatin1String("pauseAll"))
        m_messenger.send(trayChannel, MethodCall{QStringLiteral("trayAction"), action});
    else if (action == QLatin1String("show"))
        emit showWindowRequested();
    else if (action == QLatin1String("quit"))
        QCoreApplication::quit();
}

void DesktopServices::setBus(const QDBusConnection& bus)
{
    // Replaces the bus at any time, including after the session bus was already connected on first
    // use.
    m_bus = bus;
}

QDBusConnection DesktopServices::bus()
{
    // Connecting is deferred to first use: most runs never need the bus.
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    return *m_bus;
}

void DesktopServices::defaultDownloadDir(const std::shared_ptr<MethodResponder>& responder)
{
    // writableLocation can name a folder that does not exist yet; such a folder, or no folder, is
    // answered as "" rather than as an error.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    responder->success(!folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString());
}

void DesktopServices::openPath(const ChannelValue& arguments, const std::shared_ptr<MethodResponder>& responder)
{
    const QString requested = textArgument(arguments, u"path");
    const QString path = existingPath(requested);
    // The message quotes the path as requested, not the cleaned form.
    if (path.isEmpty()) {
        responder->error(notFound, missingPathMessage(requested));
        return;
    }
    // A path that exists but that no application opens is reported as failed, not as not-found.
    if (!desktop::openLocalPath(path)) {
        responder->error(failed, QStringLiteral("No application could open %1").arg(path));
        return;
    }
    responder->success();
}

void DesktopServices::revealInFinder(const ChannelValue& arguments, const std::shared_ptr<MethodResponder>& responder)
{
    const QString requested = textArgument(arguments, u"path");
    const QString path = existingPath(requested);
    if (path.isEmpty()) {
        responder->error(notFound, missingPathMessage(requested));
        return;
    }
    // This object is the callback's context, so the answer is tied to this object's lifetime; the
    // callback keeps its own copies of the path and the responder.
    desktop::showInFileManager(bus(), path, fileManagerTimeoutMs, this, [path, responder](bool shown) {
        if (shown) {
            responder->success();
            return;
        }
        // No file manager answered: open the folder that holds the item.
        const QString folder = QFileInfo(path).absolutePath();
        if (desktop::openLocalPath(folder))
            responder->success();
        else
            responder->error(failed, QStringLiteral("Could not show %1 in a file manager").arg(path));
    });
}

void DesktopServices::setBadge(const ChannelValue& arguments, const std::shared_ptr<MethodResponder>& responder)
{
    // Always answers success, because without a connected bus the badge is simply not sent. A
    // label of "12" shows the count 12; "" or any other text hides the badge.
    desktop::sendLauncherBadge(bus(), textArgument(arguments, u"label"));
    responder->success();
}

void DesktopServices::defaultHandlers(const std::shared_ptr<MethodResponder>& responder)
{
    // Uses the tool time-out, which is 5000 ms unless setToolTimeoutMs changed it.
    desktop::queryDefaultHandlers(this, m_toolTimeoutMs, [responder](const DefaultHandlers& handlers) {
        responder->success(handlers.toMap());
    });
}

void DesktopServices::setDefaultHandler(const ChannelValue& arguments,
                                        const std::shared_ptr<MethodResponder>& responder)
{
    // An empty MIME type from mimeTypeForKind means the kind is unknown.
    const ChannelValue& kind = argumentMap(arguments).value(u"kind");
    const QString mimeType = desktop::mimeTypeForKind(kind.toText());
    if (mimeType.isEmpty()) {
        // A text kind is quoted in the message and any other value is shown by its debug text;
        // both are cut to 100 characters.
        const QString shown =
            kind.isText() ? QStringLiteral("\"%1\"").arg(kind.toText().left(100)) : kind.debugText().left(100);
        responder->error(invalidArgument,
            QStringLiteral("Unknown kind of default handler: %1 (expected \"magnet\" or \"torrent\")").arg(shown));
        return;
    }
    // Read once, so that the change and the follow-up query use the same time-out.
    const int timeoutMs = m_toolTimeoutMs;
    // After a successful change the answer is a fresh query, so the caller sees the handlers as
    // they now stand; a failure is answered with its message instead.
    desktop::makeDefaultHandler(
        this, mimeType, timeoutMs, [this, timeoutMs, responder](std::optional<QString> failure) {
            if (failure) {
                responder->error(failed, *failure);
                return;
            }
            desktop::queryDefaultHandlers(this, timeoutMs,
                [responder](const DefaultHandlers& handlers) { responder->success(handlers.toMap()); });
        });
}

void DesktopServices::updateTray(const ChannelValue& arguments, const std::shared_ptr<MethodResponder>& responder)
{
    const ChannelMap& map = argumentMap(arguments);
    QStringList lines;
    // Non-text entries are skipped without counting, and the loop stops at maxTrayLines, so ten
    // text lines keep only the first eight.
    for (const ChannelValue& line : map.value(u"lines").toList()) {
        if (lines.size() == maxTrayLines)
            break;
        if (line.isText())
            lines << line.toText().left(maxTrayTextLength);
    }
    // Stored even when no tray item exists, so trayLines() and trayTooltip() report the last
    // request.
    m_trayLines = lines;
    m_trayTooltip = map.value(u"tooltip").toText().left(maxTrayTextLength);

    // The tray item is made only on a call where the desktop has a tray and the application is a
    // widget QApplication. Until then each call still stores the text and succeeds, and a later
    // call can still make the item.
    if (!m_tray && QSystemTrayIcon::isSystemTrayAvailable() &&
        qobject_cast<QApplication*>(QCoreApplication::instance())) {
        m_tray = std::make_unique<TrayItem>();
        // Builds one slot per action name, so menu choices take the same path as a direct call to
        // triggerTrayAction.
        const auto relay = [this](const QString& action) { return [this, action] { triggerTrayAction(action); }; };
        connect(m_tray.get(), &TrayItem::startAllChosen, this, relay(QStringLiteral("startAll")));
        connect(m_tray.get(), &TrayItem::pauseAllChosen, this, relay(QStringLiteral("pauseAll")));
        connect(m_tray.get(), &TrayItem::showChosen, this, relay(QStringLiteral("show")));
        connect(m_tray.get(), &TrayItem::quitChosen, this, relay(QStringLiteral("quit")));
    }
    // A newly made item gets the text at once.
    if (m_tray)
        m_tray->update(m_trayLines, m_trayTooltip);
    responder->success();
}

void DesktopServices::setCloseToTray(const ChannelValue& arguments, const std::shared_ptr<MethodResponder>& responder)
{
    const ChannelValue& enabled = argumentMap(arguments).value(u"enabled");
    // Only a real boolean is accepted; the text "true" or the number 1 is refused.
    if (!enabled.isBool()) {
        responder->error(invalidArgument, QStringLiteral("setCloseToTray needs \"enabled\" as true or false"));
        return;
    }
    const auto settings = openUserDefaults();
    settings->setValue(closeToTrayKey, enabled.toBool());
    // Syncing before the status check turns a failed write into an error answer instead of a
    // silent loss.
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        responder->error(failed, QStringLiteral("Could not save the close-to-tray choice"));
        return;
    }
    responder->success();
}

} // namespace hl

namespace hl {

namespace {

// Widest snapshot made; previews are small pictures.
constexpr std::int64_t maxSnapshotWidth = 4096;

// Awaits the snapshot; a PNG is answered as bytes, and no picture is still a success without a
// value, as with the refusals in snapshotWebView.
QCoro::Task<void> answerSnapshot(WebViewHost* host, std::int64_t width, std::shared_ptr<MethodResponder> responder)
{
    const std::optional<QByteArray> png = co_await host->snapshot(width);
    if (png)
        responder->success(*png);
    else
        responder->success();
}

} // namespace

// Without a registered web view host the web views cannot be reached: "false" and no picture.
void DesktopServices::setWebProxy(const ChannelValue& arguments, const std::shared_ptr<MethodResponder>& responder)
{
    WebViewHost* host = web_view_host::current();
    const ChannelMap& args = argumentMap(arguments);
    const ChannelValue hostValue = args.value(QStringLiteral("host"));
    const ChannelValue portValue = args.value(QStringLiteral("port"));
    std::optional<QString> proxyHost;
    if (hostValue.isText())
        proxyHost = hostValue.toText();
    // A missing or non-integer port counts as 0.
    const std::int64_t port = portValue.isInt() ? portValue.toInt() : 0;
    if (proxyHost && (port <= 0 || port > 65535)) {
        responder->error(invalidArgument, QStringLiteral("The proxy port is not a port"));
        return;
    }
    // False when no web view host is registered or when setProxy reports false.
    responder->success(host != nullptr && host->setProxy(std::move(proxyHost), port));
}

void DesktopServices::snapshotWebView(const ChannelValue& arguments, const std::shared_ptr<MethodResponder>& responder)
{
    WebViewHost* host = web_view_host::current();
    const ChannelValue widthValue = argumentMap(arguments).value(QStringLiteral("width"));
    const std::int64_t width = widthValue.isInt() ? widthValue.toInt() : 0;
    // A missing width, a width outside 1 to 4096 (5000, say) or no host all end in a success
    // without a picture.
    if (host == nullptr || width <= 0 || width > maxSnapshotWidth) {
        responder->success();
        return;
    }
    // The responder is answered from inside answerSnapshot once the snapshot completes.
    answerSnapshot(host, width, responder);
}

} // namespace hl
