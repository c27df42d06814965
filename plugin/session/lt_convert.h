#pragma once

#include "engine/engine_models.h"

#include <libtorrent/info_hash.hpp>
#include <libtorrent/torrent_status.hpp>

#include <QString>

#include <cstdint>
#include <string>

namespace hl::lt_convert {

// The torrent's identifier as the app sees it: 40 lower-case hex digits
// (the v1 hash, or the truncated v2 hash of a v2-only torrent).
QString hashText(const lt::info_hash_t& hashes);
QString hashText(const lt::sha1_hash& hash);

inline QString text(const std::string& s) { return QString::fromStdString(s); }
inline std::string utf8(const QString& s) { return s.toStdString(); }

// Clamps a bytes-per-second figure into libtorrent's 32-bit settings;
// 0 and below mean unlimited (0 for libtorrent's rate limits).
int rateLimit(std::int64_t bytesPerSecond);
// 0 and below mean unlimited, which libtorrent spells -1.
int countLimit(std::int64_t count);
// A torrent's connection limit. libtorrent keeps one of a torrent's slots
// free and admits no peer at all with a limit of 1, so 1 becomes 2.
int torrentConnectionLimit(std::int64_t count);

TorrentState stateOf(const lt::torrent_status& status);

// The app's record of one torrent; the per-torrent limits are not part of
// libtorrent's status, so the caller supplies them.
TorrentStatus toStatus(const lt::torrent_status& status, std::int64_t downloadLimit, std::int64_t uploadLimit);

} // namespace hl::lt_convert
