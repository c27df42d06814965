#pragma once

#include "models/schedule.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace hl {

// A torrent's own seeding rule. Without a goal the global goal applies; the
// upload cap (kB/s, 0 for none) applies once the torrent is complete.
struct SeedOverride {
    std::optional<SeedGoal> goal;
    double ratio = 2.0;
    std::int64_t hours = 24;
    std::int64_t uploadKBs = 0;

    // Lenient: a numeric "goal" outside 0-2 seeds indefinitely, a missing or
    // non-numeric one means none; other fields fall back to their defaults
    // when missing or not numbers.
    static SeedOverride fromJson(const nlohmann::ordered_json& map);
    // {"goal": index or null, "ratio", "hours", "uploadKBs"}
    nlohmann::ordered_json toJson() const;

    // "Stop at ratio 2.0 · max 50 kB/s up" and the like.
    QString summary() const;

    bool operator==(const SeedOverride&) const = default;
};

} // namespace hl
