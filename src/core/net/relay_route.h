#pragma once

#include "net/relay_session.h"

#include <QString>

#include <chrono>
#include <optional>

namespace hl {

// A proxy the relay sends its connections through.
struct UpstreamProxy {
    enum class Type { http, socks5 };
    Type type = Type::http;
    QString host;
    quint16 port = 0;
    QString user; // empty: no login
    QString password;
};

// Where the relay sends what the browser asks for. Connections opened
// before a route change keep the route they started with.
struct RelayRoute {
    std::optional<UpstreamProxy> upstream; // none: direct
    // Custom name resolution; without one, names are looked up by the
    // system (direct) or left to the upstream proxy.
    RelayResolveHook resolve;
    // When set, the route is configured but cannot run: every request is
    // refused with this text instead of silently going direct.
    QString unavailable;
};

// Bounds of the relay. Every wait has one.
struct RelayLimits {
    std::chrono::milliseconds headTimeout{30000};     // the browser's request head
    std::chrono::milliseconds connectTimeout{20000};  // a TCP connection to a target or proxy
    std::chrono::milliseconds upstreamTimeout{20000}; // each answer in a proxy handshake
    std::chrono::milliseconds resolveTimeout{20000};  // a name lookup
    std::chrono::milliseconds idleAfterHalfClose{30000}; // a tunnel with one direction ended and no traffic
    std::chrono::milliseconds answerTimeout{2000};       // sending an error answer
    int maxConnections = 256;
    qsizetype maxHeadBytes = 64 * 1024;
    // Per direction: what is read ahead, and what may wait to be written,
    // before reading pauses.
    qsizetype bufferBytes = 256 * 1024;
    // Tests only: let targets on 127.0.0.0/8 and ::1 through.
    bool allowLoopbackTargets = false;
};

} // namespace hl
