/*
 * Translates libtorrent's hashes, limits and torrent_status into the app's own types: hex
 * identifiers, 32-bit limit values and a TorrentStatus record whose state comes from stateOf.
 * Nothing here keeps state.
 */
#include "plugin/session/lt_convert.h"

#include <libtorrent/torrent_flags.hpp>

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <limits>

namespace hl::lt_convert {

QString hashText(const lt::sha1_hash& hash)
{
    // Each byte becomes two lower-case hex digits, so a 20-byte SHA-1 gives 40 characters.
    return QString::fromLatin1(QByteArray(hash.data(), static_cast<int>(hash.size())).toHex());
}

QString hashText(const lt::info_hash_t& hashes)
{
    // A torrent that has a v1 hash is always named by it, even when it also has a v2 hash; only a
    // v2-only torrent falls back to get_best.
    return hashText(hashes.has_v1() ? hashes.v1 : hashes.get_best());
}

int rateLimit(std::int64_t bytesPerSecond)
{
    if (bytesPerSecond <= 0)
        return 0;
    // Clamps rather than wraps, e.g. 5,000,000,000 becomes 2,147,483,647.
    return static_cast<int>(std::min<std::int64_t>(bytesPerSecond, std::numeric_limits<int>::max()));
}

int countLimit(std::int64_t count)
{
    // Unlike rateLimit, unlimited is -1 here, so 0 never reaches libtorrent as a count.
    if (count <= 0)
        return -1;
    return static_cast<int>(std::min<std::int64_t>(count, std::numeric_limits<int>::max()));
}

int torrentConnectionLimit(std::int64_t count)
{
    const int limit = countLimit(count);
    // E.g. 1 gives 2, 0 gives -1 and 5 stays 5.
    return limit == 1 ? 2 : limit;
}

TorrentState stateOf(const lt::torrent_status& s)
{
    if (s.errc)
        return TorrentState::error;
    const bool paused = bool(s.flags & lt::torrent_flags::paused);
    const bool autoManaged = bool(s.flags & lt::torrent_flags::auto_managed);
    switch (s.state) {
    // Checking is tested before the pause flag, so a paused torrent that is still checking shows
    // as checking.
    case lt::torrent_status::checking_files:
    case lt::torrent_status::checking_resume_data:
        return TorrentState::checking;
    default:
        break;
    }
    if (paused)
        return autoManaged ? TorrentState::queued : TorrentState::paused;
    switch (s.state) {
    case lt::torrent_status::downloading_metadata: return TorrentState::metadata;
    case lt::torrent_status::finished: return TorrentState::finished;
    case lt::torrent_status::seeding: return TorrentState::seeding;
    default: return TorrentState::downloading;
    }
}

namespace {

std::int64_t seconds(std::time_t t) { return static_cast<std::int64_t>(t); }

} // namespace

TorrentStatus toStatus(const lt::torrent_status& s, std::int64_t downloadLimit, std::int64_t uploadLimit)
{
    TorrentStatus out;
    out.hash = hashText(s.info_hashes);
    out.name = text(s.name);
    out.savePath = text(s.save_path);
    out.state = stateOf(s);
    if (s.errc)
        out.error = text(s.errc.message());
    out.currentTracker = text(s.current_tracker);
    out.totalSize = s.total;
    out.totalDone = s.total_done;
    out.totalWanted = s.total_wanted;
    out.totalWantedDone = s.total_wanted_done;
    out.allTimeDownload = s.all_time_download;
    out.allTimeUpload = s.all_time_upload;
    out.progress = double(s.progress); // the check's progress while checking
    // Ratio is uploaded over downloaded; with nothing downloaded, the bytes on disk divide
    // instead, e.g. 300 up and 100 done give 3.0; with neither, the default stays.
    if (s.all_time_download > 0)
        out.ratio = double(s.all_time_upload) / double(s.all_time_download);
    else if (s.total_done > 0)
        out.ratio = double(s.all_time_upload) / double(s.total_done);
    out.availability = std::max(0.0f, s.distributed_copies);
    out.downloadRate = s.download_payload_rate;
    out.uploadRate = s.upload_payload_rate;
    out.numSeeds = s.num_seeds;
    out.numPeers = s.num_peers;
    out.listSeeds = s.list_seeds;
    out.listPeers = s.list_peers;
    out.numComplete = s.num_complete;
    out.numIncomplete = s.num_incomplete;
    out.queuePosition = static_cast<int>(s.queue_position);
    out.downloadLimit = downloadLimit;
    out.uploadLimit = uploadLimit;
    const std::int64_t left = s.total_wanted - s.total_wanted_done;
    // E.g. 10,000,000 bytes left at 500,000 B/s gives 20 seconds; otherwise eta keeps its default.
    if (left > 0 && s.download_payload_rate > 0)
        out.eta = left / s.download_payload_rate;
    out.addedTime = seconds(s.added_time);
    out.completedTime = seconds(s.completed_time);
    out.paused = bool(s.flags & lt::torrent_flags::paused);
    out.autoManaged = bool(s.flags & lt::torrent_flags::auto_managed);
    // Forced means running outside the queue: neither paused nor auto-managed.
    out.forced = !out.paused && !out.autoManaged;
    out.sequential = bool(s.flags & lt::torrent_flags::sequential_download);
    out.hasMetadata = s.has_metadata;
    out.isFinished = s.is_finished;
    out.isSeeding = s.is_seeding;
    return out;
}

} // namespace hl::lt_convert
