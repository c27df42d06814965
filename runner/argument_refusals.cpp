/*
 * Turns refused launch arguments into text for the user: a reason phrase, a terminal line per
 * argument, and one notice for a whole launch.
 */
#include "argument_refusals.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>

namespace hl {

QString refusalReasonText(RefusalReason reason)
{
    switch (reason) {
    case RefusalReason::notTorrentOrMagnet:
        return QCoreApplication::translate("ArgumentRefusals", "not a .torrent file or magnet link");
    case RefusalReason::tooLong:
        return QCoreApplication::translate("ArgumentRefusals", "longer than %1 characters")
            .arg(kMaxOpenArgumentLength);
    case RefusalReason::noSuchFile:
        return QCoreApplication::translate("ArgumentRefusals", "no such file");
    case RefusalReason::notAFile:
        return QCoreApplication::translate("ArgumentRefusals", "not a regular file");
    case RefusalReason::relativePath:
        return QCoreApplication::translate("ArgumentRefusals", "a relative path");
    case RefusalReason::notLocal:
        return QCoreApplication::translate("ArgumentRefusals", "not a file on this computer");
    case RefusalReason::tooMany:
        return QCoreApplication::translate("ArgumentRefusals", "too many items in one launch");
    }
    // Reached only for a value outside the enum, which gives an empty phrase.
    return {};
}

QString refusalLine(const RefusedArgument& refused)
{
    return QCoreApplication::translate("ArgumentRefusals", "Harborline: cannot open “%1”: %2")
        .arg(refused.shown, refusalReasonText(refused.reason));
}

AppNotice refusalNotice(const QList<RefusedArgument>& listed, qsizetype count)
{
    // An empty list falls back to a default-built entry instead of reading past the end.
    const RefusedArgument first = listed.isEmpty() ? RefusedArgument{} : listed.first();
    // The count never drops below the number listed; for example, count 3 with 2 listed gives
    // "Could not open 3 items, among them …".
    count = std::max(count, listed.size());
    const QString reason = refusalReasonText(first.reason);
    if (count <= 1) {
        const QString text = QCoreApplication::translate("ArgumentRefusals", "Could not open “%1”: %2.");
        return {text.arg(first.shown, reason), true};
    }
    // The %n plural form takes an int, so a larger count is clamped to INT_MAX.
    const int shownCount = static_cast<int>(std::min<qsizetype>(count, INT_MAX));
    const QString text = QCoreApplication::translate(
        "ArgumentRefusals", "Could not open %n items, among them “%1”: %2.", nullptr, shownCount);
    return {text.arg(first.shown, reason), true};
}

} // namespace hl
