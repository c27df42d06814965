#include "net/local_web_proxy.h"

#include "net/relay_connection.h"
#include "net/upstream_connector.h"

#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>

#include <unistd.h>

#include <algorithm>

namespace hl {

namespace {

// Busy answers in flight at once; past this, surplus connections are just closed.
constexpr int kMaxRefusing = 64;

class RelayListener : public QTcpServer {
public:
    explicit RelayListener(std::function<void(int)> onDescriptor) : m_onDescriptor(std::move(onDescriptor)) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_onDescriptor(int(descriptor)); }

private:
    std::function<void(int)> m_onDescriptor;
};

RelayCredential makeCredential()
{
    quint32 words[6];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray secret(reinterpret_cast<const char*>(words), sizeof words);
    RelayCredential credential;
    credential.user = QStringLiteral("harborline");
    credential.password = QString::fromLatin1(secret.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    return credential;
}

QCoro::Task<RelaySocketPtr> dialOnce(std::shared_ptr<RelaySession> session, RelayRoute route, RelayLimits limits,
                                     quint16 relayPort, QString host, quint16 port)
{
    UpstreamConnector connector(*session, std::move(route), limits, relayPort);
    RelaySocketPtr socket = co_await connector.dial(host, port);
    co_return socket;
}

} // namespace

QString RelayCredential::authorization() const
{
    return UpstreamConnector::basicAuthorization(user, password);
}

LocalWebProxy::LocalWebProxy(RelayLimits limits, QObject* parent)
    : QObject(parent), m_limits(limits), m_credential(makeCredential())
{
}

LocalWebProxy::~LocalWebProxy()
{
    stop();
}

bool LocalWebProxy::start(quint16 port)
{
    stop();
    m_error.clear();
    m_accepted = 0;
    QPointer<LocalWebProxy> self(this);
    auto server = std::make_unique<RelayListener>([self](int descriptor) {
        if (self)
            self->accept(descriptor);
        else
            ::close(descriptor);
    });
    // A page opens dozens of connections at once; the default queue of 50
    // drops the rest, and each dropped one waits a second to retry.
    server->setListenBacklogSize(1024);
    const quint16 wished = port != 0 ? port : m_lastPort;
    bool listening = server->listen(QHostAddress::LocalHost, wished);
    if (!listening && wished != 0)
        listening = server->listen(QHostAddress::LocalHost, 0);
    if (!listening) {
        m_error = server->errorString();
        return false;
    }
    m_lastPort = server->serverPort();
    m_server = std::move(server);
    return true;
}

void LocalWebProxy::stop()
{
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    for (const auto& weak : m_sessions) {
        if (auto session = weak.lock())
            session->cancel();
    }
    m_sessions.clear();
}

bool LocalWebProxy::isListening() const
{
    return m_server && m_server->isListening();
}

quint16 LocalWebProxy::port() const
{
    return isListening() ? m_server->serverPort() : 0;
}

void LocalWebProxy::setRoute(RelayRoute route)
{
    m_route = std::move(route);
    for (const auto& weak : m_sessions) {
        if (auto session = weak.lock())
            session->cancel();
    }
    m_sessions.clear();
}

void LocalWebProxy::pruneSessions() const
{
    std::erase_if(m_sessions, [](const std::weak_ptr<RelaySession>& weak) { return weak.expired(); });
}

int LocalWebProxy::openConnections() const
{
    pruneSessions();
    return int(m_sessions.size());
}

void LocalWebProxy::accept(int descriptor)
{
    if (openConnections() >= m_limits.maxConnections) {
        refuseBusy(descriptor);
        return;
    }
    ++m_accepted;
    auto session = std::make_shared<RelaySession>();
    m_sessions.push_back(session);

    RelayConnectionSetup setup;
    setup.route = m_route;
    setup.limits = m_limits;
    setup.relayPort = port();
    setup.authorization = m_credential.authorization();
    QPointer<LocalWebProxy> self(this);
    setup.report = [self](const QString& report) {
        if (self)
            emit self->failure(report);
    };
    serveRelayConnection(std::move(session), RelaySocketPtr(new RelaySocket(descriptor)), std::move(setup));
}

void LocalWebProxy::refuseBusy(int descriptor)
{
    if (m_refusing >= kMaxRefusing) {
        ::close(descriptor);
        return;
    }
    ++m_refusing;
    emit failure(tr("Too many open connections (%n); a request was refused", nullptr, m_limits.maxConnections));
    // Answer, then give the browser a moment to read it before closing.
    auto* socket = new RelaySocket(descriptor, this);
    socket->write(relayBusyAnswer());
    socket->finishSending();
    QPointer<LocalWebProxy> self(this);
    auto done = std::make_shared<bool>(false);
    auto finish = [self, socket, done] {
        if (*done)
            return;
        *done = true;
        socket->close();
        socket->deleteLater();
        if (self)
            --self->m_refusing;
    };
    connect(socket, &RelaySocket::activity, socket, [socket, finish] {
        socket->take();
        if (socket->peerFinished() || !socket->isOpen())
            finish();
    });
    QTimer::singleShot(m_limits.answerTimeout, socket, finish);
}

QCoro::Task<RelaySocketPtr> LocalWebProxy::dial(QString host, quint16 port)
{
    auto session = std::make_shared<RelaySession>();
    m_sessions.push_back(session);
    RelaySocketPtr socket = co_await dialOnce(session, m_route, m_limits, this->port(), host, port);
    co_return socket;
}

} // namespace hl
