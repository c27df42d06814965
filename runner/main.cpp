#include "main_window.h"

#include "app/harborline_app.h"
#include "app/startup.h"
#include "channel/plugin_registry.h"

#ifdef HARBORLINE_WITH_ENGINE
#include "plugin/harborline_engine_plugin.h"
#endif

#include <QApplication>
#include "utils/wait_for.h"

#include <unistd.h>

int main(int argc, char** argv)
{
    // Chromium refuses to run its sandbox as root.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Harborline"));
    QApplication::setApplicationDisplayName(QStringLiteral("Harborline"));
    QApplication::setDesktopFileName(QStringLiteral("harborline"));

    hl::PluginRegistry plugins;
#ifdef HARBORLINE_WITH_ENGINE
    plugins.registerPlugin(QStringLiteral("HarborlineEnginePlugin"), std::make_unique<hl::HarborlineEnginePlugin>());
#endif

    hl::MainWindow window;
    window.show();

    std::unique_ptr<hl::HarborlineApp> root;
    auto startup = [&]() -> QCoro::Task<void> {
        try {
            root = co_await hl::startUp();
            window.setContent(root.get());
        } catch (const std::exception& e) {
            window.showStartupError(QString::fromUtf8(e.what()));
        }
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
