#pragma once

#include <QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <utility>

namespace hl {

// Runs a nested event loop until the task completes and answers its result,
// rethrowing its exception. (QCoro's own waitFor never returns when the
// awaited task throws.) For tests and for the last step before exit only.
template <typename T>
T waitFor(QCoro::Task<T>&& task)
{
    QEventLoop loop;
    bool running = true;
    std::optional<T> result;
    std::exception_ptr error;
    auto runner = [&](QCoro::Task<T> awaited) -> QCoro::Task<void> {
        try {
            result.emplace(co_await awaited);
        } catch (...) {
            error = std::current_exception();
        }
        running = false;
        loop.quit();
    };
    runner(std::move(task));
    if (running)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void waitFor(QCoro::Task<void>&& task)
{
    QEventLoop loop;
    bool running = true;
    std::exception_ptr error;
    auto runner = [&](QCoro::Task<void> awaited) -> QCoro::Task<void> {
        try {
            co_await awaited;
        } catch (...) {
            error = std::current_exception();
        }
        running = false;
        loop.quit();
    };
    runner(std::move(task));
    if (running)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

} // namespace hl
