/*
 * Reads JSON numbers into the two numeric types without throwing. integer takes signed, unsigned
 * and real values and saturates at the int64 bounds. real takes any number kind but drops NaN and
 * infinity.
 */
#include "utils/json_values.h"

#include <cmath>
#include <limits>

namespace hl::json_values {

std::optional<std::int64_t> integer(const nlohmann::ordered_json& value)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        // Unsigned values above the int64 maximum clamp to it instead of wrapping negative.
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(u);
    }
    if (!value.is_number_float())
        return std::nullopt;
    const double d = value.get<double>();
    if (!std::isfinite(d))
        return std::nullopt;
    constexpr double limit = 9223372036854775808.0;
    // The limit is one past the int64 maximum and is exact as a double. -limit equals the int64
    // minimum, so that value falls through to the cast.
    if (d >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (d < -limit)
        return std::numeric_limits<std::int64_t>::min();
    // Truncates toward zero: 3.9 gives 3, -3.9 gives -3.
    return static_cast<std::int64_t>(std::trunc(d));
}

std::optional<double> real(const nlohmann::ordered_json& value)
{
    if (!value.is_number())
        return std::nullopt;
    const double d = value.get<double>();
    // NaN and infinity would poison comparisons and cannot be written back.
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

} // namespace hl::json_values
