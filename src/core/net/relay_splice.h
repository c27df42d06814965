#pragma once

#include "net/relay_socket.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace hl {

// Copies bytes both ways between two sockets until both directions have
// ended. When one side finishes sending, the other side's sending direction
// is closed after what is pending (a half-close), and the tunnel lives on
// for the other direction as long as traffic keeps moving. A side stops
// being read while the other side has more than highWater bytes waiting.
// Does not own the sockets.
class RelaySplice : public QObject {
    Q_OBJECT
public:
    RelaySplice(RelaySocket* first, RelaySocket* second, qsizetype highWater,
                std::chrono::milliseconds idleAfterHalfClose, std::function<void()> onFinished);

    void start();
    bool isFinished() const { return m_finished; }

private:
    void pump();
    void forward(RelaySocket* from, RelaySocket* to, bool& ended);
    void finish();

    RelaySocket* m_first;
    RelaySocket* m_second;
    qsizetype m_highWater;
    std::function<void()> m_onFinished;
    QTimer m_idleTimer;
    bool m_firstEnded = false;  // first → second
    bool m_secondEnded = false; // second → first
    bool m_finished = false;
};

} // namespace hl
