#pragma once

#include "remote/rpc_context.h"

namespace hl::rpc {

// torrent-get: the "fields" of the torrents "ids" names, as objects or, with
// "format": "table", as a header row followed by one row per torrent.
// Files, trackers and peers are asked of the engine only when a requested
// field needs them; large answers are built off the event loop's thread.
QCoro::Task<Json> torrentGet(std::shared_ptr<RpcContext> context, Json arguments);

} // namespace hl::rpc
