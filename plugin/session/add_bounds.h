#pragma once

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/torrent_handle.hpp>

#include <QByteArray>
#include <QString>

#include <vector>

namespace hl {

// What bounding a torrent's tracker and web-seed lists left out.
struct BoundsDropped {
    int trackers = 0;
    int webSeeds = 0;

    bool any() const { return trackers > 0 || webSeeds > 0; }
};

// De-duplicates the trackers and web seeds of a torrent about to be added
// (from its magnet link or its .torrent's info) and keeps at most the
// add limits of each, in their given order.
BoundsDropped boundTorrentLists(lt::add_torrent_params& params);

// The bytes of a .torrent file with its "announce-list" and "url-list" cut
// to the limits before libtorrent parses it (its parser de-duplicates
// trackers in quadratic time). Everything else, the info section above all,
// stays byte for byte. The input itself when nothing needed cutting or it
// does not decode (libtorrent then says what is wrong with it).
QByteArray boundTorrentFile(const QByteArray& bytes, BoundsDropped* dropped);

// The URLs of `requested` that fit on a torrent already holding `existing`:
// new ones only, de-duplicated, up to the tracker limit in total.
std::vector<std::string> trackersThatFit(const std::vector<lt::announce_entry>& existing,
                                         const std::vector<std::string>& requested, int* dropped);

// The user-facing text for a bounded torrent ("Kept 300 of 200000 trackers").
QString droppedText(const BoundsDropped& dropped);

} // namespace hl
