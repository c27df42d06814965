/*
 * Resolves host names through one configured server, over DNS-over-HTTPS or plain UDP, keeping a
 * TTL-bounded cache and a table of lookups in progress so that callers asking for the same name at
 * once share one query. resolveAll trims and lower-cases the name, answers literals and localhost
 * directly, then tries the cache, then joins or starts an InFlight entry. runLookup is never
 * awaited: it runs lookup (A first, AAAA only when that finds nothing) and wakes every waiter from
 * the event loop. All shared data sits in State behind a shared_ptr, so pending coroutines keep it
 * alive after the resolver object is destroyed. close aborts this resolver's DoH replies by their
 * tag and hands its own network client to deleteLater.
 */
#include "net/dns_resolver.h"

#include "net/dns_message.h"
#include "net/dns_server_address.h"
#include "net/dns_udp_transport.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <utility>

namespace hl {

namespace {

// Past this many names the cache drops what has expired, and if that is not
// enough, everything: a long browsing session must not grow it without end.
constexpr qsizetype kMaxCachedNames = 4096;

// One lookup that several callers wait for.
struct InFlight {
    // Set only by finish; an awaiter that arrives afterwards reads the result without suspending.
    bool done = false;
    QList<QHostAddress> addresses;
    // The lookup's exception, rethrown to every waiter, so each of them sees the same failure.
    std::exception_ptr error;
    // Coroutines suspended on this lookup; finish empties the list as it schedules them.
    std::vector<std::coroutine_handle<>> waiters;

    void finish()
    {
        done = true;
        // Waiters go on from the event loop, not inside the lookup that finished.
        for (const std::coroutine_handle<> waiter : std::exchange(waiters, {}))
            QTimer::singleShot(0, [waiter] { waiter.resume(); });
    }
};

struct InFlightAwaiter {
    std::shared_ptr<InFlight> flight;

    bool await_ready() const noexcept { return flight->done; }
    void await_suspend(std::coroutine_handle<> waiter) { flight->waiters.push_back(waiter); }
    // Each waiter gets its own copy of the addresses, or the stored exception.
    QList<QHostAddress> await_resume() const
    {
        if (flight->error)
            std::rethrow_exception(flight->error);
        return flight->addresses;
    }
};

struct CacheEntry {
    QList<QHostAddress> addresses;
    QDateTime expiry;
};

} // namespace

struct DnsResolver::State {
    SiteDnsMode mode = SiteDnsMode::https;
    QString server;
    DnsResolverOptions options;
    QHash<QString, CacheEntry> cache;
    QHash<QString, std::shared_ptr<InFlight>> inFlight;
    // Created on first need, with no proxy; deleted together with State, or handed to deleteLater
    // by close.
    QNetworkAccessManager* ownClient = nullptr;
    // Clients that carried DoH requests; QPointer turns one deleted elsewhere into null, which
    // close skips.
    QList<QPointer<QNetworkAccessManager>> usedClients;

    ~State() { delete ownClient; }

    // UTC: local time looks the zone up on every call, a cost on every cached answer.
    QDateTime now() const { return options.clock ? options.clock() : QDateTime::currentDateTimeUtc(); }
    // The State's address is distinct for every live resolver, which makes it a tag that cannot
    // collide with another one.
    quintptr tag() const { return reinterpret_cast<quintptr>(this); }

    QNetworkAccessManager* dohClient()
    {
        // The caller's client is asked for on every query; ownClient serves only when there is no
        // callback or the callback returns null.
        QNetworkAccessManager* client = options.dohClient ? options.dohClient() : nullptr;
        if (client == nullptr) {
            if (ownClient == nullptr) {
                ownClient = new QNetworkAccessManager;
                ownClient->setProxy(QNetworkProxy::NoProxy);
            }
            client = ownClient;
        }
        if (!usedClients.contains(client))
            usedClients.append(client);
        return client;
    }

    void remember(const QString& name, const QList<QHostAddress>& addresses, std::uint32_t ttl)
    {
        // Whatever the server says, the lifetime stays between kMinCacheTtl and kMaxCacheTtl, so a
        // TTL of 0 is still cached for the minimum.
        const qint64 seconds = std::clamp<qint64>(ttl, kMinCacheTtl.count(), kMaxCacheTtl.count());
        const QDateTime current = now();
        if (cache.size() >= kMaxCachedNames) {
            // Expired entries go first; the whole cache is dropped only when that frees nothing.
            cache.removeIf([&](const auto& entry) { return entry.value().expiry <= current; });
            if (cache.size() >= kMaxCachedNames)
                cache.clear();
        }
        cache.insert(name, CacheEntry{addresses, current.addSecs(seconds)});
    }
};

namespace {

using State = DnsResolver::State;

DnsAnswer checkedAnswer(DnsAnswer answer, const QString& name)
{
    // A truncated answer that still has addresses is accepted; an empty one fails, because its
    // records may only have been cut off.
    if (answer.truncated && answer.addresses.isEmpty())
        throw DnsError(QCoreApplication::translate("DnsResolver",
                                                   "The DNS answer for %1 was cut short and held no address")
                           .arg(name));
    return answer;
}

QCoro::Task<DnsAnswer> queryOnce(std::shared_ptr<State> state, QString name, std::uint16_t type)
{
    const DnsQuestion question{name, type};
    if (state->mode == SiteDnsMode::https) {
        // RFC 8484 asks for id 0 so that answers cache well; TLS protects the exchange.
        const QByteArray message = buildDnsQuery(0, name, type);
        const QUrl endpoint = dohEndpoint(state->server);
        // Called on every query, so close knows each client a request went through.
        QNetworkAccessManager* client = state->dohClient();
        const QByteArray response = co_await exchangeDnsOverHttps(client, endpoint, message, state->options.dohLimits,
                                                                  state->options.dohTls, state->tag());
        co_return checkedAnswer(parseDnsResponse(response, std::nullopt, question), name);
    }
    const UdpDnsServer server = parseUdpDnsServer(state->server);
    // A random id, which parseDnsResponse then demands, so that a stale or foreign datagram with
    // another id is refused.
    const auto id = std::uint16_t(QRandomGenerator::system()->bounded(65535));
    const QByteArray message = buildDnsQuery(id, name, type);
    // An empty wait list in the options falls back to defaultUdpDnsWaits.
    std::vector<std::chrono::milliseconds> waits =
        state->options.udpWaits.empty() ? defaultUdpDnsWaits() : state->options.udpWaits;
    const QByteArray response = co_await exchangeDnsOverUdp(server, message, std::move(waits));
    co_return checkedAnswer(parseDnsResponse(response, id, question), name);
}

QCoro::Task<QList<QHostAddress>> lookup(std::shared_ptr<State> state, QString name)
{
    DnsAnswer answer = co_await queryOnce(state, name, dns_type::a);
    // AAAA is asked only when A gave nothing, so a result never mixes the two families.
    if (answer.addresses.isEmpty())
        answer = co_await queryOnce(state, name, dns_type::aaaa);
    if (answer.addresses.isEmpty())
        throw DnsError(QCoreApplication::translate("DnsResolver", "Custom DNS (%1) has no address for %2")
                           .arg(state->server, name));
    // Only successful lookups are cached; a failed one is asked again on the next call.
    state->remember(name, answer.addresses, answer.ttl);
    co_return answer.addresses;
}

// Runs on its own: every caller waits on the in-flight entry, not on this task.
QCoro::Task<void> runLookup(std::shared_ptr<State> state, QString name, std::shared_ptr<InFlight> flight)
{
    // Every exception is caught and stored, so this unawaited task never throws and waiters learn
    // the outcome only from flight.
    try {
        flight->addresses = co_await lookup(state, name);
    } catch (...) {
        flight->error = std::current_exception();
    }
    // The entry is removed only while it is still this flight, so an entry for another lookup
    // under the same name is left in place.
    if (state->inFlight.value(name) == flight)
        state->inFlight.remove(name);
    // Removed before waking waiters, so a caller that comes after the wake-up finds the cache or
    // starts a new lookup.
    flight->finish();
}

} // namespace

DnsResolver::DnsResolver(SiteDnsMode mode, QString server, DnsResolverOptions options, QObject* parent)
    : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->mode = mode;
    m_state->server = std::move(server);
    m_state->options = std::move(options);
}

DnsResolver::~DnsResolver() = default;

SiteDnsMode DnsResolver::mode() const
{
    return m_state->mode;
}

const QString& DnsResolver::server() const
{
    return m_state->server;
}

QCoro::Task<QHostAddress> DnsResolver::resolve(QString host)
{
    // Never empty here: literals and localhost give one address, cache entries come only from
    // successful lookups, and lookup throws when nothing is found.
    const QList<QHostAddress> addresses = co_await resolveAll(std::move(host));
    co_return addresses.first();
}

QCoro::Task<QList<QHostAddress>> DnsResolver::resolveAll(QString host)
{
    // A local copy keeps State alive across every suspension, even if the resolver is destroyed
    // meanwhile.
    std::shared_ptr<State> state = m_state;
    // "Example.COM." becomes "example.com", the key used by the cache and the in-flight table.
    QString name = host.trimmed().toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);

    QString literal = name;
    // "[::1]" loses its brackets so it parses as an IPv6 literal.
    if (literal.startsWith(QLatin1Char('[')) && literal.endsWith(QLatin1Char(']')))
        literal = literal.mid(1, literal.size() - 2);
    // A literal address is answered as given, with no query and no cache entry.
    if (QHostAddress address; address.setAddress(literal))
        co_return QList<QHostAddress>{address};
    if (name == QLatin1String("localhost"))
        co_return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)};
    if (name.isEmpty())
        throw DnsError(QCoreApplication::translate("DnsResolver", "Custom DNS (%1) has no address for %2")
                           .arg(state->server, host));

    // An expired entry stays until remember overwrites or purges it; here it is only skipped.
    if (const auto cached = state->cache.constFind(name);
        cached != state->cache.constEnd() && cached->expiry > state->now())
        co_return cached->addresses;

    std::shared_ptr<InFlight> flight = state->inFlight.value(name);
    if (!flight) {
        flight = std::make_shared<InFlight>();
        state->inFlight.insert(name, flight);
        // Started without being awaited; its result reaches callers only through flight.
        runLookup(state, name, flight);
    }
    InFlightAwaiter awaiter{flight};
    co_return co_await awaiter;
}

void DnsResolver::close()
{
    const std::shared_ptr<State> state = m_state;
    QList<QPointer<QNetworkReply>> ours;
    // Taking the list empties it, so a later close begins with no clients until new queries record
    // them.
    for (const QPointer<QNetworkAccessManager>& client : std::exchange(state->usedClients, {})) {
        if (client.isNull())
            continue;
        const auto replies = client->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
        for (QNetworkReply* reply : replies) {
            // Only replies carrying this State's tag are collected; other requests on a shared
            // client go on.
            if (reply->request().attribute(kDohRequestTagAttribute).value<quintptr>() == state->tag())
                ours.append(reply);
        }
    }
    // Held through QPointer so that a reply deleted before its turn is skipped.
    for (const QPointer<QNetworkReply>& reply : ours) {
        if (!reply.isNull() && !reply->isFinished())
            reply->abort();
    }
    if (state->ownClient != nullptr) {
        // Later, so that replies finishing just now are let go of first.
        state->ownClient->deleteLater();
        state->ownClient = nullptr;
    }
}

} // namespace hl
