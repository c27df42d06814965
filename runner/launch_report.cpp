/*
 * Writes launch messages and refusal lines to stderr, one line each, with reportOnTerminal adding
 * a translated prefix.
 */
#include "launch_report.h"

#include "argument_refusals.h"

#include <QCoreApplication>

#include <cstdio>

namespace hl {

namespace {

void writeLine(const QString& line)
{
    // Encoded for the terminal's locale and flushed at once, so the line shows even when the
    // process exits right after.
    const QByteArray bytes = (line + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

void reportOnTerminal(const QString& message)
{
    writeLine(QCoreApplication::translate("LaunchReport", "Harborline: %1").arg(message));
}

void reportRefusals(const QList<RefusedArgument>& refused)
{
    for (const RefusedArgument& argument : refused)
        writeLine(refusalLine(argument));
}

} // namespace hl
