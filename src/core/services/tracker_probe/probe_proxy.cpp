/*
 * Maps the proxy settings to a QNetworkProxy for probes. proxyType 1 gives SOCKS5 and 2 gives
 * HTTP; any other type, a blank host or a port outside 1..65535 gives none.
 */
#include "services/tracker_health.h"

namespace hl {

std::optional<QNetworkProxy> probeProxyFor(const AppSettings& settings)
{
    QNetworkProxy::ProxyType type;
    if (settings.proxyType == 1)
        type = QNetworkProxy::Socks5Proxy;
    else if (settings.proxyType == 2)
        type = QNetworkProxy::HttpProxy;
    else
        return std::nullopt;
    const QString host = settings.proxyHost.trimmed();
    if (host.isEmpty() || settings.proxyPort < 1 || settings.proxyPort > 65535)
        return std::nullopt;
    QNetworkProxy proxy(type, host, quint16(settings.proxyPort));
    // A password is set only when a user name is given.
    if (!settings.proxyUser.isEmpty()) {
        proxy.setUser(settings.proxyUser);
        proxy.setPassword(settings.proxyPass);
    }
    return proxy;
}

} // namespace hl
