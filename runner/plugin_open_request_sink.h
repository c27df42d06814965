#pragma once

#include "open_request_sink.h"

namespace hl {

class HarborlineEnginePlugin;

// With the native engine, requests join the plug-in's event queue as
// "open_file" / "open_magnet" events, which the torrent controller drains.
// Those with add choices (which the events do not carry) go to the
// controller directly. Notices join the controller's notice stream.
class PluginOpenRequestSink final : public OpenRequestSink {
public:
    PluginOpenRequestSink(HarborlineEnginePlugin& plugin, TorrentController& torrents)
        : m_plugin(plugin), m_torrents(torrents)
    {
    }
    void open(const OpenArgument& argument, const OpenChoices& choices) override;
    void notify(const AppNotice& notice) override;

private:
    HarborlineEnginePlugin& m_plugin;
    TorrentController& m_torrents;
};

} // namespace hl
