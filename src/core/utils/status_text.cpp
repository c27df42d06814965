/*
 * Builds the one status line for a torrent from its state. Downloading, seeding, metadata and
 * unpaused finished states get the "[F] " prefix when forced. Stopped, queued, checking and error
 * texts never carry it, and a paused finished torrent drops it.
 */
#include "utils/status_text.h"

#include "utils/format.h"

namespace hl {

QString statusText(const TorrentStatus& status)
{
    // Marks a torrent started regardless of the queue.
    const QString prefix = status.forced ? QStringLiteral("[F] ") : QString();
    switch (status.state) {
    case TorrentState::downloading:
        return prefix + QStringLiteral("Downloading");
    case TorrentState::seeding:
        return prefix + QStringLiteral("Seeding");
    case TorrentState::finished:
        return status.paused ? QStringLiteral("Finished") : prefix + QStringLiteral("Finished");
    case TorrentState::paused:
        return QStringLiteral("Stopped");
    case TorrentState::queued:
        // isFinished tells a torrent waiting to seed from one waiting to download.
        return status.isFinished ? QStringLiteral("Queued Seed") : QStringLiteral("Queued");
    case TorrentState::checking:
        return QStringLiteral("Checking ") + formatPercent(status.progress);
    case TorrentState::metadata:
        return prefix + QStringLiteral("Downloading metadata");
    case TorrentState::error:
        return QStringLiteral("Error: ") + status.error;
    }
    // Reached only for a state value outside the listed enumerators.
    return prefix + QStringLiteral("Downloading");
}

} // namespace hl
