#pragma once

#include "net/relay_route.h"
#include "net/relay_session.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QThread;

namespace hl {

struct RelayCounters;
class RelayThreadBridge;
class RelayWorker;

// The login the relay asks of its clients, made fresh for each relay from
// the system's secure random source. Only the app's own web view and HTTP
// client are given it, so other local programs cannot use the relay.
struct RelayCredential {
    QString user;
    QString password;
    // The Proxy-Authorization value: "Basic ...".
    QString authorization() const;
};

// A small HTTP proxy on 127.0.0.1 for the in-app browser. It answers
// CONNECT with a tunnel and forwards plain http requests, reaching the
// target directly or through an upstream HTTP or SOCKS5 proxy, with names
// resolved by the route's resolver. The route can be swapped while the
// relay keeps its port, since the browser learns the proxy only once.
// Its sockets run on a thread of their own (started by the first start()),
// so that a busy or slow tunnel never holds up the owner's loop; everything
// here is called from the owner's thread, failure() is delivered there, and
// the route's resolve hook is run there too.
class LocalWebProxy : public QObject {
    Q_OBJECT
public:
    explicit LocalWebProxy(RelayLimits limits = {}, QObject* parent = nullptr);
    ~LocalWebProxy() override;

    // Listens on 127.0.0.1: on `port` when given, else on the port of the
    // previous start when there was one, else on a port the system picks.
    // When the wished port is taken, falls back to a system-picked one.
    bool start(quint16 port = 0);
    // Stops listening and drops every open connection.
    void stop();
    bool isListening() const { return m_port != 0; }
    // The listening port, 0 when not listening.
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }

    // New connections take the new route; open ones are dropped, so that
    // nothing keeps using the old one.
    void setRoute(RelayRoute route);
    const RelayRoute& route() const { return m_route; }

    const RelayCredential& credential() const { return m_credential; }
    // Connections served now, and accepted since the last start.
    int openConnections() const;
    qint64 acceptedConnections() const;

    // An open connection to host:port over the current route (for testing a
    // route), made on the owner's thread. Throws RelayError.
    QCoro::Task<RelaySocketPtr> dial(QString host, quint16 port);

signals:
    // A relayed connection failed; the text says which target and why.
    void failure(const QString& report);

private:
    // Runs `call` on the relay's thread and waits for it.
    void callWorker(const std::function<void()>& call);
    void cancelDials();
    void shutDownWorker();

    RelayLimits m_limits;
    RelayRoute m_route;
    RelayCredential m_credential;
    std::shared_ptr<RelayThreadBridge> m_bridge;
    std::shared_ptr<RelayCounters> m_counters;
    std::unique_ptr<QThread> m_thread;
    RelayWorker* m_worker = nullptr; // lives on m_thread
    quint16 m_port = 0;
    quint16 m_lastPort = 0;
    QString m_error;
    mutable std::vector<std::weak_ptr<RelaySession>> m_dials;
};

} // namespace hl
