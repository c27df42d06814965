#pragma once

#include <libtorrent/add_torrent_params.hpp>

#include <QByteArray>
#include <QString>

#include <optional>

namespace hl {

// What can still be read from a damaged resume file: the torrent's info
// section (which holds every file and piece hash, so the torrent can be
// added again and rechecked) and the folder it was saved in.
struct SalvagedTorrent {
    lt::add_torrent_params params; // ti set; save_path set when it was readable
    bool savePathKnown = false;
};

// Looks for an intact info section in `bytes` whose info-hash is `hash`
// (40 hexadecimal digits); nothing when there is none.
std::optional<SalvagedTorrent> salvageResume(const QByteArray& bytes, const QString& hash);

// The length of the bencoded value starting at `from`, or -1 when it is
// cut off or malformed. Nesting deeper than `maxDepth` counts as malformed.
qsizetype bencodedLength(const QByteArray& bytes, qsizetype from, int maxDepth = 64);

} // namespace hl
