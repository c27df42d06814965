/*
 * Turns an exception into user-facing text and runs tasks without an awaiting caller. errorText
 * rethrows the exception to find its type. Engine, resolve and store-write errors carry their own
 * message, standard exceptions give what(), and anything else or a null pointer gives "Unknown
 * error". detach wraps a task so that its failure is caught and dropped.
 */
#include "state/error_text.h"

#include "engine/engine_models.h"
#include "services/atomic_file_writer.h"
#include "services/provider_client.h"

namespace hl {

QString errorText(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("Unknown error");
    // Rethrowing is the only way to recover the type from an exception_ptr. The specific types
    // come first because a later std::exception handler would otherwise catch any of them that
    // derive from it.
    try {
        std::rethrow_exception(error);
    } catch (const EngineException& e) {
        return e.message();
    } catch (const ResolveError& e) {
        return e.message();
    } catch (const StoreWriteError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

namespace {

QCoro::Task<void> runDetached(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

} // namespace

void detach(QCoro::Task<void> task)
{
    // The wrapper's own task object is not kept; the try/catch inside it drops any exception the
    // task throws.
    runDetached(std::move(task));
}

} // namespace hl
