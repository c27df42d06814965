#pragma once

#include "net/relay_socket.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

namespace hl {

// Resolves a host name to addresses; throws (std::exception, what() in
// UTF-8) or answers an empty list when it cannot.
using RelayResolveHook = std::function<QCoro::Task<QList<QHostAddress>>(QString host)>;

// What a lookup by a resolve hook came to: addresses, or an error text.
struct RelayLookupResult {
    QList<QHostAddress> addresses;
    QString error;
};

// Runs the hook's lookup of host and hands its result to `done`.
QCoro::Task<void> runRelayLookup(RelayResolveHook hook, QString host, std::function<void(RelayLookupResult)> done);

// Starts a hook's lookup somewhere (on another thread, say) and calls
// `done` with its result on the session's thread, or never when that
// became impossible. A session waits for it no longer than its deadline.
using RelayLookupRunner =
    std::function<void(RelayResolveHook hook, QString host, std::function<void(RelayLookupResult)> done)>;

// Why a relayed connection failed, with the HTTP status its browser gets.
class RelayError : public std::exception {
public:
    enum class Kind { badGateway, gatewayTimeout, forbidden, badRequest, headerTooLarge, authenticationRequired, closed };
    RelayError(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}
    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QString m_text;
    QByteArray m_utf8;
};

struct DeleteLaterSocket {
    void operator()(RelaySocket* socket) const
    {
        if (socket != nullptr) {
            socket->close();
            socket->disconnect();
            socket->deleteLater();
        }
    }
};
using RelaySocketPtr = std::unique_ptr<RelaySocket, DeleteLaterSocket>;

// Lets one coroutine wait until woken or until a time-out. The resumption
// always comes from the event loop, never from inside whatever woke it, so
// the waiting code may freely destroy the object that woke it.
class RelayWaiter {
public:
    RelayWaiter();
    RelayWaiter(const RelayWaiter&) = delete;
    RelayWaiter& operator=(const RelayWaiter&) = delete;

    struct Awaiter {
        RelayWaiter& waiter;
        std::chrono::milliseconds timeout;
        bool await_ready() const noexcept { return waiter.m_woken; }
        void await_suspend(std::coroutine_handle<> handle);
        // True when woken, false when the time ran out.
        bool await_resume() noexcept;
    };
    Awaiter wait(std::chrono::milliseconds timeout) { return Awaiter{*this, timeout}; }
    void wake();

private:
    QTimer m_timer;
    std::coroutine_handle<> m_handle;
    bool m_woken = false;
};

// What one relayed connection's steps share: the waiter that the sockets
// and the name lookups wake, and the cancellation that stopping the relay
// raises. Owned through a shared pointer by the coroutine that runs the steps.
class RelaySession : public std::enable_shared_from_this<RelaySession> {
public:
    using Clock = std::chrono::steady_clock;

    RelaySession() = default;
    RelaySession(const RelaySession&) = delete;
    RelaySession& operator=(const RelaySession&) = delete;

    // Wakes the session whenever the socket has news.
    void watch(RelaySocket* socket);
    // Stops waking on socket news (the sockets are still closed by cancel()).
    void unwatchAll();
    void cancel();
    bool cancelled() const { return m_cancelled; }
    void wake() { m_waiter.wake(); }

    // Waits until ready() holds. Throws RelayError: `onTimeout` when the
    // deadline passes first, `closed` when the session is cancelled.
    QCoro::Task<void> waitUntil(std::function<bool()> ready, Clock::time_point deadline, RelayError onTimeout);

    QCoro::Task<void> waitConnected(RelaySocket* socket, Clock::time_point deadline, RelayError onTimeout);
    // Bytes up to and including the first empty line; at most maxBytes.
    QCoro::Task<QByteArray> readHead(RelaySocket* socket, qsizetype maxBytes, Clock::time_point deadline,
                                     RelayError onTimeout);
    QCoro::Task<QByteArray> readExact(RelaySocket* socket, qsizetype n, Clock::time_point deadline,
                                      RelayError onTimeout);
    // Waits until everything written has gone out (or the socket failed).
    QCoro::Task<void> waitFlushed(RelaySocket* socket, Clock::time_point deadline);

    // Addresses of a host: the literal itself, else the hook's answer, else
    // the system's lookup.
    QCoro::Task<QList<QHostAddress>> resolve(QString host, RelayResolveHook hook, Clock::time_point deadline);
    // Where hooks run; without a runner, right here on the session's thread.
    void setLookupRunner(RelayLookupRunner runner) { m_lookupRunner = std::move(runner); }

private:
    QCoro::Task<void> pause(Clock::time_point deadline, const RelayError& onTimeout);

    RelayWaiter m_waiter;
    QObject m_context; // every connection made for this session dies with it, before the waiter
    bool m_cancelled = false;
    QList<QPointer<RelaySocket>> m_watched;
    RelayLookupRunner m_lookupRunner;
};

} // namespace hl
