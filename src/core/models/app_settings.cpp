/*
 * Converts AppSettings to and from ordered JSON through one table pairing each stored key with a
 * member pointer, dispatched with std::visit. Reading never fails: a key that is missing or has
 * the wrong type leaves the field's current value, and list and theme fields have their own
 * fallbacks. Writing follows the table order and skips fields marked unwritten. toEngine derives
 * the engine's session settings, converting schedule-adjusted kB/s rates to bytes per second
 * without overflow.
 */
#include "models/app_settings.h"

#include "utils/json_values.h"

#include <QSet>

#include <array>
#include <cmath>
#include <limits>
#include <variant>

namespace hl {

using Json = nlohmann::ordered_json;

namespace {

// One stored key per field, in the stored order. Every list field holds
// country codes.
using FieldMember = std::variant<QString AppSettings::*, std::int64_t AppSettings::*, double AppSettings::*,
                                 bool AppSettings::*, QList<QString> AppSettings::*, ThemeMode AppSettings::*>;

// One table row: the JSON key, the member it fills, and whether toJson writes it.
struct Field {
    const char* key;
    FieldMember member;
    bool written = true;
};

// Stringizes the member name, so each stored key is spelled exactly like its field.
#define HL_FIELD(name) Field{#name, &AppSettings::name}
// Marks a field toJson leaves out; fromJson still reads it when the key is present.
#define HL_SECRET(name) Field{#name, &AppSettings::name, false}

// Table order is the stored order, because ordered_json keeps insertion order.
const auto kFields = std::to_array<Field>({
    HL_FIELD(defaultSavePath),
    HL_FIELD(startOnAdd),
    HL_FIELD(showAddDialog),
    HL_FIELD(confirmOnDelete),
    HL_FIELD(showDockBadge),
    HL_FIELD(closeToTray),
    HL_FIELD(listenPort),
    HL_FIELD(randomizePort),
    HL_FIELD(enableUpnp),
    HL_FIELD(enableNatpmp),
    HL_FIELD(proxyType),
    HL_FIELD(proxyHost),
    HL_FIELD(proxyPort),
    HL_FIELD(proxyUser),
    HL_SECRET(proxyPass),
    HL_FIELD(downloadLimitKBs),
    HL_FIELD(uploadLimitKBs),
    HL_FIELD(connectionsLimit),
    HL_FIELD(maxConnPerDownload),
    HL_FIELD(maxConnPerSeed),
    HL_FIELD(fastPeersOnly),
    HL_FIELD(fastPeerMinKBs),
    HL_FIELD(fastPeerGraceSec),
    HL_FIELD(enableDht),
    HL_FIELD(enablePex),
    HL_FIELD(enableLsd),
    HL_FIELD(encryption),
    HL_FIELD(anonymousMode),
    HL_FIELD(activeDownloads),
    HL_FIELD(activeSeeds),
    HL_FIELD(activeLimit),
    HL_FIELD(shareRatioLimit),
    HL_FIELD(moveCompleted),
    HL_FIELD(moveCompletedPath),
    HL_FIELD(themeMode),
    HL_FIELD(refreshIntervalMs),
    HL_FIELD(showDetailsPanel),
    HL_FIELD(enableGeoIp),
    HL_FIELD(geoIpSource),
    HL_FIELD(geoIpDatabase),
    HL_FIELD(autoDownloadEnabled),
    HL_FIELD(defaultProviderIntervalMin),
    HL_FIELD(siteProxyEnabled),
    HL_FIELD(siteProxyType),
    HL_FIELD(siteProxyHost),
    HL_FIELD(siteProxyPort),
    HL_FIELD(siteProxyUser),
    HL_SECRET(siteProxyPass),
    HL_FIELD(siteDnsEnabled),
    HL_FIELD(siteDnsMode),
    HL_FIELD(siteDnsServer),
    HL_FIELD(blockingEnabled),
    HL_FIELD(blockAllCountries),
    HL_FIELD(blockSourceCountries),
    HL_FIELD(blockLeechCountries),
    HL_FIELD(seedGoal),
    HL_FIELD(seedRatio),
    HL_FIELD(seedHours),
    HL_FIELD(dlScheduleEnabled),
    HL_FIELD(dlScheduleStart),
    HL_FIELD(dlScheduleEnd),
    HL_FIELD(dlScheduleUnlimited),
    HL_FIELD(dlScheduleLimitKBs),
    HL_FIELD(dlSchedulePauseOutside),
    HL_FIELD(seedScheduleEnabled),
    HL_FIELD(seedScheduleStart),
    HL_FIELD(seedScheduleEnd),
    HL_FIELD(seedScheduleUnlimited),
    HL_FIELD(seedScheduleLimitKBs),
    HL_FIELD(seedSchedulePauseOutside),
    HL_FIELD(rpcEnabled),
    HL_FIELD(rpcAddress),
    HL_FIELD(rpcPort),
    HL_FIELD(rpcUsername),
    HL_SECRET(rpcPassword),
});
// Checks the table size only; adding a field means adding a row and raising this count.
static_assert(std::tuple_size_v<decltype(kFields)> == 75, "one entry per AppSettings field");

#undef HL_FIELD
#undef HL_SECRET

// Merges the lambdas into one visitor that overloads operator() for each member-pointer type.
template <typename... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
// Deduction guide so Overloaded{...} takes its base types from the lambdas given.
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// Any non-string, such as the number 5, keeps the fallback.
QString readText(const Json& value, const QString& fallback)
{
    return value.is_string() ? QString::fromStdString(value.get_ref<const std::string&>()) : fallback;
}

bool readBool(const Json& value, bool fallback)
{
    return value.is_boolean() ? value.get<bool>() : fallback;
}

// When json_values::integer gives no value, the fallback is kept.
std::int64_t readInteger(const Json& value, std::int64_t fallback)
{
    return json_values::integer(value).value_or(fallback);
}

double readReal(const Json& value, double fallback)
{
    return json_values::real(value).value_or(fallback);
}

// A non-array gives an empty list, not the previous value. Non-string items are skipped, and codes
// are upper-cased with the first copy kept: ["us","US","de"] becomes ["US","DE"].
QList<QString> readCountries(const Json& value)
{
    QList<QString> out;
    if (!value.is_array())
        return out;
    QSet<QString> seen;
    for (const Json& item : value) {
        if (!item.is_string())
            continue;
        QString code = QString::fromStdString(item.get_ref<const std::string&>()).toUpper();
        if (!seen.contains(code)) {
            seen.insert(code);
            out.append(std::move(code));
        }
    }
    return out;
}

// A non-string gives system, not the previous value; unknown text also becomes system through
// parse.
ThemeMode readTheme(const Json& value)
{
    return value.is_string() ? theme_mode::parse(QString::fromStdString(value.get_ref<const std::string&>()))
                             : ThemeMode::system;
}

Json textList(const QList<QString>& texts)
{
    Json out = Json::array();
    for (const QString& t : texts)
        out.push_back(t.toStdString());
    return out;
}

// kB/s to bytes/s without overflowing on absurd stored limits.
std::int64_t kibToBytes(std::int64_t kib)
{
    // The builtin reports overflow instead of wrapping: 2^53 kB/s times 1024 is 2^63, which clamps
    // to the int64 maximum, and negative overflow clamps to the minimum.
    std::int64_t bytes = 0;
    if (__builtin_mul_overflow(kib, std::int64_t{1024}, &bytes))
        return kib < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return bytes;
}

} // namespace

// system and any value outside the enum both reach the final return.
QString theme_mode::name(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

// Case-sensitive: "Light" gives system.
ThemeMode theme_mode::parse(QStringView text)
{
    if (text == u"light")
        return ThemeMode::light;
    if (text == u"dark")
        return ThemeMode::dark;
    return ThemeMode::system;
}

AppSettings AppSettings::fromJson(const Json& map)
{
    AppSettings s;
    // A non-object, such as null or an array, returns the defaults unchanged.
    if (!map.is_object())
        return s;
    // Each row is looked up by key; absent keys keep the default, and unknown keys in the map are
    // ignored.
    for (const Field& field : kFields) {
        const auto it = map.find(field.key);
        if (it == map.end())
            continue;
        const Json& value = *it;
        std::visit(Overloaded{
                       [&](QString AppSettings::*m) { s.*m = readText(value, s.*m); },
                       [&](std::int64_t AppSettings::*m) { s.*m = readInteger(value, s.*m); },
                       [&](double AppSettings::*m) { s.*m = readReal(value, s.*m); },
                       [&](bool AppSettings::*m) { s.*m = readBool(value, s.*m); },
                       [&](QList<QString> AppSettings::*m) { s.*m = readCountries(value); },
                       [&](ThemeMode AppSettings::*m) { s.*m = readTheme(value); },
                   },
                   field.member);
    }
    // Files from before seeding goals only had the engine's ratio limit.
    if (!map.contains("seedGoal"))
        s.seedGoal = s.shareRatioLimit > 0 ? 1 : 0;
    // Absent seedRatio takes shareRatioLimit when it is positive, e.g. 1.5; otherwise it takes
    // 2.0.
    if (!map.contains("seedRatio"))
        s.seedRatio = s.shareRatioLimit > 0 ? s.shareRatioLimit : 2.0;
    return s;
}

Json AppSettings::toJson() const
{
    Json out = Json::object();
    for (const Field& field : kFields) {
        if (!field.written)
            continue;
        // Assigning in table order gives the output that key order.
        out[field.key] = std::visit(Overloaded{
                                        [&](QString AppSettings::*m) { return Json((this->*m).toStdString()); },
                                        [&](std::int64_t AppSettings::*m) { return Json(this->*m); },
                                        [&](double AppSettings::*m) { return Json(this->*m); },
                                        [&](bool AppSettings::*m) { return Json(this->*m); },
                                        [&](QList<QString> AppSettings::*m) { return textList(this->*m); },
                                        [&](ThemeMode AppSettings::*m) { return Json(theme_mode::name(this->*m).toStdString()); },
                                    },
                                    field.member);
    }
    return out;
}

// A null change gives a plain copy.
AppSettings AppSettings::copyWith(const std::function<void(AppSettings&)>& change) const
{
    AppSettings copy = *this;
    if (change)
        change(copy);
    // Restored after change runs, so any edit the change makes to shareRatioLimit is discarded.
    copy.shareRatioLimit = shareRatioLimit;
    return copy;
}

// 0 and any number other than 1 or 2 give indefinitely.
SeedGoal AppSettings::seedGoalMode() const
{
    switch (seedGoal) {
    case 1:
        return SeedGoal::ratio;
    case 2:
        return SeedGoal::time;
    default:
        return SeedGoal::indefinitely;
    }
}

// Built from the dl* fields; seedSchedule below does the same with the seed* fields.
ScheduleRule AppSettings::downloadSchedule() const
{
    return ScheduleRule{dlScheduleEnabled, TimeWindow{dlScheduleStart, dlScheduleEnd}, dlScheduleUnlimited,
                        dlScheduleLimitKBs, dlSchedulePauseOutside};
}

ScheduleRule AppSettings::seedSchedule() const
{
    return ScheduleRule{seedScheduleEnabled, TimeWindow{seedScheduleStart, seedScheduleEnd}, seedScheduleUnlimited,
                        seedScheduleLimitKBs, seedSchedulePauseOutside};
}

// The download schedule is paired with downloadLimitKBs and the seed schedule with uploadLimitKBs.
std::pair<std::int64_t, std::int64_t> AppSettings::ratesAt(const QDateTime& moment) const
{
    return {downloadSchedule().limitAt(moment, downloadLimitKBs), seedSchedule().limitAt(moment, uploadLimitKBs)};
}

EngineSettings AppSettings::toEngine(const QDateTime& moment, std::int64_t port) const
{
    const auto [downloadKBs, uploadKBs] = ratesAt(moment);
    EngineSettings e;
    // The port comes from the argument; the stored listenPort is not read here.
    e.listenPort = port;
    e.enableDht = enableDht;
    e.enableLsd = enableLsd;
    e.enableUpnp = enableUpnp;
    e.enableNatpmp = enableNatpmp;
    e.enablePex = enablePex;
    // Example: 100 kB/s becomes 102400 bytes/s; 0 stays 0.
    e.downloadRateLimit = kibToBytes(downloadKBs);
    e.uploadRateLimit = kibToBytes(uploadKBs);
    e.connectionsLimit = connectionsLimit;
    e.encryption = encryption;
    e.activeDownloads = activeDownloads;
    e.activeSeeds = activeSeeds;
    e.activeLimit = activeLimit;
    // Always 0, whatever shareRatioLimit holds.
    e.shareRatioLimit = 0.0;
    e.proxyType = proxyType;
    e.proxyHost = proxyHost;
    e.proxyPort = proxyPort;
    e.proxyUser = proxyUser;
    e.proxyPass = proxyPass;
    e.anonymousMode = anonymousMode;
    // When moveCompleted is off, the path is sent as empty even if one is stored.
    e.moveCompletedPath = moveCompleted ? moveCompletedPath : QString();
    e.maxConnectionsDownloading = maxConnPerDownload;
    e.maxConnectionsSeeding = maxConnPerSeed;
    e.fastPeersOnly = fastPeersOnly;
    // With the default of 20 kB/s this is 20480 bytes/s.
    e.fastPeerMinRate = kibToBytes(fastPeerMinKBs);
    e.fastPeerGraceSeconds = fastPeerGraceSec;
    return e;
}

} // namespace hl
