#pragma once

#include "engine/engine_models.h"
#include "remote/rpc_arguments.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace hl::rpc {

// The torrents an "ids" argument picked, as positions in the list it was
// read against (in list order, each once), and for "recently-active" the ids
// of torrents that left the list lately.
struct TorrentSelection {
    QList<qsizetype> positions;
    bool recentlyActive = false;
    QList<std::int64_t> removed;
};

// Numeric torrent ids for remote clients: given in the order torrents are
// first seen, kept for the whole run (a torrent removed and added again gets
// its id back) and never handed to another torrent. Also remembers when each
// torrent last changed, for "recently-active".
class RpcTorrentIds {
public:
    static constexpr std::int64_t kRecentMs = 60 * 1000;

    // Brings the ids up to date with the list at the moment: new torrents get
    // the next ids, departed ones count as removed, changed ones as active.
    void observe(const QList<TorrentStatus>& list, const QDateTime& moment);

    // 0 for a hash never seen.
    std::int64_t idOf(const QString& hash) const;
    // The id of the torrent at that position of the list last observed.
    std::int64_t idAt(qsizetype position) const { return m_observedIds.at(std::size_t(position)); }
    // When the torrent was last seen to change (or first seen), in seconds
    // since the epoch; 0 for a hash never seen.
    std::int64_t lastChangeSecs(const QString& hash) const;

    // Reads an "ids" value (nullptr when the argument is absent: every
    // torrent) against the list last observed. Unknown ids and hashes are
    // skipped; a value of the wrong kind throws RpcError.
    TorrentSelection select(const Json* ids, const QList<TorrentStatus>& list, const QDateTime& moment) const;

private:
    struct Entry {
        std::int64_t id = 0;
        TorrentStatus last;
        std::int64_t changedAtMs = 0;
        std::uint64_t seenInRound = 0;
        bool present = false;
    };

    bool recentlyActive(const TorrentStatus& status, std::int64_t nowMs) const;

    QHash<QString, Entry> m_byHash;
    QHash<std::int64_t, QString> m_hashById;
    // Ids of torrents that left the list, with the moment they were missed.
    QHash<std::int64_t, std::int64_t> m_removedAtMs;
    std::int64_t m_nextId = 1;
    std::uint64_t m_round = 0;
    // The list last observed, kept so that the same list (the controller's
    // until its next poll) is recognised and not compared again.
    QList<TorrentStatus> m_observed;
    std::vector<std::int64_t> m_observedIds; // in the order of m_observed
};

} // namespace hl::rpc
