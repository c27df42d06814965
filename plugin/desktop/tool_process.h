#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace hl::desktop {

struct ToolOutcome {
    enum class Status { Finished, FailedToStart, TimedOut, Crashed };
    Status status = Status::FailedToStart;
    int exitCode = -1;
    QByteArray output;

    bool succeeded() const { return status == Status::Finished && exitCode == 0; }
};

// Runs a helper program with an argument list (never through a shell) without
// blocking, and reports once on the parent's thread. A program still running
// after the time-out is killed. Nothing is reported if the parent goes away.
void runTool(const QString& program, const QStringList& arguments, int timeoutMs, QObject* parent,
             std::function<void(const ToolOutcome&)> done);

} // namespace hl::desktop
