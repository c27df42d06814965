#pragma once

#include "remote/rpc_arguments.h"
#include "remote/rpc_torrent_ids.h"
#include "utils/clock.h"

#include <QCoroTask>
#include <QDateTime>

#include <memory>

namespace hl {
class SettingsController;
class TorrentController;
} // namespace hl

namespace hl::rpc {

// What the remote methods work on. Each request holds it shared, so a request
// still on its way when the server goes away finishes safely.
struct RpcContext {
    RpcContext(TorrentController& torrents, SettingsController& settings, Clock clock);

    TorrentController& torrents;
    SettingsController& settings;
    Clock clock;
    QDateTime startedAt;
    RpcTorrentIds ids;
    std::int64_t torrentsAdded = 0;

    QDateTime now() const { return clock(); }
    // Brings the ids up to date with the controller's list.
    void observe();
    // The torrents the request's "ids" names (all when absent), read against
    // the controller's list just observed.
    TorrentSelection select(const Json& arguments);
    // The hashes of the torrents the request's "ids" names.
    QList<QString> selectHashes(const Json& arguments);
};

using RpcMethod = QCoro::Task<Json> (*)(std::shared_ptr<RpcContext> context, Json arguments);

} // namespace hl::rpc
