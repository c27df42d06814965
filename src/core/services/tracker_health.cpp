/*
 * Converts a tracker probe's health record to and from a JSON object. Reading keeps only members
 * of the expected kind, and writing emits all four keys with null for absent values.
 */
#include "services/tracker_health.h"

#include "utils/json_values.h"

namespace hl {

TrackerHealth TrackerHealth::fromJson(const nlohmann::ordered_json& map)
{
    TrackerHealth health;
    // The epoch is preset, so a missing, non-integer or invalid "at" reads as 1970.
    health.at = QDateTime::fromMSecsSinceEpoch(0);
    if (!map.is_object())
        return health;
    if (const auto it = map.find("ok"); it != map.end() && it->is_boolean())
        health.ok = it->get<bool>();
    if (const auto it = map.find("ms"); it != map.end())
        health.ms = json_values::integer(*it);
    if (const auto it = map.find("error"); it != map.end() && it->is_string())
        health.error = QString::fromStdString(it->get<std::string>());
    // A floating-point "at" fails is_number_integer and is ignored.
    if (const auto it = map.find("at"); it != map.end() && it->is_number_integer()) {
        if (const std::optional<std::int64_t> ms = json_values::integer(*it)) {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(*ms);
            if (at.isValid())
                health.at = at;
        }
    }
    return health;
}

nlohmann::ordered_json TrackerHealth::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ok"] = ok ? nlohmann::ordered_json(*ok) : nlohmann::ordered_json(nullptr);
    out["ms"] = ms ? nlohmann::ordered_json(*ms) : nlohmann::ordered_json(nullptr);
    out["error"] = error ? nlohmann::ordered_json(error->toStdString()) : nlohmann::ordered_json(nullptr);
    // An invalid time is written as 0, which fromJson reads back as the epoch.
    out["at"] = at.isValid() ? at.toMSecsSinceEpoch() : std::int64_t(0);
    return out;
}

} // namespace hl
