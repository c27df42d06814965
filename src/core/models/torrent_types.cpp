/*
 * Lists the sidebar's torrent filters in sidebar order and decides, from one torrent's status,
 * whether a filter shows that torrent.
 */
#include "models/torrent_types.h"

namespace hl::torrent_category {

QList<TorrentCategory> values()
{
    return {TorrentCategory::all,      TorrentCategory::downloading, TorrentCategory::seeding,
            TorrentCategory::completed, TorrentCategory::active,     TorrentCategory::inactive,
            TorrentCategory::stopped,   TorrentCategory::error};
}

// Filters overlap rather than partition: a finished torrent that is seeding and not paused matches
// all, completed and seeding at once.
bool matches(TorrentCategory category, const TorrentStatus& s)
{
    switch (category) {
    case TorrentCategory::all:
        return true;
    case TorrentCategory::downloading:
        return !s.isFinished;
    case TorrentCategory::seeding:
        return s.isSeeding && !s.paused;
    case TorrentCategory::completed:
        return s.isFinished;
    case TorrentCategory::active:
        return s.downloadRate > 0 || s.uploadRate > 0;
    case TorrentCategory::inactive:
        return s.downloadRate < 1 && s.uploadRate < 1;
    case TorrentCategory::stopped:
        return s.paused && !s.autoManaged;
    case TorrentCategory::error:
        return s.state == TorrentState::error;
    }
    // Reached only by a value outside the enum, which then passes like all.
    return true;
}

} // namespace hl::torrent_category
