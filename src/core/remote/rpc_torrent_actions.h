#pragma once

#include "remote/rpc_context.h"

namespace hl::rpc {

// The torrent commands. Each acts on the torrents "ids" names (all when it is
// absent) through the torrent controller, never on the user's selection.
QCoro::Task<Json> torrentStart(std::shared_ptr<RpcContext> context, Json arguments);
QCoro::Task<Json> torrentStartNow(std::shared_ptr<RpcContext> context, Json arguments);
QCoro::Task<Json> torrentStop(std::shared_ptr<RpcContext> context, Json arguments);
QCoro::Task<Json> torrentVerify(std::shared_ptr<RpcContext> context, Json arguments);
QCoro::Task<Json> torrentReannounce(std::shared_ptr<RpcContext> context, Json arguments);
// "delete-local-data" removes the downloaded files too.
QCoro::Task<Json> torrentRemove(std::shared_ptr<RpcContext> context, Json arguments);
// Moves the data to "location"; only moving ("move": true) is offered.
QCoro::Task<Json> torrentSetLocation(std::shared_ptr<RpcContext> context, Json arguments);
QCoro::Task<Json> queueMoveTop(std::shared_ptr<RpcContext> context, Json arguments);
QCoro::Task<Json> queueMoveUp(std::shared_ptr<RpcContext> context, Json arguments);
QCoro::Task<Json> queueMoveDown(std::shared_ptr<RpcContext> context, Json arguments);
QCoro::Task<Json> queueMoveBottom(std::shared_ptr<RpcContext> context, Json arguments);
// The free and total bytes of the volume holding an absolute "path".
QCoro::Task<Json> freeSpace(std::shared_ptr<RpcContext> context, Json arguments);

} // namespace hl::rpc
