/*
 * Tests the free helpers behind RPC access: the Host header check, Basic credential matching,
 * exact byte comparison, session id generation, and FailedLoginLimiter, which locks out a peer
 * after repeated failures. The limiter is given a clock lambda that reads the fixture's now field,
 * so tests move time by adding to it instead of sleeping.
 */
#include "remote/rpc_access.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace hl {
namespace {

TEST(RpcAccess, AllowsOnlyLocalNamesAndAddressesInHost)
{
    struct Case {
        const char* host;
        bool allowed;
    };
    // Allowed Host values are localhost in any case with an optional trailing dot, IPv4 literals
    // including private ones, and ::1 bare or bracketed, each with an optional numeric port and
    // outer spaces. Refused are other names, names that only begin with a local one, empty,
    // non-numeric or too-large ports, bracketed non-IPv6, unbalanced brackets, inner spaces, line
    // breaks and lists.
    const Case cases[] = {
        {"localhost", true},
        {"LocalHost:9091", true},
        {"localhost.", true},
        {"localhost.:80", true},
        {"127.0.0.1", true},
        {"127.0.0.1:9091", true},
        {"192.168.1.20:9091", true},
        {"[::1]", true},
        {"[::1]:9091", true},
        {"::1", true},
        {"  localhost  ", true},
        {"", false},
        {"evil.example", false},
        {"evil.example:9091", false},
        {"localhost.evil.example", false},
        {"127.0.0.1.evil.example", false},
        {"localhost:port", false},
        {"localhost:123456", false},
        {"localhost:", false},
        {"[evil.example]:9091", false},
        {"[127.0.0.1]", false},
        {"[::1]x", false},
        {"[::1", false},
        {"local host", false},
        {"localhost\r\nX: y", false},
        {"localhost, evil.example", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isAllowedRpcHost(QByteArray(c.host)), c.allowed) << c.host;
}

TEST(RpcAccess, MatchesBasicCredentials)
{
    const QString user = QStringLiteral("admin");
    // The password holds a colon, a space and a non-ASCII letter. A match therefore needs the pair
    // split at its first colon and the text compared as UTF-8.
    const QString password = QStringLiteral("pa:ss wörd");
    const auto basic = [](const QByteArray& pair) { return "Basic " + pair.toBase64(); };
    struct Case {
        QByteArray header;
        bool matches;
    };
    // The scheme name matches without case, and outer spaces are ignored. The username is
    // case-sensitive, a trailing space in the password fails, and a pair with no colon, an empty
    // pair, a missing or non-base64 payload and a Bearer scheme all fail.
    const Case cases[] = {
        {basic(QStringLiteral("admin:pa:ss wörd").toUtf8()), true},
        {"basic " + QStringLiteral("admin:pa:ss wörd").toUtf8().toBase64(), true},
        {"  " + basic(QStringLiteral("admin:pa:ss wörd").toUtf8()) + "  ", true},
        {basic("admin:wrong"), false},
        {basic("Admin:pa:ss w\xc3\xb6rd"), false},
        {basic("admin:pa:ss w\xc3\xb6rd "), false},
        {basic("admin"), false},
        {basic(""), false},
        {"Basic", false},
        {"Basic !!!not-base64!!!", false},
        {"Bearer " + QStringLiteral("admin:pa:ss wörd").toUtf8().toBase64(), false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(basicCredentialsMatch(c.header, user, password), c.matches) << c.header.toStdString();
    // A login without a password still needs the exact username.
    EXPECT_TRUE(basicCredentialsMatch(basic("solo:"), QStringLiteral("solo"), QString()));
    // With an empty expected password, any non-empty password in the header is refused.
    EXPECT_FALSE(basicCredentialsMatch(basic("solo:x"), QStringLiteral("solo"), QString()));
}

TEST(RpcAccess, ComparesBytesExactly)
{
    // Only equality is checked here: strings of different lengths, including empty against one
    // byte, compare unequal.
    EXPECT_TRUE(constantTimeEquals("abc", "abc"));
    EXPECT_TRUE(constantTimeEquals("", ""));
    EXPECT_FALSE(constantTimeEquals("abc", "abd"));
    EXPECT_FALSE(constantTimeEquals("abc", "abcd"));
    EXPECT_FALSE(constantTimeEquals("", "a"));
}

TEST(RpcAccess, MakesLongUrlSafeSessionIds)
{
    // Each id has at least 48 characters drawn only from letters, digits, underscore and dash, and
    // two calls give different ids.
    const QString first = makeRpcSessionId();
    const QString second = makeRpcSessionId();
    EXPECT_GE(first.size(), 48);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, second);
}

// A limiter of 3 failures per 60000 ms window whose clock is the now field, starting at 1000.
class FailedLoginLimiterTest : public ::testing::Test {
protected:
    qint64 now = 1000;
    // now is declared above limiter, so it is set first. The lambda captures this and reads now on
    // each call.
    FailedLoginLimiter limiter{3, 60000, [this] { return now; }};
    const QHostAddress peer{QStringLiteral("192.168.1.7")};
    const QHostAddress other{QStringLiteral("192.168.1.8")};
};

TEST_F(FailedLoginLimiterTest, LocksOutAPeerForTheWindowAfterTooManyFailures)
{
    limiter.recordFailure(peer);
    limiter.recordFailure(peer);
    EXPECT_FALSE(limiter.isLockedOut(peer));
    now += 1000;
    // The third failure comes 1000 ms after the first two, still inside the window, and locks the
    // peer.
    limiter.recordFailure(peer);
    EXPECT_TRUE(limiter.isLockedOut(peer));
    EXPECT_FALSE(limiter.isLockedOut(other));
    // The same address written as IPv4-mapped IPv6 is the same peer.
    EXPECT_TRUE(limiter.isLockedOut(QHostAddress(QStringLiteral("::ffff:192.168.1.7"))));

    // The lock ends 60000 ms after the third failure, which came at now 2000: at 61999 it holds,
    // and at 62000 it is over.
    now += 59999;
    EXPECT_TRUE(limiter.isLockedOut(peer));
    now += 1;
    EXPECT_FALSE(limiter.isLockedOut(peer));
    // After the lock-out the count starts over.
    limiter.recordFailure(peer);
    EXPECT_FALSE(limiter.isLockedOut(peer));
}

TEST_F(FailedLoginLimiterTest, ForgetsFailuresOutsideTheWindowAndAfterSuccess)
{
    limiter.recordFailure(peer);
    limiter.recordFailure(peer);
    // The first two failures, at 1000, are 60000 ms old when the third comes at 61000, so they
    // fall out of the window and only one counts.
    now += 60000;
    limiter.recordFailure(peer);
    EXPECT_FALSE(limiter.isLockedOut(peer));

    limiter.recordFailure(other);
    limiter.recordFailure(other);
    // Success clears other's count, so the failure after it is counted as the first.
    limiter.recordSuccess(other);
    limiter.recordFailure(other);
    EXPECT_FALSE(limiter.isLockedOut(other));
}

TEST_F(FailedLoginLimiterTest, KeepsItsMemoryBoundedAndStillLimitsManyPeers)
{
    for (int i = 0; i < 6000; ++i) {
        const QHostAddress address(quint32(0x0a000000u + quint32(i)));
        for (int attempt = 0; attempt < 3; ++attempt)
            limiter.recordFailure(address);
    }
    // The table stays at 4097 records or fewer however many peers fail.
    EXPECT_LE(limiter.trackedPeers(), 4097);
    // Peers beyond the table share one record, which is locked too.
    EXPECT_TRUE(limiter.isLockedOut(QHostAddress(quint32(0x0a000000u + 5999u))));
    EXPECT_TRUE(limiter.isLockedOut(QHostAddress(quint32(0x0a000000u))));
}

} // namespace
} // namespace hl
