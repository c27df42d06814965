#pragma once

#include <QObject>

class QSocketNotifier;

namespace hl {

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the event loop, so a
// session logout or `kill` quits through the normal shutdown and the engine
// still saves its resume data. One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void readPending();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace hl
