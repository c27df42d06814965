#pragma once

#include "engine/engine_models.h"
#include "models/schedule.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <utility>

namespace hl {

enum class ThemeMode { system, light, dark };

namespace theme_mode {
// "system", "light" or "dark".
QString name(ThemeMode mode);
// The mode whose name equals the text exactly; otherwise system.
ThemeMode parse(QStringView text);
} // namespace theme_mode

// The user's preferences. Stored as "settings.json" with one key per field,
// named after it, in the order below. Rates are kB/s (1024 bytes per second)
// and 0 means unlimited wherever a limit is meant.
struct AppSettings {
    QString defaultSavePath;
    bool startOnAdd = true;
    bool showAddDialog = true;
    bool confirmOnDelete = true;
    bool showDockBadge = true;
    bool closeToTray = true;
    std::int64_t listenPort = 6881;
    bool randomizePort = false;
    bool enableUpnp = true;
    bool enableNatpmp = true;
    std::int64_t proxyType = 0; // 0 none, 1 SOCKS5, 2 HTTP
    QString proxyHost;
    std::int64_t proxyPort = 1080;
    QString proxyUser;
    QString proxyPass; // lives in the credential store, never in toJson()
    std::int64_t downloadLimitKBs = 0;
    std::int64_t uploadLimitKBs = 0;
    std::int64_t connectionsLimit = 200;
    std::int64_t maxConnPerDownload = 100;
    std::int64_t maxConnPerSeed = 40;
    bool fastPeersOnly = false;
    std::int64_t fastPeerMinKBs = 20;
    std::int64_t fastPeerGraceSec = 45;
    bool enableDht = true;
    bool enablePex = true;
    bool enableLsd = true;
    std::int64_t encryption = 1; // 0 disabled, 1 enabled, 2 forced
    bool anonymousMode = false;
    std::int64_t activeDownloads = 3;
    std::int64_t activeSeeds = 5;
    std::int64_t activeLimit = 15;
    double shareRatioLimit = 0.0; // only read to migrate files from before seeding goals
    bool moveCompleted = false;
    QString moveCompletedPath;
    ThemeMode themeMode = ThemeMode::system;
    std::int64_t refreshIntervalMs = 1000;
    bool showDetailsPanel = true;
    bool enableGeoIp = true;
    // Where peer locations come from: 0 the location database on this
    // computer, 1 the online service, 2 nowhere. Other numbers read as 0.
    std::int64_t geoIpSource = 0;
    QString geoIpDatabase; // a database file of the user's; empty: the one Harborline ships
    bool autoDownloadEnabled = true;
    std::int64_t defaultProviderIntervalMin = 15;
    bool siteProxyEnabled = false;
    std::int64_t siteProxyType = 0; // 0 HTTP / HTTPS (CONNECT), 1 SOCKS5
    QString siteProxyHost;
    std::int64_t siteProxyPort = 0;
    QString siteProxyUser;
    QString siteProxyPass; // lives in the credential store, never in toJson()
    bool siteDnsEnabled = false;
    std::int64_t siteDnsMode = 1; // 1 DNS over HTTPS, 0 plain DNS
    QString siteDnsServer;
    bool blockingEnabled = false;
    QList<QString> blockAllCountries; // upper-case ISO 3166-1 alpha-2 codes
    QList<QString> blockSourceCountries;
    QList<QString> blockLeechCountries;
    std::int64_t seedGoal = 0; // index of a SeedGoal; other numbers are kept as stored
    double seedRatio = 2.0;
    std::int64_t seedHours = 24;
    bool dlScheduleEnabled = false;
    std::int64_t dlScheduleStart = 60; // minutes of the local day
    std::int64_t dlScheduleEnd = 420;
    bool dlScheduleUnlimited = true;
    std::int64_t dlScheduleLimitKBs = 0;
    bool dlSchedulePauseOutside = true;
    bool seedScheduleEnabled = false;
    std::int64_t seedScheduleStart = 60;
    std::int64_t seedScheduleEnd = 420;
    bool seedScheduleUnlimited = true;
    std::int64_t seedScheduleLimitKBs = 0;
    bool seedSchedulePauseOutside = true;
    // Remote control over the Transmission RPC protocol.
    bool rpcEnabled = false;
    QString rpcAddress = QStringLiteral("127.0.0.1");
    std::int64_t rpcPort = 9091;
    QString rpcUsername;
    QString rpcPassword; // lives in the credential store, never in toJson()

    // Never fails: a missing or wrongly typed value takes the field's default,
    // and a non-object reads as the default record. Files from before seeding
    // goals get their goal and ratio from shareRatioLimit.
    static AppSettings fromJson(const nlohmann::ordered_json& map);
    // Every field but the passwords, in field order.
    nlohmann::ordered_json toJson() const;

    // A copy with the fields set by `change` replaced, e.g.
    //   settings.copyWith([](AppSettings& s) { s.listenPort = 7000; s.enableDht = false; });
    // shareRatioLimit is always carried over from this record.
    AppSettings copyWith(const std::function<void(AppSettings&)>& change) const;

    // seedGoal 0, 1 or 2 as a SeedGoal; any other number seeds indefinitely.
    SeedGoal seedGoalMode() const;
    ScheduleRule downloadSchedule() const;
    ScheduleRule seedSchedule() const;
    // (download, upload) kB/s in force at the moment, 0 meaning unlimited.
    std::pair<std::int64_t, std::int64_t> ratesAt(const QDateTime& moment) const;
    // The engine's session settings at the moment. The engine never enforces a
    // ratio itself: seeding goals are the app's own policy.
    EngineSettings toEngine(const QDateTime& moment, std::int64_t listenPort) const;

    bool operator==(const AppSettings&) const = default;
};

} // namespace hl
