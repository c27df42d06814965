/*
 * Keeps the latest libtorrent status of every torrent in a vector, with a hash-to-index table for
 * lookup. The session's upload and download totals are kept as running sums rather than
 * recomputed. update() is the only way torrents enter the cache. The limit and swarm setters only
 * patch torrents already there. Every change re-encodes that torrent's channel map at once, so
 * list() never encodes anything.
 */
#include "plugin/session/status_cache.h"

#include "plugin/session/lt_convert.h"

namespace hl {

// Builds the map from the status together with the per-torrent limits, which libtorrent's status
// does not carry.
void StatusCache::encode(Torrent& t)
{
    t.encoded = lt_convert::toStatus(t.status, t.downloadLimit, t.uploadLimit).toMap();
}

// The old rates are subtracted before the status is replaced, so the totals stay the sum over all
// torrents. For example, a total of 500 with this torrent at 200 and now at 300 becomes 500 - 200
// + 300 = 600.
StatusCache::Torrent& StatusCache::update(const lt::torrent_status& status)
{
    const QString hash = lt_convert::hashText(status.info_hashes);
    Torrent* t = find(hash);
    if (!t) {
        // The new index equals the current size because the entry is appended next.
        m_index.insert(hash, m_torrents.size());
        m_torrents.push_back(Torrent{hash, status.handle, {}, 0, 0, {}});
        // Pointers and references into m_torrents are valid only until the next push_back or
        // remove.
        t = &m_torrents.back();
    } else {
        m_downloadRate -= t->status.download_payload_rate;
        m_uploadRate -= t->status.upload_payload_rate;
    }
    // A partial update (no name or path asked) keeps the known ones.
    std::string name = status.name.empty() ? t->status.name : status.name;
    std::string savePath = status.save_path.empty() ? t->status.save_path : status.save_path;
    t->status = status;
    t->status.name = std::move(name);
    t->status.save_path = std::move(savePath);
    // An update carrying an invalid handle keeps the handle already stored.
    if (status.handle.is_valid())
        t->handle = status.handle;
    m_downloadRate += t->status.download_payload_rate;
    m_uploadRate += t->status.upload_payload_rate;
    encode(*t);
    return *t;
}

void StatusCache::setLimits(const QString& hash, std::int64_t download, std::int64_t upload)
{
    // An unknown hash is ignored; the limits are recorded only for torrents the cache already has.
    if (Torrent* t = find(hash)) {
        t->downloadLimit = download;
        t->uploadLimit = upload;
        encode(*t);
    }
}

void StatusCache::setSwarm(const QString& hash, int complete, int incomplete)
{
    if (Torrent* t = find(hash)) {
        // A negative count means the scrape did not report it, so the previous value stays.
        if (complete >= 0)
            t->status.num_complete = complete;
        if (incomplete >= 0)
            t->status.num_incomplete = incomplete;
        encode(*t);
    }
}

// Removal is swap-and-pop: the last torrent fills the hole and its index entry is rewritten. For
// A, B, C, removing A leaves C at 0 and B at 1, so vector order is not stable.
void StatusCache::remove(const QString& hash)
{
    auto it = m_index.find(hash);
    if (it == m_index.end())
        return;
    const std::size_t at = *it;
    m_index.erase(it);
    m_downloadRate -= m_torrents[at].status.download_payload_rate;
    m_uploadRate -= m_torrents[at].status.upload_payload_rate;
    // When the removed torrent is last there is nothing to move, which avoids moving an element
    // onto itself.
    if (at + 1 != m_torrents.size()) {
        m_torrents[at] = std::move(m_torrents.back());
        m_index[m_torrents[at].hash] = at;
    }
    m_torrents.pop_back();
}

StatusCache::Torrent* StatusCache::find(const QString& hash)
{
    auto it = m_index.constFind(hash);
    // The pointer is good only until the next insert or removal.
    return it == m_index.cend() ? nullptr : &m_torrents[*it];
}

const StatusCache::Torrent* StatusCache::find(const QString& hash) const
{
    auto it = m_index.constFind(hash);
    return it == m_index.cend() ? nullptr : &m_torrents[*it];
}

// Entries come out in vector order, which removals reshuffle.
ChannelList StatusCache::list() const
{
    ChannelList out;
    out.reserve(m_torrents.size());
    for (const Torrent& t : m_torrents)
        out.push_back(t.encoded);
    return out;
}

} // namespace hl
