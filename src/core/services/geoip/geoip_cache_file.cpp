/*
 * Converts the cache of web-service answers to and from its JSON file. decode drops members that
 * are stale or not objects, encode keeps only the newest entries by arrival time, and read refuses
 * oversized files before decoding.
 */
#include "services/geoip/geoip_cache_file.h"

#include "utils/json_values.h"

#include <QFile>

#include <algorithm>
#include <utility>
#include <vector>

namespace hl::geoip_cache_file {

GeoCache decode(const QByteArray& json, std::int64_t nowMs)
{
    // A plain (sorted) object: an insertion-ordered one looks every key up
    // on insertion, which makes 20,000 entries quadratic.
    const nlohmann::json root = nlohmann::json::parse(json.constBegin(), json.constEnd(), nullptr, false);
    GeoCache cache;
    // With exceptions off, a parse failure yields a discarded value, which is not an object, so
    // bad JSON gives an empty cache.
    if (!root.is_object())
        return cache;
    cache.reserve(qsizetype(root.size()));
    for (const auto& [key, value] : root.items()) {
        if (!value.is_object())
            continue;
        const auto t = value.find("t");
        // A missing or unreadable t becomes 0; such an entry is older than kMaxAgeMs at any clock
        // past January 1970 and is dropped next.
        const std::int64_t time = t == value.end() ? 0 : json_values::integer(*t).value_or(0);
        // kMaxAgeMs is 2,592,000,000 ms (30 days); a t in the future gives a negative age and is
        // kept.
        if (nowMs - time > kMaxAgeMs)
            continue;
        CachedPlace place;
        place.timeMs = time;
        if (const auto l = value.find("l"); l != value.end() && l->is_object())
            place.location = GeoLocation::fromJson(nlohmann::ordered_json(*l));
        cache.insert(QString::fromStdString(key), std::move(place));
    }
    return cache;
}

QByteArray encode(const GeoCache& cache, qsizetype limit)
{
    std::vector<std::pair<std::int64_t, GeoCache::const_iterator>> byTime;
    byTime.reserve(std::size_t(cache.size()));
    for (auto it = cache.cbegin(); it != cache.cend(); ++it)
        byTime.emplace_back(it->timeMs, it);
    std::stable_sort(byTime.begin(), byTime.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A negative limit keeps nothing; 25 entries with limit 20 give keep 20 and first 5, so the 5
    // oldest are left out.
    const std::size_t keep = std::min(byTime.size(), std::size_t(std::max<qsizetype>(0, limit)));
    const std::size_t first = byTime.size() - keep;

    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    // The keys come from a map, so they are distinct: append without the
    // ordered object's look-up of every key.
    auto& members = static_cast<nlohmann::ordered_json::object_t::Container&>(
        root.get_ref<nlohmann::ordered_json::object_t&>());
    members.reserve(keep);
    for (std::size_t i = first; i < byTime.size(); ++i) {
        const CachedPlace& place = byTime[i].second.value();
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["t"] = place.timeMs;
        entry["l"] = place.location ? place.location->toJson() : nlohmann::ordered_json(nullptr);
        members.emplace_back(byTime[i].second.key().toStdString(), std::move(entry));
    }
    return QByteArray::fromStdString(root.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

GeoCache read(const QString& path, std::int64_t nowMs)
{
    QFile file(path);
    // Checked again after reading at most one byte past the limit, in case the file grew after
    // open.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return {};
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return {};
    return decode(bytes, nowMs);
}

} // namespace hl::geoip_cache_file
