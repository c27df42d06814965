#pragma once

#include "net/relay_route.h"
#include "net/relay_session.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace hl {

// What a relayed connection needs from its relay.
struct RelayConnectionSetup {
    RelayRoute route;
    RelayLimits limits;
    quint16 relayPort = 0;
    // The exact Proxy-Authorization value the browser must send.
    QString authorization;
    // Receives a text for each connection that failed.
    std::function<void(const QString&)> report;
};

// Serves one browser connection to its end: reads the request head, checks
// the credential, connects to the target (CONNECT) or forwards the request
// (plain http), then splices the two sides. Before the splice, a failure is
// answered with an HTTP error whose body says what went wrong.
QCoro::Task<void> serveRelayConnection(std::shared_ptr<RelaySession> session, RelaySocketPtr browser,
                                       RelayConnectionSetup setup);

// The answer given when the relay is at its connection cap.
QByteArray relayBusyAnswer();

} // namespace hl
