#pragma once

#include "engine/engine_models.h"
#include "models/seed_override.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// The texts the details panel shows, computed from plain records so that
// every rule can be checked without a screen.
namespace hl::details_text {

inline constexpr auto kNothingSelected = "Select a torrent to see its details";
inline constexpr auto kNotSingle = "Select a single torrent to see its details";
inline constexpr auto kWaitingForMetadata = "Waiting for metadata…";

// Empty before the torrent was added (addedTime below 1).
QString timeElapsed(const TorrentStatus& status, std::int64_t nowSeconds);
// Empty once the download is complete.
QString remaining(const TorrentStatus& status);

// Seeds in the swarm: the scrape's count, else the tracker list's.
std::int64_t swarmSeeds(const TorrentStatus& status);
// Leechers in the swarm: the scrape's count, else the list's peers minus
// its seeds, never below 0.
std::int64_t swarmPeers(const TorrentStatus& status);
// " · checked 5m ago" for a paused torrent whose swarm was checked; else empty.
QString checkedSuffix(bool paused, const std::optional<QDateTime>& checkedAt, const QDateTime& now);
// "3 of 12 connected" followed by the suffix.
QString connected(std::int64_t connectedCount, std::int64_t swarmCount, const QString& suffix);

// "∞" for no limit (below 1), else the rate.
QString limit(std::int64_t bytesPerSecond);
QString seeding(const std::optional<SeedOverride>& override);
QString yesNo(bool value);

QString saveAs(const TorrentStatus& status);
// "{size} ({done} done)"
QString totalSize(const TorrentStatus& status);
// "{numPieces} x {piece size} (have {piecesHave})"
QString pieces(const TorrentDetails& details);

// "{status}: {message}" unless the tracker works or said nothing.
QString trackerStatus(const TrackerEntry& tracker);
bool trackerFailed(const TrackerEntry& tracker);
// A count that is empty when unknown (negative).
QString knownCount(std::int64_t count);
// "{ip}:{port}"
QString peerAddress(const PeerEntry& peer);

// "{have} of {total} pieces ({percent}) · {size} each"
QString piecesHeadline(const TorrentDetails& details);
// How many pieces each cell of the map stands for (1 for an empty map).
std::int64_t piecesPerCell(const TorrentDetails& details);
// The line under the piece grid.
QString piecesSummary(const TorrentDetails& details);

// downloaded / size, or 1 for an empty file.
double fileFraction(const TorrentFileEntry& file);
// The explanation beside the download-order buttons for n ordered files.
QString orderExplanation(qsizetype orderedCount);

} // namespace hl::details_text
