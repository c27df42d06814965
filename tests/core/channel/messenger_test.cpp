/*
 * Tests the Messenger call path. A coroutine invokes a named channel, the registered handler runs
 * on the thread of its context object and answers through a shared MethodResponder, and the reply
 * or a mapped exception comes back to the awaiting caller. The cases cover success, missing or
 * removed handlers, handlers whose context is destroyed, error codes with and without a message,
 * responders dropped unanswered, repeated answers, ordering across a worker thread, and a
 * PluginRegistry that owns plug-ins which install handlers.
 */
#include "channel/channel_errors.h"
#include "channel/messenger.h"
#include "channel/plugin_registry.h"
#include "support/coro.h"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

using namespace hl;

namespace {

// Packs the method name and arguments into a MethodCall and awaits the reply, so each test reads
// as one call; failures surface as exceptions thrown from the co_await.
QCoro::Task<ChannelValue> call(Messenger& m, QString channel, QString method, ChannelValue args = {})
{
    MethodCall methodCall{std::move(method), std::move(args)};
    co_return co_await m.invoke(std::move(channel), std::move(methodCall));
}

// A worker thread with an object to receive calls on it.
struct Worker {
    QThread thread;
    QObject context;
    Worker()
    {
        // The context is moved before the thread starts, so handler calls queued to it run on the
        // worker thread from the first one on.
        context.moveToThread(&thread);
        thread.start();
    }
    ~Worker()
    {
        // Quits and then waits, so the thread has stopped before the context and QThread members
        // are destroyed.
        thread.quit();
        thread.wait();
    }
};

} // namespace

TEST(Messenger, AnswersSuccessOnTheCallersThread)
{
    Messenger m;
    QObject context;
    m.setHandler(QStringLiteral("c"), &context, [](const MethodCall& call, std::shared_ptr<MethodResponder> r) {
        // The reply echoes both the method name and the arguments, showing that both crossed the
        // call intact.
        r->success(ChannelMap{{QStringLiteral("echo"), call.method}, {QStringLiteral("args"), call.arguments}});
    });
    const ChannelValue reply = test::await(call(m, QStringLiteral("c"), QStringLiteral("ping"), 42));
    EXPECT_EQ(reply.toMap().value(u"echo").toText(), QStringLiteral("ping"));
    EXPECT_EQ(reply.toMap().value(u"args").toInt(), 42);
}

TEST(Messenger, MissingHandlerRaisesMissingPlugin)
{
    Messenger m;
    EXPECT_THROW(test::await(call(m, QStringLiteral("none"), QStringLiteral("x"))), MissingPluginException);
}

TEST(Messenger, NotImplementedRaisesMissingPlugin)
{
    Messenger m;
    QObject context;
    // A notImplemented answer reaches the caller the same way as a channel with no handler at all.
    m.setHandler(QStringLiteral("c"), &context, [](const MethodCall&, std::shared_ptr<MethodResponder> r) { r->notImplemented(); });
    EXPECT_THROW(test::await(call(m, QStringLiteral("c"), QStringLiteral("x"))), MissingPluginException);
}

TEST(Messenger, ErrorAnswerRaisesPlatformExceptionWithCodeAndMessage)
{
    Messenger m;
    QObject context;
    m.setHandler(QStringLiteral("c"), &context, [](const MethodCall& call, std::shared_ptr<MethodResponder> r) {
        if (call.method == QLatin1String("withMessage"))
            r->error(QStringLiteral("E1"), QStringLiteral("went wrong"));
        else
            r->error(QStringLiteral("E2"));
    });
    try {
        test::await(call(m, QStringLiteral("c"), QStringLiteral("withMessage")));
        FAIL() << "expected an error";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("E1"));
        // A message passed to error comes back as an engaged optional; without one, message()
        // holds no value.
        EXPECT_EQ(e.message(), std::optional<QString>(QStringLiteral("went wrong")));
    }
    try {
        test::await(call(m, QStringLiteral("c"), QStringLiteral("bare")));
        FAIL() << "expected an error";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("E2"));
        EXPECT_FALSE(e.message().has_value());
    }
}

TEST(Messenger, ResponderDroppedWithoutAnswerRepliesNull)
{
    Messenger m;
    QObject context;
    // The responder is destroyed without any answer; the caller still resumes, with a null value,
    // instead of waiting forever.
    m.setHandler(QStringLiteral("c"), &context, [](const MethodCall&, std::shared_ptr<MethodResponder>) {});
    EXPECT_TRUE(test::await(call(m, QStringLiteral("c"), QStringLiteral("x"))).isNull());
}

TEST(Messenger, OnlyTheFirstAnswerCounts)
{
    Messenger m;
    QObject context;
    m.setHandler(QStringLiteral("c"), &context, [](const MethodCall&, std::shared_ptr<MethodResponder> r) {
        // Only the first answer reaches the caller; the later success and the error are dropped.
        r->success(1);
        r->success(2);
        r->error(QStringLiteral("late"));
    });
    EXPECT_EQ(test::await(call(m, QStringLiteral("c"), QStringLiteral("x"))).toInt(), 1);
}

TEST(Messenger, CallsReachAWorkerThreadHandlerInOrderAndAnswerOnTheLoop)
{
    Messenger m;
    Worker worker;
    std::vector<std::int64_t> seen;
    // Atomic because the handler writes it on the worker thread while the test reads it on the
    // main thread afterwards.
    std::atomic<bool> onWorker{true};
    QThread* const workerThread = &worker.thread;
    m.setHandler(QStringLiteral("c"), &worker.context,
                 [&](const MethodCall& call, std::shared_ptr<MethodResponder> r) {
                     if (QThread::currentThread() != workerThread)
                         onWorker = false;
                     seen.push_back(call.arguments.toInt());
                     // Answer late and from yet another thread for some calls.
                     if (call.arguments.toInt() % 3 == 0) {
                         // Every third call (0, 3, 6, ...) answers from a detached thread after
                         // the handler has returned; the captured shared_ptr keeps the responder
                         // alive until then.
                         std::thread([r, v = call.arguments.toInt()] { r->success(v * 10); }).detach();
                     } else {
                         r->success(call.arguments.toInt() * 10);
                     }
                 });

    QThread* const mainThread = QThread::currentThread();
    std::vector<std::int64_t> answers;
    bool answeredOnMain = true;
    auto many = [&]() -> QCoro::Task<void> {
        std::vector<QCoro::Task<ChannelValue>> pending;
        // All 50 calls are created before any is awaited, yet the handler must still see them in
        // order 0 to 49.
        for (int i = 0; i < 50; ++i)
            pending.push_back(call(m, QStringLiteral("c"), QStringLiteral("n"), i));
        for (auto& t : pending) {
            // Awaiting in creation order lines answers[i] up with call i, whatever order the
            // answers actually arrived in.
            answers.push_back((co_await t).toInt());
            answeredOnMain = answeredOnMain && QThread::currentThread() == mainThread;
        }
    };
    test::await(many());

    // seen is read only after every call has been answered, so the worker has finished writing to
    // it.
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(seen[i], i);
        EXPECT_EQ(answers[i], i * 10);
    }
    EXPECT_TRUE(onWorker);
    EXPECT_TRUE(answeredOnMain);
}

TEST(Messenger, RemovingTheHandlerMakesCallsMissing)
{
    Messenger m;
    QObject context;
    m.setHandler(QStringLiteral("c"), &context, [](const MethodCall&, std::shared_ptr<MethodResponder> r) { r->success(true); });
    EXPECT_TRUE(m.hasHandler(QStringLiteral("c")));
    // Passing an empty handler function clears the channel's entry.
    m.setHandler(QStringLiteral("c"), &context, {});
    EXPECT_FALSE(m.hasHandler(QStringLiteral("c")));
    EXPECT_THROW(test::await(call(m, QStringLiteral("c"), QStringLiteral("x"))), MissingPluginException);
}

TEST(Messenger, HandlerWhoseContextIsGoneIsMissing)
{
    Messenger m;
    auto context = std::make_unique<QObject>();
    m.setHandler(QStringLiteral("c"), context.get(), [](const MethodCall&, std::shared_ptr<MethodResponder> r) { r->success(true); });
    // Destroying the context is enough on its own: the call then fails as if no handler were set.
    context.reset();
    EXPECT_THROW(test::await(call(m, QStringLiteral("c"), QStringLiteral("x"))), MissingPluginException);
}

TEST(PluginRegistry, RegistersEachPluginOnceWithItsMessenger)
{
    struct CountingPlugin : Plugin {
        int* registrations;
        QObject context;
        explicit CountingPlugin(int* r) : registrations(r) {}
        void registerWith(const PluginRegistrar& registrar) override
        {
            ++*registrations;
            registrar.messenger().setHandler(QStringLiteral("p"), &context,
                                             [](const MethodCall&, std::shared_ptr<MethodResponder> r) { r->success(QStringLiteral("hi")); });
        }
    };
    Messenger m;
    int registrations = 0;
    {
        PluginRegistry registry(m);
        registry.registerPlugin(QStringLiteral("P"), std::make_unique<CountingPlugin>(&registrations));
        // A second plug-in under the same name is not registered, so the counter stays at 1.
        registry.registerPlugin(QStringLiteral("P"), std::make_unique<CountingPlugin>(&registrations));
        EXPECT_EQ(registrations, 1);
        EXPECT_TRUE(registry.has(QStringLiteral("P")));
        EXPECT_EQ(test::await(call(m, QStringLiteral("p"), QStringLiteral("x"))).toText(), QStringLiteral("hi"));
    }
    // The registry owned the plug-in: its handler's context is gone with it.
    EXPECT_FALSE(m.hasHandler(QStringLiteral("p")));
}
