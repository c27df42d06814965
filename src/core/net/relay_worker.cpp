#include "net/relay_worker.h"

#include "net/relay_connection.h"
#include "net/relay_thread_bridge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <unistd.h>

#include <algorithm>

namespace hl {

namespace {

// Busy answers in flight at once; past this, surplus connections are just closed.
constexpr int kMaxRefusing = 64;
// How long stopping for good waits for dropped connections to unwind.
constexpr int kUnwindMs = 2000;

class RelayListener : public QTcpServer {
public:
    explicit RelayListener(std::function<void(int)> onDescriptor) : m_onDescriptor(std::move(onDescriptor)) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_onDescriptor(int(descriptor)); }

private:
    std::function<void(int)> m_onDescriptor;
};

// Runs each lookup on the owner's thread, where the resolver lives, and
// brings the result back to the relay's thread. Either end may be gone by
// then; the result is dropped, and the waiting connection times out or
// has already been dropped.
RelayLookupRunner lookupsOnOwnerThread(std::shared_ptr<RelayThreadBridge> bridge)
{
    return [bridge](RelayResolveHook hook, QString host, std::function<void(RelayLookupResult)> done) {
        std::function<void(RelayLookupResult)> deliver = [bridge, done](RelayLookupResult result) {
            bridge->toWorker([done, result] { done(result); });
        };
        bridge->toOwner([hook, host, deliver] { runRelayLookup(hook, host, deliver); });
    };
}

} // namespace

RelayWorker::RelayWorker(RelayLimits limits, QString authorization, std::shared_ptr<RelayThreadBridge> bridge,
                         std::shared_ptr<RelayCounters> counters)
    : m_limits(limits),
      m_authorization(std::move(authorization)),
      m_bridge(std::move(bridge)),
      m_counters(std::move(counters)),
      m_lookupRunner(lookupsOnOwnerThread(m_bridge))
{
}

RelayWorker::~RelayWorker()
{
    m_bridge->setWorker(nullptr);
    cancelSessions();
}

RelayWorker::Started RelayWorker::start(quint16 wished)
{
    stop();
    m_bridge->setWorker(this);
    m_counters->accepted = 0;
    QPointer<RelayWorker> self(this);
    auto server = std::make_unique<RelayListener>([self](int descriptor) {
        if (self)
            self->accept(descriptor);
        else
            ::close(descriptor);
    });
    // A page opens dozens of connections at once; the default queue of 50
    // drops the rest, and each dropped one waits a second to retry.
    server->setListenBacklogSize(1024);
    Started started;
    started.listening = server->listen(QHostAddress::LocalHost, wished);
    if (!started.listening && wished != 0)
        started.listening = server->listen(QHostAddress::LocalHost, 0);
    if (!started.listening) {
        started.error = server->errorString();
        return started;
    }
    started.port = server->serverPort();
    m_server = std::move(server);
    return started;
}

void RelayWorker::stop()
{
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    cancelSessions();
}

void RelayWorker::setRoute(RelayRoute route)
{
    m_route = std::move(route);
    cancelSessions();
}

void RelayWorker::shutDown()
{
    stop();
    m_bridge->setWorker(nullptr);
    // Cancelled connections end at their next turn of the loop.
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (m_counters->open.load() == 0 || elapsed.hasExpired(kUnwindMs))
            loop.quit();
    });
    if (m_counters->open.load() > 0) {
        poll.start();
        loop.exec();
    }
}

void RelayWorker::cancelSessions()
{
    // Cancelling may end sessions and with them entries of this list.
    std::vector<std::weak_ptr<RelaySession>> sessions;
    sessions.swap(m_sessions);
    for (const auto& weak : sessions) {
        if (auto session = weak.lock())
            session->cancel();
    }
}

quint16 RelayWorker::listeningPort() const
{
    return m_server && m_server->isListening() ? m_server->serverPort() : 0;
}

void RelayWorker::accept(int descriptor)
{
    if (m_counters->open.load() >= m_limits.maxConnections) {
        refuseBusy(descriptor);
        return;
    }
    std::erase_if(m_sessions, [](const std::weak_ptr<RelaySession>& weak) { return weak.expired(); });
    ++m_counters->accepted;
    ++m_counters->open;
    std::shared_ptr<RelayCounters> counters = m_counters;
    std::shared_ptr<RelaySession> session(new RelaySession, [counters](RelaySession* ended) {
        delete ended;
        --counters->open;
    });
    session->setLookupRunner(m_lookupRunner);
    m_sessions.push_back(session);

    RelayConnectionSetup setup;
    setup.route = m_route;
    setup.limits = m_limits;
    setup.relayPort = listeningPort();
    setup.authorization = m_authorization;
    QPointer<RelayWorker> self(this);
    setup.report = [self](const QString& report) {
        if (self)
            emit self->failure(report);
    };
    serveRelayConnection(std::move(session), RelaySocketPtr(new RelaySocket(descriptor)), std::move(setup));
}

void RelayWorker::refuseBusy(int descriptor)
{
    if (m_refusing >= kMaxRefusing) {
        ::close(descriptor);
        return;
    }
    ++m_refusing;
    emit failure(QCoreApplication::translate("LocalWebProxy", "Too many open connections (%n); a request was refused",
                                             nullptr, m_limits.maxConnections));
    // Answer, then give the browser a moment to read it before closing.
    auto* socket = new RelaySocket(descriptor, this);
    socket->write(relayBusyAnswer());
    socket->finishSending();
    QPointer<RelayWorker> self(this);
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

} // namespace hl
