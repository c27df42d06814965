/*
 * Maps each torrent state to one of the HlColors meaning colours; downloading and metadata share a
 * colour, as do seeding and finished.
 */
#pragma once

#include "app/ui/theme.h"
#include "engine/engine_models.h"

#include <QColor>

namespace hl::HlColors {

// The colour of a torrent's state in the list's icons.
inline QColor forState(TorrentState state)
{
    switch (state) {
    case TorrentState::downloading:
    case TorrentState::metadata:
        return download;
    case TorrentState::seeding:
    case TorrentState::finished:
        return upload;
    case TorrentState::paused:
        return paused;
    case TorrentState::queued:
        return queued;
    case TorrentState::checking:
        return warning;
    case TorrentState::error:
        return error;
    }
    // Reached only for a value outside the listed enumerators.
    return paused;
}

} // namespace hl::HlColors
