/*
 * Reads one torrent's state from the libtorrent session into a TorrentDetails snapshot for
 * display. readDetails asks the handle once for a status that includes pieces. It then fills the
 * file list from the metadata when there is any, peers from the connected peer list, and trackers
 * from the announce entries, followed by two rows for the DHT and PeX sources. pieceGroups
 * condenses the piece bitfield into percentages, peerFlags turns a peer's flag bits into letters,
 * and the unnamed-namespace helpers build each tracker row.
 */
#include "plugin/session/torrent_details.h"

#include "plugin/session/lt_convert.h"

#include <libtorrent/announce_entry.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/peer_info.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <QStringList>

#include <chrono>

namespace hl {

QList<std::int64_t> pieceGroups(const lt::typed_bitfield<lt::piece_index_t>& pieces, int maxGroups)
{
    QList<std::int64_t> out;
    const int n = pieces.size();
    if (n <= 0 || maxGroups <= 0)
        return out;
    // There are never more groups than pieces, so every group spans at least one piece and the
    // division below never divides by zero.
    const int groups = std::min(n, maxGroups);
    out.reserve(groups);
    for (int g = 0; g < groups; ++g) {
        // Bounds come from 64-bit products so large piece counts cannot overflow int. For example,
        // 1000 pieces in 256 groups gives group 0 pieces 0-2 (to = 1000/256 = 3) and group 1
        // pieces 3-6, so group sizes of 3 or 4 are spread evenly.
        const int from = int(std::int64_t(g) * n / groups);
        const int to = int(std::int64_t(g + 1) * n / groups);
        int have = 0;
        for (int i = from; i < to; ++i)
            if (pieces.get_bit(lt::piece_index_t(i)))
                ++have;
        // The percentage is rounded to nearest by adding half the group size first: 2 of 3 pieces
        // gives (200 + 1) / 3 = 67.
        out.append((std::int64_t(have) * 100 + (to - from) / 2) / (to - from));
    }
    return out;
}

QString peerFlags(const lt::peer_info& p)
{
    using pi = lt::peer_info;
    // Letters are joined by spaces. D/d and U/u each add at most one letter of the pair, chosen by
    // whether the choke on that side is lifted. E/e likewise gives one letter, preferring the RC4
    // flag.
    QStringList f;
    if ((p.flags & pi::interesting) && !(p.flags & pi::remote_choked))
        f << QStringLiteral("D");
    else if (p.flags & pi::interesting)
        f << QStringLiteral("d");
    if ((p.flags & pi::remote_interested) && !(p.flags & pi::choked))
        f << QStringLiteral("U");
    else if (p.flags & pi::remote_interested)
        f << QStringLiteral("u");
    // K means the peer unchoked us though we are not interested; ? means we unchoked the peer
    // though it is not interested.
    if (!(p.flags & pi::remote_choked) && !(p.flags & pi::interesting))
        f << QStringLiteral("K");
    if (!(p.flags & pi::choked) && !(p.flags & pi::remote_interested))
        f << QStringLiteral("?");
    if (p.flags & pi::optimistic_unchoke)
        f << QStringLiteral("O");
    if (p.flags & pi::snubbed)
        f << QStringLiteral("S");
    if (!(p.flags & pi::outgoing_connection))
        f << QStringLiteral("I");
    if (p.flags & pi::rc4_encrypted)
        f << QStringLiteral("E");
    else if (p.flags & pi::plaintext_encrypted)
        f << QStringLiteral("e");
    if (p.flags & pi::utp_socket)
        f << QStringLiteral("P");
    if (p.source & pi::pex)
        f << QStringLiteral("X");
    if (p.source & pi::dht)
        f << QStringLiteral("H");
    if (p.source & pi::lsd)
        f << QStringLiteral("L");
    return f.join(QLatin1Char(' '));
}

namespace {

TrackerEntry trackerEntry(const lt::announce_entry& tracker)
{
    TrackerEntry out;
    out.url = lt_convert::text(tracker.url);
    out.tier = tracker.tier;
    out.status = QStringLiteral("not contacted");
    const auto now = lt::clock_type::now();
    // The endpoint that tells the most: a working one first, else an erring one.
    const lt::announce_infohash* best = nullptr;
    // A working endpoint, once chosen, is never replaced. A non-working best gives way to a
    // working one, or to an erring one when it never sent its start announce.
    for (const auto& endpoint : tracker.endpoints) {
        for (const auto& ih : endpoint.info_hashes) {
            const bool working = ih.start_sent && !ih.last_error;
            if (!best || (working && !(best->start_sent && !best->last_error)) || (!best->start_sent && ih.last_error))
                best = &ih;
        }
    }
    if (!best)
        return out;
    // Status precedence is updating, then error, then working (start sent or a scrape count
    // known); otherwise the row stays "not contacted".
    if (best->updating)
        out.status = QStringLiteral("updating");
    else if (best->last_error)
        out.status = QStringLiteral("error");
    else if (best->start_sent || best->scrape_complete >= 0)
        out.status = QStringLiteral("working");
    out.message = best->last_error ? lt_convert::text(best->last_error.message()) : lt_convert::text(best->message);
    out.seeds = best->scrape_complete;
    out.peers = best->scrape_incomplete;
    out.downloaded = best->scrape_downloaded;
    // A next announce that is already due leaves nextAnnounce as it was.
    if (best->next_announce > now)
        out.nextAnnounce = std::chrono::duration_cast<std::chrono::seconds>(best->next_announce - now).count();
    return out;
}

// Builds a tracker row for a peer source rather than a real tracker; a disabled source shows -1
// peers instead of a count.
TrackerEntry peerSource(const QString& url, bool enabled, int peers)
{
    TrackerEntry out;
    out.url = url;
    out.status = enabled ? QStringLiteral("working") : QStringLiteral("disabled");
    out.peers = enabled ? peers : -1;
    return out;
}

} // namespace

TorrentDetails readDetails(const lt::torrent_handle& handle, const DetailsContext& context)
{
    TorrentDetails d;
    // Pieces, name, save path and distributed copies are asked for explicitly because a plain
    // status query leaves them out, and pieceGroups needs the bitfield.
    const lt::torrent_status st = handle.status(lt::torrent_handle::query_distributed_copies | lt::torrent_handle::query_name
                                                | lt::torrent_handle::query_save_path | lt::torrent_handle::query_pieces);
    d.status = lt_convert::toStatus(st, context.downloadLimit, context.uploadLimit);
    d.piecesHave = st.num_pieces;
    d.pieceMap = pieceGroups(st.pieces);
    d.magnet = lt_convert::text(lt::make_magnet_uri(handle));

    // Without metadata (for example, a magnet link still fetching it) there is no comment, piece
    // size or file list.
    if (const std::shared_ptr<const lt::torrent_info> ti = handle.torrent_file()) {
        d.comment = lt_convert::text(ti->comment());
        d.creator = lt_convert::text(ti->creator());
        d.creationDate = static_cast<std::int64_t>(ti->creation_date());
        d.numPieces = ti->num_pieces();
        d.pieceLength = ti->piece_length();
        d.isPrivate = ti->priv();
        const lt::file_storage& fs = ti->files();
        // Progress and priorities are indexed by file index; an index past either vector's end
        // reads as 0 bytes and priority code 4.
        const std::vector<std::int64_t> progress = handle.file_progress(lt::torrent_handle::piece_granularity);
        const std::vector<lt::download_priority_t> priorities = handle.get_file_priorities();
        for (const lt::file_index_t i : fs.file_range()) {
            const auto at = static_cast<std::size_t>(static_cast<int>(i));
            TorrentFileEntry f;
            f.index = static_cast<int>(i);
            // Backslashes become slashes so every path uses one separator.
            f.path = lt_convert::text(fs.file_path(i)).replace(QLatin1Char('\\'), QLatin1Char('/'));
            f.size = fs.file_size(i);
            f.downloaded = at < progress.size() ? progress[at] : 0;
            f.priority = file_priority::fromCode(at < priorities.size() ? int(static_cast<std::uint8_t>(priorities[at])) : 4);
            d.files.append(f);
        }
    }

    std::vector<lt::peer_info> peers;
    handle.get_peer_info(peers);
    int fromDht = 0;
    int fromPex = 0;
    for (const lt::peer_info& p : peers) {
        // Peers still connecting or handshaking are left out, both from the list and from the DHT
        // and PeX counts.
        if (p.flags & (lt::peer_info::handshake | lt::peer_info::connecting))
            continue;
        PeerEntry e;
        e.ip = lt_convert::text(p.ip.address().to_string());
        e.port = p.ip.port();
        e.client = lt_convert::text(p.client);
        e.flags = peerFlags(p);
        e.progress = double(p.progress);
        e.downSpeed = p.payload_down_speed;
        e.upSpeed = p.payload_up_speed;
        e.downloaded = p.total_download;
        e.uploaded = p.total_upload;
        d.peers.append(e);
        if (p.source & lt::peer_info::dht)
            ++fromDht;
        if (p.source & lt::peer_info::pex)
            ++fromPex;
    }

    for (const lt::announce_entry& tracker : handle.trackers())
        d.trackers.append(trackerEntry(tracker));
    // The DHT and PeX rows follow the real trackers; a private torrent shows both as disabled
    // whatever the session settings.
    d.trackers.append(peerSource(QStringLiteral("[DHT]"), context.dhtEnabled && !d.isPrivate, fromDht));
    d.trackers.append(peerSource(QStringLiteral("[PeX]"), context.pexEnabled && !d.isPrivate, fromPex));
    return d;
}

} // namespace hl
