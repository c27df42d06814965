#pragma once

#include <QByteArray>
#include <QTcpSocket>

#include <atomic>
#include <functional>
#include <thread>

namespace hl::test {

// A TCP server on 127.0.0.1 (port picked by the system) on a thread of its
// own; each connection is handed to `serve` (a blocking descriptor) and
// closed after it. `serve` should return once `stopping()` turns true.
class ScriptedTcpServer {
public:
    using Serve = std::function<void(int fd, const std::atomic<bool>& stopping)>;
    explicit ScriptedTcpServer(Serve serve);
    ~ScriptedTcpServer();
    ScriptedTcpServer(const ScriptedTcpServer&) = delete;
    ScriptedTcpServer& operator=(const ScriptedTcpServer&) = delete;
    quint16 port() const { return m_port; }

    // Reads until the peer finishes sending, then answers "echo:" and what it got.
    static Serve echoAfterEnd();
    // Reads and never answers.
    static Serve silent();
    // Answers the first bytes it gets with `reply`, then closes.
    static Serve answerWith(QByteArray reply);

private:
    Serve m_serve;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A browser-side client of the relay on the test's event loop.
class RelayTestClient {
public:
    explicit RelayTestClient(quint16 port);
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray& data);
    // Closes the sending direction only.
    void finishSending();
    // Waits until `done` holds for what was received, or the time runs out.
    bool waitFor(const std::function<bool(const QByteArray&)>& done, int timeoutMs = 10000);
    bool waitForHead(int timeoutMs = 10000);
    bool waitUntilClosed(int timeoutMs = 10000);
    const QByteArray& received() const { return m_received; }
    QByteArray takeReceived();
    bool closed() const { return m_closed; }
    void limitReadBuffer(qint64 bytes) { m_socket.setReadBufferSize(bytes); m_reading = false; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_closed = false;
    bool m_reading = true;
};

// Status code of the first response head in `data`, 0 if none.
int statusOf(const QByteArray& data);

} // namespace hl::test
