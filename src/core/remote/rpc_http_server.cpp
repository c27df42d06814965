/*
 * Runs the HTTP listener for remote control. Accepted sockets become RpcHttpConnection objects
 * kept in m_connections, and each request they read comes back through respond. respond first asks
 * refusal, which checks in turn the Host header, the login, the path, the session token and the
 * method; only a request passing all of them reaches the handler. Sockets over the connection cap
 * get a 503 and are closed without a connection object. Each connection's closed signal removes it
 * from the set, and stop and the destructor empty the set before they touch the connections.
 */
#include "remote/rpc_http_server.h"

#include "remote/rpc_http_connection.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace hl {

namespace {

Q_LOGGING_CATEGORY(lcRemote, "harborline.remote")

const QByteArray kSessionHeader = QByteArrayLiteral("X-Transmission-Session-Id");
constexpr int kRefusedConnectionGraceMs = 1000;

bool isRpcPath(const QByteArray& target)
{
    // Only the part before '?' is compared, so "/transmission/rpc?x=1" matches while
    // "/transmission/rpcx" does not.
    const qsizetype query = target.indexOf('?');
    const QByteArray path = query < 0 ? target : target.first(query);
    return path == "/transmission/rpc" || path == "/transmission/rpc/";
}

} // namespace

RpcHttpServer::RpcHttpServer(Handler handler, RpcServerLimits limits, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_limits(std::move(limits))
    , m_logins(m_limits.maxFailedLogins, m_limits.failedLoginWindowMs, m_limits.clock)
    , m_sessionId(makeRpcSessionId())
{
    connect(&m_server, &QTcpServer::newConnection, this, &RpcHttpServer::acceptConnections);
}

RpcHttpServer::~RpcHttpServer()
{
    m_server.close();
    // Connections are deleted here, while this object's members still exist, rather than left to
    // QObject, which deletes children only after the members are gone. The set is copied and
    // cleared first, so nothing removes entries from it while it is being walked.
    const auto connections = m_connections;
    m_connections.clear();
    for (RpcHttpConnection* connection : connections)
        delete connection;
}

std::optional<QString> RpcHttpServer::start(const RpcServerConfig& config)
{
    // Stopping first means a start that fails any check below leaves the server stopped, with the
    // old listen and its connections gone.
    stop();
    if (config.address.isNull())
        return tr("The remote control address is not a valid IP address.");
    if (!config.address.isLoopback() && (config.username.isEmpty() || config.password.isEmpty())) {
        return tr("Remote control on %1 needs a username and a password, since other machines can reach that "
                  "address.")
            .arg(config.address.toString());
    }
    if (!m_server.listen(config.address, config.port)) {
        const QString reason = m_server.errorString();
        return tr("Remote control could not listen on %1 port %2: %3")
            .arg(config.address.toString(), QString::number(config.port), reason);
    }
    // Stored only after listen succeeds, so checkLogin never sees the settings of a failed start.
    m_config = config;
    emit listeningChanged();
    return std::nullopt;
}

void RpcHttpServer::stop()
{
    const bool wasListening = m_server.isListening();
    m_server.close();
    // Copied and cleared before abort, so a closed signal fired during abort removes from an
    // already empty set, not from the one being iterated.
    const auto connections = m_connections;
    m_connections.clear();
    for (RpcHttpConnection* connection : connections)
        connection->abort();
    m_config = {};
    if (wasListening)
        emit listeningChanged();
}

void RpcHttpServer::acceptConnections()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Counted before insertion: with a cap of 2, a third concurrent socket is refused.
        if (m_connections.size() >= m_limits.maxConnections) {
            refuseConnection(socket);
            continue;
        }
        auto responder = [this](HttpRequest request, QHostAddress peer) {
            return respond(std::move(request), std::move(peer));
        };
        auto* connection = new RpcHttpConnection(socket, m_limits, responder, this);
        m_connections.insert(connection);
        connect(connection, &RpcHttpConnection::closed, this,
                [this, connection] { m_connections.remove(connection); });
    }
}

// Beyond the connection cap: a short answer, then the connection is closed.
void RpcHttpServer::refuseConnection(QTcpSocket* socket)
{
    // Parented to the server, so a refused socket still open when the server is destroyed goes
    // with it.
    socket->setParent(this);
    // A one-byte read buffer keeps whatever the client sends from piling up while the 503 drains.
    socket->setReadBufferSize(1);
    socket->write(serializeHttpResponse(textResponse(503, tr("Too many open connections."), false)));
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kRefusedConnectionGraceMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
}

QCoro::Task<HttpResponse> RpcHttpServer::respond(HttpRequest request, QHostAddress peer)
{
    // Refusal runs before the first suspension, while the server is certain to exist.
    if (auto refused = refusal(request, peer))
        co_return *refused;

    // Past this point the server may be gone: only locals are used.
    const Handler handler = m_handler;
    // Token, keep-alive flag and error text are taken now because after the co_await neither this
    // nor request is read.
    const QByteArray sessionId = m_sessionId.toLatin1();
    const bool keepAlive = request.keepAlive;
    const QString failureText = tr("The request could not be answered.");
    QByteArray reply;
    bool failed = false;
    try {
        reply = co_await handler(std::move(request.body));
    } catch (...) {
        failed = true;
    }
    if (failed)
        co_return textResponse(500, failureText, keepAlive);
    HttpResponse response;
    response.headers.emplaceBack("Content-Type", "application/json; charset=UTF-8");
    response.headers.emplaceBack(kSessionHeader, sessionId);
    response.body = std::move(reply);
    response.keepAlive = keepAlive;
    co_return response;
}

std::optional<HttpResponse> RpcHttpServer::refusal(const HttpRequest& request, const QHostAddress& peer)
{
    const bool keepAlive = request.keepAlive;
    // The login is checked before the path, so a client without credentials asking for an unknown
    // path gets 401, not 404.
    if (!isAllowedRpcHost(request.header("host")))
        return textResponse(421, tr("This server answers only requests addressed to localhost or an IP address."),
                            keepAlive);
    if (auto refused = checkLogin(request, peer))
        return refused;
    if (!isRpcPath(request.target))
        return textResponse(404, tr("Not found."), keepAlive);
    // A missing or outdated token gets 409 carrying the current one in the same header, so the
    // client can repeat the request with it.
    if (!constantTimeEquals(request.header("x-transmission-session-id"), m_sessionId.toLatin1())) {
        HttpResponse response =
            textResponse(409, tr("The request needs the current session id: send it in %1.")
                                  .arg(QString::fromLatin1(kSessionHeader)),
                         keepAlive);
        response.headers.emplaceBack(kSessionHeader, m_sessionId.toLatin1());
        return response;
    }
    if (request.method != "POST") {
        HttpResponse response = textResponse(405, tr("Remote calls use POST."), keepAlive);
        response.headers.emplaceBack("Allow", "POST");
        return response;
    }
    return std::nullopt;
}

std::optional<HttpResponse> RpcHttpServer::checkLogin(const HttpRequest& request, const QHostAddress& peer)
{
    // An empty username means no login is configured; start allows that only on loopback.
    if (m_config.username.isEmpty())
        return std::nullopt;
    const bool keepAlive = request.keepAlive;
    // A locked-out peer is refused before its credentials are looked at, so even a correct
    // password gets 429 until the lockout ends.
    if (m_logins.isLockedOut(peer))
        return textResponse(429, tr("Too many failed logins. Try again later."), keepAlive);
    const QByteArray authorization = request.header("authorization");
    if (authorization.isEmpty() || !basicCredentialsMatch(authorization, m_config.username, m_config.password)) {
        // A request without credentials is how many clients learn that a
        // login is needed; only wrong credentials count as a failure.
        if (!authorization.isEmpty()) {
            m_logins.recordFailure(peer);
            qCInfo(lcRemote) << "Refused a remote-control login from" << peer.toString();
        }
        HttpResponse response = textResponse(401, tr("A username and password are needed."), keepAlive);
        response.headers.emplaceBack("WWW-Authenticate", "Basic realm=\"Harborline\"");
        return response;
    }
    m_logins.recordSuccess(peer);
    return std::nullopt;
}

} // namespace hl
