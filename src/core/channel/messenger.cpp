/*
 * Routes method calls by channel name to handlers run through their context object's thread, and
 * turns replies into awaitable results. invoke makes a shared ReplyState, dispatches with a
 * ChannelResponder and awaits; the responder records the first reply and queues the coroutine's
 * resumption on the awaiting thread's context object. send dispatches with a responder that
 * ignores replies. The route table is guarded by a mutex, and a route is copied out under it
 * before the call is queued.
 */
#include "channel/messenger.h"

#include "channel/channel_errors.h"

#include <QMetaObject>
#include <QThread>

#include <coroutine>

namespace hl {

namespace {

// An object living on the current thread, used to resume awaiting coroutines there.
QObject* threadContext()
{
    // thread_local gives each thread its own object, made on first use and deleted when the thread
    // exits; queued calls to it run in that thread's event loop.
    thread_local std::unique_ptr<QObject> context;
    if (!context)
        context = std::make_unique<QObject>();
    return context.get();
}

// Shared by the responder, which may reply from any thread, and the awaiting coroutine; the mutex
// guards every field and done turns true at most once.
struct ReplyState {
    std::mutex mutex;
    bool done = false;
    ChannelValue value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    QPointer<QObject> resumeContext;
};

class ChannelResponder final : public MethodResponder {
public:
    ChannelResponder(std::shared_ptr<ReplyState> state, QString channel, QString method)
        : m_state(std::move(state)), m_channel(std::move(channel)), m_method(std::move(method)) {}
    // A handler that drops its responder without replying completes the call with a null value, so
    // the awaiter is not left suspended.
    ~ChannelResponder() override { finish({}, nullptr); }

    void success(ChannelValue result) override { finish(std::move(result), nullptr); }
    void error(QString code, std::optional<QString> message, ChannelValue details) override
    {
        finish({}, std::make_exception_ptr(PlatformException(std::move(code), std::move(message), std::move(details))));
    }
    void notImplemented() override
    {
        finish({}, std::make_exception_ptr(MissingPluginException(m_channel, m_method)));
    }

private:
    void finish(ChannelValue value, std::exception_ptr error)
    {
        if (!m_state)
            return;
        std::coroutine_handle<> waiter;
        QPointer<QObject> context;
        {
            std::lock_guard lock(m_state->mutex);
            // Only the first of success, error, notImplemented or destruction counts; later ones
            // are ignored.
            if (m_state->done)
                return;
            m_state->done = true;
            m_state->value = std::move(value);
            m_state->error = std::move(error);
            // The handle is taken under the lock so it can be resumed only once; the resume itself
            // is queued outside the lock onto the awaiting thread.
            waiter = std::exchange(m_state->waiter, nullptr);
            context = m_state->resumeContext;
        }
        if (waiter && context)
            QMetaObject::invokeMethod(context, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    std::shared_ptr<ReplyState> m_state;
    QString m_channel;
    QString m_method;
};

// Suspends the awaiting coroutine until the reply arrives; resumes it on its own thread.
// Holds a plain pointer: GCC 12 may destroy co_await temporaries twice, so
// awaiters here own nothing (the coroutine's local keeps the state alive).
struct ReplyAwaiter {
    ReplyState* state;

    bool await_ready() const
    {
        std::lock_guard lock(state->mutex);
        return state->done;
    }
    // Checked again under the lock: a reply that lands between await_ready and here makes this
    // return false, so the coroutine continues without suspending and finish, having found no
    // waiter, queues nothing.
    bool await_suspend(std::coroutine_handle<> handle)
    {
        std::lock_guard lock(state->mutex);
        if (state->done)
            return false;
        state->waiter = handle;
        return true;
    }
    void await_resume() const {}
};

class DiscardingResponder final : public MethodResponder {
public:
    void success(ChannelValue) override {}
    void error(QString, std::optional<QString>, ChannelValue) override {}
    void notImplemented() override {}
};

} // namespace

Messenger& Messenger::instance()
{
    static Messenger messenger;
    return messenger;
}

void Messenger::setHandler(const QString& channel, QObject* context, MethodHandler handler)
{
    std::lock_guard lock(m_mutex);
    // An empty handler removes the channel's route.
    if (!handler) {
        m_routes.remove(channel);
        return;
    }
    // The handler lives in shared storage so each dispatch copies a pointer, and queued calls keep
    // a replaced handler alive.
    m_routes.insert(channel, Route{context, std::make_shared<const MethodHandler>(std::move(handler))});
}

bool Messenger::hasHandler(const QString& channel) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_routes.constFind(channel);
    // A route whose context tests false counts as absent, here and in dispatch.
    return it != m_routes.cend() && it->context;
}

bool Messenger::dispatch(const QString& channel, MethodCall call, std::shared_ptr<MethodResponder> responder)
{
    Route route;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_routes.constFind(channel);
        if (it == m_routes.cend() || !it->context)
            return false;
        // The route is copied so the mutex is released before invokeMethod.
        route = *it;
    }
    // Queued even on the same thread: calls keep their order and a handler
    // never runs inside its caller.
    return QMetaObject::invokeMethod(
        route.context.data(),
        [handler = route.handler, call = std::move(call), responder = std::move(responder)]() mutable {
            (*handler)(call, std::move(responder));
        },
        Qt::QueuedConnection);
}

QCoro::Task<ChannelValue> Messenger::invoke(QString channel, MethodCall call)
{
    auto state = std::make_shared<ReplyState>();
    state->resumeContext = threadContext();
    const QString method = call.method;
    auto responder = std::make_shared<ChannelResponder>(state, channel, method);
    // With no route the reply is settled at once as MissingPluginException, before the await.
    if (!dispatch(channel, std::move(call), responder))
        responder->notImplemented();
    // Dropping this reference leaves the responder's life with the handler, whose release without
    // a reply triggers the destructor's completion.
    responder.reset();
    // The local shared_ptr keeps the state alive while suspended, since the awaiter holds only a
    // raw pointer.
    co_await ReplyAwaiter{state.get()};
    if (state->error)
        std::rethrow_exception(state->error);
    co_return state->value;
}

void Messenger::send(const QString& channel, MethodCall call)
{
    // Fire and forget: a missing route is ignored and any reply is discarded.
    dispatch(channel, std::move(call), std::make_shared<DiscardingResponder>());
}

MethodChannel::MethodChannel(QString name, Messenger* messenger)
    : m_name(std::move(name)), m_messenger(messenger ? messenger : &Messenger::instance())
{
}

QCoro::Task<ChannelValue> MethodChannel::invokeMethod(QString method, ChannelValue arguments) const
{
    return m_messenger->invoke(m_name, MethodCall{std::move(method), std::move(arguments)});
}

void MethodChannel::setMethodCallHandler(QObject* context, MethodHandler handler) const
{
    m_messenger->setHandler(m_name, context, std::move(handler));
}

} // namespace hl
