#pragma once

#include "channel/plugin_registry.h"
#include "plugin/engine_plugin_options.h"

#include <QObject>
#include <QString>

#include <memory>

namespace hl {

// The native engine plug-in. It answers the "harborline/engine" channel on
// its own worker thread so that no engine call ever blocks the app's loop;
// the desktop methods are served by DesktopServices on the GUI thread.
class HarborlineEnginePlugin final : public Plugin {
public:
    explicit HarborlineEnginePlugin(EnginePluginOptions options = {});
    ~HarborlineEnginePlugin() override;

    void registerWith(const PluginRegistrar& registrar) override;

    // The operating system asked the application to open something: kind
    // "file" (a .torrent path) or "magnet" (a link). Queued as an
    // "open_file" / "open_magnet" event. Callable from any thread.
    void queueOpenRequest(const QString& kind, const QString& text);

private:
    struct Worker;
    std::unique_ptr<Worker> m_worker;
};

} // namespace hl
