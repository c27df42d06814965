#pragma once

#include "net/relay_route.h"
#include "net/relay_session.h"
#include "net/target_policy.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QString>

namespace hl {

// Opens the relay's outgoing connections for one relayed request: to the
// target directly, or through an upstream HTTP proxy (CONNECT with Basic
// authentication) or SOCKS5 proxy (RFC 1928, login by RFC 1929).
// Every failure is a RelayError with a readable text.
class UpstreamConnector {
public:
    UpstreamConnector(RelaySession& session, RelayRoute route, RelayLimits limits, quint16 relayPort);

    // An open connection to host:port. With a custom resolver the name is
    // resolved here and only the address reaches the upstream proxy.
    QCoro::Task<RelaySocketPtr> dial(QString host, quint16 port);
    // A connection to the route's upstream proxy itself.
    QCoro::Task<RelaySocketPtr> connectToUpstream();
    // The first address of host that the target rules allow.
    QCoro::Task<QHostAddress> resolveTarget(QString host, quint16 port);
    // Throws when the rules refuse host as it is written.
    void checkTargetName(const QString& host, quint16 port) const;

    // "Basic ..." for the upstream's login, empty without one.
    static QString basicAuthorization(const QString& user, const QString& password);

private:
    QCoro::Task<QList<QHostAddress>> allowedAddresses(QString host, quint16 port);
    QCoro::Task<RelaySocketPtr> connectAny(QList<QHostAddress> addresses, quint16 port);
    QCoro::Task<void> httpConnect(RelaySocket* socket, QString host, quint16 port);
    QCoro::Task<void> socks5Connect(RelaySocket* socket, QString host, quint16 port);
    RelaySession::Clock::time_point handshakeDeadline() const;

    RelaySession& m_session;
    RelayRoute m_route;
    RelayLimits m_limits;
    TargetPolicy m_policy;
};

} // namespace hl
