/*
 * Covers three provider types: TorrentProvider, the settings of one feed source; ProviderCheck,
 * the outcome of one poll; and ProviderHealth. ProviderHealth is built from a list of checks and
 * derives uptime, latency and seeder figures, a 0 to 100 score and a status from it. Both stored
 * types write fixed-order JSON and read any malformed field back as its default.
 */
#include "models/provider_models.h"

#include <gtest/gtest.h>

using namespace hl;

namespace {

// A fixed reference time keeps stored timestamps and score ages exact.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000);

// Every check is stamped kNow. A failed one also carries an error text, which is what makes err
// appear in its stored form.
ProviderCheck check(bool ok, std::int64_t ms, double seeds = 0.0, std::optional<QDateTime> newest = std::nullopt)
{
    ProviderCheck c;
    c.time = kNow;
    c.ok = ok;
    c.ms = ms;
    c.seeds = seeds;
    c.newest = newest;
    if (!ok)
        c.error = QStringLiteral("timed out");
    return c;
}

} // namespace

TEST(TorrentProvider, StoredFormKeepsEveryFieldInOrder)
{
    TorrentProvider p;
    p.id = QStringLiteral("lx3k9");
    p.name = QStringLiteral("Linux ISOs");
    p.kind = ProviderKind::torznab;
    p.url = QStringLiteral("http://127.0.0.1:9117/api");
    p.apiKey = QStringLiteral("k");
    p.categories = QStringLiteral("2000,5000");
    p.enabled = false;
    p.followed = true;
    p.intervalMinutes = 30;
    // Every field is written in this order, switches included.
    EXPECT_EQ(p.toJson().dump(),
              R"({"id":"lx3k9","name":"Linux ISOs","kind":"torznab","url":"http://127.0.0.1:9117/api",)"
              R"("apiKey":"k","categories":"2000,5000","enabled":false,"followed":true,"intervalMinutes":30})");
    EXPECT_EQ(TorrentProvider::fromJson(p.toJson()), p);
    EXPECT_EQ(TorrentProvider::fromJson(TorrentProvider{}.toJson()), TorrentProvider{});
}

TEST(TorrentProvider, ReadsLeniently)
{
    struct Case {
        const char* text;
        ProviderKind kind;
        bool enabled;
        bool followed;
        std::int64_t interval;
        const char* name;
    };
    // The defaults are kind rss, both switches on and a 15-minute interval. Only the exact
    // lower-case "torznab" selects that kind. Bools and numbers need their own JSON types,
    // fractions truncate, and a negative interval is kept as given.
    const Case cases[] = {
        {R"({})", ProviderKind::rss, true, true, 15, ""},
        {R"([])", ProviderKind::rss, true, true, 15, ""},
        {R"("text")", ProviderKind::rss, true, true, 15, ""},
        {R"({"kind":"torznab"})", ProviderKind::torznab, true, true, 15, ""},
        {R"({"kind":"Torznab"})", ProviderKind::rss, true, true, 15, ""},
        {R"({"kind":"atom"})", ProviderKind::rss, true, true, 15, ""},
        {R"({"kind":1})", ProviderKind::rss, true, true, 15, ""},
        {R"({"enabled":"false","followed":0})", ProviderKind::rss, true, true, 15, ""},
        {R"({"enabled":false,"followed":false})", ProviderKind::rss, false, false, 15, ""},
        {R"({"intervalMinutes":7.9})", ProviderKind::rss, true, true, 7, ""},
        {R"({"intervalMinutes":-2})", ProviderKind::rss, true, true, -2, ""},
        {R"({"intervalMinutes":"60"})", ProviderKind::rss, true, true, 15, ""},
        {R"({"name":5,"url":null})", ProviderKind::rss, true, true, 15, ""},
        {R"({"name":"Ünïcode"})", ProviderKind::rss, true, true, 15, "Ünïcode"},
    };
    for (const Case& k : cases) {
        const TorrentProvider p = TorrentProvider::fromJson(nlohmann::ordered_json::parse(k.text));
        EXPECT_EQ(p.kind, k.kind) << k.text;
        EXPECT_EQ(p.enabled, k.enabled) << k.text;
        EXPECT_EQ(p.followed, k.followed) << k.text;
        EXPECT_EQ(p.intervalMinutes, k.interval) << k.text;
        EXPECT_EQ(p.name, QString::fromUtf8(k.name)) << k.text;
        EXPECT_TRUE(p.url.isEmpty()) << k.text;
    }
}

TEST(TorrentProvider, CopyWithChangesOnlyTheGivenSwitches)
{
    TorrentProvider p;
    p.id = QStringLiteral("a");
    p.name = QStringLiteral("A");
    p.url = QStringLiteral("http://127.0.0.1/rss");
    p.intervalMinutes = 45;

    const TorrentProvider paused = p.copyWith(false);
    EXPECT_FALSE(paused.enabled);
    EXPECT_TRUE(paused.followed);
    const TorrentProvider unfollowed = p.copyWith(std::nullopt, false);
    EXPECT_TRUE(unfollowed.enabled);
    EXPECT_FALSE(unfollowed.followed);
    // copyWith takes optional enabled and followed values, replaces only the ones given and keeps
    // every other field.
    EXPECT_EQ(p.copyWith(), p);

    TorrentProvider expected = p;
    expected.enabled = false;
    expected.followed = false;
    EXPECT_EQ(p.copyWith(false, false), expected);
}

TEST(ProviderCheck, StoredForm)
{
    ProviderCheck c = check(true, 250, 3.5, QDateTime::fromMSecsSinceEpoch(1'749'999'000'000));
    c.count = 12;
    // Keys are short: t is the time, n the count, seed the seeders and new the newest item, with
    // both times in epoch milliseconds. new is left out while it is unset, and err while there is
    // no error.
    EXPECT_EQ(c.toJson().dump(), R"({"t":1750000000000,"ok":true,"ms":250,"n":12,"seed":3.5,"new":1749999000000})");
    EXPECT_EQ(ProviderCheck::fromJson(c.toJson()), c);

    const ProviderCheck failed = check(false, 10000);
    EXPECT_EQ(failed.toJson().dump(), R"({"t":1750000000000,"ok":false,"ms":10000,"n":0,"seed":0.0,"err":"timed out"})");
    EXPECT_EQ(ProviderCheck::fromJson(failed.toJson()), failed);
}

TEST(ProviderCheck, ReadsLeniently)
{
    struct Case {
        const char* text;
        std::int64_t t;
        bool ok;
        std::int64_t ms;
        std::int64_t n;
        double seed;
        std::optional<std::int64_t> newest;
        std::optional<QString> error;
    };
    // Wrong types fall back to defaults, and that includes ok given as 1. Fractions truncate, and
    // an integer seed reads as 4.0. A newest value of 1e300 cannot be a time and is dropped, and
    // err must be a string.
    const Case cases[] = {
        {R"({})", 0, false, 0, 0, 0.0, std::nullopt, std::nullopt},
        {R"(null)", 0, false, 0, 0, 0.0, std::nullopt, std::nullopt},
        {R"({"t":"x","ok":1,"ms":"5","n":[],"seed":"2"})", 0, false, 0, 0, 0.0, std::nullopt, std::nullopt},
        {R"({"t":1000.9,"ok":true,"ms":12.7,"n":3.2,"seed":4})", 1000, true, 12, 3, 4.0, std::nullopt, std::nullopt},
        {R"({"new":"x"})", 0, false, 0, 0, 0.0, std::nullopt, std::nullopt},
        {R"({"new":5000})", 0, false, 0, 0, 0.0, 5000, std::nullopt},
        {R"({"new":1e300})", 0, false, 0, 0, 0.0, std::nullopt, std::nullopt},
        {R"({"err":404})", 0, false, 0, 0, 0.0, std::nullopt, std::nullopt},
        {R"({"err":"HTTP 404"})", 0, false, 0, 0, 0.0, std::nullopt, QStringLiteral("HTTP 404")},
    };
    for (const Case& k : cases) {
        const ProviderCheck c = ProviderCheck::fromJson(nlohmann::ordered_json::parse(k.text));
        EXPECT_EQ(c.time.toMSecsSinceEpoch(), k.t) << k.text;
        EXPECT_EQ(c.ok, k.ok) << k.text;
        EXPECT_EQ(c.ms, k.ms) << k.text;
        EXPECT_EQ(c.count, k.n) << k.text;
        EXPECT_EQ(c.seeds, k.seed) << k.text;
        EXPECT_EQ(c.newest.has_value(), k.newest.has_value()) << k.text;
        if (c.newest && k.newest) {
            EXPECT_EQ(c.newest->toMSecsSinceEpoch(), *k.newest) << k.text;
        }
        EXPECT_EQ(c.error, k.error) << k.text;
    }
}

TEST(ProviderHealth, DerivedFigures)
{
    const ProviderHealth empty;
    EXPECT_FALSE(empty.last());
    EXPECT_FALSE(empty.lastOk());
    EXPECT_EQ(empty.uptime(), 0.0);
    EXPECT_EQ(empty.avgLatencyMs(), 0);
    EXPECT_EQ(empty.avgSeeders(), 0.0);
    // With no checks, every figure is zero, there is no last check, and the status is unknown.
    EXPECT_EQ(empty.scoreAt(kNow), 0);
    EXPECT_EQ(empty.score(), 0);
    EXPECT_EQ(empty.status(), HealthStatus::unknown);

    // last is the final check, and lastOk the final successful one. Uptime counts two successes
    // out of three. Latency averages only the successes: (100 + 201) / 2, truncated, gives 150.
    // avgSeeders gives 9.5, not the 8.25 mean of the two successes.
    const ProviderHealth mixed({check(true, 100, 7.0), check(true, 201, 9.5), check(false, 9000)});
    ASSERT_TRUE(mixed.last());
    EXPECT_FALSE(mixed.last()->ok);
    ASSERT_TRUE(mixed.lastOk());
    EXPECT_EQ(mixed.lastOk()->ms, 201);
    EXPECT_DOUBLE_EQ(mixed.uptime(), 2.0 / 3.0);
    EXPECT_EQ(mixed.avgLatencyMs(), 150);
    EXPECT_EQ(mixed.avgSeeders(), 9.5);
}

TEST(ProviderHealth, ScoreAtBoundaries)
{
    // Converts an age in hours into a time before kNow; a negative age lies in the future.
    const auto hoursAgo = [](double hours) { return kNow.addMSecs(static_cast<qint64>(-hours * 3'600'000)); };
    struct Case {
        const char* what;
        QList<ProviderCheck> checks;
        int expected;
    };
    QList<ProviderCheck> tenPerfect;
    for (int i = 0; i < 10; ++i)
        tenPerfect.append(check(true, 300, 200.0, kNow));
    // Read as deductions from a perfect 100, the cases pin these rules. A newest item a week or
    // more old costs 15, and one in the future costs nothing. Latency up to 300 ms is free, and
    // the cost grows to 20 at 5300 ms or beyond, with 2800 ms costing 10 and 0 ms scored as the
    // slowest. No seeders cost 20, and 200 or more cost nothing. All-failed histories still score
    // 5.
    const Case cases[] = {
        {"every check failed", {check(false, 1000), check(false, 2000), check(false, 500)}, 5},
        {"ten perfect checks", tenPerfect, 100},
        {"newest item a week old", {check(true, 300, 200.0, hoursAgo(168))}, 85},
        {"newest item older than a week", {check(true, 300, 200.0, hoursAgo(500))}, 85},
        {"newest item in the future", {check(true, 300, 200.0, hoursAgo(-5))}, 100},
        {"slowest latency", {check(true, 5300, 200.0, kNow)}, 80},
        {"beyond slowest latency", {check(true, 9000, 200.0, kNow)}, 80},
        {"midway latency", {check(true, 2800, 200.0, kNow)}, 90},
        {"zero latency scores nothing", {check(true, 0, 200.0, kNow)}, 80},
        {"faster than 300 ms", {check(true, 10, 200.0, kNow)}, 100},
        {"half uptime, half rounds up", {check(false, 300), check(true, 300, 200.0, kNow)}, 78},
        {"42 hours and a bit", {check(true, 300, 200.0, hoursAgo(42.0 + 59.0 / 3600.0))}, 96},
        {"no seeders", {check(true, 300, 0.0, kNow)}, 80},
        {"more than 200 seeders", {check(true, 300, 5000.0, kNow)}, 100},
        {"20 seeders, no dates", {check(true, 300, 20.0)}, 81},
        {"damaged negative seeders", {check(true, 300, -5.0, kNow)}, 80},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ProviderHealth(k.checks).scoreAt(kNow), k.expected) << k.what;
}

TEST(ProviderHealth, Status)
{
    struct Case {
        const char* what;
        QList<ProviderCheck> checks;
        HealthStatus expected;
    };
    // A failed latest check gives offline after a single check or one success, and degraded after
    // two successes in a row. Otherwise a success of up to 4000 ms with uptime of at least 0.8 is
    // online. 4001 ms, or uptime 0.75, is degraded.
    const Case cases[] = {
        {"one success then a failure", {check(true, 300), check(false, 300)}, HealthStatus::offline},
        {"two successes then a failure", {check(true, 300), check(true, 300), check(false, 300)},
         HealthStatus::degraded},
        {"one success and two failures", {check(false, 300), check(true, 300), check(false, 300)},
         HealthStatus::offline},
        {"a single failure", {check(false, 300)}, HealthStatus::offline},
        {"4000 ms success", {check(true, 4000)}, HealthStatus::online},
        {"4001 ms success", {check(true, 4001)}, HealthStatus::degraded},
        {"uptime exactly 0.8",
         {check(false, 1), check(true, 1), check(true, 1), check(true, 1), check(true, 1)},
         HealthStatus::online},
        {"uptime 0.75", {check(false, 1), check(true, 1), check(true, 1), check(true, 1)}, HealthStatus::degraded},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ProviderHealth(k.checks).status(), k.expected) << k.what;
}
