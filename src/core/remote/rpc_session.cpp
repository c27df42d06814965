/*
 * Answers session-get, session-set and session-stats from the application's settings and the
 * torrent controller. sessionFields maps the current settings onto the protocol's field names and
 * fills fixed values for fields with no matching setting; sessionGet then filters that object by
 * the names asked for. sessionSet reads and checks each argument it supports, then applies them as
 * one settings update, and a failed check throws RpcError before anything changes. sessionStats
 * counts the torrent list and adds the controller's rates and totals.
 */
#include "remote/rpc_session.h"

#include "remote/rpc_torrent_fields.h"
#include "services/settings_store.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"

#include <QCoreApplication>
#include <QStorageInfo>

#include <algorithm>

namespace hl::rpc {

namespace {

constexpr int kRpcVersion = 17;
constexpr int kRpcVersionMinimum = 14;
constexpr std::int64_t kMaxSpeedKBs = 1000 * 1000 * 1000;

// Reports 1024-byte units, so a limit of 100 here stands for 102400 bytes per second.
Json units()
{
    // The session's rates are kB/s of 1024 bytes, like the preferences'.
    const Json speed = Json::array({"kB/s", "MB/s", "GB/s", "TB/s"});
    const Json size = Json::array({"kB", "MB", "GB", "TB"});
    return Json{{"speed-units", speed}, {"speed-bytes", 1024}, {"size-units", size},
                {"size-bytes", 1024},   {"memory-units", size}, {"memory-bytes", 1024}};
}

std::string encryptionName(std::int64_t encryption)
{
    // Setting 0 maps to "tolerated", 2 to "required" and any other value to "preferred".
    if (encryption == 0)
        return "tolerated";
    return encryption == 2 ? "required" : "preferred";
}

std::int64_t freeSpace(const QString& path)
{
    const QStorageInfo storage(path);
    // -1 signals that the folder's storage could not be read.
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

Json sessionFields(const RpcContext& context, bool withFreeSpace)
{
    const AppSettings& s = context.settings.settings();
    Json out;
    // The alternative-speed fields carry the scheduled limits and times, while both of their
    // enabled switches are reported false.
    out["alt-speed-down"] = s.dlScheduleLimitKBs;
    out["alt-speed-enabled"] = false;
    out["alt-speed-time-begin"] = s.dlScheduleStart;
    out["alt-speed-time-day"] = 127;
    out["alt-speed-time-enabled"] = false;
    out["alt-speed-time-end"] = s.dlScheduleEnd;
    out["alt-speed-up"] = s.seedScheduleLimitKBs;
    out["blocklist-enabled"] = false;
    out["blocklist-size"] = 0;
    out["blocklist-url"] = "";
    out["cache-size-mb"] = 0;
    out["config-dir"] = context.settings.store().dir().toStdString();
    out["default-trackers"] = "";
    out["dht-enabled"] = s.enableDht;
    out["download-dir"] = s.defaultSavePath.toStdString();
    // The free-space figure needs a file-system query, so it is taken only when the field is
    // wanted.
    if (withFreeSpace)
        out["download-dir-free-space"] = freeSpace(s.defaultSavePath);
    out["download-queue-enabled"] = true;
    out["download-queue-size"] = s.activeDownloads;
    out["encryption"] = encryptionName(s.encryption);
    out["idle-seeding-limit"] = 30;
    out["idle-seeding-limit-enabled"] = false;
    out["incomplete-dir"] = s.defaultSavePath.toStdString();
    out["incomplete-dir-enabled"] = false;
    out["lpd-enabled"] = s.enableLsd;
    out["peer-limit-global"] = s.connectionsLimit;
    out["peer-limit-per-torrent"] = s.maxConnPerDownload;
    // The port the controller reports wins; the setting is used while that is 0 or less.
    out["peer-port"] = context.torrents.listenPort() > 0 ? context.torrents.listenPort() : s.listenPort;
    out["peer-port-random-on-start"] = s.randomizePort;
    out["pex-enabled"] = s.enablePex;
    out["port-forwarding-enabled"] = s.enableUpnp || s.enableNatpmp;
    out["queue-stalled-enabled"] = false;
    out["queue-stalled-minutes"] = 30;
    out["rename-partial-files"] = false;
    out["rpc-version"] = kRpcVersion;
    out["rpc-version-minimum"] = kRpcVersionMinimum;
    out["rpc-version-semver"] = "5.3.0";
    out["script-torrent-added-enabled"] = false;
    out["script-torrent-added-filename"] = "";
    out["script-torrent-done-enabled"] = false;
    out["script-torrent-done-filename"] = "";
    out["script-torrent-done-seeding-enabled"] = false;
    out["script-torrent-done-seeding-filename"] = "";
    out["seed-queue-enabled"] = true;
    out["seed-queue-size"] = s.activeSeeds;
    out["seedRatioLimit"] = s.seedRatio;
    out["seedRatioLimited"] = s.seedGoalMode() == SeedGoal::ratio;
    out["speed-limit-down"] = s.downloadLimitKBs;
    // 0 means unlimited in the settings, so enabled is derived as "above zero".
    out["speed-limit-down-enabled"] = s.downloadLimitKBs > 0;
    out["speed-limit-up"] = s.uploadLimitKBs;
    out["speed-limit-up-enabled"] = s.uploadLimitKBs > 0;
    out["start-added-torrents"] = s.startOnAdd;
    out["trash-original-torrent-files"] = false;
    out["units"] = units();
    out["utp-enabled"] = true;
    out["version"] = rpcVersionText().toStdString();
    return out;
}

// A limit as the protocol sets it: a value, and whether it is honoured. The
// preferences know one number, 0 meaning unlimited, so a switched-off limit
// is 0 and a value alone takes effect.
std::optional<std::int64_t> limitChange(const Json& arguments, const char* valueKey, const char* enabledKey)
{
    const std::optional<std::int64_t> value = optionalInteger(arguments, valueKey);
    const std::optional<bool> enabled = optionalBool(arguments, enabledKey);
    // Negative values are refused before the enabled flag is looked at, so -1 with enabled false
    // still fails.
    if (value && *value < 0)
        throw RpcError(QCoreApplication::translate("TransmissionRpc", "The argument \"%1\" must not be negative.")
                           .arg(QString::fromUtf8(valueKey)));
    // Value 500 with enabled false gives 0; 500 alone gives 500; 5000000000 is capped at
    // 1000000000; enabled true with no value gives nothing, which leaves the setting as it is.
    if (enabled && !*enabled)
        return 0;
    if (value)
        return std::min(*value, kMaxSpeedKBs);
    return std::nullopt;
}

} // namespace

QString rpcVersionText()
{
    QString own = QCoreApplication::applicationVersion();
    // Falls back to "1.0" when the application has no version set.
    if (own.isEmpty())
        own = QStringLiteral("1.0");
    return QStringLiteral("4.0.6 (Harborline %1)").arg(own);
}

QCoro::Task<Json> sessionGet(std::shared_ptr<RpcContext> context, Json arguments)
{
    const std::optional<QList<QString>> fields = optionalStringList(arguments, "fields");
    // Free space is computed when no field list is given or when the list names it.
    const bool wantsFreeSpace = !fields || fields->contains(QStringLiteral("download-dir-free-space"));
    Json all = sessionFields(*context, wantsFreeSpace);
    if (!fields)
        co_return all;
    Json chosen = Json::object();
    // Unknown names are skipped without error, and a present but empty list answers an empty
    // object.
    for (const QString& field : *fields) {
        const std::string key = field.toStdString();
        if (const auto it = all.find(key); it != all.end())
            chosen[key] = *it;
    }
    co_return chosen;
}

QCoro::Task<Json> sessionSet(std::shared_ptr<RpcContext> context, Json arguments)
{
    // Everything is read and checked before anything changes.
    std::optional<QString> folder = optionalString(arguments, "download-dir");
    if (folder)
        folder = checkedFolder(*folder, "download-dir");
    const std::optional<std::int64_t> down = limitChange(arguments, "speed-limit-down", "speed-limit-down-enabled");
    const std::optional<std::int64_t> up = limitChange(arguments, "speed-limit-up", "speed-limit-up-enabled");
    const std::optional<std::int64_t> port = optionalInteger(arguments, "peer-port");
    // Ports 0 and 65536 are refused; the range is that of a TCP port.
    if (port && (*port < 1 || *port > 65535))
        throw RpcError(QCoreApplication::translate("TransmissionRpc", "The peer port must be between 1 and 65535."));
    const std::optional<bool> startAdded = optionalBool(arguments, "start-added-torrents");

    const AppSettings& current = context->settings.settings();
    AppSettings next = current.copyWith([&](AppSettings& s) {
        if (folder)
            s.defaultSavePath = *folder;
        if (down)
            s.downloadLimitKBs = *down;
        if (up)
            s.uploadLimitKBs = *up;
        if (port)
            s.listenPort = *port;
        if (startAdded)
            s.startOnAdd = *startAdded;
    });
    // Arguments that change nothing produce no settings update at all.
    if (!(next == current))
        co_await context->settings.update(std::move(next));
    co_return Json::object();
}

QCoro::Task<Json> sessionStats(std::shared_ptr<RpcContext> context, Json arguments)
{
    Q_UNUSED(arguments);
    context->observe();
    const QList<TorrentStatus>& list = context->torrents.torrents();
    std::int64_t active = 0;
    std::int64_t paused = 0;
    for (const TorrentStatus& status : list) {
        const RpcStatus code = rpcStatus(status);
        // Paused counts the stopped status, active counts any nonzero rate; the two are
        // independent, so a torrent may be in both or neither.
        if (code == RpcStatus::stopped)
            ++paused;
        if (status.downloadRate > 0 || status.uploadRate > 0)
            ++active;
    }
    const SessionStats& stats = context->torrents.stats();
    // Clamped so a clock reading earlier than the start gives 0 rather than a negative duration.
    const std::int64_t seconds = std::max<std::int64_t>(0, context->startedAt.secsTo(context->now()));
    // One totals object serves as both cumulative and current statistics, with the session count
    // fixed at 1.
    const Json totals{{"uploadedBytes", stats.totalUpload},
                      {"downloadedBytes", stats.totalDownload},
                      {"filesAdded", context->torrentsAdded},
                      {"sessionCount", 1},
                      {"secondsActive", seconds}};
    Json out;
    out["activeTorrentCount"] = active;
    out["downloadSpeed"] = stats.downloadRate;
    out["pausedTorrentCount"] = paused;
    out["torrentCount"] = list.size();
    out["uploadSpeed"] = stats.uploadRate;
    out["cumulative-stats"] = totals;
    out["current-stats"] = totals;
    co_return out;
}

} // namespace hl::rpc
