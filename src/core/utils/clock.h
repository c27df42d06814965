#pragma once

#include <QDateTime>

#include <functional>

namespace hl {

// Where controllers read the time from; tests pass a clock they control.
using Clock = std::function<QDateTime()>;

inline Clock systemClock()
{
    return [] { return QDateTime::currentDateTime(); };
}

} // namespace hl
