/*
 * Guards the RPC endpoint. It checks the Host header against DNS-rebinding names, compares Basic
 * credentials through hashes, makes session ids, and limits failed logins per peer.
 * FailedLoginLimiter keeps one record per peer key. recordFailure counts failures within a window
 * and sets lockedUntil when the count reaches the maximum. isLockedOut reads that record, and
 * recordSuccess drops a record that is not locked. When the table is full, expired records are
 * pruned, and new peers that still find no room share one record.
 */
#include "remote/rpc_access.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <chrono>

namespace hl {

namespace {

// Peers remembered by the login limiter; past this, new peers share one
// record, so that many addresses cannot grow memory or escape the limit.
constexpr qsizetype kMaxTrackedPeers = 4096;
const QString kSharedPeerKey = QStringLiteral("*");
constexpr qint64 kPruneIntervalMs = 1000;

bool isPortText(QByteArrayView text)
{
    // The text must be 1 to 5 ASCII digits; the value is not range-checked, so "99999" passes.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool isIpLiteral(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    QHostAddress address;
    return address.setAddress(QString::fromLatin1(text));
}

} // namespace

bool isAllowedRpcHost(const QByteArray& hostHeader)
{
    const QByteArray host = hostHeader.trimmed();
    if (host.isEmpty())
        return false;
    for (char c : host) {
        // Spaces, control characters, DEL and non-ASCII bytes are refused before any parsing.
        if (quint8(c) <= ' ' || quint8(c) >= 0x7f)
            return false;
    }
    QByteArrayView name(host);
    if (host.startsWith('[')) {
        const qsizetype close = host.indexOf(']');
        if (close < 0)
            return false;
        const QByteArrayView rest = QByteArrayView(host).sliced(close + 1);
        if (!rest.isEmpty() && !(rest.startsWith(':') && isPortText(rest.sliced(1))))
            return false;
        // Only an IPv6 address goes in brackets.
        const QByteArrayView inside = QByteArrayView(host).sliced(1, close - 1);
        return inside.contains(':') && isIpLiteral(inside);
    }
    const qsizetype colon = host.indexOf(':');
    if (colon >= 0 && host.indexOf(':', colon + 1) < 0) {
        if (!isPortText(QByteArrayView(host).sliced(colon + 1)))
            return false;
        name = QByteArrayView(host).first(colon);
    }
    // A bare IPv6 address (several colons) is taken whole.
    const QByteArray lowered = name.toByteArray().toLower();
    if (lowered == "localhost" || lowered == "localhost.")
        return true;
    return isIpLiteral(name);
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    // Digests have a fixed length, so neither the lengths nor the position
    // of the first difference shows in the time taken.
    const QByteArray left = QCryptographicHash::hash(a, QCryptographicHash::Sha256);
    const QByteArray right = QCryptographicHash::hash(b, QCryptographicHash::Sha256);
    unsigned difference = 0;
    // XOR over all 32 digest bytes, with no early exit.
    for (qsizetype i = 0; i < left.size(); ++i)
        difference |= unsigned(quint8(left[i]) ^ quint8(right[i]));
    return difference == 0;
}

bool basicCredentialsMatch(const QByteArray& authorizationHeader, const QString& username, const QString& password)
{
    const QByteArray value = authorizationHeader.trimmed();
    const qsizetype space = value.indexOf(' ');
    // The scheme is matched in any case. A value with no space, or with nothing before it, is
    // refused.
    if (space <= 0 || value.first(space).toLower() != "basic")
        return false;
    const auto decoded =
        QByteArray::fromBase64Encoding(value.sliced(space + 1).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || !decoded.decoded.contains(':'))
        return false;
    // The decoded text is compared whole with "user:pass", so a colon inside the password needs no
    // splitting.
    return constantTimeEquals(decoded.decoded, username.toUtf8() + ':' + password.toUtf8());
}

QString makeRpcSessionId()
{
    // 9 words of 4 bytes make 36 bytes; 36 / 3 × 4 gives 48 base64 characters with no padding.
    quint32 words[9]; // 36 bytes: 48 characters of base64
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// At least one failure is needed for a lockout, and the window is never negative.
FailedLoginLimiter::FailedLoginLimiter(int maxFailures, qint64 windowMs, Clock clock)
    : m_maxFailures(std::max(1, maxFailures))
    , m_windowMs(std::max<qint64>(0, windowMs))
    , m_clock(std::move(clock))
{
    if (!m_clock) {
        m_clock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
}

QString FailedLoginLimiter::keyOf(const QHostAddress& peer)
{
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : peer.toString();
}

bool FailedLoginLimiter::isLockedOut(const QHostAddress& peer)
{
    const qint64 now = m_clock();
    auto found = m_peers.constFind(keyOf(peer));
    if (found == m_peers.cend())
        found = m_peers.constFind(kSharedPeerKey);
    return found != m_peers.cend() && now < found->lockedUntil;
}

void FailedLoginLimiter::recordFailure(const QHostAddress& peer)
{
    const qint64 now = m_clock();
    QString key = keyOf(peer);
    if (!m_peers.contains(key) && m_peers.size() >= kMaxTrackedPeers) {
        // A flood of new peers would otherwise rescan the table each time.
        if (now - m_lastPruneAt >= std::min<qint64>(kPruneIntervalMs, m_windowMs)) {
            m_lastPruneAt = now;
            forgetExpired(now);
        }
        if (m_peers.size() >= kMaxTrackedPeers)
            key = kSharedPeerKey;
    }
    PeerRecord& record = m_peers[key];
    // With max 5 and a 60000 ms window, failures at t=0..4 reach 5 at t=4. That sets lockedUntil
    // to 60004 and the count to 0, and the next failure starts a fresh window.
    if (now - record.windowStart >= m_windowMs || record.failures == 0) {
        record.windowStart = now;
        record.failures = 0;
    }
    ++record.failures;
    if (record.failures >= m_maxFailures) {
        record.lockedUntil = now + m_windowMs;
        record.failures = 0;
    }
}

void FailedLoginLimiter::recordSuccess(const QHostAddress& peer)
{
    const auto found = m_peers.find(keyOf(peer));
    // A record that is still locked stays until its lock expires.
    if (found != m_peers.end() && found->lockedUntil <= m_clock())
        m_peers.erase(found);
}

void FailedLoginLimiter::forgetExpired(qint64 now)
{
    m_peers.removeIf([&](const auto& entry) {
        const PeerRecord& record = entry.value();
        // A record is dropped only when it is neither locked nor inside its window; never-locked
        // records have lockedUntil 0.
        return now >= record.lockedUntil && now - record.windowStart >= m_windowMs;
    });
}

} // namespace hl
