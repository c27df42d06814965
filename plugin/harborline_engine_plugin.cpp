#include "plugin/harborline_engine_plugin.h"

#include <QThread>

namespace hl {

struct HarborlineEnginePlugin::Worker {
    QThread thread;
    QObject context;

    Worker()
    {
        thread.setObjectName(QStringLiteral("harborline-engine"));
        context.moveToThread(&thread);
        thread.start();
    }
    ~Worker()
    {
        thread.quit();
        thread.wait();
    }
};

HarborlineEnginePlugin::HarborlineEnginePlugin() : m_worker(std::make_unique<Worker>()) {}

HarborlineEnginePlugin::~HarborlineEnginePlugin() = default;

void HarborlineEnginePlugin::registerWith(const PluginRegistrar& registrar)
{
    // The session is not part of this build yet: the plug-in answers that the
    // engine cannot run, and the app falls back to its simulated engine.
    registrar.messenger().setHandler(
        QStringLiteral("harborline/engine"), &m_worker->context,
        [](const MethodCall& call, std::shared_ptr<MethodResponder> responder) {
            if (call.method == QLatin1String("isAvailable"))
                responder->success(false);
            else
                responder->notImplemented();
        });
}

} // namespace hl
