#pragma once

#include "open_arguments.h"

namespace hl {

// How a launch ends when it does not run the app to the end cleanly.
inline constexpr int kExitHandoverFailed = 1;
inline constexpr int kExitArgumentsRefused = 2;

// One line on the launching terminal (stderr), prefixed "Harborline: ".
void reportOnTerminal(const QString& message);
// A line per refused argument.
void reportRefusals(const QList<RefusedArgument>& refused);

} // namespace hl
