#pragma once

#include "net/relay_kernel_pipe.h"
#include "net/relay_socket.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace hl {

// Copies bytes both ways between two sockets until both directions have
// ended. When one side finishes sending, the other side's sending direction
// is closed after what is pending (a half-close), and the tunnel lives on
// for the other direction as long as traffic keeps moving. A side stops
// being read while the other side has more than highWater bytes waiting.
// A direction that has carried a fair amount goes over to the kernel
// (RelayKernelPipe) once nothing of it is buffered in the relay; the same
// bounds hold there. Every socket event moves a bounded amount.
// Does not own the sockets.
class RelaySplice : public QObject {
    Q_OBJECT
public:
    RelaySplice(RelaySocket* first, RelaySocket* second, qsizetype highWater,
                std::chrono::milliseconds idleAfterHalfClose, std::function<void()> onFinished);
    ~RelaySplice() override;

    void start();
    bool isFinished() const { return m_finished; }
    // Directions the kernel moves now (0, 1 or 2).
    int kernelDirections() const;

private:
    struct Direction {
        Direction(RelaySocket* source, RelaySocket* target) : from(source), to(target) {}
        RelaySocket* from;
        RelaySocket* to;
        bool ended = false;
        qsizetype carried = 0; // through the relay's buffers
        std::unique_ptr<RelayKernelPipe> kernel;
    };

    void pump();
    void pumpKernel(Direction& direction);
    void forward(Direction& direction);
    void tryKernel(Direction& direction);
    void noteMoved(qsizetype bytes);
    void check();
    void finish();

    Direction m_forth; // first → second
    Direction m_back;  // second → first
    qsizetype m_highWater;
    std::function<void()> m_onFinished;
    QTimer m_idleTimer;
    bool m_finished = false;
};

} // namespace hl
