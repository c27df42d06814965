#pragma once

#include <QHostAddress>
#include <QString>

namespace hl {

// Which targets the relay refuses to connect to, so that it cannot be used
// to reach services bound to this machine or its local link.
struct TargetPolicy {
    bool allowLoopback = false; // tests only
    quint16 relayPort = 0;      // the relay itself is refused in any case

    bool refusesAddress(const QHostAddress& address, quint16 port) const;
    // Names that mean this machine ("localhost" and its subdomains), and
    // address literals refused by refusesAddress.
    bool refusesHost(const QString& host, quint16 port) const;
};

} // namespace hl
