#pragma once

#include <QHostAddress>
#include <QString>

#include <functional>

namespace hl {

// Where the remote-control server listens and the login it asks for.
struct RpcServerConfig {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 9091; // 0: a port the system picks
    QString username; // empty: no login asked
    QString password;
};

// Bounds of the remote-control server. Every wait and every buffer has one.
struct RpcServerLimits {
    qsizetype maxHeaderBytes = 16 * 1024;
    qsizetype maxBodyBytes = 16 * 1024 * 1024;
    int maxConnections = 32;
    int headerTimeoutMs = 10000; // from a request's first byte (or the connection's start) to its last header
    int bodyTimeoutMs = 30000;   // from the end of the header to the end of the body
    int idleTimeoutMs = 60000;   // a kept-alive connection between requests
    int maxFailedLogins = 5;
    int failedLoginWindowMs = 60000;
    std::function<qint64()> clock; // milliseconds, monotonic; empty: the system's
};

} // namespace hl
