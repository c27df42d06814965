/*
 * Carries out the per-torrent commands of the remote protocol. Each command picks its torrents
 * from the request through RpcContext::selectHashes and passes the list to one TorrentController
 * call; when nothing is selected, the call is skipped. Apart from free-space, the answer is an
 * empty object. The five plain commands share runOnSelected through a member-function pointer, and
 * the four queue moves share moveInQueue. free-space instead reports the storage figures of a
 * checked folder.
 */
#include "remote/rpc_torrent_actions.h"

#include "state/torrent_controller.h"

#include <QCoreApplication>
#include <QStorageInfo>

namespace hl::rpc {

namespace {

using Command = QCoro::Task<void> (TorrentController::*)(std::optional<QList<QString>> hashes);

QCoro::Task<Json> runOnSelected(std::shared_ptr<RpcContext> context, Json arguments, Command command)
{
    QList<QString> hashes = context->selectHashes(arguments);
    // An empty selection returns without calling the controller, so no command is run on zero
    // torrents.
    if (!hashes.isEmpty()) {
        // Passed as an optional that holds a value, so the controller gets exactly the selected
        // hashes.
        std::optional<QList<QString>> targets = std::move(hashes);
        co_await (context->torrents.*command)(std::move(targets));
    }
    co_return Json::object();
}

QCoro::Task<Json> moveInQueue(std::shared_ptr<RpcContext> context, Json arguments, QueueMove move)
{
    QList<QString> hashes = context->selectHashes(arguments);
    if (!hashes.isEmpty()) {
        std::optional<QList<QString>> targets = std::move(hashes);
        co_await context->torrents.queueMove(move, std::move(targets));
    }
    co_return Json::object();
}

QString requiredString(const Json& arguments, const char* key)
{
    // Throws an RpcError naming the key whenever optionalString yields nothing.
    std::optional<QString> value = optionalString(arguments, key);
    if (!value)
        throw RpcError(QCoreApplication::translate("TransmissionRpc", "The argument \"%1\" is missing.")
                           .arg(QString::fromUtf8(key)));
    return *value;
}

} // namespace

QCoro::Task<Json> torrentStart(std::shared_ptr<RpcContext> context, Json arguments)
{
    return runOnSelected(std::move(context), std::move(arguments), &TorrentController::start);
}

QCoro::Task<Json> torrentStartNow(std::shared_ptr<RpcContext> context, Json arguments)
{
    return runOnSelected(std::move(context), std::move(arguments), &TorrentController::forceStart);
}

QCoro::Task<Json> torrentStop(std::shared_ptr<RpcContext> context, Json arguments)
{
    return runOnSelected(std::move(context), std::move(arguments), &TorrentController::pause);
}

QCoro::Task<Json> torrentVerify(std::shared_ptr<RpcContext> context, Json arguments)
{
    return runOnSelected(std::move(context), std::move(arguments), &TorrentController::recheck);
}

QCoro::Task<Json> torrentReannounce(std::shared_ptr<RpcContext> context, Json arguments)
{
    return runOnSelected(std::move(context), std::move(arguments), &TorrentController::reannounce);
}

QCoro::Task<Json> torrentRemove(std::shared_ptr<RpcContext> context, Json arguments)
{
    // Data stays on disk unless the request sets delete-local-data to true.
    const bool deleteData = optionalBool(arguments, "delete-local-data").value_or(false);
    QList<QString> hashes = context->selectHashes(arguments);
    if (!hashes.isEmpty()) {
        std::optional<QList<QString>> targets = std::move(hashes);
        co_await context->torrents.remove(deleteData, std::move(targets));
    }
    co_return Json::object();
}

QCoro::Task<Json> torrentSetLocation(std::shared_ptr<RpcContext> context, Json arguments)
{
    // The location is checked before the move flag, so a request lacking both reports the missing
    // location first.
    const QString location = checkedFolder(requiredString(arguments, "location"), "location");
    // Without moving, the files would be looked for in the new folder; the
    // engine can only move them there, which could overwrite what is there.
    if (!optionalBool(arguments, "move").value_or(false))
        throw RpcError(QCoreApplication::translate(
            "TransmissionRpc", "Only moving the data is supported: send \"move\": true with the new location."));
    QList<QString> hashes = context->selectHashes(arguments);
    if (!hashes.isEmpty()) {
        std::optional<QList<QString>> targets = std::move(hashes);
        co_await context->torrents.moveStorage(location, std::move(targets));
    }
    co_return Json::object();
}

QCoro::Task<Json> queueMoveTop(std::shared_ptr<RpcContext> context, Json arguments)
{
    return moveInQueue(std::move(context), std::move(arguments), QueueMove::top);
}

QCoro::Task<Json> queueMoveUp(std::shared_ptr<RpcContext> context, Json arguments)
{
    return moveInQueue(std::move(context), std::move(arguments), QueueMove::up);
}

QCoro::Task<Json> queueMoveDown(std::shared_ptr<RpcContext> context, Json arguments)
{
    return moveInQueue(std::move(context), std::move(arguments), QueueMove::down);
}

QCoro::Task<Json> queueMoveBottom(std::shared_ptr<RpcContext> context, Json arguments)
{
    return moveInQueue(std::move(context), std::move(arguments), QueueMove::bottom);
}

QCoro::Task<Json> freeSpace(std::shared_ptr<RpcContext> context, Json arguments)
{
    Q_UNUSED(context);
    const QString path = checkedFolder(requiredString(arguments, "path"), "path");
    const QStorageInfo storage(path);
    // A folder whose storage is invalid or not ready is an error, not an answer of zero.
    if (!storage.isValid() || !storage.isReady())
        throw RpcError(QCoreApplication::translate("TransmissionRpc", "The folder %1 cannot be read.").arg(path));
    Json out;
    out["path"] = path.toStdString();
    // size-bytes is the space available to this process; total_size is the size of the whole
    // volume.
    out["size-bytes"] = storage.bytesAvailable();
    out["total_size"] = storage.bytesTotal();
    co_return out;
}

} // namespace hl::rpc
