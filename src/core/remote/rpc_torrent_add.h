#pragma once

#include "remote/rpc_context.h"

namespace hl::rpc {

// The largest decoded .torrent a remote client may send as "metainfo".
inline constexpr qsizetype kMaxMetainfoBytes = 10 * 1024 * 1024;

// torrent-add: "filename" as a magnet link or http(s) address (never a file
// on this computer), or "metainfo" as base64 .torrent content; with
// "download-dir", "paused" and "labels". Answers "torrent-added", or
// "torrent-duplicate" for a torrent already in the list.
QCoro::Task<Json> torrentAdd(std::shared_ptr<RpcContext> context, Json arguments);

} // namespace hl::rpc
