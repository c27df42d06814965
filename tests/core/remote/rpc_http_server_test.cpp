/*
 * Tests RpcHttpServer by speaking raw HTTP/1.1 to it over loopback sockets. A RawClient collects
 * everything the server sends, and takeReplies cuts that stream into complete responses, so
 * pipelining, keep-alive and closed connections can all be observed. request() builds each request
 * from RequestParts and an optional session id. The server wraps EchoHandler, a coroutine that
 * returns the body it gets and counts calls and overlap. The tests cover the session handshake,
 * Basic login and lock-out, Host and path checks, size, time and connection limits, ordering,
 * failing handlers and what reaches the log.
 */
#include "remote/rpc_http_server.h"

#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>

#include <QCoroSignal>
#include <QCoroTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>

namespace hl {
namespace {

using namespace std::chrono_literals;

// One parsed response; a default Reply with status 0 is what the wait helpers give when nothing
// arrived.
struct Reply {
    int status = 0;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

// Splits the complete responses off the front of `data`; interim 1xx
// responses are skipped.
QList<Reply> takeReplies(QByteArray& data)
{
    QList<Reply> replies;
    for (;;) {
        // Without the blank line that ends the head nothing can be parsed yet, so data is left as
        // it is for a later call.
        const qsizetype headEnd = data.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return replies;
        // Lines are split on LF only, so each keeps its CR until trimmed. The status is the second
        // space-separated word of the first line, for example 409 in "HTTP/1.1 409 Conflict".
        const QList<QByteArray> lines = data.first(headEnd).split('\n');
        Reply reply;
        reply.status = lines.value(0).split(' ').value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Names are trimmed and lower-cased, so lookups such as content-length ignore the
            // sender's case.
            reply.headers.insert(lines[i].first(colon).trimmed().toLower(), lines[i].sliced(colon + 1).trimmed());
        }
        // Interim 1xx responses carry no body. A final one takes Content-Length, which is 0 when
        // the header is absent; for example, a 409 with Content-Length 0 ends at headEnd + 4.
        const qsizetype length = reply.status >= 200 ? reply.headers.value("content-length").toLongLong() : 0;
        // An incomplete body stops parsing and keeps the whole response in data until more bytes
        // arrive.
        if (data.size() < headEnd + 4 + length)
            return replies;
        reply.body = data.sliced(headEnd + 4, length);
        // Consumed bytes are removed even for 1xx, so a 100 Continue ahead of the final answer is
        // dropped without being returned.
        data.remove(0, headEnd + 4 + length);
        if (reply.status >= 200)
            replies.append(reply);
    }
}

// A test-side socket that appends every readyRead to m_received and records the disconnect. Its
// waits run the event loop through QTest::qWaitFor, so the server can make progress meanwhile.
class RawClient {
public:
    explicit RawClient(quint16 port)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_closed = true; });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool waitConnected() { return m_socket.waitForConnected(5000); }
    void send(const QByteArray& data) { m_socket.write(data); }
    void abort() { m_socket.abort(); }
    bool closed() const { return m_closed; }

    // Parses a copy while waiting so nothing is consumed early, then takes the replies from
    // m_received itself. It returns whatever was complete when count was reached, the socket
    // closed or the timeout passed.
    QList<Reply> waitForReplies(int count, int timeoutMs = 5000)
    {
        (void)QTest::qWaitFor(
            [&] {
                QByteArray copy = m_received;
                return takeReplies(copy).size() >= count || m_closed;
            },
            timeoutMs);
        return takeReplies(m_received);
    }
    Reply waitForReply()
    {
        const QList<Reply> replies = waitForReplies(1);
        // value(0) gives a default Reply with status 0 if no reply came.
        return replies.value(0);
    }
    bool waitUntilClosed(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return m_closed; }, timeoutMs);
    }
    const QByteArray& received() const { return m_received; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_closed = false;
};

// The defaults make a valid session-get POST to the RPC path with a loopback Host; each test
// changes only the part it is testing.
struct RequestParts {
    QByteArray body = R"({"method":"session-get"})";
    QByteArray host = "127.0.0.1";
    QByteArray path = "/transmission/rpc";
    QByteArray method = "POST";
    QByteArray extraHeaders;
};

QByteArray request(const RequestParts& parts, const QString& sessionId)
{
    QByteArray text = parts.method + ' ' + parts.path + " HTTP/1.1\r\n";
    // A null host leaves the Host header out altogether, while an empty but non-null one would
    // still send it.
    if (!parts.host.isNull())
        text += "Host: " + parts.host + "\r\n";
    if (!sessionId.isEmpty())
        text += "X-Transmission-Session-Id: " + sessionId.toLatin1() + "\r\n";
    text += parts.extraHeaders;
    // extraHeaders go before a Content-Length that always matches the body, so a test that adds
    // its own Content-Length sends two.
    text += "Content-Length: " + QByteArray::number(parts.body.size()) + "\r\n\r\n" + parts.body;
    return text;
}

QByteArray basicAuth(const QByteArray& pair)
{
    return "Authorization: Basic " + pair.toBase64() + "\r\n";
}

// A handler that echoes the body; a body starting with "slow" is answered
// after a short wait, "throw" throws. It records how many calls ran at once.
struct EchoHandler {
    int calls = 0;
    int running = 0;
    int mostAtOnce = 0;

    RpcHttpServer::Handler handler()
    {
        return [this](QByteArray body) -> QCoro::Task<QByteArray> {
            ++calls;
            // running goes up before any wait and down after it, so mostAtOnce above 1 would mean
            // that two handler calls overlapped.
            mostAtOnce = std::max(mostAtOnce, ++running);
            if (body.startsWith("slow"))
                co_await QCoro::sleepFor(150ms);
            --running;
            // running has already gone down before the throw, so a failing call does not leave it
            // raised.
            if (body.startsWith("throw"))
                throw std::runtime_error("handler failed");
            co_return body;
        };
    }
};

class RpcHttpServerTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, which serverPort() reads back. The server is given
    // echo's handler, which captures echo.
    void startServer(RpcServerLimits limits = {}, QString user = {}, QString password = {})
    {
        server = std::make_unique<RpcHttpServer>(echo.handler(), std::move(limits));
        RpcServerConfig config;
        config.port = 0;
        config.username = std::move(user);
        config.password = std::move(password);
        // start returns an error message on failure and no value on success.
        const auto error = server->start(config);
        ASSERT_FALSE(error.has_value()) << error->toStdString();
        ASSERT_TRUE(server->isListening());
    }
    std::unique_ptr<RawClient> connectClient()
    {
        auto client = std::make_unique<RawClient>(server->serverPort());
        EXPECT_TRUE(client->waitConnected());
        return client;
    }
    // One request on a fresh connection.
    Reply call(const QByteArray& text)
    {
        auto client = connectClient();
        client->send(text);
        return client->waitForReply();
    }

    EchoHandler echo;
    // Declared after echo, so it is destroyed first and echo's handler never outlives echo.
    std::unique_ptr<RpcHttpServer> server;
};

TEST_F(RpcHttpServerTest, HandshakeGivesTheSessionIdThenAnswersWithIt)
{
    startServer();
    const QString id = server->sessionId();
    EXPECT_GE(id.size(), 48);

    auto client = connectClient();
    // With no session id the server answers 409 with the id in a header and does not call the
    // handler.
    client->send(request({}, {}));
    const Reply conflict = client->waitForReply();
    EXPECT_EQ(conflict.status, 409);
    EXPECT_EQ(conflict.headers.value("x-transmission-session-id"), id.toLatin1());
    EXPECT_EQ(echo.calls, 0);

    // The same connection, now with the id.
    client->send(request({}, id));
    const Reply answer = client->waitForReply();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, QByteArray(R"({"method":"session-get"})"));
    EXPECT_EQ(answer.headers.value("content-type"), QByteArray("application/json; charset=UTF-8"));
    EXPECT_EQ(answer.headers.value("x-transmission-session-id"), id.toLatin1());

    // A wrong id is refused like a missing one; another connection gets the same id.
    EXPECT_EQ(call(request({}, QStringLiteral("not-the-id"))).status, 409);
    // echo.calls stays at 1, because only the request carrying the right id reached the handler.
    EXPECT_EQ(call(request({}, {})).headers.value("x-transmission-session-id"), id.toLatin1());
    EXPECT_EQ(echo.calls, 1);
}

TEST_F(RpcHttpServerTest, AsksForTheLoginWhenAUsernameIsSet)
{
    startServer({}, QStringLiteral("admin"), QStringLiteral("s3cret"));
    struct Case {
        QByteArray authorization;
        int status;
    };
    // A missing header, a wrong password, a wrong user, unreadable base64 and a non-Basic scheme
    // all get 401 with a Basic challenge. Only the right pair passes, so the handler runs once.
    const Case cases[] = {
        {{}, 401},
        {basicAuth("admin:s3cret"), 200},
        {basicAuth("admin:wrong"), 401},
        {basicAuth("other:s3cret"), 401},
        {"Authorization: Basic %%%not-base64%%%\r\n", 401},
        {"Authorization: Bearer " + QByteArray("admin:s3cret").toBase64() + "\r\n", 401},
    };
    for (const Case& c : cases) {
        RequestParts parts;
        parts.extraHeaders = c.authorization;
        // The right session id is sent each time, so only the login decides the status.
        const Reply reply = call(request(parts, server->sessionId()));
        EXPECT_EQ(reply.status, c.status) << c.authorization.toStdString();
        if (c.status == 401) {
            EXPECT_EQ(reply.headers.value("www-authenticate"), QByteArray("Basic realm=\"Harborline\""));
        }
    }
    EXPECT_EQ(echo.calls, 1);
}

TEST_F(RpcHttpServerTest, RefusesHostsThatAreNotLocalNamesOrAddresses)
{
    startServer();
    const QByteArray port = QByteArray::number(server->serverPort());
    struct Case {
        QByteArray host; // null: no Host header
        bool allowed;
    };
    // Loopback names and addresses, with or without the server's port, pass. A foreign name, a
    // missing Host and a name that only begins with localhost get 421, and the session id is not
    // handed out.
    const Case cases[] = {
        {"localhost", true},       {"localhost:" + port, true},     {"127.0.0.1:" + port, true},
        {"[::1]:" + port, true},   {"evil.example", false},         {"evil.example:" + port, false},
        {QByteArray(), false},     {"localhost.evil.example", false},
    };
    for (const Case& c : cases) {
        RequestParts parts;
        parts.host = c.host;
        const Reply reply = call(request(parts, server->sessionId()));
        if (c.allowed) {
            EXPECT_EQ(reply.status, 200) << c.host.toStdString();
        } else {
            EXPECT_EQ(reply.status, 421) << c.host.toStdString();
            EXPECT_FALSE(reply.headers.contains("x-transmission-session-id")) << c.host.toStdString();
        }
    }
}

TEST_F(RpcHttpServerTest, RefusesToListenBeyondLoopbackWithoutALogin)
{
    RpcHttpServer rpc(echo.handler());
    struct Case {
        QHostAddress address;
        QString user;
        QString password;
    };
    // The IPv4 and IPv6 wildcards and a LAN address are refused without both a username and a
    // password, and the null address is refused even with both.
    const Case cases[] = {
        {QHostAddress::AnyIPv4, {}, {}},
        {QHostAddress::AnyIPv6, {}, {}},
        {QHostAddress(QStringLiteral("192.168.1.10")), QStringLiteral("admin"), {}},
        {QHostAddress::Any, {}, QStringLiteral("only-a-password")},
        {QHostAddress(), QStringLiteral("admin"), QStringLiteral("pw")},
    };
    for (const Case& c : cases) {
        RpcServerConfig config;
        config.address = c.address;
        config.port = 0;
        config.username = c.user;
        config.password = c.password;
        const auto error = rpc.start(config);
        ASSERT_TRUE(error.has_value()) << c.address.toString().toStdString();
        EXPECT_FALSE(error->isEmpty());
        // The error text must not carry the configured password.
        EXPECT_FALSE(error->contains(QStringLiteral("only-a-password")));
        EXPECT_FALSE(rpc.isListening());
    }

    RpcServerConfig withLogin;
    withLogin.address = QHostAddress::AnyIPv4;
    withLogin.port = 0;
    withLogin.username = QStringLiteral("admin");
    withLogin.password = QStringLiteral("pw");
    // The same object starts once the login is complete, even after the failed attempts above.
    EXPECT_FALSE(rpc.start(withLogin).has_value());
    EXPECT_TRUE(rpc.isListening());

    // A port in use is an error too.
    RpcHttpServer second(echo.handler());
    RpcServerConfig samePort;
    samePort.port = rpc.serverPort();
    samePort.address = QHostAddress::LocalHost;
    // A second server on the first one's port fails, and its message names the port.
    const auto error = second.start(samePort);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QString::number(samePort.port)));
    EXPECT_FALSE(second.isListening());
}

TEST_F(RpcHttpServerTest, RefusesOversizedAndMalformedRequestsAndCloses)
{
    RpcServerLimits limits;
    limits.maxHeaderBytes = 1024;
    limits.maxBodyBytes = 256;
    startServer(limits);
    RequestParts bigHeader;
    bigHeader.extraHeaders = "Cookie: " + QByteArray(4096, 'c') + "\r\n";
    RequestParts bigBody;
    bigBody.body = QByteArray(1000, 'b');
    RequestParts badLength;
    // request() adds its own Content-Length for the body, so this gives the request two different
    // lengths.
    badLength.extraHeaders = "Content-Length: 12\r\n"; // a second, different length
    struct Case {
        QByteArray text;
        int status;
    };
    // An oversized header gets 431. An oversized body gets 413, and so does a chunk whose size
    // line, read as hex, declares 4096 bytes against the 256-byte limit. A bad request line or
    // HTTP version, a non-numeric Content-Length, two lengths and a header line without a colon
    // each get 400.
    const Case cases[] = {
        {request(bigHeader, server->sessionId()), 431},
        {request(bigBody, server->sessionId()), 413},
        {"POST /transmission/rpc HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n"
         "1000\r\n" + QByteArray(300, 'x'),
         413},
        {"GARBAGE\r\n\r\n", 400},
        {"POST /transmission/rpc HTTP/9.9\r\nHost: localhost\r\n\r\n", 400},
        {"POST /transmission/rpc HTTP/1.1\r\nHost: localhost\r\nContent-Length: abc\r\n\r\n", 400},
        {request(badLength, server->sessionId()), 400},
        {"POST /transmission/rpc HTTP/1.1\r\nBad Header\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        auto client = connectClient();
        client->send(c.text);
        const Reply reply = client->waitForReply();
        EXPECT_EQ(reply.status, c.status) << c.text.left(60).toStdString();
        EXPECT_EQ(reply.headers.value("connection"), QByteArray("close"));
        // Every refusal carries Connection: close, and the server then closes the socket without
        // reaching the handler.
        EXPECT_TRUE(client->waitUntilClosed()) << c.text.left(60).toStdString();
    }
    EXPECT_EQ(echo.calls, 0);
}

TEST_F(RpcHttpServerTest, ClosesSlowAndIdleConnections)
{
    RpcServerLimits limits;
    limits.headerTimeoutMs = 200;
    limits.bodyTimeoutMs = 200;
    limits.idleTimeoutMs = 200;
    startServer(limits);

    // With every timeout at 200 ms there are four clients: one sends nothing, one stops
    // mid-header, one holds back the last 5 body bytes, and one finishes a request and then sits
    // idle. All four must be closed.
    auto silent = connectClient();
    auto slowHeader = connectClient();
    slowHeader->send("POST /transmission/rpc HTTP/1.1\r\nHost: loc");
    auto slowBody = connectClient();
    RequestParts parts;
    slowBody->send(request(parts, server->sessionId()).chopped(5));
    auto idle = connectClient();
    idle->send(request(parts, server->sessionId()));
    EXPECT_EQ(idle->waitForReply().status, 200);

    for (RawClient* client : {silent.get(), slowHeader.get(), slowBody.get(), idle.get()})
        EXPECT_TRUE(client->waitUntilClosed());
    // The client stuck mid-header gets no reply at all, only the close.
    EXPECT_TRUE(slowHeader->received().isEmpty());
    // openConnections falls to 0 once the server has dropped all four.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->openConnections() == 0; }, 5000));
}

TEST_F(RpcHttpServerTest, CapsConcurrentConnections)
{
    RpcServerLimits limits;
    limits.maxConnections = 2;
    startServer(limits);
    auto first = connectClient();
    auto second = connectClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->openConnections() == 2; }, 5000));

    auto third = connectClient();
    // A connection beyond the cap of 2 is closed. A 503 may or may not arrive before the close, so
    // the status is checked only if a reply came.
    EXPECT_TRUE(third->waitUntilClosed());
    QByteArray refused = third->received();
    const QList<Reply> replies = takeReplies(refused);
    if (!replies.isEmpty()) {
        EXPECT_EQ(replies.first().status, 503);
    }
    EXPECT_EQ(server->openConnections(), 2);

    // Aborting one frees a slot: a fresh connection through call() gets through, and the remaining
    // second connection still works.
    first->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->openConnections() == 1; }, 5000));
    EXPECT_EQ(call(request({}, server->sessionId())).status, 200);
    second->send(request({}, server->sessionId()));
    EXPECT_EQ(second->waitForReply().status, 200);
}

TEST_F(RpcHttpServerTest, AnswersPipelinedRequestsOneAtATimeInOrder)
{
    startServer();
    const QString id = server->sessionId();
    RequestParts slow;
    slow.body = "slow-1";
    RequestParts fast;
    fast.body = "fast-2";
    RequestParts refused; // answered without the handler, still in its turn
    refused.path = "/elsewhere";
    RequestParts last;
    last.body = "slow-4";
    auto client = connectClient();
    // Four requests go in one write. Each slow call waits 150 ms, so the replies stay in order
    // only if the calls run one at a time, which mostAtOnce 1 confirms. The /elsewhere request
    // gets 404 in its turn without reaching the handler.
    client->send(request(slow, id) + request(fast, id) + request(refused, id) + request(last, id));
    const QList<Reply> replies = client->waitForReplies(4);
    ASSERT_EQ(replies.size(), 4);
    EXPECT_EQ(replies[0].body, QByteArray("slow-1"));
    EXPECT_EQ(replies[1].body, QByteArray("fast-2"));
    EXPECT_EQ(replies[2].status, 404);
    EXPECT_EQ(replies[3].body, QByteArray("slow-4"));
    EXPECT_EQ(echo.mostAtOnce, 1);
    EXPECT_FALSE(client->closed());

    // Keep-alive: the same connection goes on serving.
    client->send(request(fast, id));
    EXPECT_EQ(client->waitForReply().body, QByteArray("fast-2"));
    // Four handler calls: three pipelined ones plus this one, since the 404 never reached the
    // handler.
    EXPECT_EQ(echo.calls, 4);
}

TEST_F(RpcHttpServerTest, AnswersOnlyPostsToTheRpcPath)
{
    startServer();
    const QString id = server->sessionId();
    struct Case {
        QByteArray method;
        QByteArray path;
        QString session;
        int status;
    };
    // Only POST to /transmission/rpc, with or without a trailing slash, reaches the handler; other
    // paths get 404. A GET without the id still gets 409, while with it the GET gets 405, so the
    // session check comes before the method check.
    const Case cases[] = {
        {"POST", "/transmission/rpc", id, 200},
        {"POST", "/transmission/rpc/", id, 200},
        {"POST", "/", id, 404},
        {"POST", "/transmission/web/", id, 404},
        {"POST", "/transmission/rpcx", id, 404},
        {"POST", "/transmission/rpc/../../etc/passwd", id, 404},
        {"GET", "/transmission/rpc", {}, 409},
        {"GET", "/transmission/rpc", id, 405},
        {"OPTIONS", "/transmission/rpc", id, 405},
    };
    for (const Case& c : cases) {
        RequestParts parts;
        parts.method = c.method;
        parts.path = c.path;
        const Reply reply = call(request(parts, c.session));
        EXPECT_EQ(reply.status, c.status) << c.method.toStdString() << ' ' << c.path.toStdString();
    }
    EXPECT_EQ(echo.calls, 2);
}

TEST_F(RpcHttpServerTest, LocksOutAPeerAfterRepeatedWrongLogins)
{
    qint64 now = 5000;
    RpcServerLimits limits;
    limits.maxFailedLogins = 3;
    limits.failedLoginWindowMs = 60000;
    // The lock-out clock reads the local now, so the 60000 ms window passes without sleeping.
    limits.clock = [&now] { return now; };
    startServer(limits, QStringLiteral("admin"), QStringLiteral("right"));
    RequestParts wrong;
    wrong.extraHeaders = basicAuth("admin:wrong");
    RequestParts right;
    right.extraHeaders = basicAuth("admin:right");
    RequestParts none;

    auto client = connectClient();
    // Three wrong logins lock the peer. After that even the right login and a request with no
    // credentials get 429 instead of 401, and the handler never runs.
    for (int i = 0; i < 3; ++i) {
        client->send(request(wrong, server->sessionId()));
        EXPECT_EQ(client->waitForReply().status, 401);
    }
    client->send(request(right, server->sessionId()));
    EXPECT_EQ(client->waitForReply().status, 429);
    client->send(request(none, server->sessionId()));
    EXPECT_EQ(client->waitForReply().status, 429);
    // The failures came at 5000, so the lock still holds at 64999 and ends at 65000.
    now += 59999;
    client->send(request(right, server->sessionId()));
    EXPECT_EQ(client->waitForReply().status, 429);
    EXPECT_EQ(echo.calls, 0);

    now += 1;
    client->send(request(right, server->sessionId()));
    EXPECT_EQ(client->waitForReply().status, 200);
    // Requests without credentials do not count as failures.
    for (int i = 0; i < 5; ++i) {
        client->send(request(none, server->sessionId()));
        EXPECT_EQ(client->waitForReply().status, 401);
    }
    // Five 401s without credentials did not lock the peer again, so the right login still passes.
    client->send(request(right, server->sessionId()));
    EXPECT_EQ(client->waitForReply().status, 200);
}

TEST_F(RpcHttpServerTest, DropsTheAnswerOfAConnectionClosedMidCall)
{
    QObject gate;
    int started = 0;
    int finished = 0;
    // The handler waits until gate's object name changes, which lets the test hold a call in
    // flight for as long as it likes.
    auto handler = [&](QByteArray body) -> QCoro::Task<QByteArray> {
        ++started;
        co_await qCoro(&gate, &QObject::objectNameChanged);
        ++finished;
        co_return body;
    };
    server = std::make_unique<RpcHttpServer>(handler);
    RpcServerConfig config;
    config.port = 0;
    ASSERT_FALSE(server->start(config).has_value());

    auto client = connectClient();
    client->send(request({}, server->sessionId()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return started == 1; }, 5000));
    // The connection is aborted while the call runs. The server drops the connection, the call
    // still finishes once released, and nothing reaches the aborted client.
    client->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->openConnections() == 0; }, 5000));
    gate.setObjectName(QStringLiteral("open"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 5000));
    EXPECT_TRUE(client->received().isEmpty());

    // The server carries on; stopping it with a call in flight is safe too.
    auto next = connectClient();
    next->send(request({}, server->sessionId()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return started == 2; }, 5000));
    // The server is destroyed with a call pending. The handler still completes when gate changes,
    // and the client sees its connection closed.
    server.reset();
    gate.setObjectName(QStringLiteral("again"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 2; }, 5000));
    EXPECT_TRUE(next->waitUntilClosed());
}

TEST_F(RpcHttpServerTest, AnswersAFailingHandlerWithAnError)
{
    startServer();
    RequestParts parts;
    parts.body = "throw";
    auto client = connectClient();
    client->send(request(parts, server->sessionId()));
    // A thrown exception becomes a 500, and the same connection goes on to serve the next request.
    EXPECT_EQ(client->waitForReply().status, 500);
    parts.body = "fine";
    client->send(request(parts, server->sessionId()));
    EXPECT_EQ(client->waitForReply().body, QByteArray("fine"));
}

TEST_F(RpcHttpServerTest, SendsContinueToAClientThatWaitsForIt)
{
    startServer();
    RequestParts parts;
    parts.body = "{}";
    parts.extraHeaders = "Expect: 100-continue\r\n";
    QByteArray text = request(parts, server->sessionId());
    auto client = connectClient();
    // chopped(2) holds back the two-byte body, so the server has to send 100 Continue before the
    // client sends it. takeReplies later skips that interim reply.
    client->send(text.chopped(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->received().startsWith("HTTP/1.1 100 Continue\r\n\r\n"); }, 5000));
    client->send("{}");
    EXPECT_EQ(client->waitForReply().status, 200);
}

// Debian's transmission-remote (curl underneath) gets through the
// handshake and the login as a real client.
TEST_F(RpcHttpServerTest, RealClientGetsThroughHandshakeAndLogin)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("transmission-remote"));
    // The test is skipped when the program is not found on the search path.
    if (program.isEmpty())
        GTEST_SKIP() << "transmission-remote is not installed";
    QList<std::string> methods;
    auto handler = [&methods](QByteArray body) -> QCoro::Task<QByteArray> {
        const nlohmann::json call = nlohmann::json::parse(body.toStdString(), nullptr, false);
        const std::string method = call.is_object() ? call.value("method", std::string()) : std::string();
        methods.append(method);
        nlohmann::json reply = {{"result", "success"}, {"arguments", {{"torrents", nlohmann::json::array()}}}};
        // The request's tag is copied into the reply when one is given.
        if (call.is_object() && call.contains("tag"))
            reply["tag"] = call["tag"];
        co_return QByteArray::fromStdString(reply.dump());
    };
    server = std::make_unique<RpcHttpServer>(handler);
    RpcServerConfig config;
    config.port = 0;
    config.username = QStringLiteral("admin");
    config.password = QStringLiteral("pw-for-remote");
    ASSERT_FALSE(server->start(config).has_value());

    QProcess remote;
    // The program has to pass the session id handshake and the login before it sends torrent-get;
    // exit code 0 and the recorded method show that it did.
    remote.start(program, {QStringLiteral("127.0.0.1:%1").arg(server->serverPort()), QStringLiteral("--auth"),
                           QStringLiteral("admin:pw-for-remote"), QStringLiteral("--list")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return remote.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(remote.exitCode(), 0) << remote.readAllStandardError().toStdString();
    EXPECT_TRUE(methods.contains("torrent-get"));
}

// Messages gathered by captureMessage while it is installed as the Qt message handler.
QStringList capturedLog;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedLog.append(message);
}

TEST_F(RpcHttpServerTest, NeverLogsOrEchoesThePassword)
{
    startServer({}, QStringLiteral("admin"), QStringLiteral("correct-horse"));
    const QByteArray triedPassword = "hunter2-guess";
    RequestParts wrong;
    wrong.extraHeaders = basicAuth("admin:" + triedPassword);
    capturedLog.clear();
    // The previous handler is restored right after the one call, so only that call's messages are
    // captured.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const Reply reply = call(request(wrong, server->sessionId()));
    qInstallMessageHandler(previous);

    EXPECT_EQ(reply.status, 401);
    ASSERT_FALSE(capturedLog.isEmpty()); // the refusal is logged, with the peer
    EXPECT_TRUE(capturedLog.join(u'\n').contains(QStringLiteral("127.0.0.1")));
    // The tried password, the real one and the base64 of the sent pair must appear neither in the
    // log nor in the reply's body or headers.
    const QByteArray secrets[] = {triedPassword, "correct-horse", QByteArray("admin:" + triedPassword).toBase64()};
    for (const QByteArray& secret : secrets) {
        EXPECT_FALSE(capturedLog.join(u'\n').contains(QString::fromLatin1(secret))) << secret.toStdString();
        EXPECT_FALSE(reply.body.contains(secret));
        for (const QByteArray& value : reply.headers)
            EXPECT_FALSE(value.contains(secret));
    }
}

} // namespace
} // namespace hl
