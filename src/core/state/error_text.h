#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>

namespace hl {

// The user-facing text of the exception in flight (or the given one).
QString errorText(std::exception_ptr error = std::current_exception());

// Runs a task to completion without anyone awaiting it; a failure is dropped.
void detach(QCoro::Task<void> task);

} // namespace hl
