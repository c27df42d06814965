#pragma once

#include "remote/rpc_http_config.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace hl {

class RpcHttpServer;
class SettingsController;
class TorrentController;
class TransmissionRpc;

// The remote-control endpoint as the settings want it: listening while it is
// switched on, on the address, port and login they name, and restarted when
// any of them changes. The app owns it; requests reach the torrent
// controller only.
class RemoteControl : public QObject {
    Q_OBJECT
public:
    RemoteControl(TorrentController& torrents, SettingsController& settings, RpcServerLimits limits = {},
                  QObject* parent = nullptr);
    ~RemoteControl() override;

    // Applies the current settings and follows their changes.
    void start();
    // Stops listening for good.
    void dispose();

    bool isListening() const;
    // The port actually listened on; 0 while not listening.
    quint16 port() const;
    // Why the endpoint is not listening although switched on; empty otherwise.
    const QString& error() const { return m_error; }
    // One line for the preferences: where it listens, that it is off, or why it cannot listen.
    QString statusText() const;

signals:
    void changed();

private:
    void apply();

    TorrentController& m_torrents;
    SettingsController& m_settings;
    std::unique_ptr<TransmissionRpc> m_rpc;
    std::unique_ptr<RpcHttpServer> m_server;
    std::optional<RpcServerConfig> m_applied;
    QString m_error;
    bool m_disposed = false;
};

} // namespace hl
