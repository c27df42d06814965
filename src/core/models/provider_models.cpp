/*
 * Converts provider configurations and fetch outcomes to and from JSON, and derives one provider's
 * health from its list of checks. The fromJson readers use the lenient helpers of provider_json,
 * so a missing or mistyped key keeps the field's default, while toJson writes the fields back.
 * ProviderHealth only reads its own copy of the list: last and lastOk pick from the end, uptime
 * and avgLatencyMs walk the whole list, and scoreAt and status combine those figures.
 */
#include "models/provider_models.h"

#include "models/provider_json_fields.h"

#include <algorithm>
#include <cmath>

namespace hl {

namespace provider_kind {

QString name(ProviderKind kind)
{
    // Any kind other than torznab is written as "rss", so name and parse round-trip for both
    // kinds.
    return kind == ProviderKind::torznab ? QStringLiteral("torznab") : QStringLiteral("rss");
}

ProviderKind parse(QStringView text)
{
    return text == u"torznab" ? ProviderKind::torznab : ProviderKind::rss;
}

} // namespace provider_kind

TorrentProvider TorrentProvider::fromJson(const Json& map)
{
    using namespace provider_json;
    TorrentProvider p;
    // Each field starts at the struct's default and value_or keeps it when the key is absent or
    // has the wrong type; for example "enabled": "yes" is a string, flag gives nullopt and enabled
    // stays true.
    p.id = text(map, "id").value_or(p.id);
    p.name = text(map, "name").value_or(p.name);
    // The kind changes only when "kind" is a string; every string other than "torznab" yields rss.
    if (const auto kind = text(map, "kind"))
        p.kind = provider_kind::parse(*kind);
    p.url = text(map, "url").value_or(p.url);
    p.apiKey = text(map, "apiKey").value_or(p.apiKey);
    p.categories = text(map, "categories").value_or(p.categories);
    p.enabled = flag(map, "enabled").value_or(p.enabled);
    p.followed = flag(map, "followed").value_or(p.followed);
    // The interval is taken as read, with no range check here.
    p.intervalMinutes = integer(map, "intervalMinutes").value_or(p.intervalMinutes);
    return p;
}

Json TorrentProvider::toJson() const
{
    using provider_json::utf8;
    Json out = Json::object();
    out["id"] = utf8(id);
    out["name"] = utf8(name);
    out["kind"] = utf8(provider_kind::name(kind));
    out["url"] = utf8(url);
    out["apiKey"] = utf8(apiKey);
    out["categories"] = utf8(categories);
    out["enabled"] = enabled;
    out["followed"] = followed;
    out["intervalMinutes"] = intervalMinutes;
    return out;
}

TorrentProvider TorrentProvider::copyWith(std::optional<bool> newEnabled, std::optional<bool> newFollowed) const
{
    // Copies every field, then replaces only the flags that were passed.
    TorrentProvider copy = *this;
    copy.enabled = newEnabled.value_or(enabled);
    copy.followed = newFollowed.value_or(followed);
    return copy;
}

ProviderCheck ProviderCheck::fromJson(const Json& map)
{
    using namespace provider_json;
    ProviderCheck c;
    // A missing or out-of-range "t" becomes the epoch rather than an invalid time, so time is
    // valid after every read.
    c.time = provider_json::time(map, "t").value_or(QDateTime::fromMSecsSinceEpoch(0));
    c.ok = flag(map, "ok").value_or(false);
    c.ms = integer(map, "ms").value_or(0);
    c.count = integer(map, "n").value_or(0);
    c.seeds = real(map, "seed").value_or(0.0);
    // newest and error stay empty when their keys are absent, and toJson then leaves those keys
    // out again.
    c.newest = provider_json::time(map, "new");
    c.error = text(map, "err");
    c.search = flag(map, "search").value_or(false);
    return c;
}

Json ProviderCheck::toJson() const
{
    using namespace provider_json;
    Json out = Json::object();
    out["t"] = millis(time);
    out["ok"] = ok;
    out["ms"] = ms;
    out["n"] = count;
    // NaN or infinite seeds are stored as 0.0 so the file holds a plain number.
    out["seed"] = std::isfinite(seeds) ? seeds : 0.0;
    if (newest)
        out["new"] = millis(*newest);
    if (error)
        out["err"] = utf8(*error);
    // "search" is written only when true; fromJson reads its absence as false, so the round trip
    // holds.
    if (search)
        out["search"] = true;
    return out;
}

ProviderHealth::ProviderHealth(QList<ProviderCheck> checks)
    : checks_(std::move(checks))
{
}

std::optional<ProviderCheck> ProviderHealth::last() const
{
    if (checks_.isEmpty())
        return std::nullopt;
    return checks_.last();
}

std::optional<ProviderCheck> ProviderHealth::lastOk() const
{
    // Walks from the newest check backwards, so the first ok entry found is the latest success.
    for (auto it = checks_.crbegin(); it != checks_.crend(); ++it) {
        if (it->ok)
            return *it;
    }
    return std::nullopt;
}

double ProviderHealth::uptime() const
{
    if (checks_.isEmpty())
        return 0.0;
    // Fraction of checks that succeeded; 3 ok out of 4 checks gives 0.75.
    const auto ok = std::count_if(checks_.cbegin(), checks_.cend(), [](const ProviderCheck& c) { return c.ok; });
    return static_cast<double>(ok) / static_cast<double>(checks_.size());
}

std::int64_t ProviderHealth::avgLatencyMs() const
{
    std::int64_t sum = 0;
    std::int64_t count = 0;
    for (const ProviderCheck& c : checks_) {
        // Failed checks are left out of the average, and integer division truncates: 100 ms and
        // 251 ms give 175.
        if (!c.ok)
            continue;
        sum += c.ms;
        ++count;
    }
    return count == 0 ? 0 : sum / count;
}

double ProviderHealth::avgSeeders() const
{
    const auto ok = lastOk();
    return ok ? ok->seeds : 0.0;
}

int ProviderHealth::score() const
{
    return scoreAt(QDateTime::currentDateTime());
}

int ProviderHealth::scoreAt(const QDateTime& now) const
{
    if (checks_.isEmpty())
        return 0;

    const std::int64_t latencyMs = avgLatencyMs();
    // Full marks up to 300 ms, then 1/5000 less per ms: 2800 ms gives 1 - 2500/5000 = 0.5, and
    // 5300 ms or more gives 0. An average of 0, meaning no successful check, scores 0.
    const double latency =
        latencyMs > 0 ? std::clamp(1.0 - static_cast<double>(latencyMs - 300) / 5000.0, 0.0, 1.0) : 0.0;

    // Negative means from a damaged file would make the logarithm undefined.
    const double meanSeeders = avgSeeders();
    // Log scale reaching 1 at 200 seeders: 200 gives log 201 / log 201 = 1, while 9 gives log 10 /
    // log 201 ≈ 0.43.
    const double seeders =
        meanSeeders > 0.0 ? std::clamp(std::log(meanSeeders + 1.0) / std::log(201.0), 0.0, 1.0) : 0.0;

    // 0.3 is the freshness used when no successful check carries a newest date.
    double freshness = 0.3;
    const auto ok = lastOk();
    if (ok && ok->newest) {
        // Age in whole minutes, falling linearly to 0 over 168 hours; 84 hours old gives 0.5, and
        // a date after now gives negative minutes, clamped to 1.
        const std::int64_t minutes = ok->newest->msecsTo(now) / 60000;
        freshness = std::clamp(1.0 - static_cast<double>(minutes) / 60.0 / 168.0, 0.0, 1.0);
    }

    // The weights sum to 1, so the total lies in 0-100; uptime 1, latency 0.5, seeders 0.43 and
    // freshness 0.3 give 45 + 10 + 8.6 + 4.5 = 68.1, rounded to 68.
    const double total = (0.45 * uptime() + 0.2 * latency + 0.2 * seeders + 0.15 * freshness) * 100.0;
    return std::isfinite(total) ? static_cast<int>(std::round(total)) : 0;
}

HealthStatus ProviderHealth::status() const
{
    if (checks_.isEmpty())
        return HealthStatus::unknown;
    const ProviderCheck& newest = checks_.last();
    if (!newest.ok)
        return uptime() < 0.5 || checks_.size() < 3 ? HealthStatus::offline : HealthStatus::degraded;
    // Online needs the newest check at 4000 ms or less and uptime of at least 0.8; 4 ok of 5
    // passes exactly.
    return newest.ms <= 4000 && uptime() >= 0.8 ? HealthStatus::online : HealthStatus::degraded;
}

} // namespace hl
