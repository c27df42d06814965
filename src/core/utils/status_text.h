#pragma once

#include "engine/engine_models.h"

#include <QString>

namespace hl {

// The one-line status shown by the torrent list and the details panel,
// as "[F] Downloading", "Queued Seed", "Checking 42.5%".
QString statusText(const TorrentStatus& status);

} // namespace hl
