/*
 * Exercises FollowRule, a saved filter that decides whether a FeedItem is picked up. matches()
 * combines the enabled switch, a title pattern given as words or as a regular expression, and
 * comma-separated exclude terms. It also weighs a provider list, a seeder minimum, a size cap in
 * MiB and an optional onlyNewSince cut-off. toJson and fromJson keep the rule in a fixed-order
 * JSON form and read damaged fields back as defaults.
 */
#include "models/provider_models.h"

#include <gtest/gtest.h>

using namespace hl;

namespace {

// A seeder count of -1 and a size of 0 act as unknown values here, and the provider is p1 unless
// one is given.
FeedItem item(const QString& title, int seeders = -1, std::int64_t size = 0, const QString& providerId = QStringLiteral("p1"))
{
    FeedItem i;
    i.providerId = providerId;
    i.providerName = QStringLiteral("Provider");
    i.title = title;
    i.magnet = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
    i.seeders = seeders;
    i.size = size;
    return i;
}

FollowRule rule(const QString& pattern)
{
    FollowRule r;
    r.id = QStringLiteral("r1");
    r.name = QStringLiteral("Rule");
    r.pattern = pattern;
    return r;
}

} // namespace

TEST(FollowRule, StoredForm)
{
    FollowRule r = rule(QStringLiteral("ubuntu desktop"));
    r.exclude = QStringLiteral("beta");
    r.providerIds = {QStringLiteral("a"), QStringLiteral("b")};
    r.minSeeders = 5;
    r.maxSizeMB = 700;
    r.savePath = QStringLiteral("/downloads/iso");
    r.label = QStringLiteral("iso");
    r.startPaused = true;
    r.enabled = false;
    // Keys are written in a fixed order. onlyNewSince and onePerEpisode do not appear in this dump
    // while they are unset, and a default rule also round-trips.
    EXPECT_EQ(r.toJson().dump(),
              R"({"id":"r1","name":"Rule","pattern":"ubuntu desktop","useRegex":false,"exclude":"beta",)"
              R"("providerIds":["a","b"],"minSeeders":5,"maxSizeMB":700,"savePath":"/downloads/iso",)"
              R"("label":"iso","startPaused":true,"enabled":false})");
    EXPECT_EQ(FollowRule::fromJson(r.toJson()), r);
    EXPECT_EQ(FollowRule::fromJson(FollowRule{}.toJson()), FollowRule{});

    r.onlyNewSince = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000);
    r.onePerEpisode = true;
    const auto stored = r.toJson();
    // The cut-off is stored as milliseconds since the epoch.
    EXPECT_EQ(stored["onlyNewSince"], 1'750'000'000'000);
    EXPECT_EQ(stored["onePerEpisode"], true);
    EXPECT_EQ(FollowRule::fromJson(stored), r);
}

TEST(FollowRule, ReadsLeniently)
{
    struct Case {
        const char* text;
        QStringList providerIds;
        std::int64_t minSeeders;
        std::int64_t maxSizeMB;
        bool useRegex;
        bool enabled;
        bool onePerEpisode;
        bool onlyNew;
    };
    // The defaults are enabled on and everything else off or zero. Each field only accepts its own
    // JSON type: a string for providerIds, a number written as a string, 1 or 0 for a bool, and a
    // text date are all ignored. Non-string list entries are dropped, and fractional numbers
    // truncate toward zero.
    const Case cases[] = {
        {R"({})", {}, 0, 0, false, true, false, false},
        {R"(42)", {}, 0, 0, false, true, false, false},
        {R"({"providerIds":"a"})", {}, 0, 0, false, true, false, false},
        {R"({"providerIds":["a",1,null,"b",["c"]]})", {QStringLiteral("a"), QStringLiteral("b")}, 0, 0, false, true,
         false, false},
        {R"({"minSeeders":9.9,"maxSizeMB":700.5})", {}, 9, 700, false, true, false, false},
        {R"({"minSeeders":"9","maxSizeMB":true})", {}, 0, 0, false, true, false, false},
        {R"({"useRegex":"true","enabled":0})", {}, 0, 0, false, true, false, false},
        {R"({"useRegex":true,"enabled":false})", {}, 0, 0, true, false, false, false},
        {R"({"onePerEpisode":1,"onlyNewSince":"today"})", {}, 0, 0, false, true, false, false},
        {R"({"onePerEpisode":true,"onlyNewSince":1000})", {}, 0, 0, false, true, true, true},
    };
    for (const Case& k : cases) {
        const FollowRule r = FollowRule::fromJson(nlohmann::ordered_json::parse(k.text));
        EXPECT_EQ(r.providerIds, k.providerIds) << k.text;
        EXPECT_EQ(r.minSeeders, k.minSeeders) << k.text;
        EXPECT_EQ(r.maxSizeMB, k.maxSizeMB) << k.text;
        EXPECT_EQ(r.useRegex, k.useRegex) << k.text;
        EXPECT_EQ(r.enabled, k.enabled) << k.text;
        EXPECT_EQ(r.onePerEpisode, k.onePerEpisode) << k.text;
        EXPECT_EQ(r.onlyNewSince.has_value(), k.onlyNew) << k.text;
        EXPECT_TRUE(r.pattern.isEmpty() && r.name.isEmpty() && r.savePath.isEmpty()) << k.text;
    }
}

TEST(FollowRule, MatchesTitles)
{
    struct Case {
        const char* pattern;
        bool useRegex;
        const char* exclude;
        const char* title;
        bool expected;
    };
    // Plain patterns split into words at any Unicode white space. A title matches when every word
    // occurs in it, in any order and ignoring case, accented letters included. A blank pattern
    // matches nothing. Exclude terms are comma separated and trimmed, blank ones are skipped, and
    // any one found rejects the title, as "rc" does inside "ubuntu-rc1".
    const Case cases[] = {
        {"ubuntu desktop", false, "", "Ubuntu-24.04-desktop-amd64", true},
        {"DESKTOP ubuntu", false, "", "ubuntu 24.04 Desktop", true},
        {"ubuntu server", false, "", "Ubuntu 24.04 Desktop", false},
        {"  ubuntu   ", false, "", "Ubuntu 24.04", true},
        {"   ", false, "", "Ubuntu 24.04", false},
        {"", false, "", "Ubuntu 24.04", false},
        // Words split at any Unicode white space: no-break, ideographic, thin.
        {"ubuntu\u00a0desktop", false, "", "Ubuntu 24.04 Desktop", true},
        {"ubuntu\u3000desktop", false, "", "Ubuntu 24.04 Desktop", true},
        {"ubuntu\u2009\tdesktop", false, "", "Ubuntu 24.04 Desktop", true},
        {"\u00a0\u2003", false, "", "Ubuntu 24.04", false},
        {"débian", false, "", "DÉBIAN 12", true},
        {"ubuntu", false, "beta, ,rc", "Ubuntu 25.04 Beta", false},
        {"ubuntu", false, "beta, ,rc", "ubuntu-rc1", false},
        {"ubuntu", false, "beta, ,rc", "Ubuntu 24.04", true},
        {"ubuntu", false, " BETA\u00a0", "Ubuntu 25.04 beta", false},
        {"ubuntu", false, ",,", "Ubuntu 24.04", true},
        {R"(ubuntu\s+2[45]\.04)", true, "", "UBUNTU 24.04 desktop", true},
        {R"(^desktop)", true, "", "Ubuntu desktop", false},
        {R"(desktop$)", true, "", "Ubuntu desktop", true},
        {"(", true, "", "(", false},
        {"[a-", true, "", "a", false},
        {"  ubuntu", true, "", "Ubuntu", false},
        {"  ubuntu", true, "", "x  ubuntu", true},
        {"ubuntu", true, "desktop", "Ubuntu desktop", false},
    };
    for (const Case& k : cases) {
        FollowRule r = rule(QString::fromUtf8(k.pattern));
        r.useRegex = k.useRegex;
        r.exclude = QString::fromUtf8(k.exclude);
        // Regular expressions also ignore case but are not trimmed, so leading spaces must occur
        // in the title. An invalid expression matches nothing, and exclude terms still apply.
        EXPECT_EQ(r.matches(item(QString::fromUtf8(k.title))), k.expected) << k.pattern << " / " << k.title;
    }
}

TEST(FollowRule, MatchesSeedersSizeProvidersAndSwitch)
{
    // 700 MiB in bytes is 700 × 1,048,576. The inclusive cap compares an item's bytes with
    // maxSizeMB times that factor.
    constexpr std::int64_t mib700 = 734'003'200;
    struct Case {
        const char* what;
        std::int64_t minSeeders;
        std::int64_t maxSizeMB;
        QStringList providerIds;
        bool enabled;
        FeedItem candidate;
        bool expected;
    };
    const QString title = QStringLiteral("Ubuntu 24.04");
    // A seeder count of -1 is unknown and passes. The minimum is inclusive, so 10 of 10 passes and
    // 9 fails. A size of zero or less is unknown and passes. The cap is inclusive, a cap of zero
    // or less means none, and int64 max does not overflow. An empty provider list admits every
    // provider, and a disabled rule matches nothing.
    const Case cases[] = {
        {"unknown seeders pass", 10, 0, {}, true, item(title, -1), true},
        {"too few seeders", 10, 0, {}, true, item(title, 9), false},
        {"exactly enough seeders", 10, 0, {}, true, item(title, 10), true},
        {"zero seeders known", 1, 0, {}, true, item(title, 0), false},
        {"no seeder minimum", 0, 0, {}, true, item(title, 0), true},
        {"size at the limit", 0, 700, {}, true, item(title, -1, mib700), true},
        {"size one byte over", 0, 700, {}, true, item(title, -1, mib700 + 1), false},
        {"unknown size", 0, 700, {}, true, item(title, -1, 0), true},
        {"negative size", 0, 700, {}, true, item(title, -1, -5), true},
        {"no size limit", 0, 0, {}, true, item(title, -1, mib700 * 100), true},
        {"negative limit means none", 0, -1, {}, true, item(title, -1, mib700 * 100), true},
        {"huge limit", 0, std::numeric_limits<std::int64_t>::max(), {}, true, item(title, -1, mib700), true},
        {"watched provider", 0, 0, {QStringLiteral("p1"), QStringLiteral("p2")}, true, item(title, -1, 0, QStringLiteral("p2")), true},
        {"other provider", 0, 0, {QStringLiteral("p1")}, true, item(title, -1, 0, QStringLiteral("p3")), false},
        {"disabled rule", 0, 0, {}, false, item(title), false},
    };
    for (const Case& k : cases) {
        FollowRule r = rule(QStringLiteral("ubuntu"));
        r.minSeeders = k.minSeeders;
        r.maxSizeMB = k.maxSizeMB;
        r.providerIds = k.providerIds;
        r.enabled = k.enabled;
        EXPECT_EQ(r.matches(k.candidate), k.expected) << k.what;
    }
}

TEST(FollowRule, OnlyNewItemsSkipsThoseDatedBeforeTheRuleWasSaved)
{
    const QDateTime saved = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000);
    FollowRule r = rule(QStringLiteral("ubuntu"));
    r.onlyNewSince = saved;
    // The choice survives a save and a reload.
    const FollowRule reloaded = FollowRule::fromJson(nlohmann::ordered_json::parse(r.toJson().dump()));
    // ASSERT stops the test here, because every check below uses the reloaded rule.
    ASSERT_EQ(reloaded, r);

    FeedItem older = item(QStringLiteral("Ubuntu 24.04"));
    older.published = saved.addSecs(-60);
    FeedItem newer = older;
    newer.published = saved.addSecs(60);
    FeedItem atSave = older;
    atSave.published = saved;
    const FeedItem undated = item(QStringLiteral("Ubuntu 24.04"));

    // Items published strictly before the cut-off are rejected. Those at or after it pass, and so
    // do undated ones. A rule without a cut-off accepts any date.
    EXPECT_FALSE(reloaded.matches(older));
    EXPECT_TRUE(reloaded.matches(newer));
    EXPECT_TRUE(reloaded.matches(atSave));
    EXPECT_TRUE(reloaded.matches(undated));
    EXPECT_TRUE(rule(QStringLiteral("ubuntu")).matches(older));
}
