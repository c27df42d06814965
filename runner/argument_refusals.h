#pragma once

#include "open_arguments.h"

#include "models/app_notice.h"

namespace hl {

// Why an argument was refused, as a phrase for the user.
QString refusalReasonText(RefusalReason reason);

// The launching terminal's line for one refused argument.
QString refusalLine(const RefusedArgument& refused);

// The running window's error notice for one launch's refusals: it names the
// first of listed (which must not be empty) and counts all of them (count,
// at least listed's size).
AppNotice refusalNotice(const QList<RefusedArgument>& listed, qsizetype count);

} // namespace hl
