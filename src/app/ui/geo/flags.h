#pragma once

#include <QString>

namespace hl {

// The flag of a two-letter country code as a pair of Unicode regional
// indicator symbols ("NL" gives the Dutch flag); any other code gives the
// globe symbol.
QString flagEmoji(const QString& code);

} // namespace hl
