#pragma once

#include "remote/rpc_context.h"

namespace hl::rpc {

// The version text session-get answers: the protocol release it follows,
// with Harborline's own version in the place of a build revision.
QString rpcVersionText();

// session-get: the session's settings, all or the ones named in "fields".
QCoro::Task<Json> sessionGet(std::shared_ptr<RpcContext> context, Json arguments);
// session-set: the download folder, speed limits, peer port and whether added
// torrents start; the other keys are taken as read.
QCoro::Task<Json> sessionSet(std::shared_ptr<RpcContext> context, Json arguments);
// session-stats: counts, rates and transfer totals.
QCoro::Task<Json> sessionStats(std::shared_ptr<RpcContext> context, Json arguments);

} // namespace hl::rpc
