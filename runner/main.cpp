#include "app_delegate.h"
#include "main_window.h"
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

} // namespace

int main(int argc, char** argv)
{
    // Chromium refuses to run its sandbox as root.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Harborline"));
    QApplication::setApplicationDisplayName(QStringLiteral("Harborline"));
    QApplication::setDesktopFileName(QStringLiteral("harborline"));
    QApplication::setWindowIcon(hl::MainWindow::appIcon());
    hl::TerminationSignals termination;
    QObject::connect(&termination, &hl::TerminationSignals::terminationRequested, &app, &QCoreApplication::quit);

    // One instance per user: a later launch hands its files and links over
    // and leaves.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QStringList openTexts = hl::openArgumentTexts(hl::parseOpenArguments(arguments, QDir::currentPath()));
    const QString serverName = hl::defaultInstanceServerName();
    if (hl::forwardToRunningInstance(serverName, openTexts))
        return 0;
    hl::InstanceServer instanceServer(serverName);
    if (!instanceServer.listen()) {
        // Another launch started listening meanwhile.
        if (hl::forwardToRunningInstance(serverName, openTexts))
            return 0;
        qWarning("Harborline: cannot listen for later launches; they will start their own instance");
    }

    hl::PluginRegistry plugins;
#ifdef HARBORLINE_WITH_ENGINE
    auto ownedEngine = std::make_unique<hl::HarborlineEnginePlugin>();
    hl::HarborlineEnginePlugin* enginePlugin = ownedEngine.get();
    plugins.registerPlugin(QStringLiteral("HarborlineEnginePlugin"), std::move(ownedEngine));
#endif

    hl::MainWindow window;
    hl::AppDelegate delegate(window);
    delegate.attach(instanceServer);
    delegate.openArguments(openTexts, QString());

    std::unique_ptr<hl::HarborlineApp> root;
    window.setTrayShown([&root] { return trayItemShown(root.get()); });
#ifdef HARBORLINE_WITH_ENGINE
    if (hl::DesktopServices* desktop = hl::DesktopServices::current())
        QObject::connect(desktop, &hl::DesktopServices::showWindowRequested, &delegate, &hl::AppDelegate::reopen);
#endif
    window.show();

    auto startup = [&]() -> QCoro::Task<void> {
        try {
            root = co_await hl::startUp();
            window.setContent(root.get());
        } catch (const std::exception& e) {
            window.showStartupError(QString::fromUtf8(e.what()));
            co_return;
        }
#ifdef HARBORLINE_WITH_ENGINE
        if (root->engine().isNative()) {
            delegate.openRequests().setSink(std::make_unique<hl::PluginOpenRequestSink>(*enginePlugin));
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
    return result;
}
