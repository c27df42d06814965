#pragma once

#include "instance_message.h"
#include "open_request_sink.h"

#include <QObject>

namespace hl {

class InstanceServer;
class MainWindow;

// What the running instance does when the desktop turns to it again: a later
// launch's files and magnet links become open requests, what it could not
// take becomes an error notice, and the window comes back to the front.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(MainWindow& window, QObject* parent = nullptr);

    OpenRequestRouter& openRequests() { return m_openRequests; }

    // Follows later launches that reach this instance.
    void attach(InstanceServer& server);
    // This process's own arguments, parsed where they were given, with its
    // command line's choices (already checked). Returns every refused one:
    // those parsed so, and those beyond what start-up holds.
    QList<RefusedArgument> openArguments(const ParsedOpenArguments& parsed, const OpenChoices& choices = {});
    // Another launch's message; its arguments and save folder are checked
    // again here. The window comes forward unless that launch asked to
    // start minimized and nothing it gave waits for the window.
    void takeHandover(const instance_message::Handover& handover);
    // Shows and raises the window (tray activation, another launch).
    void reopen();

private:
    QList<RefusedArgument> open(const QList<OpenArgument>& accepted, const OpenChoices& choices,
                                QList<RefusedArgument> refused, qsizetype refusedCount);

    MainWindow& m_window;
    OpenRequestRouter m_openRequests;
};

} // namespace hl
