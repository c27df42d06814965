#pragma once

#include "models/torrent_types.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace hl {

// The last `limit` speed samples of one torrent. Once full, a new sample
// overwrites the oldest in place, so a poll of thousands of torrents appends
// without moving or allocating anything.
class SpeedRing {
public:
    explicit SpeedRing(qsizetype limit = 300) : m_limit(std::max<qsizetype>(limit, 1)) {}

    qsizetype size() const { return static_cast<qsizetype>(m_samples.size()); }
    bool isEmpty() const { return m_samples.empty(); }

    void append(const SpeedSample& sample)
    {
        const auto count = static_cast<qsizetype>(m_samples.size());
        if (count < m_limit) {
            if (m_samples.size() == m_samples.capacity()) {
                // Grow by doubling, but never past the limit.
                const qsizetype wanted = std::min(m_limit, std::max<qsizetype>(16, count * 2));
                m_samples.reserve(static_cast<std::size_t>(wanted));
            }
            m_samples.push_back(sample);
            return;
        }
        m_samples[static_cast<std::size_t>(m_oldest)] = sample;
        m_oldest = (m_oldest + 1) % m_limit;
    }

    // Oldest first.
    QList<SpeedSample> toList() const
    {
        const std::size_t count = m_samples.size();
        QList<SpeedSample> out;
        out.reserve(static_cast<qsizetype>(count));
        for (std::size_t i = 0; i < count; ++i)
            out.append(m_samples[(static_cast<std::size_t>(m_oldest) + i) % count]);
        return out;
    }

private:
    qsizetype m_limit;
    std::vector<SpeedSample> m_samples;
    qsizetype m_oldest = 0; // where the oldest sample is once the ring is full
};

// What the controller keeps beside each torrent of its list, at the same
// position, so that an unchanged list order needs no lookups by hash: the
// speed history, and copies of the torrent's swarm cache entry and of its
// membership in the seen-downloading set (refreshed whenever the order
// changes, kept in step with the originals otherwise).
struct TorrentTrack {
    explicit TorrentTrack(qsizetype historyLimit) : history(historyLimit) {}

    SpeedRing history;
    bool swarmKnown = false;
    std::int64_t swarmSeeds = -1;
    std::int64_t swarmLeechers = -1;
    bool seenDownloading = false;
    // The last search match of this torrent, for the name and search text it
    // was worked out for; a cache, filled in while reading.
    mutable QString searchedName;
    mutable std::uint64_t searchGeneration = 0;
    mutable bool searchHit = false;
};

} // namespace hl
