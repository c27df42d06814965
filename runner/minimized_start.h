#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;

namespace hl {

// Starts the window out of the way: hidden, then, once start-up is done,
// left in the tray when its item shows within a short wait, else minimized.
// Torrents that wait for the window (an add dialog) need it on screen, so
// they keep it minimized from the start.
class MinimizedStart : public QObject {
    Q_OBJECT
public:
    // How long the tray item may take to appear after start-up.
    static constexpr int kTrayWaitMs = 3000;
    static constexpr int kTrayPollMs = 50;

    MinimizedStart(QWidget& window, std::function<bool()> trayShown, int trayWaitMs = kTrayWaitMs,
                   QObject* parent = nullptr);

    // Puts the window away before start-up: minimized when something waits
    // for it, else not shown yet.
    void begin(bool waitsForWindow);
    // Start-up is done; trayExpected says whether a tray item may appear.
    void startUpDone(bool trayExpected);
    bool isSettled() const { return m_settled; }

signals:
    // The window is in its starting place: in the tray or minimized.
    void settled();

private:
    void check();
    void settle(bool inTray);

    QPointer<QWidget> m_window;
    std::function<bool()> m_trayShown;
    int m_trayWaitMs;
    QTimer* m_poll;
    int m_waitedMs = 0;
    bool m_settled = false;
};

} // namespace hl
