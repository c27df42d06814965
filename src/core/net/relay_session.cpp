/*
 * Implements the waiting primitives shared by the steps of one relayed connection. Every wait goes
 * through pause(): it checks cancellation and the deadline, then suspends on the single
 * RelayWaiter. Socket activity, lookup completions and cancel() all wake that waiter. After
 * resuming, each caller re-tests its own condition, so spurious wakes and step-wise timeouts do no
 * harm. readHead and readExact consume bytes from a socket's received buffer. resolve() brings
 * either a resolve hook or the system lookup into the same wake-and-recheck loop. Failures surface
 * as RelayError, whose kind selects the browser's HTTP answer.
 */
#include "net/relay_session.h"

#include <QCoreApplication>
#include <QHostInfo>

#include <algorithm>
#include <utility>

namespace hl {

namespace {

// Shared between the lookup callback and the waiting coroutine, so a callback that arrives after
// the coroutine has given up still writes into a live object.
struct LookupOutcome {
    bool done = false;
    QList<QHostAddress> addresses;
    QString error;
};

QString tr(const char* text)
{
    return QCoreApplication::translate("LocalWebProxy", text);
}

} // namespace

// Exceptions from the hook become an error text instead of escaping, so done runs once after the
// hook's task finishes, whether it returned or threw.
QCoro::Task<void> runRelayLookup(RelayResolveHook hook, QString host, std::function<void(RelayLookupResult)> done)
{
    RelayLookupResult result;
    try {
        result.addresses = co_await hook(host);
    } catch (const std::exception& error) {
        result.error = QString::fromUtf8(error.what());
    } catch (...) {
        result.error = tr("Name lookup failed");
    }
    done(std::move(result));
}

RelayWaiter::RelayWaiter()
{
    m_timer.setSingleShot(true);
    // The timer is the only place a waiting coroutine resumes. The handle is cleared first, so a
    // later timeout or wake cannot resume it twice.
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        const auto handle = std::exchange(m_handle, {});
        if (handle)
            handle.resume();
    });
}

void RelayWaiter::Awaiter::await_suspend(std::coroutine_handle<> handle)
{
    waiter.m_handle = handle;
    // Long waits are taken in steps; the waiting code checks its deadline again.
    constexpr qint64 kLongestStep = 3600 * 1000;
    // The timeout is clamped to the range from 0 to one hour. For example, a five-hour wait
    // resumes after one hour; pause's caller loops, and the next pause recomputes the time left.
    waiter.m_timer.start(int(std::clamp<qint64>(timeout.count(), 0, kLongestStep)));
}

bool RelayWaiter::Awaiter::await_resume() noexcept
{
    // Clearing the flag keeps a wake that was already consumed from making the next wait complete
    // at once.
    return std::exchange(waiter.m_woken, false);
}

void RelayWaiter::wake()
{
    // A wake with no waiter only sets the flag, which makes the next wait's await_ready true. With
    // a waiter, a zero timer makes the event loop do the resuming.
    m_woken = true;
    if (m_handle)
        m_timer.start(0);
}

void RelaySession::watch(RelaySocket* socket)
{
    m_watched.append(socket);
    // m_context is the receiver, so this connection is dropped when the session is destroyed.
    QObject::connect(socket, &RelaySocket::activity, &m_context, [this] { m_waiter.wake(); });
}

void RelaySession::unwatchAll()
{
    // QPointer entries turn null once their socket is deleted, hence the check.
    for (const auto& socket : std::as_const(m_watched)) {
        if (socket)
            QObject::disconnect(socket, &RelaySocket::activity, &m_context, nullptr);
    }
}

void RelaySession::cancel()
{
    // The flag is set before the sockets close, so the step woken by their activity throws closed
    // from pause.
    m_cancelled = true;
    for (const auto& socket : std::as_const(m_watched)) {
        if (socket)
            socket->close();
    }
    m_waiter.wake();
}

QCoro::Task<void> RelaySession::pause(Clock::time_point deadline, const RelayError& onTimeout)
{
    if (m_cancelled)
        throw RelayError(RelayError::Kind::closed, tr("The relay was stopped"));
    // The cast truncates to whole milliseconds, so a deadline less than 1 ms away already counts
    // as passed.
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining.count() <= 0)
        throw onTimeout;
    co_await m_waiter.wait(remaining);
    if (m_cancelled)
        throw RelayError(RelayError::Kind::closed, tr("The relay was stopped"));
}

QCoro::Task<void> RelaySession::waitUntil(std::function<bool()> ready, Clock::time_point deadline,
                                          RelayError onTimeout)
{
    // ready() is tested before any pause, so a condition that already holds returns without a
    // cancellation or deadline check.
    while (!ready())
        co_await pause(deadline, onTimeout);
}

QCoro::Task<void> RelaySession::waitConnected(RelaySocket* socket, Clock::time_point deadline, RelayError onTimeout)
{
    while (socket->isConnecting())
        co_await pause(deadline, onTimeout);
    if (socket->hasFailed() || !socket->isOpen())
        throw RelayError(RelayError::Kind::badGateway,
                         socket->hasFailed() ? socket->errorText() : tr("Connection closed"));
}

QCoro::Task<QByteArray> RelaySession::readHead(RelaySocket* socket, qsizetype maxBytes, Clock::time_point deadline,
                                               RelayError onTimeout)
{
    qsizetype searchFrom = 0;
    for (;;) {
        const QByteArray& buffer = socket->received();
        // searchFrom confines each rescan to new data. For example, with 100 bytes buffered and no
        // terminator, the next search starts at 97, because a terminator may straddle two reads.
        const qsizetype end = buffer.indexOf("\r\n\r\n", searchFrom);
        // For example, with maxBytes 65536 a head ending at offset 65532 is taken as 65536 bytes,
        // while one ending at 65533 is too large.
        if (end >= 0 && end + 4 <= maxBytes)
            co_return socket->take(end + 4);
        if (end >= 0 || buffer.size() > maxBytes)
            throw RelayError(RelayError::Kind::headerTooLarge, tr("HTTP header too large"));
        searchFrom = std::max<qsizetype>(0, buffer.size() - 3);
        // The buffer is searched before the socket state is checked, so a head that arrived just
        // before the peer closed is still returned.
        if (socket->hasFailed())
            throw RelayError(RelayError::Kind::closed, socket->errorText());
        if (socket->peerFinished() || !socket->isOpen())
            throw RelayError(RelayError::Kind::closed, tr("Connection closed"));
        co_await pause(deadline, onTimeout);
    }
}

QCoro::Task<QByteArray> RelaySession::readExact(RelaySocket* socket, qsizetype n, Clock::time_point deadline,
                                                RelayError onTimeout)
{
    for (;;) {
        if (socket->received().size() >= n)
            co_return socket->take(n);
        if (socket->hasFailed())
            throw RelayError(RelayError::Kind::badGateway, socket->errorText());
        if (socket->peerFinished() || !socket->isOpen())
            throw RelayError(RelayError::Kind::badGateway, tr("Connection closed"));
        co_await pause(deadline, onTimeout);
    }
}

QCoro::Task<void> RelaySession::waitFlushed(RelaySocket* socket, Clock::time_point deadline)
{
    const RelayError onTimeout(RelayError::Kind::closed, tr("Connection timed out"));
    // The loop also ends when the socket has closed, so a failed write ends the wait without
    // throwing.
    while (socket->isOpen() && socket->bytesToWrite() > 0)
        co_await pause(deadline, onTimeout);
}

QCoro::Task<QList<QHostAddress>> RelaySession::resolve(QString host, RelayResolveHook hook,
                                                       Clock::time_point deadline)
{
    QHostAddress literal;
    // IP literals skip the lookup entirely.
    if (literal.setAddress(host))
        co_return QList<QHostAddress>{literal};

    auto outcome = std::make_shared<LookupOutcome>();
    int lookupId = -1;
    if (hook) {
        // The outcome is dropped when nobody waits for it any more.
        std::weak_ptr<RelaySession> weak = weak_from_this();
        std::function<void(RelayLookupResult)> done = [outcome, weak](RelayLookupResult result) {
            outcome->done = true;
            outcome->addresses = std::move(result.addresses);
            outcome->error = std::move(result.error);
            if (auto alive = weak.lock())
                alive->wake();
        };
        if (m_lookupRunner)
            m_lookupRunner(hook, host, std::move(done));
        else
            runRelayLookup(hook, host, std::move(done));
    } else {
        std::weak_ptr<RelaySession> weak = weak_from_this();
        auto onResult = [outcome, weak](const QHostInfo& info) {
            outcome->done = true;
            if (info.error() == QHostInfo::NoError)
                outcome->addresses = info.addresses();
            else
                outcome->error = info.errorString();
            if (auto alive = weak.lock())
                alive->wake();
        };
        // Bound to m_context, so the system result is not delivered after the session is gone.
        lookupId = QHostInfo::lookupHost(host, &m_context, onResult);
    }

    const RelayError onTimeout(RelayError::Kind::gatewayTimeout, tr("Name lookup timed out"));
    try {
        while (!outcome->done)
            co_await pause(deadline, onTimeout);
    } catch (...) {
        if (lookupId >= 0)
            QHostInfo::abortHostLookup(lookupId);
        throw;
    }
    if (!outcome->error.isEmpty())
        throw RelayError(RelayError::Kind::badGateway, tr("Name lookup failed: %1").arg(outcome->error));
    // Hooks may answer an empty list, and that counts as a failure.
    if (outcome->addresses.isEmpty())
        throw RelayError(RelayError::Kind::badGateway, tr("Name lookup found no address"));
    co_return outcome->addresses;
}

} // namespace hl
