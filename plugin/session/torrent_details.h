#pragma once

#include "engine/engine_models.h"

#include <libtorrent/torrent_handle.hpp>

namespace hl {

struct DetailsContext {
    std::int64_t downloadLimit = 0;
    std::int64_t uploadLimit = 0;
    bool dhtEnabled = false;
    bool pexEnabled = false;
};

// Everything the details panel shows about one torrent, read from the
// session now (files, peers, trackers with the DHT and PeX sources, pieces).
TorrentDetails readDetails(const lt::torrent_handle& handle, const DetailsContext& context);

// Piece completion as at most maxGroups consecutive groups, each the
// percentage (0-100) of its pieces present.
QList<std::int64_t> pieceGroups(const lt::typed_bitfield<lt::piece_index_t>& pieces, int maxGroups = 256);

// The flag letters of a peer, as common clients show them.
QString peerFlags(const lt::peer_info& peer);

} // namespace hl
