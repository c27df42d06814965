#pragma once

#include "instance_message.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace hl {

// How long a later launch waits for the running instance to take its message.
inline constexpr int kHandoverTimeoutMs = 5000;

struct HandoverResult {
    enum class Status {
        // The running instance acknowledged the message.
        handedOver,
        // Nobody listens (no socket, or one left by an instance that
        // crashed): this launch may become the instance.
        noInstance,
        // An instance may be there but did not take the message; see reason.
        failed,
    };

    Status status = Status::failed;
    QString reason;
};

// Sends message (instance_message::encode) to the instance listening at
// socketPath and waits for its acknowledgement. The socket's folder must pass
// privateFolderProblem and the listener must be this user. Blocks for at most
// about timeoutMs; call it before the app starts its event loop.
HandoverResult handOver(const QString& socketPath, const QByteArray& message, int timeoutMs = kHandoverTimeoutMs);

// The running instance's end: takes one message per connection from later
// launches, acknowledges it and reports it.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    // A connection that has not sent its whole message this long after it is
    // served is dropped, so idle clients cannot hold the slots.
    static constexpr int kMessageTimeoutMs = 2000;
    // Connections served at once; later ones wait their turn, up to kMaxWaiting.
    static constexpr int kMaxConnections = 16;
    static constexpr int kMaxWaiting = 64;

    enum class ListenResult { listening, taken, failed };

    explicit InstanceServer(QString socketPath, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Starts listening at the socket path, whose folder must be private. A
    // socket left behind by an instance that crashed is replaced; taken when
    // a live instance holds the path (or seems to: one too busy to answer).
    ListenResult listen();
    bool isListening() const;
    QString socketPath() const { return m_socketPath; }
    // Why listen failed.
    QString errorString() const { return m_error; }

signals:
    // Another launch's message. Its arguments are unchecked: the receiver
    // parses them again.
    void activated(const hl::instance_message::Handover& handover);

private:
    void acceptConnections();
    void serveWaiting();
    void serve(QLocalSocket* socket);

    QString m_socketPath;
    QLocalServer* m_server;
    QString m_error;
    int m_connections = 0;
    QList<QPointer<QLocalSocket>> m_waiting;
};

} // namespace hl
