#pragma once

#include "utils/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>

#include <memory>

namespace hl {

class SettingsController;
class TorrentController;

namespace rpc {
struct RpcContext;
}

// Answers remote-control requests in the Transmission RPC format: a JSON
// object naming a "method" with its "arguments" and an optional numeric
// "tag", answered by {"result": "success" or an error text, "arguments",
// "tag"}. Every change goes through the torrent and settings controllers, so
// the window shows it at once. Whatever the body holds, the answer is a
// reply, never a crash.
class TransmissionRpc : public QObject {
    Q_OBJECT
public:
    TransmissionRpc(TorrentController& torrents, SettingsController& settings, Clock clock = systemClock(),
                    QObject* parent = nullptr);
    ~TransmissionRpc() override;

    // The JSON reply body for a JSON request body.
    QCoro::Task<QByteArray> handle(QByteArray body);

private:
    std::shared_ptr<rpc::RpcContext> m_context;
};

} // namespace hl
