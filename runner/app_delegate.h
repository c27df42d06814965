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
    // This process's own arguments, parsed where they were given. Returns
    // every refused one: those parsed so, and those beyond what start-up holds.
    QList<RefusedArgument> openArguments(const ParsedOpenArguments& parsed);
    // Another launch's message; its arguments are checked again here.
    void takeHandover(const instance_message::Handover& handover);
    // Shows and raises the window (tray activation, another launch).
    void reopen();

private:
    QList<RefusedArgument> open(const QList<OpenArgument>& accepted, QList<RefusedArgument> refused,
                                qsizetype refusedCount);

    MainWindow& m_window;
    OpenRequestRouter m_openRequests;
};

} // namespace hl
