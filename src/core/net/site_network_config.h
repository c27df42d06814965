#pragma once

#include "net/dns_resolver.h"
#include "net/relay_route.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <optional>

namespace hl {

struct AppSettings;

enum class SiteProxyType { http, socks5 };

// How the in-app browser and the .torrent downloads reach torrent sites: an
// upstream proxy, a custom DNS server, both, or neither. Made from the
// settings; compared to tell whether the route has to be rebuilt.
class SiteNetworkConfig {
public:
    // Off: no proxy (type http, port 0), no DNS (mode https), empty texts.
    SiteNetworkConfig() = default;

    static SiteNetworkConfig fromSettings(const AppSettings& settings);

    bool proxyEnabled = false;
    SiteProxyType proxyType = SiteProxyType::http;
    QString proxyHost; // trimmed
    std::int64_t proxyPort = 0;
    QString proxyUser;
    QString proxyPass;
    bool dnsEnabled = false;
    SiteDnsMode dnsMode = SiteDnsMode::https;
    QString dnsServer; // trimmed

    // Enabled, with a host and a port from 1 to 65535.
    bool proxyActive() const;
    // Enabled, with a server.
    bool dnsActive() const;
    bool isOff() const { return !proxyActive() && !dnsActive(); }

    // The proxy to send connections through, when proxyActive().
    std::optional<UpstreamProxy> upstream() const;

    // Equal when what the route is built from agrees: whether the proxy is
    // active, its type, host, port and login, whether DNS is active, its mode
    // and server. (The enabled switches count only through being active.)
    friend bool operator==(const SiteNetworkConfig& a, const SiteNetworkConfig& b);
};

size_t qHash(const SiteNetworkConfig& config, size_t seed = 0);

} // namespace hl
