#pragma once

#include <cstdint>

namespace hl::add_limits {

// Limits every magnet link and .torrent takes on its way into the session,
// whatever its path (command line, instance socket, web address, feed, page).
// libtorrent's add time grows with the square of a torrent's tracker count,
// so an unbounded list could stall the engine for minutes.

// The longest magnet link accepted, in bytes of text.
inline constexpr std::int64_t kMaxMagnetBytes = 64 * 1024;
// Distinct trackers kept per torrent; the rest are dropped with a notice.
inline constexpr int kMaxTrackers = 300;
// Distinct web seeds kept per torrent.
inline constexpr int kMaxWebSeeds = 100;
// The largest .torrent file or web download accepted.
inline constexpr std::int64_t kMaxTorrentFileBytes = 64 * 1024 * 1024;

} // namespace hl::add_limits
