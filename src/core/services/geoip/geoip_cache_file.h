#pragma once

#include "models/geo_location.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

namespace hl {

// One answer of the web service: a location, or nothing for an address it
// could not place (which is an answer too), and when it arrived.
struct CachedPlace {
    std::optional<GeoLocation> location;
    std::int64_t timeMs = 0; // since 1970

    bool operator==(const CachedPlace&) const = default;
};

using GeoCache = QHash<QString, CachedPlace>;

namespace geoip_cache_file {

inline constexpr auto kFileName = "geoip_cache.json";
inline constexpr std::int64_t kMaxAgeMs = 30LL * 24 * 60 * 60 * 1000;
inline constexpr qsizetype kMaxEntries = 20000;
// Far above what kMaxEntries entries take; anything larger is not ours.
inline constexpr qint64 kMaxFileBytes = 32LL * 1024 * 1024;

// {address: {"t": milliseconds since 1970, "l": location or null}}. Entries
// older than kMaxAgeMs at `nowMs` are left out; a member that is not an
// object is skipped, a missing "t" reads 0 and an "l" that is not an object
// reads as an empty answer. Anything that is not a JSON object gives an
// empty cache.
GeoCache decode(const QByteArray& json, std::int64_t nowMs);
// The `limit` newest entries, oldest first.
QByteArray encode(const GeoCache& cache, qsizetype limit = kMaxEntries);

// Reads the file; missing, unreadable, oversized or malformed gives an empty cache.
GeoCache read(const QString& path, std::int64_t nowMs);

} // namespace geoip_cache_file

} // namespace hl
