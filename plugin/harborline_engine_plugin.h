#pragma once

#include "channel/plugin_registry.h"

#include <QObject>

#include <memory>

namespace hl {

// The native engine plug-in. It answers the "harborline/engine" channel on
// its own worker thread so that no engine call ever blocks the app's loop.
class HarborlineEnginePlugin final : public Plugin {
public:
    HarborlineEnginePlugin();
    ~HarborlineEnginePlugin() override;

    void registerWith(const PluginRegistrar& registrar) override;

private:
    struct Worker;
    std::unique_ptr<Worker> m_worker;
};

} // namespace hl
