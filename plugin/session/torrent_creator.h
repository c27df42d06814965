#pragma once

#include "engine/engine_models.h"

namespace hl {

// Builds and writes a .torrent file. Blocking (it hashes every piece): run it
// off the request path. Answers the path written; throws EngineError.
QString createTorrentFile(const CreateTorrentOptions& options);

// Trackers as tiers: an empty entry starts a new tier.
std::vector<std::pair<QString, int>> trackerTiers(const QList<QString>& trackers);

} // namespace hl
