// The relay runs its sockets on a thread of its own: these check what that
// must not change (hooks on the owner's thread, drops on stop and route
// swaps) and what it brings (tunnels move while the owner's loop is busy).
#include "net/local_web_proxy.h"

#include "relay_test_support.h"
#include "support/local_http_server.h"

#include <QCoroTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace hl {
namespace {

using test::RelayTestClient;
using test::ScriptedTcpServer;
using test::statusOf;
using namespace std::chrono_literals;

// Relay limits for every test in this file. Loopback targets must be allowed because each scripted
// server listens on 127.0.0.1. The 5000 ms resolve timeout leaves ample room over the 300 ms slow
// lookup below.
RelayLimits testLimits()
{
    RelayLimits limits;
    limits.allowLoopbackTargets = true; // the test servers live on 127.0.0.1
    limits.resolveTimeout = 5000ms;
    return limits;
}

// Builds a CONNECT head for `target` that carries the relay's own credential in
// Proxy-Authorization, so the relay lets the client in. The trailing blank line ends the head.
QByteArray connectRequest(const LocalWebProxy& relay, const QByteArray& target)
{
    return "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\nProxy-Authorization: " +
           relay.credential().authorization().toLatin1() + "\r\n\r\n";
}

// Fills `size` bytes with a pattern tied to position and seed. For seed 10, byte 0 is 10 and byte
// 1 is 141. The term 131 * i alone repeats every 256 bytes; i >> 12 adds one for every 4096 bytes,
// so the sequence does not simply repeat at that period.
QByteArray pattern(qsizetype size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed + (i >> 12)) & 0xff);
    return bytes;
}

// Echoes everything until the peer finishes sending, then closes.
ScriptedTcpServer::Serve echoUntilEnd()
{
    // Loops until the server stops, polling with a 50 ms timeout so `stopping` is checked often.
    // Each chunk is echoed in full, because one send may take only part of it. EOF, a receive
    // error or a failed send returns, and the server then closes the descriptor. MSG_NOSIGNAL
    // keeps a closed peer from raising SIGPIPE.
    return [](int fd, const std::atomic<bool>& stopping) {
        char buffer[64 * 1024];
        while (!stopping.load()) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 50) <= 0)
                continue;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            for (ssize_t sent = 0; sent < got;) {
                const ssize_t n = ::send(fd, buffer + sent, size_t(got - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                sent += n;
            }
        }
    };
}

// A blocking client on the test's own thread: while it runs, the test's
// event loop does not. Opens a tunnel, sends `upload` and finishes sending,
// then reads everything until the relay closes.
struct Exchange {
    // Status of the relay's reply head, or 0 if no head arrived.
    int status = 0;
    // Bytes after the reply head, that is, what came back through the tunnel.
    QByteArray received;
    // True only when recv returned 0 (an orderly close), not on error or when the deadline runs
    // out.
    bool closedByPeer = false;
};

// Drives a non-blocking socket with poll in a single loop. It writes the CONNECT head and the
// upload while the socket is writable, half-closes with SHUT_WR once all bytes are out, and keeps
// reading until EOF, an error or the 20 s deadline. Nothing here returns to Qt's event loop, so
// any progress has to come from the relay's own thread.
Exchange exchangeWithoutEventLoop(quint16 relayPort, const QByteArray& connect, const QByteArray& upload)
{
    Exchange result;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(relayPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Head and payload go out as one stream, so upload bytes may arrive before the 200 reply. The
    // size check below expects the relay to pass them on all the same.
    const QByteArray outgoing = connect + upload;
    qsizetype sent = 0;
    bool finished = false;
    QByteArray incoming;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        // POLLOUT is asked for only until everything is sent; after that, poll wakes only for
        // incoming data, hangup or error.
        pollfd watch{fd, short(POLLIN | (finished ? 0 : POLLOUT)), 0};
        if (::poll(&watch, 1, 100) <= 0)
            continue;
        if (!finished && (watch.revents & POLLOUT)) {
            const ssize_t n = ::send(fd, outgoing.constData() + sent, size_t(outgoing.size() - sent), MSG_NOSIGNAL);
            if (n > 0)
                sent += n;
            // Half-close after the last byte. The echo server sees EOF and returns, and the relay
            // is then expected to close the client side, which closedByPeer records.
            if (sent == outgoing.size()) {
                ::shutdown(fd, SHUT_WR);
                finished = true;
            }
        }
        // POLLHUP and POLLERR also lead to recv, so a close or an error is seen as 0 or -1 there.
        if (watch.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[64 * 1024];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                incoming.append(buffer, n);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                result.closedByPeer = n == 0;
                break;
            }
        }
    }
    ::close(fd);
    // The reply head ends at the first blank line, and everything after it is tunnel data. With no
    // head, received stays empty and status is 0.
    const qsizetype headEnd = incoming.indexOf("\r\n\r\n");
    result.status = statusOf(incoming);
    result.received = headEnd < 0 ? QByteArray() : incoming.mid(headEnd + 4);
    return result;
}

TEST(RelayThread, MovesTunnelsBothWaysWhileTheOwnersLoopIsBlocked)
{
    ScriptedTcpServer echo(echoUntilEnd());
    LocalWebProxy relay(testLimits());
    ASSERT_TRUE(relay.start());
    const QByteArray target = "127.0.0.1:" + QByteArray::number(echo.port());
    // Small enough for the relay's buffers, and large enough to go over to the kernel.
    for (const qsizetype size : {qsizetype(10), qsizetype(6 * 1024 * 1024 + 7)}) {
        // Seeding with the size gives the two runs different patterns.
        const QByteArray upload = pattern(size, int(size));
        // While this call runs, the owner's loop is blocked, so the 6 MiB case can only finish if
        // the relay moves the bytes on its own thread.
        const Exchange result = exchangeWithoutEventLoop(relay.port(), connectRequest(relay, target), upload);
        EXPECT_EQ(result.status, 200);
        EXPECT_TRUE(result.closedByPeer);
        EXPECT_EQ(result.received.size(), upload.size());
        EXPECT_TRUE(result.received == upload) << "size " << size;
    }
    // qWaitFor spins the owner's loop; both tunnels are expected to be released within 5 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return relay.openConnections() == 0; }, 5000));
}

TEST(RelayThread, RunsTheResolveHookOnTheOwnersThread)
{
    ScriptedTcpServer echo(ScriptedTcpServer::echoAfterEnd());
    LocalWebProxy relay(testLimits());
    QList<QThread*> threads;
    RelayRoute route;
    // The hook records its thread both before and after awaiting a timer, so the start and the
    // resumption after co_await are each checked against the test's thread.
    route.resolve = [&threads](QString) -> QCoro::Task<QList<QHostAddress>> {
        threads.append(QThread::currentThread());
        QTimer pause; // a resolver awaits its own timers and sockets
        pause.start(10);
        co_await pause;
        threads.append(QThread::currentThread());
        co_return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)};
    };
    relay.setRoute(route);
    ASSERT_TRUE(relay.start());

    RelayTestClient client(relay.port());
    // site.test never reaches the system resolver: the hook answers with loopback, and the echo
    // server's port picks the target.
    client.send(connectRequest(relay, "site.test:" + QByteArray::number(echo.port())));
    ASSERT_TRUE(client.waitForHead());
    // takeReceived empties the buffer, so the later comparison sees only the tunnel's bytes.
    EXPECT_EQ(statusOf(client.takeReceived()), 200);
    client.send("ping");
    client.finishSending();
    ASSERT_TRUE(client.waitUntilClosed());
    EXPECT_EQ(client.received(), QByteArray("echo:ping"));
    // Exactly two entries: the hook ran once, and resumed once.
    ASSERT_EQ(threads.size(), 2);
    EXPECT_EQ(threads[0], QThread::currentThread());
    EXPECT_EQ(threads[1], QThread::currentThread());
}

// Ways to cut the relay off mid-connection; each parameterized test below runs once for every
// value.
enum class Interruption { stop, routeSwap, destruction };

// Turns a value into a test-name suffix. Destruction breaks out to the final return.
std::string interruptionName(Interruption interruption)
{
    switch (interruption) {
    case Interruption::stop:
        return "Stop";
    case Interruption::routeSwap:
        return "RouteSwap";
    case Interruption::destruction:
        break;
    }
    return "Destruction";
}

// The unique_ptr is taken by reference so that destruction can reset it, leaving the caller's
// pointer null; the tests check for that before using the relay again. newRoute matters only for
// routeSwap.
void interrupt(std::unique_ptr<LocalWebProxy>& relay, Interruption interruption, const RelayRoute& newRoute)
{
    switch (interruption) {
    case Interruption::stop:
        relay->stop();
        break;
    case Interruption::routeSwap:
        relay->setRoute(newRoute);
        break;
    case Interruption::destruction:
        relay.reset();
        break;
    }
}

class RelayThreadLookupTest : public ::testing::TestWithParam<Interruption> {};

TEST_P(RelayThreadLookupTest, DropsTheConnectionSafelyWhileALookupIsInFlight)
{
    ScriptedTcpServer echo(ScriptedTcpServer::echoAfterEnd());
    auto relay = std::make_unique<LocalWebProxy>(testLimits());
    // The counters are shared_ptrs captured by value, so the coroutine can still update them after
    // the relay and its route are gone.
    auto asked = std::make_shared<int>(0);
    auto answered = std::make_shared<int>(0);
    RelayRoute route;
    route.resolve = [asked, answered](QString) -> QCoro::Task<QList<QHostAddress>> {
        ++*asked;
        QTimer slow;
        slow.start(300);
        co_await slow;
        ++*answered;
        co_return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)};
    };
    relay->setRoute(route);
    ASSERT_TRUE(relay->start());

    RelayTestClient client(relay->port());
    client.send(connectRequest(*relay, "slow.test:" + QByteArray::number(echo.port())));
    // Waits until the lookup has started, so the interruption lands while it is in flight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *asked == 1; }, 5000));

    // In the route-swap case the same route is set again, and even that is expected to drop the
    // pending connection.
    interrupt(relay, GetParam(), route);
    EXPECT_TRUE(client.waitUntilClosed(5000));
    EXPECT_EQ(statusOf(client.received()), 0); // dropped, not answered
    // The lookup ends after the connection it was for; its answer goes nowhere.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *answered == 1; }, 5000));
    // A short extra spin lets anything the late answer might set off run before connections are
    // counted.
    QTest::qWait(50);
    // After destruction there is no relay left to check.
    if (!relay)
        return;
    EXPECT_EQ(relay->openConnections(), 0);
    // A stopped relay no longer listens; it is restarted to show that the same object still serves
    // new connections.
    if (!relay->isListening())
        ASSERT_TRUE(relay->start());
    RelayTestClient next(relay->port());
    next.send(connectRequest(*relay, "slow.test:" + QByteArray::number(echo.port())));
    ASSERT_TRUE(next.waitForHead());
    EXPECT_EQ(statusOf(next.received()), 200);
    // The second connection starts its own lookup, so the count rises to 2.
    EXPECT_EQ(*asked, 2);
}

// Suffixes come from interruptionName, for example Interruptions/RelayThreadLookupTest.Stop.
INSTANTIATE_TEST_SUITE_P(Interruptions, RelayThreadLookupTest,
                         ::testing::Values(Interruption::stop, Interruption::routeSwap, Interruption::destruction),
                         [](const auto& info) { return interruptionName(info.param); });

class RelayThreadBusyTunnelTest : public ::testing::TestWithParam<Interruption> {};

TEST_P(RelayThreadBusyTunnelTest, DropsABusyTunnel)
{
    test::StreamingHttpServer flood("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n");
    auto relay = std::make_unique<LocalWebProxy>(testLimits());
    ASSERT_TRUE(relay->start());
    RelayTestClient client(relay->port());
    client.send(connectRequest(*relay, "127.0.0.1:" + QByteArray::number(flood.port())));
    ASSERT_TRUE(client.waitForHead());
    ASSERT_EQ(statusOf(client.takeReceived()), 200);
    client.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    // Well past the point where the kernel moves the bytes.
    ASSERT_TRUE(client.waitFor([](const QByteArray& got) { return got.size() > 4 * 1024 * 1024; }));
    // An empty route is enough here, since the tunnel's target is a literal address.
    interrupt(relay, GetParam(), RelayRoute{});
    EXPECT_TRUE(client.waitUntilClosed(5000));
    // After destruction there is no relay to ask about open connections.
    if (relay)
        EXPECT_TRUE(QTest::qWaitFor([&] { return relay->openConnections() == 0; }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Interruptions, RelayThreadBusyTunnelTest,
                         ::testing::Values(Interruption::stop, Interruption::routeSwap, Interruption::destruction),
                         [](const auto& info) { return interruptionName(info.param); });

} // namespace
} // namespace hl
