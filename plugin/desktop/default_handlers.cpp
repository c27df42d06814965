/*
 * Reports and changes the desktop's default applications for magnet links and .torrent files by
 * running xdg-mime through runTool. Results arrive only through the callbacks. The two queries are
 * chained, so the torrent query starts only after the magnet one has answered. When xdg-mime is
 * not on PATH, the callback runs at once, before the function returns.
 */
#include "plugin/desktop/default_handlers.h"

#include "plugin/desktop/desktop_entry.h"
#include "plugin/desktop/tool_process.h"

#include <QStandardPaths>

#include <memory>

namespace hl::desktop {

namespace {

const QString magnetMime = QStringLiteral("x-scheme-handler/magnet");
const QString torrentMime = QStringLiteral("application/x-bittorrent");

// xdg-mime prints the desktop id on one line; some versions list several,
// separated by ';', of which the first is the default.
QString desktopIdFromOutput(const QByteArray& output)
{
    // Example: output "a.desktop;b.desktop\nrest" gives "a.desktop". Empty output gives "".
    const QString text = QString::fromUtf8(output);
    const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
    return firstLine.section(QLatin1Char(';'), 0, 0).trimmed();
}

void queryDefault(QObject* context, const QString& program, const QString& mimeType, int timeoutMs,
                  std::function<void(QString desktopId)> done)
{
    const QStringList arguments{QStringLiteral("query"), QStringLiteral("default"), mimeType};
    runTool(program, arguments, timeoutMs, context, [done = std::move(done)](const ToolOutcome& outcome) {
        // An unsuccessful run reports an empty id. That id never equals appDesktopId, and
        // applicationDisplayName turns it into an empty name, so the kind reads as having no
        // default.
        done(outcome.succeeded() ? desktopIdFromOutput(outcome.output) : QString());
    });
}

} // namespace

QString mimeTypeForKind(const QString& kind)
{
    if (kind == QLatin1String("magnet"))
        return magnetMime;
    if (kind == QLatin1String("torrent"))
        return torrentMime;
    return {};
}

QString xdgMimeProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
}

void queryDefaultHandlers(QObject* context, int timeoutMs, std::function<void(const DefaultHandlers&)> done)
{
    const QString program = xdgMimeProgram();
    if (program.isEmpty()) {
        // Both flags are left false and both names empty.
        done(DefaultHandlers{});
        return;
    }
    queryDefault(context, program, magnetMime, timeoutMs,
                 [context, program, timeoutMs, done = std::move(done)](QString magnetId) mutable {
                     queryDefault(context, program, torrentMime, timeoutMs,
                                  [magnetId, done = std::move(done)](QString torrentId) {
                                      DefaultHandlers handlers;
                                      handlers.magnet = magnetId == appDesktopId;
                                      handlers.torrent = torrentId == appDesktopId;
                                      handlers.magnetApp = applicationDisplayName(magnetId);
                                      handlers.torrentApp = applicationDisplayName(torrentId);
                                      done(handlers);
                                  });
                 });
}

void makeDefaultHandler(QObject* context, const QString& mimeType, int timeoutMs,
                        std::function<void(std::optional<QString> failure)> done)
{
    const QString program = xdgMimeProgram();
    if (program.isEmpty()) {
        done(QStringLiteral("xdg-mime is not installed, so the default application cannot be changed "
                            "(install xdg-utils)."));
        return;
    }
    // xdg-mime takes the desktop id before the MIME type in its "default" command.
    const QStringList arguments{QStringLiteral("default"), QString(appDesktopId), mimeType};
    runTool(program, arguments, timeoutMs, context, [done = std::move(done)](const ToolOutcome& outcome) {
        // Each status produces exactly one call to `done`. Only a normal exit with code 0 counts
        // as success.
        switch (outcome.status) {
        case ToolOutcome::Status::Finished:
            if (outcome.exitCode == 0)
                done(std::nullopt);
            else
                done(QStringLiteral("xdg-mime could not change the default application (exit code %1).")
                         .arg(outcome.exitCode));
            return;
        case ToolOutcome::Status::TimedOut:
            done(QStringLiteral("xdg-mime did not answer in time."));
            return;
        case ToolOutcome::Status::FailedToStart:
            done(QStringLiteral("xdg-mime could not be started."));
            return;
        case ToolOutcome::Status::Crashed:
            done(QStringLiteral("xdg-mime stopped unexpectedly."));
            return;
        }
    });
}

} // namespace hl::desktop
