#pragma once

// Lenient readers shared by the aggregator's records: a value of the wrong
// type counts as absent.

#include "utils/json_values.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace hl::provider_json {

inline const nlohmann::ordered_json* member(const nlohmann::ordered_json& map, const char* key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

inline std::optional<QString> text(const nlohmann::ordered_json& map, const char* key)
{
    const auto* value = member(map, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

inline std::optional<bool> flag(const nlohmann::ordered_json& map, const char* key)
{
    const auto* value = member(map, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

inline std::optional<std::int64_t> integer(const nlohmann::ordered_json& map, const char* key)
{
    const auto* value = member(map, key);
    return value ? json_values::integer(*value) : std::nullopt;
}

inline std::optional<double> real(const nlohmann::ordered_json& map, const char* key)
{
    const auto* value = member(map, key);
    return value ? json_values::real(*value) : std::nullopt;
}

// Stored times are whole milliseconds since the Unix epoch.
inline std::int64_t millis(const QDateTime& time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

inline std::optional<QDateTime> time(const nlohmann::ordered_json& map, const char* key)
{
    // Beyond year 9999 either way is junk, and too far out for date arithmetic.
    constexpr std::int64_t limit = 253402300800000;
    const auto ms = integer(map, key);
    if (!ms || *ms >= limit || *ms <= -limit)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms);
}

inline std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace hl::provider_json
