#pragma once

#include "open_request_sink.h"

#include <QObject>
#include <QStringList>

namespace hl {

class InstanceServer;
class MainWindow;

// What the running instance does when the desktop turns to it again: a later
// launch's files and magnet links become open requests and the window comes
// back to the front.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(MainWindow& window, QObject* parent = nullptr);

    OpenRequestRouter& openRequests() { return m_openRequests; }

    // Follows later launches that reach this instance.
    void attach(InstanceServer& server);
    // Arguments given to this process or handed over by another launch.
    void openArguments(const QStringList& arguments, const QString& baseDir);
    // Shows and raises the window (tray activation, another launch).
    void reopen();

private:
    MainWindow& m_window;
    OpenRequestRouter m_openRequests;
};

} // namespace hl
