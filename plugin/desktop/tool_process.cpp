/*
 * Runs a helper program asynchronously and reports a single ToolOutcome, from whichever comes
 * first: a normal end, a failure to start or the time-out. The process is a child of the caller's
 * object and owns the timer. Standard input and error go to the null device, and standard output
 * is collected into a shared buffer of at most 64 KiB. A shared callback slot is emptied on the
 * first report, so later signals find nothing to call.
 */
#include "plugin/desktop/tool_process.h"

#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace hl::desktop {

namespace {

// A misbehaving helper must not fill memory; the answers we read are one line.
constexpr qint64 maxOutputBytes = 64 * 1024;

} // namespace

void runTool(const QString& program, const QStringList& arguments, int timeoutMs, QObject* parent,
             std::function<void(const ToolOutcome&)> done)
{
    auto* process = new QProcess(parent);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());

    // report() takes the callback out before calling it; after a time-out the kill still emits
    // finished(), which then finds the slot empty.
    auto pending = std::make_shared<std::function<void(const ToolOutcome&)>>(std::move(done));
    auto report = [pending](const ToolOutcome& outcome) {
        if (!*pending)
            return;
        auto callback = std::exchange(*pending, nullptr);
        callback(outcome);
    };

    auto output = std::make_shared<QByteArray>();
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process, output] {
        const QByteArray chunk = process->readAllStandardOutput();
        // Output beyond the cap is dropped: with 60 KiB already held, a 10 KiB chunk adds only its
        // first 4 KiB.
        if (output->size() < maxOutputBytes)
            output->append(chunk.left(maxOutputBytes - output->size()));
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, output, report](int exitCode, QProcess::ExitStatus exitStatus) {
                         const QByteArray rest = process->readAllStandardOutput();
                         if (output->size() < maxOutputBytes)
                             output->append(rest.left(maxOutputBytes - output->size()));
                         ToolOutcome outcome;
                         outcome.status = exitStatus == QProcess::NormalExit ? ToolOutcome::Status::Finished
                                                                             : ToolOutcome::Status::Crashed;
                         outcome.exitCode = exitCode;
                         outcome.output = *output;
                         report(outcome);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        // Other errors are followed by finished().
        if (error != QProcess::FailedToStart)
            return;
        // No finished() follows a failed start, so the process is deleted here.
        report(ToolOutcome{ToolOutcome::Status::FailedToStart, -1, {}});
        process->deleteLater();
    });

    auto* timer = new QTimer(process);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, process, [process, report] {
        report(ToolOutcome{ToolOutcome::Status::TimedOut, -1, {}});
        // A killed process ends at once; reaping it here keeps no child
        // behind if the parent goes away next. finished() deletes it.
        process->kill();
        process->waitForFinished(1000);
    });
    // A negative time-out becomes 0, so the timer fires as soon as the event loop runs it.
    timer->start(std::max(0, timeoutMs));
    process->start();
}

} // namespace hl::desktop
