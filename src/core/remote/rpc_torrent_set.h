#pragma once

#include "remote/rpc_context.h"

namespace hl::rpc {

// torrent-set: labels, speed limits, wanted files, file priorities and the
// data's location of the torrents "ids" names. Every argument is checked
// before anything changes; keys this side does not keep are taken as read.
QCoro::Task<Json> torrentSet(std::shared_ptr<RpcContext> context, Json arguments);

} // namespace hl::rpc
