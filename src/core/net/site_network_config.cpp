/*
 * Turns the stored settings into a SiteNetworkConfig and decides which parts of it are active.
 * Equality and hashing look only at what the route is built from, so a new configuration can be
 * compared to the last one to tell whether the route must be rebuilt.
 */
#include "net/site_network_config.h"

#include "models/app_settings.h"

#include <QHashFunctions>

namespace hl {

SiteNetworkConfig SiteNetworkConfig::fromSettings(const AppSettings& settings)
{
    SiteNetworkConfig config;
    config.proxyEnabled = settings.siteProxyEnabled;
    // Only the stored value 1 selects SOCKS5; any other number falls back to HTTP.
    config.proxyType = settings.siteProxyType == 1 ? SiteProxyType::socks5 : SiteProxyType::http;
    config.proxyHost = settings.siteProxyHost.trimmed();
    config.proxyPort = settings.siteProxyPort;
    config.proxyUser = settings.siteProxyUser;
    config.proxyPass = settings.siteProxyPass;
    config.dnsEnabled = settings.siteDnsEnabled;
    // Only 0 selects plain DNS; every other value means DNS-over-HTTPS.
    config.dnsMode = settings.siteDnsMode == 0 ? SiteDnsMode::plain : SiteDnsMode::https;
    config.dnsServer = settings.siteDnsServer.trimmed();
    return config;
}

bool SiteNetworkConfig::proxyActive() const
{
    // The port is 64-bit here and is checked before upstream() narrows it to quint16, so 0 or
    // 70000 makes the proxy inactive instead of wrapping.
    return proxyEnabled && !proxyHost.isEmpty() && proxyPort >= 1 && proxyPort <= 65535;
}

bool SiteNetworkConfig::dnsActive() const
{
    return dnsEnabled && !dnsServer.isEmpty();
}

std::optional<UpstreamProxy> SiteNetworkConfig::upstream() const
{
    if (!proxyActive())
        return std::nullopt;
    UpstreamProxy proxy;
    proxy.type = proxyType == SiteProxyType::socks5 ? UpstreamProxy::Type::socks5 : UpstreamProxy::Type::http;
    proxy.host = proxyHost;
    proxy.port = quint16(proxyPort);
    proxy.user = proxyUser;
    proxy.password = proxyPass;
    return proxy;
}

// A proxy that is enabled without a host equals a disabled one, since both are inactive, but the
// texts are still compared while inactive.
bool operator==(const SiteNetworkConfig& a, const SiteNetworkConfig& b)
{
    return a.proxyActive() == b.proxyActive() && a.proxyType == b.proxyType && a.proxyHost == b.proxyHost &&
           a.proxyPort == b.proxyPort && a.proxyUser == b.proxyUser && a.proxyPass == b.proxyPass &&
           a.dnsActive() == b.dnsActive() && a.dnsMode == b.dnsMode && a.dnsServer == b.dnsServer;
}

// Hashes exactly what operator== compares, in the same form, so equal configurations give equal
// hashes.
size_t qHash(const SiteNetworkConfig& config, size_t seed)
{
    return qHashMulti(seed, config.proxyActive(), int(config.proxyType), config.proxyHost, config.proxyPort,
                      config.proxyUser, config.proxyPass, config.dnsActive(), int(config.dnsMode), config.dnsServer);
}

} // namespace hl
