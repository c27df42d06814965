/*
 * Keeps the engine's tray text and close-to-tray setting in step with the controllers, and turns
 * tray actions into starting or pausing all torrents. After start(), controller changes call
 * update and syncCloseToTray. These send to the engine only when the text or setting has changed,
 * and tray text goes out at most once per kMinUpdateIntervalMs. The destructor removes the
 * messenger handler that start() registered.
 */
#include "services/tray_service.h"

#include "state/settings_controller.h"
#include "state/torrent_controller.h"
#include "utils/format.h"

#include <QTimeZone>

#include <limits>

namespace hl {

namespace {

// Engine calls are fire-and-forget: a slow or failing plug-in never holds
// the controllers up, and its failures do not matter here.
QCoro::Task<void> sendTray(TorrentEngine& engine, QList<QString> lines, QString tooltip)
{
    try {
        co_await engine.updateTray(std::move(lines), std::move(tooltip));
    } catch (...) {
    }
}

QCoro::Task<void> sendCloseToTray(TorrentEngine& engine, bool enabled)
{
    try {
        co_await engine.setCloseToTray(enabled);
    } catch (...) {
    }
}

// Non-positive values are ignored, and a sum past the int64 maximum stays at the maximum instead
// of wrapping.
std::int64_t saturatingAdd(std::int64_t total, std::int64_t value)
{
    if (value <= 0)
        return total;
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    return value > max - total ? max : total + value;
}

} // namespace

TrayService::TrayService(SettingsController& settings, TorrentController& torrents, Messenger* messenger,
                         Clock clock, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_torrents(torrents),
      m_messenger(messenger ? *messenger : Messenger::instance()),
      m_clock(std::move(clock)),
      m_lastSentAt(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()))
{
}

TrayService::~TrayService()
{
    if (m_started)
        m_messenger.setHandler(QString::fromLatin1(kChannelName), nullptr, {});
}

void TrayService::start()
{
    // Keeps the handler and signal connections from being registered twice.
    if (m_started)
        return;
    m_started = true;
    m_messenger.setHandler(QString::fromLatin1(kChannelName), this,
                           [this](const MethodCall& call, std::shared_ptr<MethodResponder> responder) {
                               handleTrayCall(call);
                               // The call is acknowledged even when the action is unknown or
                               // ignored.
                               if (responder)
                                   responder->success();
                           });
    connect(&m_torrents, &TorrentController::changed, this, &TrayService::update);
    connect(&m_settings, &SettingsController::changed, this, &TrayService::syncCloseToTray);
    // Pushes the current state once, before any change signal arrives.
    syncCloseToTray();
    update();
}

TrayService::Texts TrayService::textsFor(const QList<TorrentStatus>& torrents, const SessionStats& stats)
{
    std::int64_t active = 0;
    std::int64_t peers = 0;
    for (const TorrentStatus& t : torrents) {
        // A torrent is active when either rate is at least 1; seeds and peers of every torrent are
        // summed into one count.
        if (t.downloadRate >= 1 || t.uploadRate >= 1)
            ++active;
        peers = saturatingAdd(peers, t.numSeeds);
        peers = saturatingAdd(peers, t.numPeers);
    }
    Texts texts;
    texts.lines << QStringLiteral("↓ %1   ↑ %2").arg(formatSpeedOrZero(stats.downloadRate),
                                                    formatSpeedOrZero(stats.uploadRate));
    texts.lines << QStringLiteral("%1 active · %2 peer%3")
                       .arg(active)
                       .arg(peers)
                       .arg(peers == 1 ? QString() : QStringLiteral("s"));
    texts.tooltip = QStringLiteral("Harborline\n") + texts.lines.at(0) + QLatin1Char('\n') + texts.lines.at(1);
    return texts;
}

void TrayService::update()
{
    const QDateTime now = m_clock();
    const std::int64_t elapsed = m_lastSentAt.msecsTo(now);
    // A clock set back (elapsed < 0) must not silence the tray until it catches up.
    if (elapsed >= 0 && elapsed < kMinUpdateIntervalMs)
        return;
    Texts texts = textsFor(m_torrents.torrents(), m_torrents.stats());
    // Unchanged text is not resent, and the send time stays where it was, so the next real change
    // can go out at once.
    if (texts.tooltip == m_lastTooltip)
        return;
    m_lastTooltip = texts.tooltip;
    m_lastSentAt = now;
    // The task is not awaited; it runs on after update returns.
    sendTray(m_torrents.engine(), std::move(texts.lines), std::move(texts.tooltip));
}

void TrayService::syncCloseToTray()
{
    const bool enabled = m_settings.settings().closeToTray;
    if (m_lastCloseToTray == enabled)
        return;
    m_lastCloseToTray = enabled;
    sendCloseToTray(m_torrents.engine(), enabled);
}

void TrayService::handleTrayCall(const MethodCall& call)
{
    // Only a trayAction call with a text argument acts; other actions are ignored.
    if (call.method != QLatin1String("trayAction") || !call.arguments.isText())
        return;
    const QString action = call.arguments.toText();
    if (action == QLatin1String("startAll"))
        m_torrents.startAll();
    else if (action == QLatin1String("pauseAll"))
        m_torrents.pauseAll();
}

} // namespace hl
