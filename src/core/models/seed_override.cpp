/*
 * Reads and writes a torrent's own seeding override as JSON and renders it as a short line of
 * text. fromJson starts from the defaults and replaces only fields whose values read as numbers;
 * toJson writes every field, with a null goal for none.
 */
#include "models/seed_override.h"

#include "utils/json_values.h"

#include <cmath>

namespace hl {

namespace {

// Gives null when the value is not an object or lacks the key, so callers need no type check
// first.
const nlohmann::ordered_json* member(const nlohmann::ordered_json& map, const char* key)
{
    if (!map.is_object())
        return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

QString ratioText(double ratio)
{
    // Whole ratios show one decimal and others two: 2 gives "2.0" and 1.5 gives "1.50"; non-finite
    // values take two.
    const bool whole = std::isfinite(ratio) && std::trunc(ratio) == ratio;
    return QString::number(ratio, 'f', whole ? 1 : 2);
}

} // namespace

SeedOverride SeedOverride::fromJson(const nlohmann::ordered_json& map)
{
    SeedOverride o;
    if (const auto* goal = member(map, "goal"); goal && goal->is_number()) {
        const std::optional<std::int64_t> index = json_values::integer(*goal);
        // A numeric goal that does not read as an integer in 0-2 becomes indefinitely rather than
        // none; 7 gives indefinitely.
        o.goal = index && *index >= 0 && *index <= 2 ? static_cast<SeedGoal>(*index) : SeedGoal::indefinitely;
    }
    if (const auto* ratio = member(map, "ratio"))
        o.ratio = json_values::real(*ratio).value_or(o.ratio);
    if (const auto* hours = member(map, "hours"))
        o.hours = json_values::integer(*hours).value_or(o.hours);
    if (const auto* upload = member(map, "uploadKBs"))
        o.uploadKBs = json_values::integer(*upload).value_or(o.uploadKBs);
    return o;
}

nlohmann::ordered_json SeedOverride::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (goal)
        out["goal"] = static_cast<int>(*goal);
    else
        out["goal"] = nullptr;
    // A non-finite ratio is written as the default 2.0.
    out["ratio"] = std::isfinite(ratio) ? ratio : 2.0;
    out["hours"] = hours;
    out["uploadKBs"] = uploadKBs;
    return out;
}

QString SeedOverride::summary() const
{
    QString text;
    if (!goal) {
        text = QStringLiteral("Global goal");
    } else {
        switch (*goal) {
        case SeedGoal::indefinitely:
            text = QStringLiteral("Seed indefinitely");
            break;
        case SeedGoal::ratio:
            text = QStringLiteral("Stop at ratio ") + ratioText(ratio);
            break;
        case SeedGoal::time:
            text = QStringLiteral("Stop after ") + QString::number(hours) + QStringLiteral(" h");
            break;
        }
    }
    // The cap is appended only from 1 kB/s up, so 0 or negative shows nothing; a time goal with 50
    // reads "Stop after 24 h · max 50 kB/s up".
    if (uploadKBs >= 1)
        text += QStringLiteral(" · max ") + QString::number(uploadKBs) + QStringLiteral(" kB/s up");
    return text;
}

} // namespace hl
