#pragma once

#include "channel/channel_value.h"

#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_status.hpp>

#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

namespace hl {

// The latest status of every torrent in the session, fed incrementally by
// libtorrent's state updates. Each torrent's channel map is encoded once per
// change, so answering "getTorrents" only copies shared values.
class StatusCache {
public:
    struct Torrent {
        QString hash;
        lt::torrent_handle handle;
        lt::torrent_status status;
        std::int64_t downloadLimit = 0;
        std::int64_t uploadLimit = 0;
        ChannelValue encoded;
    };

    // Inserts or refreshes the torrent; answers its entry.
    Torrent& update(const lt::torrent_status& status);
    void setLimits(const QString& hash, std::int64_t download, std::int64_t upload);
    // Swarm counts from a scrape; a paused torrent gets no status update for them.
    void setSwarm(const QString& hash, int complete, int incomplete);
    void remove(const QString& hash);

    Torrent* find(const QString& hash);
    const Torrent* find(const QString& hash) const;
    const std::vector<Torrent>& torrents() const { return m_torrents; }
    std::size_t size() const { return m_torrents.size(); }

    ChannelList list() const;
    std::int64_t downloadRate() const { return m_downloadRate; }
    std::int64_t uploadRate() const { return m_uploadRate; }

private:
    void encode(Torrent& t);

    std::vector<Torrent> m_torrents;
    QHash<QString, std::size_t> m_index;
    std::int64_t m_downloadRate = 0;
    std::int64_t m_uploadRate = 0;
};

} // namespace hl
