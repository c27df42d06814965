#pragma once

#include "net/dns_doh_transport.h"
#include "utils/clock.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace hl {

// How a custom DNS server is spoken to.
enum class SiteDnsMode {
    plain, // DNS over UDP to an IP address
    https, // DNS-over-HTTPS (RFC 8484) to an address or a URL
};

struct DnsResolverOptions {
    // Answers the HTTP client for DNS-over-HTTPS (for example one that goes
    // through the upstream proxy). Without it, or when it answers null, the
    // resolver makes its own client at the first query, which connects
    // directly, and keeps it until close().
    std::function<QNetworkAccessManager*()> dohClient;
    // TLS settings for the DNS-over-HTTPS requests, as a configuration that
    // trusts a private CA. Certificate checks are never turned off.
    std::optional<QSslConfiguration> dohTls;
    DohLimits dohLimits;
    // The waits after each plain DNS send; one send per entry.
    std::vector<std::chrono::milliseconds> udpWaits;
    Clock clock; // the cache's clock; the system clock when empty
};

// Resolves host names through a custom DNS server, for the site network's
// relay and the DNS test. Answers are cached by their TTL (held 30 seconds
// to one hour); concurrent lookups of one name share one query; failures are
// not cached. Lookups keep what they need alive on their own, so destroying
// the resolver while one runs is safe: it finishes and is dropped.
class DnsResolver : public QObject {
    Q_OBJECT
public:
    DnsResolver(SiteDnsMode mode, QString server, DnsResolverOptions options = {}, QObject* parent = nullptr);
    ~DnsResolver() override;

    SiteDnsMode mode() const;
    // The server as the user typed it.
    const QString& server() const;

    // The first address of `host` (lower-cased, one trailing dot dropped).
    // IP literals (also in brackets) and "localhost" answer without a query.
    // Throws DnsError with a message for the user.
    QCoro::Task<QHostAddress> resolve(QString host);
    // Every address of `host`: those of its A query, or of its AAAA query when
    // the A query gave none.
    QCoro::Task<QList<QHostAddress>> resolveAll(QString host);

    // Drops DNS-over-HTTPS requests in progress (their lookups fail) and
    // closes the resolver's own HTTP client. A later lookup opens a new one.
    void close();

    // The cache holds an answer this long at least and at most.
    static constexpr std::chrono::seconds kMinCacheTtl{30};
    static constexpr std::chrono::seconds kMaxCacheTtl{3600};

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace hl
