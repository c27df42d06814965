#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>

#include <functional>
#include <limits>

namespace hl {

// Whether a request's Host header names this machine in a way that a web
// page cannot have arranged by pointing its own name at us (DNS
// rebinding): "localhost", "localhost." or an IP address, with or without a
// port. Anything else, an empty value included, is refused.
bool isAllowedRpcHost(const QByteArray& hostHeader);

// Whether an Authorization header carries Basic credentials equal to
// username and password. Malformed values (another scheme, bad base64, no
// colon) do not match. The comparison takes the same time wherever the
// first difference is.
bool basicCredentialsMatch(const QByteArray& authorizationHeader, const QString& username, const QString& password);

// Equality of two byte strings in a time that depends on neither content.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

// A fresh session token of 48 URL-safe characters from the system's secure
// random source.
QString makeRpcSessionId();

// Counts failed logins per peer address. After `maxFailures` failures
// within `windowMs`, the peer is locked out for `windowMs` from the last of
// them: its requests are refused without looking at their credentials.
class FailedLoginLimiter {
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    // Without a clock, a monotonic system clock is used.
    FailedLoginLimiter(int maxFailures, qint64 windowMs, Clock clock = {});

    bool isLockedOut(const QHostAddress& peer);
    void recordFailure(const QHostAddress& peer);
    void recordSuccess(const QHostAddress& peer);
    // Peers currently remembered (bounded).
    qsizetype trackedPeers() const { return m_peers.size(); }

private:
    struct PeerRecord {
        qint64 windowStart = 0;
        int failures = 0;
        qint64 lockedUntil = 0;
    };
    static QString keyOf(const QHostAddress& peer);
    void forgetExpired(qint64 now);

    int m_maxFailures;
    qint64 m_windowMs;
    Clock m_clock;
    QHash<QString, PeerRecord> m_peers;
    qint64 m_lastPruneAt = std::numeric_limits<qint64>::min() / 2;
};

} // namespace hl
