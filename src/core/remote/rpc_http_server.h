#pragma once

#include "remote/http_request_reader.h"
#include "remote/rpc_access.h"
#include "remote/rpc_http_config.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <optional>

class QTcpSocket;

namespace hl {

class RpcHttpConnection;

// The HTTP side of the Transmission-compatible remote control: listens on
// one address, admits a request only with an acceptable Host header, the
// login (when one is set) and the session token, and hands the JSON body of
// each admitted POST to /transmission/rpc to the handler.
class RpcHttpServer : public QObject {
    Q_OBJECT
public:
    // Answers the JSON body of a call with the JSON body of the reply.
    using Handler = std::function<QCoro::Task<QByteArray>(QByteArray jsonBody)>;

    explicit RpcHttpServer(Handler handler, RpcServerLimits limits = {}, QObject* parent = nullptr);
    ~RpcHttpServer() override;

    // Starts listening (stopping a previous listen first). Answers an error
    // text when it cannot: an address other than loopback without both a
    // username and a password, or an address it cannot listen on.
    std::optional<QString> start(const RpcServerConfig& config);
    // Stops listening and drops every open connection.
    void stop();

    bool isListening() const { return m_server.isListening(); }
    quint16 serverPort() const { return m_server.isListening() ? m_server.serverPort() : 0; }
    // The value clients send in X-Transmission-Session-Id, fixed for the
    // server's life.
    QString sessionId() const { return m_sessionId; }
    int openConnections() const { return int(m_connections.size()); }

signals:
    void listeningChanged();

private:
    void acceptConnections();
    void refuseConnection(QTcpSocket* socket);
    QCoro::Task<HttpResponse> respond(HttpRequest request, QHostAddress peer);
    // The refusal of a request that may not reach the handler, if any.
    std::optional<HttpResponse> refusal(const HttpRequest& request, const QHostAddress& peer);
    std::optional<HttpResponse> checkLogin(const HttpRequest& request, const QHostAddress& peer);

    Handler m_handler;
    RpcServerLimits m_limits;
    QTcpServer m_server;
    RpcServerConfig m_config;
    FailedLoginLimiter m_logins;
    QString m_sessionId;
    QSet<RpcHttpConnection*> m_connections;
};

} // namespace hl
