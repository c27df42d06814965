/*
 * Drives the relay's worker thread from the owner's thread. Every start, stop, route change and
 * shutdown runs on the worker through a blocking queued call, so the worker's state is only
 * touched on its own thread. The counters and bridge are shared with the worker. Test dials from
 * dial() run on the owner's thread instead and are tracked by weak pointers, so stop, a route
 * change or destruction can cancel them.
 */
#include "net/local_web_proxy.h"

#include "net/relay_thread_bridge.h"
#include "net/relay_worker.h"
#include "net/upstream_connector.h"

#include <QRandomGenerator>
#include <QThread>

#include <pthread.h>
#include <signal.h>

#include <algorithm>

namespace hl {

namespace {

RelayCredential makeCredential()
{
    // 24 random bytes encode to a 32-character base64url password without padding, which fits in a
    // header as it is.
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
    // The session, route and limits are held by this coroutine itself, so the dial does not depend
    // on the proxy's members while it is suspended.
    UpstreamConnector connector(*session, std::move(route), limits, relayPort);
    RelaySocketPtr socket = co_await connector.dial(host, port);
    co_return socket;
}

// splice(2) into a socket whose peer has gone raises SIGPIPE in the calling
// thread; on the relay's thread it stays blocked and the call fails with EPIPE.
void blockBrokenPipeSignal()
{
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGPIPE);
    // Only the calling thread's mask changes; the DirectConnection to QThread::started makes this
    // run on the relay's thread itself.
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

} // namespace

QString RelayCredential::authorization() const
{
    return UpstreamConnector::basicAuthorization(user, password);
}

LocalWebProxy::LocalWebProxy(RelayLimits limits, QObject* parent)
    : QObject(parent),
      m_limits(limits),
      m_credential(makeCredential()),
      m_bridge(std::make_shared<RelayThreadBridge>()),
      m_counters(std::make_shared<RelayCounters>())
{
    m_bridge->setOwner(this);
}

LocalWebProxy::~LocalWebProxy()
{
    // Lookups already running here finish on their own; their results are dropped.
    m_bridge->setOwner(nullptr);
    cancelDials();
    shutDownWorker();
}

void LocalWebProxy::callWorker(const std::function<void()>& call)
{
    // The relay's thread never waits for this one, so this cannot deadlock.
    QMetaObject::invokeMethod(m_worker, call, Qt::BlockingQueuedConnection);
}

bool LocalWebProxy::start(quint16 port)
{
    stop();
    m_error.clear();
    // The thread and worker are made once and kept across stop and start; only shutDownWorker,
    // from the destructor, ends them.
    if (!m_worker) {
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("hl-relay")); // the name tools such as top and perf show
        auto* worker = new RelayWorker(m_limits, m_credential.authorization(), m_bridge, m_counters);
        worker->moveToThread(m_thread.get());
        connect(m_thread.get(), &QThread::started, worker, &blockBrokenPipeSignal, Qt::DirectConnection);
        // The worker is deleted on its own thread as its loop ends, which is what wait() in
        // shutDownWorker waits for.
        connect(m_thread.get(), &QThread::finished, worker, &QObject::deleteLater);
        connect(worker, &RelayWorker::failure, this, &LocalWebProxy::failure);
        m_worker = worker;
        m_thread->start();
    }
    // After a first start on port 0, m_lastPort holds the port the system picked, so later starts
    // keep the port the browser already knows.
    const quint16 wished = port != 0 ? port : m_lastPort;
    RelayWorker::Started started;
    RelayRoute route = m_route;
    // Capturing by reference works because callWorker blocks until the lambda has run; the route
    // is a copy so m_route is not moved from.
    callWorker([&] {
        m_worker->setRoute(std::move(route));
        started = m_worker->start(wished);
    });
    if (!started.listening) {
        m_error = started.error;
        return false;
    }
    m_port = started.port;
    m_lastPort = started.port;
    return true;
}

void LocalWebProxy::stop()
{
    cancelDials();
    m_port = 0;
    if (m_worker)
        callWorker([worker = m_worker] { worker->stop(); });
}

void LocalWebProxy::shutDownWorker()
{
    if (!m_worker)
        return;
    callWorker([worker = m_worker] { worker->shutDown(); });
    // quit() follows the blocking shutDown call, so the worker has finished shutting down before
    // its loop is asked to end.
    m_thread->quit();
    m_thread->wait(); // the worker is deleted as the thread finishes
    m_worker = nullptr;
    m_thread.reset();
    m_port = 0;
}

void LocalWebProxy::setRoute(RelayRoute route)
{
    m_route = std::move(route);
    cancelDials();
    if (m_worker) {
        RelayRoute copy = m_route;
        // A local copy, because the lambda moves from it.
        callWorker([&] { m_worker->setRoute(std::move(copy)); });
    }
}

void LocalWebProxy::cancelDials()
{
    std::vector<std::weak_ptr<RelaySession>> dials;
    dials.swap(m_dials);
    for (const auto& weak : dials) {
        if (auto session = weak.lock())
            session->cancel();
    }
}

int LocalWebProxy::openConnections() const
{
    // The mutable list is pruned here so that only dials still in progress are counted.
    std::erase_if(m_dials, [](const std::weak_ptr<RelaySession>& weak) { return weak.expired(); });
    return m_counters->open.load() + int(m_dials.size());
}

qint64 LocalWebProxy::acceptedConnections() const
{
    return m_counters->accepted.load();
}

QCoro::Task<RelaySocketPtr> LocalWebProxy::dial(QString host, quint16 port)
{
    auto session = std::make_shared<RelaySession>();
    // Registered before the first suspension, so a cancelDials() during the dial reaches its
    // session.
    m_dials.push_back(session);
    // this->port() is the current listening port, or 0 when not listening.
    RelaySocketPtr socket = co_await dialOnce(session, m_route, m_limits, this->port(), host, port);
    co_return socket;
}

} // namespace hl
