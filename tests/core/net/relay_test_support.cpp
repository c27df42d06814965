/*
 * Helpers for the relay tests. ScriptedTcpServer listens on a free loopback port, accepts
 * connections on a background thread and runs its Serve function for each connection on a worker
 * thread of its own. RelayTestClient wraps a QTcpSocket and collects what arrives while its wait
 * methods spin the Qt event loop. statusOf reads the status code from a response head.
 */
#include "relay_test_support.h"

#include <QHostAddress>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hl::test {

namespace {

// Waits for the descriptor to become readable, looking at `stopping` every 50 ms.
bool waitReadable(int fd, const std::atomic<bool>& stopping)
{
    // poll returns after at most 50 ms, so a set stopping flag is seen within about that time; a
    // poll error gives false.
    while (!stopping.load()) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 50);
        if (ready > 0)
            return true;
        if (ready < 0)
            return false;
    }
    return false;
}

// Stops silently at the first failed or zero-length send.
void sendAll(int fd, const QByteArray& data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

} // namespace

ScriptedTcpServer::ScriptedTcpServer(Serve serve) : m_serve(std::move(serve))
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 lets the system choose a free port, which getsockname then reads back. If
    // any step fails, the constructor returns before m_port is set or the thread starts.
    socklen_t length = sizeof address;
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listenFd, 16) != 0 || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
        std::vector<std::thread> workers;
        // Every worker shares m_stop, so setting it ends both this accept loop and each Serve. The
        // workers are joined before the thread exits.
        while (waitReadable(m_listenFd, m_stop)) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            workers.emplace_back([this, fd] {
                m_serve(fd, m_stop);
                ::close(fd);
            });
        }
        for (auto& worker : workers)
            worker.join();
    });
}

ScriptedTcpServer::~ScriptedTcpServer()
{
    // The stop flag is set and the thread joined before the listening socket is closed, so the
    // accept loop never polls a closed descriptor.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

ScriptedTcpServer::Serve ScriptedTcpServer::echoAfterEnd()
{
    // Reads until the peer ends its side, then sends "echo:" followed by everything received. No
    // reply is sent when the server is stopping.
    return [](int fd, const std::atomic<bool>& stopping) {
        QByteArray got;
        char buffer[4096];
        while (waitReadable(fd, stopping)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.append(buffer, n);
        }
        if (!stopping.load())
            sendAll(fd, "echo:" + got);
    };
}

ScriptedTcpServer::Serve ScriptedTcpServer::silent()
{
    // Reads and discards data until the peer closes or the server stops, and never answers.
    return [](int fd, const std::atomic<bool>& stopping) {
        char buffer[4096];
        while (waitReadable(fd, stopping)) {
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
                break;
        }
    };
}

ScriptedTcpServer::Serve ScriptedTcpServer::answerWith(QByteArray reply)
{
    // Waits for the first bytes, sends reply once and returns, after which the worker closes the
    // connection.
    return [reply](int fd, const std::atomic<bool>& stopping) {
        char buffer[4096];
        if (waitReadable(fd, stopping) && ::recv(fd, buffer, sizeof buffer, 0) > 0)
            sendAll(fd, reply);
    };
}

RelayTestClient::RelayTestClient(quint16 port)
{
    QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
        // Data is kept only while m_reading is set.
        if (m_reading)
            m_received += m_socket.readAll();
    });
    QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_closed = true; });
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    // Blocks up to 5 s, so the relay sees the connection before the test sends anything.
    m_socket.waitForConnected(5000);
}

void RelayTestClient::send(const QByteArray& data)
{
    m_socket.write(data);
}

void RelayTestClient::finishSending()
{
    // Flushes first so that data already written goes out before the write side is shut down.
    m_socket.flush();
    ::shutdown(int(m_socket.socketDescriptor()), SHUT_WR);
}

bool RelayTestClient::waitFor(const std::function<bool(const QByteArray&)>& done, int timeoutMs)
{
    // Spins the event loop so the readyRead handler can keep adding to m_received.
    return QTest::qWaitFor([&] { return done(m_received); }, timeoutMs);
}

bool RelayTestClient::waitForHead(int timeoutMs)
{
    return waitFor([](const QByteArray& data) { return data.contains("\r\n\r\n"); }, timeoutMs);
}

bool RelayTestClient::waitUntilClosed(int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_closed; }, timeoutMs);
}

QByteArray RelayTestClient::takeReceived()
{
    // Returns what has arrived and empties the buffer, so later waits see only new data.
    return std::exchange(m_received, {});
}

int statusOf(const QByteArray& data)
{
    // Splits the first line on spaces, so "HTTP/1.1 407 ..." gives 407. With fewer than two parts,
    // or a part that is not a number, the result is 0.
    const QList<QByteArray> parts = data.left(data.indexOf("\r\n")).split(' ');
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

} // namespace hl::test
