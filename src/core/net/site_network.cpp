/*
 * Applies site-network configurations one at a time. apply() takes a turn from ApplyQueue and runs
 * applyNow(), which starts the relay if needed, builds the route and resolver, swaps the download
 * client and then tells the browser where the relay is. Replaced clients and resolvers are retired
 * rather than deleted outright, because their replies or lookups may still be running. dispose()
 * closes the queue, drops the client, stops the relay and retires the resolver, after which
 * waiting applications do nothing. The test helpers use their own short-lived resolver or relay,
 * apart from the live route.
 */
#include "net/site_network.h"

#include "engine/torrent_engine.h"
#include "net/dns_message.h"
#include "net/dns_server_address.h"
#include "net/routed_client.h"
#include "state/error_text.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkReply>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <coroutine>
#include <deque>
#include <exception>
#include <utility>

namespace hl {

// Applications wait here for their turn, first come first served.
struct SiteNetwork::ApplyQueue {
    // Set while an application holds the turn; only release() clears it, and only when nobody
    // waits.
    bool busy = false;
    bool closed = false; // after dispose(): turns are still handed on, but do nothing
    std::deque<std::coroutine_handle<>> waiting;

    void release()
    {
        if (waiting.empty()) {
            busy = false;
            return;
        }
        // The turn passes straight to the next one (busy stays set), from the event loop.
        const std::coroutine_handle<> next = waiting.front();
        waiting.pop_front();
        // Resuming from the event loop keeps the next application from running inside the previous
        // one's release().
        QTimer::singleShot(0, [next] { next.resume(); });
    }
};

namespace {

struct ApplyTurn {
    std::shared_ptr<SiteNetwork::ApplyQueue> queue;

    // The first awaiter with no turn held takes it without suspending; others are queued by
    // await_suspend until release() resumes them, still holding busy.
    bool await_ready() const noexcept
    {
        if (queue->busy)
            return false;
        queue->busy = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> waiter) { queue->waiting.push_back(waiter); }
    void await_resume() const noexcept {}
};

// Resolves with the route's resolver while it is still the current one.
QCoro::Task<QList<QHostAddress>> resolveThrough(QPointer<DnsResolver> resolver, QString host)
{
    // The pointer goes null once the resolver is deleted after a route change, so lookups for an
    // old route fail instead of using it.
    if (resolver.isNull())
        throw RelayError(RelayError::Kind::closed,
                         QCoreApplication::translate("SiteNetwork", "The site network route has changed"));
    QList<QHostAddress> addresses = co_await resolver->resolveAll(std::move(host));
    co_return addresses;
}

// Aborts what the client still has in progress and deletes it once the
// callers have let go of its last reply (they hold replies the client owns).
void retireClient(QNetworkAccessManager* client)
{
    QList<QPointer<QNetworkReply>> replies;
    // Only direct children are counted. Each destroyed reply lowers the shared count, and the last
    // one deletes the client: with two replies the count goes 2, 1, 0, then deleteLater.
    for (QNetworkReply* reply : client->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
        replies.append(reply);
    auto pending = std::make_shared<qsizetype>(replies.size());
    for (const QPointer<QNetworkReply>& reply : std::as_const(replies)) {
        QObject::connect(reply, &QObject::destroyed, client, [client, pending] {
            if (--*pending == 0)
                client->deleteLater();
        });
    }
    // With no replies no destroyed hook will ever fire, so the client is deleted here.
    if (replies.isEmpty()) {
        client->deleteLater();
        return;
    }
    // The hooks are connected before any abort, so no destruction is missed.
    for (const QPointer<QNetworkReply>& reply : std::as_const(replies)) {
        if (!reply.isNull() && !reply->isFinished())
            reply->abort();
    }
}

// Throws DnsError when the server cannot be spoken to in that mode.
void checkDnsServer(SiteDnsMode mode, const QString& server)
{
    // Plain mode checks a UDP server address; every other mode checks a DoH endpoint.
    if (mode == SiteDnsMode::plain)
        parseUdpDnsServer(server);
    else
        dohEndpoint(server);
}

std::function<QNetworkAccessManager*()> dohClientThrough(const UpstreamProxy& upstream)
{
    // Shared with the resolver's lookups, which may outlive the resolver.
    std::shared_ptr<QNetworkAccessManager> client(makeUpstreamClient(upstream),
                                                  [](QNetworkAccessManager* c) { c->deleteLater(); });
    // Every call returns the same manager; the captured shared_ptr keeps it alive until the last
    // copy goes, and then deleteLater removes it.
    return [client] { return client.get(); };
}

} // namespace

SiteNetwork::SiteNetwork(TorrentEngine* engine, SiteNetworkOptions options, QObject* parent)
    : QObject(parent),
      m_engine(engine),
      m_options(std::move(options)),
      m_relay(std::make_unique<LocalWebProxy>(m_options.relayLimits)),
      m_queue(std::make_shared<ApplyQueue>())
{
    connect(m_relay.get(), &LocalWebProxy::failure, this, &SiteNetwork::onRelayFailure);
}

SiteNetwork::~SiteNetwork()
{
    // The relay is disconnected before it is reset, so failures it reports while going down do not
    // reach this object.
    dispose();
    m_relay->disconnect(this);
    m_relay.reset();
}

LocalWebProxy* SiteNetwork::proxy() const
{
    // Null while the relay is not listening.
    return m_relay->isListening() ? m_relay.get() : nullptr;
}

QNetworkAccessManager* SiteNetwork::client() const
{
    return m_client;
}

QCoro::Task<void> SiteNetwork::apply(SiteNetworkConfig config)
{
    // A local copy keeps the queue alive, so release() works even if this object is destroyed
    // meanwhile.
    std::shared_ptr<ApplyQueue> queue = m_queue;
    ApplyTurn turn{queue};
    co_await turn;
    // After dispose() the turn is taken and passed on without applying anything.
    if (!queue->closed) {
        try {
            co_await applyNow(std::move(config));
        } catch (...) {
            // Whatever happened, the next application gets its turn.
        }
    }
    // `this` may be gone by now: only the queue is touched.
    queue->release();
}

QCoro::Task<void> SiteNetwork::applyNow(SiteNetworkConfig config)
{
    if (m_disposed)
        co_return;
    // An equal configuration is skipped only while the relay runs; otherwise it is applied again,
    // which retries starting the relay.
    if (config == m_config && m_relay->isListening())
        co_return;

    m_config = std::move(config);
    m_error.clear();
    m_lastFailure.clear();
    // The old client is retired first, so its unfinished requests are aborted.
    replaceClient(nullptr);

    // A relay that fails to start counts as an error only when a route is wanted.
    if (!m_relay->isListening() && !m_relay->start() && !m_config.isOff())
        m_error = tr("Could not start the site network route: %1").arg(m_relay->errorString());

    // Moved out before buildRoute() makes a new resolver, and closed only after setRoute() has
    // dropped the connections that used it.
    std::unique_ptr<DnsResolver> oldResolver = std::move(m_resolver);
    const RelayRoute route = buildRoute();
    // Drops the connections of the old route, so nothing keeps using it.
    m_relay->setRoute(route);
    // Later connection counts in description() start from here.
    m_acceptedBefore = m_relay->acceptedConnections();
    if (oldResolver) {
        oldResolver->close();
        oldResolver.release()->deleteLater();
    }

    if (!m_config.isOff()) {
        // m_error is non-empty in the else case, so that client fails every request with it; with
        // routing off there is no client at all.
        if (m_relay->isListening() && route.unavailable.isEmpty())
            replaceClient(new RoutedClient(m_relay->port(), m_relay->credential()));
        else
            replaceClient(new RoutedClient(m_error));
    }

    QPointer<SiteNetwork> self(this);
    co_await tellBrowser();
    // Awaiting may outlive this object, so nothing is touched until the pointer is checked.
    if (self.isNull())
        co_return;
    ++m_generation;
    emit changed();
}

RelayRoute SiteNetwork::buildRoute()
{
    RelayRoute route;
    if (m_config.isOff())
        return route;
    // An earlier error, such as a relay that did not start, makes the whole route unavailable.
    if (!m_error.isEmpty()) {
        route.unavailable = m_error;
        return route;
    }
    route.upstream = m_config.upstream();
    // Without custom DNS the route carries only the upstream and no resolve hook.
    if (!m_config.dnsActive())
        return route;

    try {
        // A server that cannot be parsed makes the route unavailable with that reason.
        checkDnsServer(m_config.dnsMode, m_config.dnsServer);
    } catch (const DnsError& e) {
        m_error = tr("Could not start the site network route: %1").arg(e.message());
        route.unavailable = m_error;
        return route;
    }
    DnsResolverOptions options = m_options.dnsOptions;
    // Name lookups must not leave by another way than the pages themselves.
    if (route.upstream && m_config.dnsMode == SiteDnsMode::https)
        options.dohClient = dohClientThrough(*route.upstream);
    m_resolver = std::make_unique<DnsResolver>(m_config.dnsMode, m_config.dnsServer, std::move(options));
    QPointer<DnsResolver> resolver(m_resolver.get());
    // The hook holds a QPointer, so it fails once applyNow() or dispose() retires this resolver.
    route.resolve = [resolver](QString host) { return resolveThrough(resolver, std::move(host)); };
    return route;
}

QCoro::Task<void> SiteNetwork::tellBrowser()
{
    const bool running = m_relay->isListening();
    const bool routed = !m_config.isOff();
    // A route that should run but has no relay: clearing the browser's proxy
    // would send it out directly, so it is left as it is.
    if (routed && !running)
        co_return;

    // A configured hook comes first, then the engine's setWebProxy; with neither, the browser is
    // left untouched.
    BrowserProxyHook hook = m_options.browserProxy;
    if (!hook && m_engine != nullptr) {
        TorrentEngine* engine = m_engine;
        hook = [engine](std::optional<QString> host, std::int64_t port) {
            return engine->setWebProxy(std::move(host), port);
        };
    }
    if (!hook)
        co_return;

    std::optional<QString> host;
    std::int64_t port = 0;
    // Whenever the relay listens the browser is pointed at it; only when it is not running and
    // routing is off are nullopt and port 0 sent, clearing the proxy.
    if (running) {
        host = QHostAddress(QHostAddress::LocalHost).toString();
        port = m_relay->port();
    }
    QPointer<SiteNetwork> self(this);
    bool accepted = false;
    QString failure;
    try {
        accepted = co_await hook(host, port);
    } catch (...) {
        failure = errorText();
    }
    // The browser's answer is recorded only for a routed configuration with no earlier error, so
    // the first cause stays the one shown.
    if (self.isNull() || !routed || !m_error.isEmpty())
        co_return;
    if (!failure.isEmpty())
        m_error = tr("Could not configure the in-app browser: %1").arg(failure);
    else if (!accepted)
        m_error = tr("The in-app browser cannot use the site network route. .torrent downloads still use it.");
}

void SiteNetwork::replaceClient(RoutedClient* client)
{
    // The new client is stored before the old one is retired; passing null only retires.
    if (RoutedClient* old = std::exchange(m_client, client))
        retireClient(old);
}

void SiteNetwork::retireResolver()
{
    if (m_resolver) {
        m_resolver->close();
        m_resolver.release()->deleteLater();
    }
}

void SiteNetwork::onRelayFailure(const QString& report)
{
    m_lastFailure = report;
    // Notices are rate-limited: within kFailureNoticeIntervalMs of the last one the report is kept
    // but changed() is not emitted.
    if (m_sinceFailureNotice.isValid() && m_sinceFailureNotice.elapsed() <= kFailureNoticeIntervalMs)
        return;
    m_sinceFailureNotice.start();
    emit changed();
}

QString SiteNetwork::label() const
{
    if (m_config.isOff())
        return tr("Direct");
    QStringList parts;
    // Example: a SOCKS5 proxy with DNS-over-HTTPS gives "SOCKS5 + DoH".
    if (m_config.proxyActive())
        parts.append(m_config.proxyType == SiteProxyType::socks5 ? tr("SOCKS5") : tr("HTTP proxy"));
    if (m_config.dnsActive())
        parts.append(m_config.dnsMode == SiteDnsMode::https ? tr("DoH") : tr("Custom DNS"));
    return parts.join(QStringLiteral(" + "));
}

QString SiteNetwork::description() const
{
    if (m_config.isOff())
        return tr("Sites are opened directly with the system network settings.");
    QStringList lines;
    if (m_config.proxyActive()) {
        lines.append(m_config.proxyType == SiteProxyType::socks5
                         ? tr("Proxy: SOCKS5 %1:%2").arg(m_config.proxyHost).arg(m_config.proxyPort)
                         : tr("Proxy: HTTP %1:%2").arg(m_config.proxyHost).arg(m_config.proxyPort));
    }
    if (m_config.dnsActive()) {
        lines.append(m_config.dnsMode == SiteDnsMode::https ? tr("DNS: DNS-over-HTTPS %1").arg(m_config.dnsServer)
                                                            : tr("DNS: plain DNS %1").arg(m_config.dnsServer));
    }
    // Zero while not listening; otherwise only connections since the last application.
    const qint64 accepted = m_relay->isListening() ? m_relay->acceptedConnections() - m_acceptedBefore : 0;
    lines.append(tr("Connections: %1").arg(accepted));
    if (!m_lastFailure.isEmpty())
        lines.append(tr("Last failure: %1").arg(m_lastFailure));
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<QString> SiteNetwork::testDns(SiteDnsMode mode, QString server, std::optional<UpstreamProxy> dohProxy,
                                          RouteTestOptions options)
{
    DnsResolverOptions resolverOptions = options.dnsOptions;
    if (dohProxy && mode == SiteDnsMode::https)
        resolverOptions.dohClient = dohClientThrough(*dohProxy);
    DnsResolver resolver(mode, std::move(server), std::move(resolverOptions));
    QElapsedTimer timer;
    timer.start();
    QHostAddress address;
    // The resolver is closed on both paths, before the error propagates and before the result is
    // returned.
    try {
        address = co_await resolver.resolve(options.host);
    } catch (...) {
        resolver.close();
        throw;
    }
    const qint64 elapsed = timer.elapsed();
    resolver.close();
    co_return tr("%1 → %2 (%3 ms)").arg(options.host, address.toString()).arg(elapsed);
}

QCoro::Task<QString> SiteNetwork::testProxy(UpstreamProxy upstream, RouteTestOptions options)
{
    auto relay = std::make_unique<LocalWebProxy>(options.relayLimits);
    RelayRoute route;
    route.upstream = upstream;
    relay->setRoute(route);
    QElapsedTimer timer;
    timer.start();
    {
        // Reaching the target is all that is asked: the connection closes at once.
        RelaySocketPtr connection = co_await relay->dial(options.host, options.port);
    }
    // The measured time covers the dial and the close at the end of the block.
    const qint64 elapsed = timer.elapsed();
    relay->stop();
    co_return tr("Connected through %1:%2 (%3 ms)").arg(upstream.host).arg(upstream.port).arg(elapsed);
}

void SiteNetwork::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // Waiting applications now pass their turns on without applying.
    m_queue->closed = true;
    replaceClient(nullptr);
    m_relay->stop();
    retireResolver();
}

} // namespace hl
