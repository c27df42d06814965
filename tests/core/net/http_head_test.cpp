/*
 * Checks the text helpers a proxy uses on HTTP request and response heads, plus its target policy.
 * A raw head is parsed into method, target, version and header lines, or into an error message.
 * Headers are then looked up, filtered for forwarding and written back with CRLF line ends.
 * Authorities are split with a default port and joined with IPv6 brackets. TargetPolicy decides
 * from a host and a port whether a request may reach it.
 */
#include "net/http_head.h"
#include "net/target_policy.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

TEST(HttpHead, ParsesRequestLineAndHeaders)
{
    // The lowercase method comes back as "CONNECT". The header name is matched case-insensitively,
    // and the spaces around the value are trimmed.
    const HttpHeadParse parsed =
        parseRequestHead("connect example.org:443 HTTP/1.1\r\nHost: example.org:443\r\nProxy-Authorization:  Basic eA== \r\n\r\n");
    ASSERT_TRUE(parsed.head.has_value()) << parsed.error.toStdString();
    EXPECT_EQ(parsed.head->method, QStringLiteral("CONNECT"));
    EXPECT_EQ(parsed.head->target, QStringLiteral("example.org:443"));
    EXPECT_EQ(parsed.head->version, QStringLiteral("HTTP/1.1"));
    EXPECT_EQ(parsed.head->headerLines.size(), 2);
    EXPECT_EQ(headerValue(parsed.head->headerLines, QStringLiteral("proxy-authorization")).value_or(QString()),
              QStringLiteral("Basic eA=="));
    EXPECT_FALSE(headerValue(parsed.head->headerLines, QStringLiteral("Cookie")).has_value());
}

TEST(HttpHead, RefusesMalformedHeads)
{
    // Covers too few or too many request-line parts, a version that is not HTTP, a control byte in
    // the target, a header line without a colon, a space in a header name, and an empty header
    // name.
    const QByteArray cases[] = {
        "GARBAGE\r\n\r\n",
        "GET /only-two-parts\r\n\r\n",
        "GET http://a/ HTTP/1.1 extra\r\n\r\n",
        "GET http://a/ FTP/1.0\r\n\r\n",
        "GET http://a/\x01 HTTP/1.1\r\n\r\n",
        "GET http://a/ HTTP/1.1\r\nNoColonHere\r\n\r\n",
        "GET http://a/ HTTP/1.1\r\nBad Name: x\r\n\r\n",
        "GET http://a/ HTTP/1.1\r\n: empty name\r\n\r\n",
    };
    for (const QByteArray& head : cases) {
        const HttpHeadParse parsed = parseRequestHead(head);
        EXPECT_FALSE(parsed.head.has_value()) << head.toStdString();
        EXPECT_FALSE(parsed.error.isEmpty()) << head.toStdString();
    }
}

TEST(HttpHead, SplitsAuthorities)
{
    struct Case {
        const char* authority;
        const char* host;
        quint16 port;
    };
    // A port that is out of range, not a number, or 0 falls back to the default 443 instead of
    // failing.
    const Case cases[] = {
        {"example.org:8443", "example.org", 8443}, {"example.org", "example.org", 443},
        {"[2001:db8::1]:8443", "2001:db8::1", 8443}, {"[2001:db8::1]", "2001:db8::1", 443},
        {"example.org:99999", "example.org", 443}, {"example.org:abc", "example.org", 443},
        {"10.0.0.1:0", "10.0.0.1", 443},
    };
    for (const Case& c : cases) {
        const HostPort split = splitAuthority(QString::fromLatin1(c.authority), 443);
        EXPECT_EQ(split.host, QString::fromLatin1(c.host)) << c.authority;
        EXPECT_EQ(split.port, c.port) << c.authority;
    }
    EXPECT_EQ(joinAuthority(QStringLiteral("2001:db8::1"), 80), QStringLiteral("[2001:db8::1]:80"));
    EXPECT_EQ(joinAuthority(QStringLiteral("a.example"), 80), QStringLiteral("a.example:80"));
}

TEST(HttpHead, ForwardsEndToEndHeadersOnly)
{
    const QStringList lines{QStringLiteral("Host: a"), QStringLiteral("Proxy-Connection: keep-alive"),
                            QStringLiteral("connection : keep-alive"), QStringLiteral("Keep-Alive: 5"),
                            QStringLiteral("PROXY-AUTHORIZATION: Basic eA=="), QStringLiteral("Cookie: c=1")};
    // Proxy-Connection, Connection, Keep-Alive and Proxy-Authorization are dropped whatever their
    // case, even with a space before the colon. Connection: close is appended last.
    EXPECT_EQ(forwardedHeaderLines(lines),
              (QStringList{QStringLiteral("Host: a"), QStringLiteral("Cookie: c=1"), QStringLiteral("Connection: close")}));
}

TEST(HttpHead, RewritesAbsoluteUrlsToOriginForm)
{
    // An empty path becomes "/". The scheme, host and port are dropped, while the query and its
    // percent escapes are kept.
    EXPECT_EQ(originFormTarget(QUrl(QStringLiteral("http://a.example"))), QStringLiteral("/"));
    EXPECT_EQ(originFormTarget(QUrl(QStringLiteral("http://a.example:81/x/y?q=1&r=%20"))),
              QStringLiteral("/x/y?q=1&r=%20"));
    EXPECT_EQ(buildRequestHead(QStringLiteral("GET / HTTP/1.1"), {QStringLiteral("Host: a")}),
              QByteArray("GET / HTTP/1.1\r\nHost: a\r\n\r\n"));
}

TEST(HttpHead, ReadsResponseStatus)
{
    EXPECT_EQ(responseStatus("HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"), 407);
    EXPECT_EQ(responseStatus("HTTP/1.0 200\r\n\r\n"), 200);
    // A line that cannot be read gives status 0 rather than an error.
    EXPECT_EQ(responseStatus("garbage"), 0);
    // The control byte becomes a space, and only the status line is returned.
    EXPECT_EQ(responseFirstLine("HTTP/1.1 403 No\x01way\r\nX: y\r\n\r\n"), QStringLiteral("HTTP/1.1 403 No way"));
}

TEST(TargetPolicy, RefusesThisMachineAndLocalLink)
{
    const TargetPolicy policy{false, 43250};
    // Refuses loopback, localhost names and subdomains, link-local, unspecified and multicast
    // addresses, plus further spellings of hosts, at any port.
    const char* refused[] = {"127.0.0.1", "127.9.9.9", "::1", "::ffff:127.0.0.1", "localhost", "LocalHost.",
                             "a.localhost", "169.254.10.1", "fe80::1", "0.0.0.0", "::", "2130706433", "0x7f.1",
                             "224.0.0.1"};
    for (const char* host : refused)
        EXPECT_TRUE(policy.refusesHost(QString::fromLatin1(host), 80)) << host;
    // A private 10.x address and ordinary names are allowed, so only this machine, link-local and
    // the other refused kinds are blocked.
    const char* allowed[] = {"93.184.216.34", "2001:db8::1", "example.org", "10.0.0.1"};
    for (const char* host : allowed)
        EXPECT_FALSE(policy.refusesHost(QString::fromLatin1(host), 80)) << host;

    // With the first field true, loopback is allowed except on port 43250, and link-local stays
    // refused.
    const TargetPolicy testing{true, 43250};
    EXPECT_FALSE(testing.refusesHost(QStringLiteral("127.0.0.1"), 80));
    EXPECT_TRUE(testing.refusesHost(QStringLiteral("127.0.0.1"), 43250)); // the relay itself
    EXPECT_TRUE(testing.refusesHost(QStringLiteral("169.254.10.1"), 80));
}

} // namespace
} // namespace hl
