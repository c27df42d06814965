#include "app/ui/geo/flags.h"

namespace hl {

namespace {
// 'A' + this offset is REGIONAL INDICATOR SYMBOL LETTER A (U+1F1E6).
constexpr char32_t kRegionalIndicatorOffset = 127397;
} // namespace

QString flagEmoji(const QString& code)
{
    if (code.size() != 2)
        return QStringLiteral("\U0001F310");
    const QString upper = code.toUpper();
    const char32_t flag[2] = {char32_t(upper.at(0).unicode()) + kRegionalIndicatorOffset,
                              char32_t(upper.at(1).unicode()) + kRegionalIndicatorOffset};
    return QString::fromUcs4(flag, 2);
}

} // namespace hl
