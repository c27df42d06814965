#include "net/routed_client.h"

#include "net/local_web_proxy.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>

namespace hl {

namespace {

// A reply that fails as soon as the event loop runs, with the route's reason.
class UnavailableRouteReply : public QNetworkReply {
public:
    UnavailableRouteReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                          const QString& reason, QObject* parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly); // before the error: opening clears it
        setError(QNetworkReply::ProxyNotFoundError, reason);
        // The failure is queued, so callers can connect to finished() and errorOccurred() after
        // createRequest() returns; the QPointer skips it if the reply is deleted first.
        QPointer<UnavailableRouteReply> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->finish();
            },
            Qt::QueuedConnection);
    }

    void abort() override { finish(); }
    qint64 bytesAvailable() const override { return QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    // No body ever exists: every read reports an error.
    qint64 readData(char*, qint64) override { return -1; }

private:
    void finish()
    {
        // abort() and the queued call may both get here; the second call returns early, so each
        // signal is emitted once.
        if (isFinished())
            return;
        setFinished(true);
        emit errorOccurred(error());
        emit finished();
    }
};

} // namespace

RoutedClient::RoutedClient(quint16 relayPort, const RelayCredential& credential, QObject* parent)
    : QNetworkAccessManager(parent)
{
    QNetworkProxy relay(QNetworkProxy::HttpProxy, QHostAddress(QHostAddress::LocalHost).toString(), relayPort,
                        credential.user, credential.password);
    setProxy(relay);
    setTransferTimeout(kTransferTimeoutMs);
}

RoutedClient::RoutedClient(QString reason, QObject* parent) : QNetworkAccessManager(parent), m_reason(std::move(reason))
{
    setProxy(QNetworkProxy::NoProxy);
}

QNetworkReply* RoutedClient::createRequest(Operation operation, const QNetworkRequest& request,
                                           QIODevice* outgoingData)
{
    // Only the reason constructor sets m_reason; while it is set no request reaches
    // QNetworkAccessManager, so nothing leaves directly.
    if (!m_reason.isEmpty())
        return new UnavailableRouteReply(operation, request, m_reason, this);
    return QNetworkAccessManager::createRequest(operation, request, outgoingData);
}

QNetworkAccessManager* makeUpstreamClient(const UpstreamProxy& upstream, QObject* parent)
{
    auto* client = new QNetworkAccessManager(parent);
    // Any type other than socks5 becomes an HTTP proxy.
    const auto type =
        upstream.type == UpstreamProxy::Type::socks5 ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy;
    client->setProxy(QNetworkProxy(type, upstream.host, upstream.port, upstream.user, upstream.password));
    return client;
}

} // namespace hl
