#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace hl::json_values {

// Any JSON number as a 64-bit integer, truncated toward zero; reals beyond
// the range saturate. Not a number (or not finite): nothing.
std::optional<std::int64_t> integer(const nlohmann::ordered_json& value);

// Any finite JSON number as a real; nothing for other kinds.
std::optional<double> real(const nlohmann::ordered_json& value);

} // namespace hl::json_values
