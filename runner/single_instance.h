#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace hl {

// The per-user name of the running instance's socket: in XDG_RUNTIME_DIR
// when there is one, else in the temporary folder.
QString defaultInstanceServerName();

// Hands the arguments to the instance listening under serverName and asks it
// to show its window. False when no instance answers there. Blocks for at
// most about timeoutMs; call it before the app starts its event loop.
bool forwardToRunningInstance(const QString& serverName, const QStringList& arguments, int timeoutMs = 3000);

// The running instance's end: takes one message per connection from later
// launches and reports their arguments.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    // A connection that has not sent its whole message by then is dropped.
    static constexpr int kReadTimeoutMs = 5000;
    static constexpr int kMaxConnections = 16;

    explicit InstanceServer(QString serverName, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Starts listening. A socket left behind by an instance that crashed is
    // replaced; false when a live instance holds the name or listening fails.
    bool listen();
    bool isListening() const;
    QString serverName() const { return m_serverName; }
    QString fullServerName() const;

signals:
    // Another launch's arguments (unchecked: the receiver parses them).
    void activated(const QStringList& arguments);

private:
    void acceptConnections();
    void serve(QLocalSocket* socket);

    QString m_serverName;
    QLocalServer* m_server;
    int m_connections = 0;
};

} // namespace hl
