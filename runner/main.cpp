#include "app_delegate.h"
#include "command_line.h"
#include "instance_folder.h"
#include "launch_report.h"
#include "main_window.h"
#include "minimized_start.h"
#include "open_arguments.h"
#include "single_instance.h"
#include "termination_signals.h"

#include "app/harborline_app.h"
#include "app/startup.h"
#include "channel/plugin_registry.h"
#include "utils/wait_for.h"

#ifdef HARBORLINE_WITH_ENGINE
#include "plugin/desktop/desktop_services.h"
#include "plugin/harborline_engine_plugin.h"
#include "plugin_open_request_sink.h"
#endif

#include <QApplication>
#include <QDir>
#include <QSystemTrayIcon>

#include <cstdio>
#include <optional>

#include <unistd.h>

namespace {

// The desktop's tray really shows the engine plug-in's item.
bool trayItemShown(const hl::HarborlineApp* root)
{
    if (root == nullptr || !root->engine().isNative() || !QSystemTrayIcon::isSystemTrayAvailable())
        return false;
#ifdef HARBORLINE_WITH_ENGINE
    const hl::DesktopServices* desktop = hl::DesktopServices::current();
    return desktop != nullptr && desktop->isTrayShown();
#else
    return false;
#endif
}

// Hands this launch's arguments to the running instance. The exit status
// when that instance answered or one is there but failed to take them; none
// when there is no instance and this launch should become it.
std::optional<int> handOverAndLeave(const QString& socketPath, const hl::ParsedOpenArguments& own,
                                    const hl::CommandLine& commandLine)
{
    QStringList arguments = hl::openArgumentTexts(own.accepted);
    QList<hl::RefusedArgument> refused = own.refused;
    hl::instance_message::fitToMessage(arguments, refused);
    const hl::HandoverResult result = hl::handOver(
        socketPath,
        hl::instance_message::encode(arguments, refused, commandLine.choices, commandLine.minimized));
    if (result.status == hl::HandoverResult::Status::noInstance)
        return std::nullopt;
    hl::reportRefusals(refused);
    if (result.status == hl::HandoverResult::Status::failed) {
        hl::reportOnTerminal(QCoreApplication::translate("Launch", "could not hand over to the running instance: %1")
                                 .arg(result.reason));
        return hl::kExitHandoverFailed;
    }
    return refused.isEmpty() ? 0 : hl::kExitArgumentsRefused;
}

void setApplicationNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Harborline"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HARBORLINE_VERSION));
}

// Help and version on stdout, a refused command line on stderr; the exit
// status. None when the program should run.
std::optional<int> answerOnTerminal(const hl::CommandLine& commandLine)
{
    switch (commandLine.action) {
    case hl::CommandLine::Action::run:
        return std::nullopt;
    case hl::CommandLine::Action::showText: {
        const QByteArray text = commandLine.text.toLocal8Bit();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        std::fflush(stdout);
        return 0;
    }
    case hl::CommandLine::Action::fail:
        hl::reportOnTerminal(commandLine.text);
        return hl::kExitArgumentsRefused;
    }
    return std::nullopt;
}

// Help, version and a refused command line need no display: they are
// answered without starting the windowing system, so they work on any
// terminal. Arguments that may hold the windowing system's own options wait
// for it to take them out (help and version aside).
std::optional<int> answerWithoutWindows(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (!hl::asksOnlyForText(arguments) && hl::mayHoldWindowOptions(arguments))
        return std::nullopt;
    QCoreApplication app(argc, argv);
    setApplicationNames();
    return answerOnTerminal(hl::parseCommandLine(QCoreApplication::arguments()));
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status = answerWithoutWindows(argc, argv))
        return *status;

    // Chromium refuses to run its sandbox as root.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    // The in-app browser's web engine shares the GUI's graphics contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    setApplicationNames();
    QApplication::setApplicationDisplayName(QStringLiteral("Harborline"));
    QApplication::setDesktopFileName(QStringLiteral("harborline"));
    QApplication::setWindowIcon(hl::MainWindow::appIcon());
    hl::TerminationSignals termination;
    QObject::connect(&termination, &hl::TerminationSignals::terminationRequested, &app, &QCoreApplication::quit);

    // The windowing system has taken its own options out of the arguments.
    const hl::CommandLine commandLine = hl::parseCommandLine(QCoreApplication::arguments());
    if (const std::optional<int> status = answerOnTerminal(commandLine))
        return *status;

    // One instance per user: a later launch hands its files and links over
    // and leaves. Without a folder only this user can use, there is no safe
    // place for the socket: this launch then runs on its own.
    const hl::ParsedOpenArguments ownArguments = hl::parseOpenArguments(commandLine.openArguments, QDir::currentPath());
    const hl::InstanceSocketLocation location = hl::locateInstanceSocket();
    if (!location.warning.isEmpty())
        hl::reportOnTerminal(location.warning);
    std::unique_ptr<hl::InstanceServer> instanceServer;
    if (!location.isUsable()) {
        hl::reportOnTerminal(QCoreApplication::translate(
                                 "Launch", "no private folder for the instance socket (%1); running on its own")
                                 .arg(location.problem));
    } else {
        if (const std::optional<int> status = handOverAndLeave(location.socketPath, ownArguments, commandLine))
            return *status;
        instanceServer = std::make_unique<hl::InstanceServer>(location.socketPath);
        hl::InstanceServer::ListenResult listening = instanceServer->listen();
        if (listening == hl::InstanceServer::ListenResult::taken) {
            // Another launch started listening meanwhile.
            if (const std::optional<int> status = handOverAndLeave(location.socketPath, ownArguments, commandLine))
                return *status;
            listening = instanceServer->listen();
        }
        if (listening != hl::InstanceServer::ListenResult::listening) {
            hl::reportOnTerminal(
                QCoreApplication::translate("Launch", "cannot listen for later launches (%1); running on its own")
                    .arg(instanceServer->errorString()));
            instanceServer.reset();
        }
    }

    hl::PluginRegistry plugins;
#ifdef HARBORLINE_WITH_ENGINE
    auto ownedEngine = std::make_unique<hl::HarborlineEnginePlugin>();
    hl::HarborlineEnginePlugin* enginePlugin = ownedEngine.get();
    plugins.registerPlugin(QStringLiteral("HarborlineEnginePlugin"), std::move(ownedEngine));
#endif

    hl::MainWindow window;
    hl::AppDelegate delegate(window);
    if (instanceServer)
        delegate.attach(*instanceServer);
    const QList<hl::RefusedArgument> refused = delegate.openArguments(ownArguments, commandLine.choices);
    hl::reportRefusals(refused);

    std::unique_ptr<hl::HarborlineApp> root;
    window.setTrayShown([&root] { return trayItemShown(root.get()); });
#ifdef HARBORLINE_WITH_ENGINE
    if (hl::DesktopServices* desktop = hl::DesktopServices::current())
        QObject::connect(desktop, &hl::DesktopServices::showWindowRequested, &delegate, &hl::AppDelegate::reopen);
#endif
    std::unique_ptr<hl::MinimizedStart> minimizedStart;
    if (commandLine.minimized) {
        minimizedStart =
            std::make_unique<hl::MinimizedStart>(window, [&root] { return trayItemShown(root.get()); });
        // Torrents bound for the add dialog need the window on screen.
        minimizedStart->begin(!ownArguments.accepted.isEmpty() && !commandLine.choices.skipDialog);
    } else {
        window.show();
    }
    const auto startUpDone = [&] {
        if (minimizedStart)
            minimizedStart->startUpDone(root && root->engine().isNative() && QSystemTrayIcon::isSystemTrayAvailable());
    };

    auto startup = [&]() -> QCoro::Task<void> {
        try {
            // The call stands on its own: g++ 12 may destroy the default
            // options twice when they are made inside the co_await.
            QCoro::Task<std::unique_ptr<hl::HarborlineApp>> starting = hl::startUp();
            root = co_await std::move(starting);
            window.setContent(root.get());
        } catch (const std::exception& e) {
            window.showStartupError(QString::fromUtf8(e.what()));
            startUpDone();
            co_return;
        }
        startUpDone();
#ifdef HARBORLINE_WITH_ENGINE
        if (root->engine().isNative()) {
            delegate.openRequests().setSink(
                std::make_unique<hl::PluginOpenRequestSink>(*enginePlugin, root->torrentController()));
            co_return;
        }
#endif
        delegate.openRequests().setSink(std::make_unique<hl::ControllerOpenRequestSink>(root->torrentController()));
    };
    startup();

    const int result = app.exec();
    if (root) {
        hl::waitFor(root->shutdown());
        // The window owns the root's widget; take it back so it is destroyed once.
        root->setParent(nullptr);
    }
    if (result == 0 && !refused.isEmpty())
        return hl::kExitArgumentsRefused;
    return result;
}
