/*
 * Tests AppSettings: how it writes itself to ordered JSON, how fromJson reads stored, old or
 * malformed files, and how copyWith changes a record. It also covers how the schedule fields turn
 * into rates and EngineSettings at a given time. Reading is lenient: wrong kinds fall back to
 * field defaults, and large numbers saturate to the int64 range. An old shareRatioLimit migrates
 * into seedGoal and seedRatio. kDefaultJson pins the stored order and form, and everyFieldChanged
 * gives a record in which every stored field differs from its default.
 */
#include "models/app_settings.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace hl {
namespace {

using Json = nlohmann::ordered_json;

// The bounds that out-of-range numbers saturate to.
constexpr auto kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kInt64Min = std::numeric_limits<std::int64_t>::min();

// Only the time of day matters: schedule windows are minutes after midnight, so a start of 1320 is
// 22:00 and an end of 360 is 06:00.
QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2024, 1, 15), QTime(hour, minute));
}

// Builds an expected record from the defaults with only the fields a case names changed.
AppSettings defaultsWith(const std::function<void(AppSettings&)>& change)
{
    AppSettings s;
    change(s);
    return s;
}

// The stored form of the default record, key for key in stored order.
constexpr const char* kDefaultJson = R"({
  "defaultSavePath": "",
  "startOnAdd": true,
  "showAddDialog": true,
  "confirmOnDelete": true,
  "showDockBadge": true,
  "closeToTray": true,
  "listenPort": 6881,
  "randomizePort": false,
  "enableUpnp": true,
  "enableNatpmp": true,
  "proxyType": 0,
  "proxyHost": "",
  "proxyPort": 1080,
  "proxyUser": "",
  "downloadLimitKBs": 0,
  "uploadLimitKBs": 0,
  "connectionsLimit": 200,
  "maxConnPerDownload": 100,
  "maxConnPerSeed": 40,
  "fastPeersOnly": false,
  "fastPeerMinKBs": 20,
  "fastPeerGraceSec": 45,
  "enableDht": true,
  "enablePex": true,
  "enableLsd": true,
  "encryption": 1,
  "anonymousMode": false,
  "activeDownloads": 3,
  "activeSeeds": 5,
  "activeLimit": 15,
  "shareRatioLimit": 0.0,
  "moveCompleted": false,
  "moveCompletedPath": "",
  "themeMode": "system",
  "refreshIntervalMs": 1000,
  "showDetailsPanel": true,
  "enableGeoIp": true,
  "geoIpSource": 0,
  "geoIpDatabase": "",
  "autoDownloadEnabled": true,
  "defaultProviderIntervalMin": 15,
  "siteProxyEnabled": false,
  "siteProxyType": 0,
  "siteProxyHost": "",
  "siteProxyPort": 0,
  "siteProxyUser": "",
  "siteDnsEnabled": false,
  "siteDnsMode": 1,
  "siteDnsServer": "",
  "blockingEnabled": false,
  "blockAllCountries": [],
  "blockSourceCountries": [],
  "blockLeechCountries": [],
  "seedGoal": 0,
  "seedRatio": 2.0,
  "seedHours": 24,
  "dlScheduleEnabled": false,
  "dlScheduleStart": 60,
  "dlScheduleEnd": 420,
  "dlScheduleUnlimited": true,
  "dlScheduleLimitKBs": 0,
  "dlSchedulePauseOutside": true,
  "seedScheduleEnabled": false,
  "seedScheduleStart": 60,
  "seedScheduleEnd": 420,
  "seedScheduleUnlimited": true,
  "seedScheduleLimitKBs": 0,
  "seedSchedulePauseOutside": true,
  "rpcEnabled": false,
  "rpcAddress": "127.0.0.1",
  "rpcPort": 9091,
  "rpcUsername": ""
})";

// A record in which every field differs from its default.
AppSettings everyFieldChanged()
{
    // Passwords are set too, though toJson leaves them out; the round-trip test clears them from
    // its expectation.
    AppSettings s;
    s.defaultSavePath = QStringLiteral("/data/torrents");
    s.startOnAdd = false;
    s.showAddDialog = false;
    s.confirmOnDelete = false;
    s.showDockBadge = false;
    s.closeToTray = false;
    s.listenPort = 51413;
    s.randomizePort = true;
    s.enableUpnp = false;
    s.enableNatpmp = false;
    s.proxyType = 2;
    s.proxyHost = QStringLiteral("proxy.example");
    s.proxyPort = 3128;
    s.proxyUser = QStringLiteral("ana");
    s.proxyPass = QStringLiteral("pw1");
    s.downloadLimitKBs = 500;
    s.uploadLimitKBs = 120;
    s.connectionsLimit = 300;
    s.maxConnPerDownload = 60;
    s.maxConnPerSeed = 10;
    s.fastPeersOnly = true;
    s.fastPeerMinKBs = 35;
    s.fastPeerGraceSec = 90;
    s.enableDht = false;
    s.enablePex = false;
    s.enableLsd = false;
    s.encryption = 2;
    s.anonymousMode = true;
    s.activeDownloads = 4;
    s.activeSeeds = 6;
    s.activeLimit = 20;
    s.shareRatioLimit = 1.25;
    s.moveCompleted = true;
    s.moveCompletedPath = QStringLiteral("/data/done");
    s.themeMode = ThemeMode::dark;
    s.refreshIntervalMs = 2500;
    s.showDetailsPanel = false;
    s.enableGeoIp = false;
    s.geoIpSource = 1;
    s.geoIpDatabase = QStringLiteral("/data/city.mmdb");
    s.autoDownloadEnabled = false;
    s.defaultProviderIntervalMin = 30;
    s.siteProxyEnabled = true;
    s.siteProxyType = 1;
    s.siteProxyHost = QStringLiteral("10.0.0.2");
    s.siteProxyPort = 1080;
    s.siteProxyUser = QStringLiteral("bo");
    s.siteProxyPass = QStringLiteral("pw2");
    s.siteDnsEnabled = true;
    s.siteDnsMode = 0;
    s.siteDnsServer = QStringLiteral("10.0.0.53");
    s.blockingEnabled = true;
    s.blockAllCountries = {QStringLiteral("DE"), QStringLiteral("FR")};
    s.blockSourceCountries = {QStringLiteral("US")};
    s.blockLeechCountries = {QStringLiteral("CN"), QStringLiteral("RU")};
    s.seedGoal = 2;
    s.seedRatio = 3.5;
    s.seedHours = 48;
    s.dlScheduleEnabled = true;
    // A start after the end makes a window that wraps past midnight, 22:00 to 06:00.
    s.dlScheduleStart = 1320;
    s.dlScheduleEnd = 360;
    s.dlScheduleUnlimited = false;
    s.dlScheduleLimitKBs = 800;
    s.dlSchedulePauseOutside = false;
    s.seedScheduleEnabled = true;
    s.seedScheduleStart = 120;
    s.seedScheduleEnd = 240;
    s.seedScheduleUnlimited = false;
    s.seedScheduleLimitKBs = 64;
    s.seedSchedulePauseOutside = false;
    s.rpcEnabled = true;
    s.rpcAddress = QStringLiteral("0.0.0.0");
    s.rpcPort = 9092;
    s.rpcUsername = QStringLiteral("remote");
    s.rpcPassword = QStringLiteral("pw3");
    return s;
}

TEST(AppSettingsTest, DefaultRecordMatchesItsStoredForm)
{
    // Both sides are dumped with the same indent and compared as text, so key order and number
    // form, such as 0.0 against 0 for reals, both count.
    EXPECT_EQ(AppSettings{}.toJson().dump(2), Json::parse(kDefaultJson).dump(2));
}

TEST(AppSettingsTest, EmptyOrNonObjectInputReadsAsDefaults)
{
    // Anything but a JSON object, including null, an array, a number, a string and a boolean,
    // reads as the default record rather than failing.
    const Json inputs[] = {Json::object(), Json(), Json::array({1, 2}), Json(5), Json("settings"), Json(true)};
    for (const Json& input : inputs)
        EXPECT_EQ(AppSettings::fromJson(input), AppSettings{}) << input.dump();
}

TEST(AppSettingsTest, ToJsonWritesSeventyTwoKeysInOrderWithoutPasswords)
{
    AppSettings s;
    s.proxyPass = QStringLiteral("secret");
    s.siteProxyPass = QStringLiteral("secret2");
    s.rpcPassword = QStringLiteral("secret3");
    const Json json = s.toJson();
    ASSERT_TRUE(json.is_object());
    // 72 matches the keys listed in kDefaultJson.
    EXPECT_EQ(json.size(), 72u);
    EXPECT_FALSE(json.contains("proxyPass"));
    EXPECT_FALSE(json.contains("siteProxyPass"));
    EXPECT_FALSE(json.contains("rpcPassword"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    std::vector<std::string> expected;
    const Json defaults = Json::parse(kDefaultJson);
    for (const auto& [key, value] : defaults.items())
        expected.push_back(key);
    EXPECT_EQ(keys, expected);
    // No password value may reach the stored text under any key.
    EXPECT_EQ(json.dump().find("secret"), std::string::npos);
}

TEST(AppSettingsTest, RealsAreWrittenAsReals)
{
    // Integers in the file still come back out as reals.
    const Json json = AppSettings::fromJson(Json::parse(R"({"shareRatioLimit": 3, "seedRatio": 2})")).toJson();
    EXPECT_TRUE(json["shareRatioLimit"].is_number_float());
    EXPECT_TRUE(json["seedRatio"].is_number_float());
    EXPECT_EQ(json["shareRatioLimit"].dump(), "3.0");
    EXPECT_EQ(json["seedRatio"].dump(), "2.0");
    // Integer, text and list fields keep their own JSON kinds.
    EXPECT_TRUE(json["listenPort"].is_number_integer());
    EXPECT_TRUE(json["themeMode"].is_string());
    EXPECT_TRUE(json["blockAllCountries"].is_array());
}

TEST(AppSettingsTest, RoundTripKeepsEveryStoredField)
{
    const AppSettings changed = everyFieldChanged();
    const Json stored = changed.toJson();

    // Guard the fixture: every stored field really differs from its default.
    const Json defaults = AppSettings{}.toJson();
    // The loop runs over stored keys only, so the passwords, never stored, escape this check; the
    // clears below account for that.
    for (const auto& [key, value] : stored.items())
        EXPECT_NE(value, defaults[key]) << key << " is left at its default in the fixture";

    AppSettings expected = changed;
    expected.proxyPass.clear();
    expected.siteProxyPass.clear();
    expected.rpcPassword.clear();
    EXPECT_EQ(AppSettings::fromJson(stored), expected);
    // Reading back from indented text must give the same record as reading the in-memory JSON.
    EXPECT_EQ(AppSettings::fromJson(Json::parse(stored.dump(2))), expected);
}

TEST(AppSettingsTest, PasswordsFromOlderFilesAreRead)
{
    // Passwords are still read when a file holds them as text; a non-text value, such as 5 here,
    // leaves the password empty.
    const AppSettings s = AppSettings::fromJson(Json::parse(R"({"proxyPass": "old", "siteProxyPass": 5})"));
    EXPECT_EQ(s.proxyPass, QStringLiteral("old"));
    EXPECT_EQ(s.siteProxyPass, QString());
}

TEST(AppSettingsTest, SeedGoalAndRatioMigrateFromShareRatioLimit)
{
    struct Case {
        const char* stored;
        std::int64_t seedGoal;
        double seedRatio;
        double shareRatioLimit;
    };
    // With neither new key, a limit of 1.5 gives goal 1 (ratio) and ratio 1.5, while a limit of 0
    // or below gives goal 0 and the default ratio 2.0. A limit stored as text is not read, so it
    // stays 0 and nothing migrates. Presence, not kind, blocks migration: seedGoal "ratio" and
    // seedRatio null stop it, yet read as the defaults 0 and 2.0.
    const Case cases[] = {
        {R"({"shareRatioLimit": 1.5})", 1, 1.5, 1.5},
        {R"({"shareRatioLimit": 0})", 0, 2.0, 0.0},
        {R"({"shareRatioLimit": -1.0})", 0, 2.0, -1.0},
        {R"({"shareRatioLimit": 3})", 1, 3.0, 3.0},
        {R"({"shareRatioLimit": "1.5"})", 0, 2.0, 0.0},
        // A present key is read as it is; only the absent one migrates.
        {R"({"shareRatioLimit": 1.5, "seedGoal": 0})", 0, 1.5, 1.5},
        {R"({"shareRatioLimit": 1.5, "seedRatio": 4.0})", 1, 4.0, 1.5},
        {R"({"shareRatioLimit": 1.5, "seedGoal": "ratio", "seedRatio": null})", 0, 2.0, 1.5},
        {R"({"seedGoal": 2, "seedRatio": 0.5})", 2, 0.5, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const AppSettings s = AppSettings::fromJson(Json::parse(c.stored));
        EXPECT_EQ(s.seedGoal, c.seedGoal);
        EXPECT_DOUBLE_EQ(s.seedRatio, c.seedRatio);
        EXPECT_DOUBLE_EQ(s.shareRatioLimit, c.shareRatioLimit);
        // The migrated values are what gets written back.
        const Json written = s.toJson();
        EXPECT_EQ(written["seedGoal"].get<std::int64_t>(), c.seedGoal);
        EXPECT_DOUBLE_EQ(written["seedRatio"].get<double>(), c.seedRatio);
    }
}

TEST(AppSettingsTest, EachFieldKindReadsLeniently)
{
    // NaN and infinities cannot be written in JSON text, so these inputs are built by assignment.
    Json nanPort = Json::object();
    nanPort["listenPort"] = std::nan("");
    Json infiniteRatio = Json::object();
    infiniteRatio["seedRatio"] = std::numeric_limits<double>::infinity();
    infiniteRatio["shareRatioLimit"] = std::nan("");
    Json negativeInfinity = Json::object();
    negativeInfinity["proxyPort"] = -std::numeric_limits<double>::infinity();

    struct Case {
        const char* what;
        Json stored;
        AppSettings expected;
    };
    // Integers accept whole or fractional numbers, truncating toward zero (7.9 to 7, -7.9 to -7)
    // and saturating beyond the int64 range. -1e300 saturates to the minimum, but negative
    // infinity and NaN are rejected and keep the default. Reals accept integers but not text,
    // booleans or non-finite values. Booleans, text, lists and the theme accept only their own
    // JSON kind. Keys match exactly, so "ListenPort" is ignored.
    const Case cases[] = {
        // Integers.
        {"real without fraction", Json::parse(R"({"listenPort": 7000.0})"), defaultsWith([](AppSettings& s) { s.listenPort = 7000; })},
        {"text in integer", Json::parse(R"({"listenPort": "7000"})"), AppSettings{}},
        {"boolean in integer", Json::parse(R"({"listenPort": true})"), AppSettings{}},
        {"null in integer", Json::parse(R"({"listenPort": null})"), AppSettings{}},
        {"list in integer", Json::parse(R"({"listenPort": [7000]})"), AppSettings{}},
        {"real truncates toward zero", Json::parse(R"({"proxyPort": 7.9, "activeSeeds": -7.9})"),
         defaultsWith([](AppSettings& s) { s.proxyPort = 7; s.activeSeeds = -7; })},
        {"negative integer kept", Json::parse(R"({"connectionsLimit": -5})"), defaultsWith([](AppSettings& s) { s.connectionsLimit = -5; })},
        {"huge real saturates", Json::parse(R"({"listenPort": 1e300, "proxyPort": -1e300})"),
         defaultsWith([](AppSettings& s) { s.listenPort = kInt64Max; s.proxyPort = kInt64Min; })},
        {"huge unsigned saturates", Json::parse(R"({"connectionsLimit": 18446744073709551615})"),
         defaultsWith([](AppSettings& s) { s.connectionsLimit = kInt64Max; })},
        {"2^63 as a real saturates", Json::parse(R"({"seedHours": 9223372036854775808.0})"),
         defaultsWith([](AppSettings& s) { s.seedHours = kInt64Max; })},
        {"NaN in integer", nanPort, AppSettings{}},
        {"infinity in integer", negativeInfinity, AppSettings{}},
        // Reals.
        {"integer in real", Json::parse(R"({"seedGoal": 1, "seedRatio": 3})"), defaultsWith([](AppSettings& s) { s.seedGoal = 1; s.seedRatio = 3.0; })},
        {"text in real", Json::parse(R"({"seedRatio": "3"})"), AppSettings{}},
        {"boolean in real", Json::parse(R"({"seedRatio": true})"), AppSettings{}},
        {"non-finite reals", infiniteRatio, AppSettings{}},
        // Booleans.
        {"text in boolean", Json::parse(R"({"startOnAdd": "false"})"), AppSettings{}},
        {"number in boolean", Json::parse(R"({"randomizePort": 1, "enableDht": 0})"), AppSettings{}},
        {"boolean read", Json::parse(R"({"randomizePort": true, "enableDht": false})"),
         defaultsWith([](AppSettings& s) { s.randomizePort = true; s.enableDht = false; })},
        // Text.
        {"object in text", Json::parse(R"({"proxyHost": {"a": 1}})"), AppSettings{}},
        {"number in text", Json::parse(R"({"defaultSavePath": 5})"), AppSettings{}},
        {"list in text", Json::parse(R"({"siteDnsServer": ["1.1.1.1"]})"), AppSettings{}},
        {"text read", Json::parse(R"({"siteDnsServer": "https://dns.example/dns-query"})"),
         defaultsWith([](AppSettings& s) { s.siteDnsServer = QStringLiteral("https://dns.example/dns-query"); })},
        // Country lists.
        {"text in list", Json::parse(R"({"blockAllCountries": "DE"})"), AppSettings{}},
        {"object in list", Json::parse(R"({"blockSourceCountries": {"DE": true}})"), AppSettings{}},
        // Theme.
        {"number in theme", Json::parse(R"({"themeMode": 2})"), AppSettings{}},
        {"unknown keys ignored", Json::parse(R"({"bogus": 1, "ListenPort": 1})"), AppSettings{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AppSettings::fromJson(c.stored), c.expected) << c.stored.dump();
    }
}

TEST(AppSettingsTest, CountryListsAreUpperCasedAndDeduplicated)
{
    // Entries are upper-cased, later duplicates are dropped in first-seen order, and non-text
    // entries are skipped: ["us", null, "Us", "cn", "US"] gives US, CN.
    const AppSettings s = AppSettings::fromJson(Json::parse(R"({
        "blockAllCountries": ["de", "DE", 7, "fr"],
        "blockSourceCountries": ["us", null, "Us", "cn", "US"],
        "blockLeechCountries": []
    })"));
    EXPECT_EQ(s.blockAllCountries, (QList<QString>{QStringLiteral("DE"), QStringLiteral("FR")}));
    EXPECT_EQ(s.blockSourceCountries, (QList<QString>{QStringLiteral("US"), QStringLiteral("CN")}));
    EXPECT_TRUE(s.blockLeechCountries.isEmpty());
}

TEST(AppSettingsTest, ThemeModeMatchesNamesExactly)
{
    struct Case {
        const char* stored;
        ThemeMode mode;
    };
    // Matching is exact: another case, a leading space or empty text all fall back to system.
    const Case cases[] = {
        {"system", ThemeMode::system}, {"light", ThemeMode::light}, {"dark", ThemeMode::dark},
        {"Dark", ThemeMode::system},   {" dark", ThemeMode::system}, {"", ThemeMode::system},
    };
    for (const Case& c : cases) {
        Json stored = Json::object();
        stored["themeMode"] = c.stored;
        EXPECT_EQ(AppSettings::fromJson(stored).themeMode, c.mode) << c.stored;
    }
    for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
        const AppSettings s = defaultsWith([mode](AppSettings& x) { x.themeMode = mode; });
        // The written text is theme_mode::name for the mode, and reading it back gives the same
        // mode.
        EXPECT_EQ(s.toJson()["themeMode"].get<std::string>(), theme_mode::name(mode).toStdString());
        EXPECT_EQ(AppSettings::fromJson(s.toJson()).themeMode, mode);
    }
}

TEST(AppSettingsTest, UnknownSeedGoalIsKeptButSeedsIndefinitely)
{
    // An unknown goal value is read and written back untouched, but seedGoalMode treats it like 0,
    // 3 and -1: seeding indefinitely.
    const AppSettings s = AppSettings::fromJson(Json::parse(R"({"seedGoal": 5})"));
    EXPECT_EQ(s.seedGoal, 5);
    EXPECT_EQ(s.toJson()["seedGoal"].get<std::int64_t>(), 5);
    EXPECT_EQ(s.seedGoalMode(), SeedGoal::indefinitely);

    struct Case {
        std::int64_t stored;
        SeedGoal mode;
    };
    const Case cases[] = {{0, SeedGoal::indefinitely}, {1, SeedGoal::ratio}, {2, SeedGoal::time},
                          {3, SeedGoal::indefinitely}, {-1, SeedGoal::indefinitely}};
    for (const Case& c : cases)
        EXPECT_EQ(defaultsWith([&](AppSettings& x) { x.seedGoal = c.stored; }).seedGoalMode(), c.mode) << c.stored;
}

TEST(AppSettingsTest, CopyWithReplacesFieldsButCarriesShareRatioLimit)
{
    AppSettings original;
    original.shareRatioLimit = 1.5;
    // copyWith applies the change to a copy but keeps the original shareRatioLimit, 1.5 rather
    // than 9.0, and leaves the original untouched; an empty change gives an equal record.
    const AppSettings copy = original.copyWith([](AppSettings& s) {
        s.listenPort = 7000;
        s.themeMode = ThemeMode::light;
        s.shareRatioLimit = 9.0;
    });
    EXPECT_EQ(copy.listenPort, 7000);
    EXPECT_EQ(copy.themeMode, ThemeMode::light);
    EXPECT_DOUBLE_EQ(copy.shareRatioLimit, 1.5);
    EXPECT_EQ(original.listenPort, 6881);
    EXPECT_EQ(original.copyWith({}), original);
}

TEST(AppSettingsTest, SchedulesAreBuiltFromTheirFields)
{
    const AppSettings s = everyFieldChanged();
    // The rule holds enabled, the window (start, end), unlimited, the limit in KB/s and
    // pause-outside, taken from the matching schedule fields.
    EXPECT_EQ(s.downloadSchedule(), (ScheduleRule{true, TimeWindow{1320, 360}, false, 800, false}));
    EXPECT_EQ(s.seedSchedule(), (ScheduleRule{true, TimeWindow{120, 240}, false, 64, false}));
    const AppSettings d;
    EXPECT_EQ(d.downloadSchedule(), (ScheduleRule{false, TimeWindow{60, 420}, true, 0, true}));
    EXPECT_EQ(d.seedSchedule(), (ScheduleRule{false, TimeWindow{60, 420}, true, 0, true}));
}

TEST(AppSettingsTest, RatesFollowTheSchedules)
{
    AppSettings s;
    s.downloadLimitKBs = 300;
    s.uploadLimitKBs = 80;
    s.dlScheduleEnabled = true;
    s.dlScheduleUnlimited = true;
    s.dlSchedulePauseOutside = false;
    s.dlScheduleStart = 60;
    s.dlScheduleEnd = 420;
    s.seedScheduleEnabled = true;
    s.seedScheduleUnlimited = false;
    s.seedScheduleLimitKBs = 50;
    s.seedSchedulePauseOutside = true;

    using Rates = std::pair<std::int64_t, std::int64_t>;
    // At 03:00 both 01:00-07:00 windows apply, so download is unlimited, shown as 0, and upload
    // takes the seed window's 50. At 12:00 download falls back to its 300 limit while upload still
    // reads 50. With both schedules off, the plain limits 10 and 20 apply.
    EXPECT_EQ(s.ratesAt(at(3, 0)), (Rates{0, 50}));
    EXPECT_EQ(s.ratesAt(at(12, 0)), (Rates{300, 50}));
    EXPECT_EQ(AppSettings{}.copyWith([](AppSettings& x) { x.downloadLimitKBs = 10; x.uploadLimitKBs = 20; }).ratesAt(at(3, 0)),
              (Rates{10, 20}));
}

TEST(AppSettingsTest, ToEngineMapsEveryField)
{
    AppSettings s = everyFieldChanged();
    // Outside both windows and not pausing: the Bandwidth limits apply.
    const EngineSettings e = s.toEngine(at(12, 0), 40000);

    EngineSettings expected;
    // The listen port comes from the argument, 40000, not from the stored 51413.
    expected.listenPort = 40000;
    expected.enableDht = false;
    expected.enableLsd = false;
    expected.enableUpnp = false;
    expected.enableNatpmp = false;
    expected.enablePex = false;
    // KB/s limits become bytes per second: 500 * 1024 = 512000.
    expected.downloadRateLimit = 500 * 1024;
    expected.uploadRateLimit = 120 * 1024;
    expected.connectionsLimit = 300;
    expected.encryption = 2;
    expected.activeDownloads = 4;
    expected.activeSeeds = 6;
    expected.activeLimit = 20;
    // The engine gets a share ratio limit of 0 even though the record holds 1.25.
    expected.shareRatioLimit = 0.0;
    expected.proxyType = 2;
    expected.proxyHost = QStringLiteral("proxy.example");
    expected.proxyPort = 3128;
    expected.proxyUser = QStringLiteral("ana");
    expected.proxyPass = QStringLiteral("pw1");
    expected.anonymousMode = true;
    expected.moveCompletedPath = QStringLiteral("/data/done");
    expected.maxConnectionsDownloading = 60;
    expected.maxConnectionsSeeding = 10;
    expected.fastPeersOnly = true;
    expected.fastPeerMinRate = 35 * 1024;
    expected.fastPeerGraceSeconds = 90;
    EXPECT_EQ(e, expected);

    // Inside the download window (22:00-06:00) its own limit applies.
    EXPECT_EQ(s.toEngine(at(23, 0), 40000).downloadRateLimit, 800 * 1024);
}

TEST(AppSettingsTest, ToEngineDefaults)
{
    const EngineSettings e = AppSettings{}.toEngine(at(12, 0), 6881);
    // The 20 KB/s default times 1024 gives 20480 bytes per second.
    EXPECT_EQ(e.fastPeerMinRate, 20480);
    EXPECT_DOUBLE_EQ(e.shareRatioLimit, 0.0);
    EXPECT_EQ(e.proxyPort, 1080);
    EXPECT_EQ(e.downloadRateLimit, 0);
    EXPECT_EQ(e.uploadRateLimit, 0);
}

TEST(AppSettingsTest, ToEngineSendsNoMoveFolderWhenMovingIsOff)
{
    AppSettings s;
    s.moveCompleted = false;
    s.moveCompletedPath = QStringLiteral("/data/done");
    // The folder reaches the engine only while moving is on.
    EXPECT_EQ(s.toEngine(at(12, 0), 6881).moveCompletedPath, QString());
    s.moveCompleted = true;
    EXPECT_EQ(s.toEngine(at(12, 0), 6881).moveCompletedPath, QStringLiteral("/data/done"));
}

TEST(AppSettingsTest, ToEngineSaturatesHugeLimits)
{
    const AppSettings s = AppSettings::fromJson(
        Json::parse(R"({"downloadLimitKBs": 1e300, "uploadLimitKBs": -1e300, "fastPeerMinKBs": 9007199254740993})"));
    const EngineSettings e = s.toEngine(at(12, 0), 6881);
    EXPECT_EQ(e.downloadRateLimit, kInt64Max);
    EXPECT_EQ(e.uploadRateLimit, kInt64Min);
    EXPECT_EQ(e.fastPeerMinRate, kInt64Max);
    // seedRatio does not reach the engine's share ratio limit either.
    EXPECT_DOUBLE_EQ(AppSettings{}.copyWith([](AppSettings& x) { x.seedRatio = 5.0; }).toEngine(at(1, 0), 1).shareRatioLimit, 0.0);
}

} // namespace
} // namespace hl
