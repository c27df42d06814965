/*
 * Implements the lenient readers. Each one looks the key up once and converts only when the stored
 * value already has the wanted kind; otherwise it returns the fallback or a zero value.
 */
#include "engine/channel_decode.h"

#include <cmath>
#include <limits>

namespace hl::decode {

QString text(const ChannelMap& map, QStringView key)
{
    return map.value(key).toText();
}

// An integer value passes through unchanged and only a real is truncated. Anything else, such as
// text holding digits, gives the fallback.
std::int64_t integerValue(const ChannelValue& value, std::int64_t fallback)
{
    if (value.isInt())
        return value.toInt();
    if (!value.isReal())
        return fallback;
    const double d = value.toReal();
    if (!std::isfinite(d))
        return fallback;
    // 2^63 is exactly representable; anything at or past it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (d >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (d < -limit)
        return std::numeric_limits<std::int64_t>::min();
    // Example: 3.9 gives 3 and -3.9 gives -3, because trunc rounds toward zero before the cast.
    // The range checks above keep that cast defined.
    return static_cast<std::int64_t>(std::trunc(d));
}

std::int64_t integer(const ChannelMap& map, QStringView key, std::int64_t fallback)
{
    const ChannelValue* v = map.find(key);
    return v ? integerValue(*v, fallback) : fallback;
}

double real(const ChannelMap& map, QStringView key)
{
    const ChannelValue& v = map.value(key);
    return v.isNumber() ? v.toReal() : 0.0;
}

bool boolean(const ChannelMap& map, QStringView key, bool fallback)
{
    const ChannelValue* v = map.find(key);
    return v && v->isBool() ? v->toBool() : fallback;
}

const ChannelMap& map(const ChannelMap& m, QStringView key)
{
    return m.value(key).toMap();
}

const ChannelList& list(const ChannelMap& m, QStringView key)
{
    return m.value(key).toList();
}

} // namespace hl::decode
