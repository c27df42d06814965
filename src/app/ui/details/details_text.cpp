/*
 * Turns status, details, tracker, peer and file records into display strings and counts, using the
 * format helpers for bytes, rates, percents and durations. The current time comes in as an
 * argument instead of being read, so each result follows from its inputs alone.
 */
#include "app/ui/details/details_text.h"

#include "utils/format.h"

#include <algorithm>
#include <cmath>

namespace hl::details_text {

QString timeElapsed(const TorrentStatus& status, std::int64_t nowSeconds)
{
    // An addedTime of 0 or below means the time is unknown, so the field stays blank.
    if (status.addedTime < 1)
        return {};
    return formatEta(nowSeconds - status.addedTime);
}

QString remaining(const TorrentStatus& status)
{
    return status.isFinished ? QString() : formatEta(status.eta);
}

std::int64_t swarmSeeds(const TorrentStatus& status)
{
    // A negative scrape count means the scrape gave no number; with numComplete -1 the tracker
    // list's listSeeds is used.
    return status.numComplete >= 0 ? status.numComplete : status.listSeeds;
}

std::int64_t swarmPeers(const TorrentStatus& status)
{
    if (status.numIncomplete >= 0)
        return status.numIncomplete;
    // Example: listPeers 10 and listSeeds 12 give max(0, -2) = 0 rather than a negative count.
    return std::max<std::int64_t>(0, status.listPeers - status.listSeeds);
}

QString checkedSuffix(bool paused, const std::optional<QDateTime>& checkedAt, const QDateTime& now)
{
    if (!paused || !checkedAt)
        return {};
    return QStringLiteral(" · checked ") + formatAgo(checkedAt, now);
}

QString connected(std::int64_t connectedCount, std::int64_t swarmCount, const QString& suffix)
{
    return QStringLiteral("%1 of %2 connected").arg(connectedCount).arg(swarmCount) + suffix;
}

QString limit(std::int64_t bytesPerSecond)
{
    // Zero or any negative rate means no limit.
    return bytesPerSecond < 1 ? QStringLiteral("∞") : formatSpeed(bytesPerSecond);
}

QString seeding(const std::optional<SeedOverride>& override)
{
    return override ? override->summary() : QStringLiteral("Global setting");
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

QString saveAs(const TorrentStatus& status)
{
    // Joined with a forward slash on every platform.
    return status.savePath + QLatin1Char('/') + status.name;
}

QString totalSize(const TorrentStatus& status)
{
    return QStringLiteral("%1 (%2 done)").arg(formatBytes(status.totalSize), formatBytes(status.totalDone));
}

QString pieces(const TorrentDetails& details)
{
    return QStringLiteral("%1 x %2 (have %3)")
        .arg(details.numPieces)
        .arg(formatBytes(details.pieceLength))
        .arg(details.piecesHave);
}

QString trackerStatus(const TrackerEntry& tracker)
{
    // A working tracker shows only its status, even if it sent a message; an empty message also
    // leaves only the status.
    if (!tracker.message.isEmpty() && tracker.status != QLatin1String("working"))
        return tracker.status + QStringLiteral(": ") + tracker.message;
    return tracker.status;
}

bool trackerFailed(const TrackerEntry& tracker)
{
    return tracker.status == QLatin1String("error");
}

QString knownCount(std::int64_t count)
{
    return count < 0 ? QString() : QString::number(count);
}

QString peerAddress(const PeerEntry& peer)
{
    return peer.ip + QLatin1Char(':') + QString::number(peer.port);
}

QString piecesHeadline(const TorrentDetails& details)
{
    // With zero pieces the fraction is 0, which avoids dividing by zero.
    const double fraction = details.numPieces > 0
        ? static_cast<double>(details.piecesHave) / static_cast<double>(details.numPieces)
        : 0.0;
    return QStringLiteral("%1 of %2 pieces (%3) · %4 each")
        .arg(details.piecesHave)
        .arg(details.numPieces)
        .arg(formatPercent(fraction), formatBytes(details.pieceLength));
}

std::int64_t piecesPerCell(const TorrentDetails& details)
{
    const auto cells = static_cast<std::int64_t>(details.pieceMap.size());
    if (cells == 0)
        return 1;
    const std::int64_t pieces = std::max<std::int64_t>(0, details.numPieces);
    // Ceiling division: 1000 pieces over 300 cells gives (1000 + 299) / 300 = 4; fewer pieces than
    // cells, or a negative piece count clamped to 0, still gives 1.
    return std::max<std::int64_t>(1, (pieces + cells - 1) / cells);
}

QString piecesSummary(const TorrentDetails& details)
{
    std::int64_t complete = 0;
    std::int64_t partly = 0;
    for (const std::int64_t value : details.pieceMap) {
        // Cells at 100 or more count as complete, 1 to 99 as partly downloaded, and 0 or below as
        // not started.
        if (value >= 100)
            ++complete;
        else if (value >= 1)
            ++partly;
    }
    const auto cells = static_cast<std::int64_t>(details.pieceMap.size());
    const std::int64_t perCell = piecesPerCell(details);
    if (perCell > 1) {
        return QStringLiteral("Each square covers %1 pieces · %2 complete, %3 partly downloaded, %4 not started.")
            .arg(perCell)
            .arg(complete)
            .arg(partly)
            .arg(cells - complete - partly);
    }
    // At one piece per cell, partly downloaded cells count as missing, because missing is cells
    // minus complete.
    return QStringLiteral("Each square is one piece. %1 complete, %2 missing.").arg(complete).arg(cells - complete);
}

double fileFraction(const TorrentFileEntry& file)
{
    // A file of size 0 or below counts as fully downloaded.
    if (file.size <= 0)
        return 1.0;
    const double fraction = static_cast<double>(file.downloaded) / static_cast<double>(file.size);
    // Only the lower end is clamped, so downloaded above size gives more than 1; a non-finite
    // result gives 0.
    return std::isfinite(fraction) ? std::max(0.0, fraction) : 0.0;
}

QString orderExplanation(qsizetype orderedCount)
{
    if (orderedCount > 0) {
        // Plural only when the count is not 1: 1 gives "1 file ordered", 3 gives "3 files
        // ordered".
        return QStringLiteral("%1 file%2 ordered, downloaded first from #1. Others (∞) follow by priority.")
            .arg(orderedCount)
            .arg(orderedCount == 1 ? QString() : QStringLiteral("s"));
    }
    return QStringLiteral("All files in their normal order (∞). Select files and move them up to download them first.");
}

} // namespace hl::details_text
