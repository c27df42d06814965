#pragma once

#include "net/dns_resolver.h"
#include "net/local_web_proxy.h"
#include "net/relay_route.h"
#include "net/site_network_config.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace hl {

class TorrentEngine;
class RoutedClient;

// Points the in-app browser at an HTTP proxy (no host: none); answers
// whether the browser can use one.
using BrowserProxyHook = std::function<QCoro::Task<bool>(std::optional<QString> host, std::int64_t port)>;

struct SiteNetworkOptions {
    RelayLimits relayLimits;
    // The custom resolver's settings; its DNS-over-HTTPS client is chosen by
    // the network (through the upstream proxy when one is set).
    DnsResolverOptions dnsOptions;
    // Replaces the engine's setWebProxy (tests).
    BrowserProxyHook browserProxy;
};

// What the route tests reach, and with which bounds.
struct RouteTestOptions {
    QString host = QStringLiteral("example.com");
    quint16 port = 443;
    RelayLimits relayLimits;
    DnsResolverOptions dnsOptions;
};

// The route of the in-app browser and the .torrent downloads to torrent
// sites. Owns the local relay, which keeps running (and keeps its port) for
// the whole run because the browser learns its proxy only once: applying a
// configuration swaps the route behind it. Offers an HTTP client through
// the relay for downloads while a route is configured. Notifies through
// changed().
class SiteNetwork : public QObject {
    Q_OBJECT
public:
    // `engine` (not owned, may be null) is told where the relay listens.
    explicit SiteNetwork(TorrentEngine* engine, SiteNetworkOptions options = {}, QObject* parent = nullptr);
    ~SiteNetwork() override;

    // Builds the route for `config`. Applications run one after another in
    // the order asked for, each after the previous one has finished. The
    // same configuration again changes nothing while the relay runs.
    QCoro::Task<void> apply(SiteNetworkConfig config);

    // The configuration last applied.
    const SiteNetworkConfig& config() const { return m_config; }
    // The running relay (for the browser's proxy and its credential), or null.
    LocalWebProxy* proxy() const;
    // The HTTP client for downloads: through the relay while a route is
    // configured (failing with the reason when it cannot run), null while
    // the network is off (callers then use their own direct client).
    QNetworkAccessManager* client() const;
    // A problem of the route as a whole, empty when none.
    const QString& error() const { return m_error; }
    // The last failed connection the relay reported, empty when none.
    const QString& lastFailure() const { return m_lastFailure; }
    // Raised by every application that changed something.
    std::int64_t generation() const { return m_generation; }

    // "Direct", or the parts of the route ("SOCKS5 + DoH").
    QString label() const;
    // One line per part of the route, the connection count and the last failure.
    QString description() const;

    // Resolves a well-known name with a new resolver: "{host} → {address} ({n} ms)".
    // DNS-over-HTTPS goes through `dohProxy` when given. Throws DnsError.
    static QCoro::Task<QString> testDns(SiteDnsMode mode, QString server,
                                        std::optional<UpstreamProxy> dohProxy = std::nullopt,
                                        RouteTestOptions options = {});
    // Opens a connection through `upstream` to a well-known name on port 443
    // and closes it: "Connected through {host}:{port} ({n} ms)". Throws RelayError.
    static QCoro::Task<QString> testProxy(UpstreamProxy upstream, RouteTestOptions options = {});

    // Closes the client and stops the relay; later applications do nothing.
    void dispose();

    // A failure notification is sent at most this often; the text is always kept.
    static constexpr qint64 kFailureNoticeIntervalMs = 2000;

    struct ApplyQueue;

signals:
    void changed();

private:
    QCoro::Task<void> applyNow(SiteNetworkConfig config);
    RelayRoute buildRoute();
    QCoro::Task<void> tellBrowser();
    void replaceClient(RoutedClient* client);
    void retireResolver();
    void onRelayFailure(const QString& report);

    TorrentEngine* m_engine;
    SiteNetworkOptions m_options;
    std::unique_ptr<LocalWebProxy> m_relay;
    std::unique_ptr<DnsResolver> m_resolver;
    RoutedClient* m_client = nullptr;
    SiteNetworkConfig m_config;
    QString m_error;
    QString m_lastFailure;
    std::int64_t m_generation = 0;
    qint64 m_acceptedBefore = 0; // the relay's count when the route was last built
    QElapsedTimer m_sinceFailureNotice;
    bool m_disposed = false;
    std::shared_ptr<ApplyQueue> m_queue;
};

} // namespace hl
