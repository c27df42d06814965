#pragma once

#include "utils/wait_for.h"

#include <utility>

namespace hl::test {

// Runs the Qt event loop until the task completes and answers its result
// (rethrowing its exception).
template <typename T>
T await(QCoro::Task<T>&& task)
{
    return hl::waitFor(std::move(task));
}

inline void await(QCoro::Task<void>&& task)
{
    hl::waitFor(std::move(task));
}

} // namespace hl::test
