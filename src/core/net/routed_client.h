#pragma once

#include "net/relay_route.h"

#include <QNetworkAccessManager>
#include <QString>

namespace hl {

struct RelayCredential;

// The HTTP client of the app's own downloads (.torrent files) while the site
// network has a route: every request goes through the relay on 127.0.0.1,
// which asks for its credential. When the route is configured but cannot
// run, every request fails at once with the reason, rather than going out
// directly.
class RoutedClient : public QNetworkAccessManager {
    Q_OBJECT
public:
    // How long a request may wait without progress (its connection included).
    static constexpr int kTransferTimeoutMs = 20000;

    // Through the relay listening on 127.0.0.1:relayPort.
    RoutedClient(quint16 relayPort, const RelayCredential& credential, QObject* parent = nullptr);
    // A client whose requests all fail with `reason`.
    explicit RoutedClient(QString reason, QObject* parent = nullptr);

    // Empty while requests go through the relay.
    const QString& unavailableReason() const { return m_reason; }

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
    QString m_reason;
};

// An HTTP client that connects through `upstream` (HTTP CONNECT or SOCKS5),
// for the custom resolver's DNS-over-HTTPS requests.
QNetworkAccessManager* makeUpstreamClient(const UpstreamProxy& upstream, QObject* parent = nullptr);

} // namespace hl
