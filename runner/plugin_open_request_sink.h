#pragma once

#include "open_request_sink.h"

namespace hl {

class HarborlineEnginePlugin;

// With the native engine, requests join the plug-in's event queue as
// "open_file" / "open_magnet" events, which the torrent controller drains.
class PluginOpenRequestSink final : public OpenRequestSink {
public:
    explicit PluginOpenRequestSink(HarborlineEnginePlugin& plugin) : m_plugin(plugin) {}
    void open(const OpenArgument& argument) override;

private:
    HarborlineEnginePlugin& m_plugin;
};

} // namespace hl
