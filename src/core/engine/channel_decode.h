#pragma once

#include "channel/channel_value.h"

#include <cstdint>

// Lenient readers shared by every record decoder: a missing key or a value of
// the wrong kind gives the field's default, never an error.
namespace hl::decode {

QString text(const ChannelMap& map, QStringView key);
// Any number, truncated toward zero. A non-finite real (NaN, infinity) gives
// the default; a finite real beyond the 64-bit range saturates at its bound.
std::int64_t integer(const ChannelMap& map, QStringView key, std::int64_t fallback = 0);
std::int64_t integerValue(const ChannelValue& value, std::int64_t fallback = 0);
double real(const ChannelMap& map, QStringView key);
bool boolean(const ChannelMap& map, QStringView key, bool fallback = false);
const ChannelMap& map(const ChannelMap& map, QStringView key);
const ChannelList& list(const ChannelMap& map, QStringView key);

} // namespace hl::decode
