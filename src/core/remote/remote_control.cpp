/*
 * Keeps an RPC HTTP server in step with the settings. The server gets a handler that passes each
 * request body to a TransmissionRpc, which this object owns alongside the server. start()
 * subscribes to settings changes and applies them once. apply() stops, restarts or leaves the
 * server alone, records any error text, and emits changed() when what the user sees may differ.
 * dispose() cuts the subscription and stops the server, and from then on apply() does nothing.
 */
#include "remote/remote_control.h"

#include "remote/rpc_http_server.h"
#include "remote/transmission_rpc.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"

#include <QCoreApplication>

namespace hl {

namespace {

struct RemoteControlText {
    Q_DECLARE_TR_FUNCTIONS(RemoteControl)
};

bool sameConfig(const RpcServerConfig& a, const RpcServerConfig& b)
{
    // Only the fields that need a restart are compared.
    return a.address == b.address && a.port == b.port && a.username == b.username && a.password == b.password;
}

} // namespace

RemoteControl::RemoteControl(TorrentController& torrents, SettingsController& settings, RpcServerLimits limits,
                             QObject* parent)
    : QObject(parent), m_torrents(torrents), m_settings(settings),
      m_rpc(std::make_unique<TransmissionRpc>(torrents, settings))
{
    TransmissionRpc* rpc = m_rpc.get();
    // The handler holds a raw pointer; rpc and the server are both owned here.
    m_server = std::make_unique<RpcHttpServer>([rpc](QByteArray body) { return rpc->handle(std::move(body)); },
                                               std::move(limits));
}

RemoteControl::~RemoteControl()
{
    dispose();
}

void RemoteControl::start()
{
    connect(&m_settings, &SettingsController::changed, this, &RemoteControl::apply);
    apply();
}

void RemoteControl::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    disconnect(&m_settings, nullptr, this, nullptr);
    if (m_server)
        m_server->stop();
}

bool RemoteControl::isListening() const
{
    return m_server && m_server->isListening();
}

quint16 RemoteControl::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString RemoteControl::statusText() const
{
    if (isListening()) {
        // IPv6 hosts are bracketed, giving "[::1]:9091" rather than an ambiguous "::1:9091".
        const QHostAddress address = m_applied ? m_applied->address : QHostAddress();
        const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QStringLiteral("[%1]").arg(address.toString())
                                 : address.toString();
        return RemoteControlText::tr("Listening on %1:%2").arg(host).arg(port());
    }
    if (!m_error.isEmpty())
        return m_error;
    return RemoteControlText::tr("Remote control is off.");
}

void RemoteControl::apply()
{
    if (m_disposed)
        return;
    const AppSettings& s = m_settings.settings();
    if (!s.rpcEnabled) {
        // changed() is emitted only if it was listening or showing an error, so saving settings
        // while already off stays silent.
        const bool was = isListening() || !m_error.isEmpty();
        m_server->stop();
        m_applied.reset();
        m_error.clear();
        if (was)
            emit changed();
        return;
    }
    // A blank address means 127.0.0.1.
    const QString addressText = s.rpcAddress.trimmed().isEmpty() ? QStringLiteral("127.0.0.1") : s.rpcAddress.trimmed();
    RpcServerConfig config;
    config.address = QHostAddress(addressText);
    // The port is clamped to 1..65535, e.g. 0 becomes 1 and 70000 becomes 65535.
    config.port = quint16(std::clamp<std::int64_t>(s.rpcPort, 1, 65535));
    config.username = s.rpcUsername;
    config.password = s.rpcPassword;
    // The same config is skipped only while listening or with an error shown; if the server
    // stopped otherwise, it is started again.
    if (m_applied && sameConfig(*m_applied, config) && (isListening() || !m_error.isEmpty()))
        return;
    m_applied = config;
    // Text that is not an IP address gives a null QHostAddress, e.g. "myhost", so the server stops
    // and the reason becomes the status.
    if (config.address.isNull()) {
        m_server->stop();
        m_error = RemoteControlText::tr("Remote control cannot listen on \"%1\": not an IP address.")
                      .arg(addressText);
    } else if (const std::optional<QString> error = m_server->start(config)) {
        m_error = *error;
    } else {
        m_error.clear();
    }
    emit changed();
}

} // namespace hl
