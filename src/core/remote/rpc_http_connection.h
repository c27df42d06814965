#pragma once

#include "remote/http_request_reader.h"
#include "remote/rpc_http_config.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <functional>

class QTcpSocket;

namespace hl {

// One client connection of the remote-control server: reads requests
// within the size and time limits and answers them one at a time, in the
// order they came, also when a client sends several without waiting. It
// deletes itself once the socket is closed.
class RpcHttpConnection : public QObject {
    Q_OBJECT
public:
    using Responder = std::function<QCoro::Task<HttpResponse>(HttpRequest request, QHostAddress peer)>;

    // Takes ownership of the connected socket.
    RpcHttpConnection(QTcpSocket* socket, const RpcServerLimits& limits, Responder responder,
                      QObject* parent = nullptr);
    ~RpcHttpConnection() override;

    // Drops the connection at once.
    void abort();

signals:
    void closed();

private:
    enum class Phase { waiting, header, body, answering, closing };

    void readAvailable();
    void noteProgress();
    QCoro::Task<void> answer(HttpRequest request);
    void sendResponse(const HttpResponse& response);
    void refuse(HttpReadError error);
    void closeAfterWriting();
    void finishSending();
    void enterPhase(Phase phase, int timeoutMs);
    void onTimeout();
    void onDisconnected();

    QTcpSocket* m_socket;
    RpcServerLimits m_limits;
    Responder m_responder;
    QHostAddress m_peer;
    HttpRequestReader m_reader;
    QByteArray m_pending;
    QTimer m_timer;
    Phase m_phase = Phase::waiting;
    bool m_sentContinue = false;
    bool m_sendingFinished = false;
    bool m_closed = false;
};

} // namespace hl
