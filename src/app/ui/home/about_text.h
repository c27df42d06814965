#pragma once

#include <QString>

namespace hl {

// The About box's rich text: what Harborline is, the engine it runs on, and
// the credits the shipped data asks for.
QString aboutText(const QString& engineName);

} // namespace hl
