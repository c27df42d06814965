#pragma once

#include "channel/messenger.h"
#include "engine/engine_models.h"
#include "utils/clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace hl {

class SettingsController;
class TorrentController;

// Keeps the engine plug-in's tray item up to date with the live transfer
// figures, carries its Start All / Pause All commands back to the torrent
// controller, and tells the plug-in whether closing the window keeps the app
// running. Only used with the native engine.
class TrayService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannelName = "harborline/tray";
    static constexpr std::int64_t kMinUpdateIntervalMs = 900;

    struct Texts {
        QStringList lines;
        QString tooltip;
    };

    TrayService(SettingsController& settings, TorrentController& torrents, Messenger* messenger = nullptr,
                Clock clock = systemClock(), QObject* parent = nullptr);
    ~TrayService() override;

    // Installs the tray channel's handler, follows both controllers,
    // passes the close-to-tray choice once and sends the first update.
    void start();

    // The two lines and the tooltip for these figures.
    static Texts textsFor(const QList<TorrentStatus>& torrents, const SessionStats& stats);

    const QString& lastTooltip() const { return m_lastTooltip; }

private:
    void update();
    void syncCloseToTray();
    void handleTrayCall(const MethodCall& call);

    SettingsController& m_settings;
    TorrentController& m_torrents;
    Messenger& m_messenger;
    Clock m_clock;
    bool m_started = false;
    QString m_lastTooltip;
    QDateTime m_lastSentAt;
    std::optional<bool> m_lastCloseToTray;
};

} // namespace hl
