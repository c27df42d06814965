#pragma once

#include "channel/channel_value.h"

#include "plugin/session/add_bounds.h"

#include <libtorrent/add_torrent_params.hpp>

namespace hl {

class EngineSession;

// The per-torrent methods of the engine channel. Each takes the call's
// argument map and answers the reply value; failures throw EngineError.
class TorrentCommands {
public:
    explicit TorrentCommands(EngineSession& session) : m_session(session) {}

    ChannelValue addTorrentFile(const ChannelMap& args);
    ChannelValue addMagnet(const ChannelMap& args);
    static ChannelValue inspectTorrentFile(const ChannelMap& args);
    ChannelValue remove(const ChannelMap& args);
    ChannelValue pause(const ChannelMap& args);
    ChannelValue resume(const ChannelMap& args);
    ChannelValue forceStart(const ChannelMap& args);
    ChannelValue recheck(const ChannelMap& args);
    ChannelValue reannounce(const ChannelMap& args);
    ChannelValue scrape(const ChannelMap& args);
    ChannelValue scrapeUnfinished(const ChannelMap& args);
    ChannelValue setLimits(const ChannelMap& args);
    ChannelValue setFilePriorities(const ChannelMap& args);
    ChannelValue setSequential(const ChannelMap& args);
    ChannelValue moveStorage(const ChannelMap& args);
    ChannelValue addTrackers(const ChannelMap& args);
    ChannelValue queue(const ChannelMap& args);
    ChannelValue getDetails(const ChannelMap& args);

private:
    // Adds within the tracker and web-seed limits, telling the user what was left out.
    QString addBounded(lt::add_torrent_params params, BoundsDropped dropped);

    EngineSession& m_session;
};

} // namespace hl
