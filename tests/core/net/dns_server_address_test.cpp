/*
 * Table-driven checks of the two ways a server text is read. parseUdpDnsServer accepts only an IP
 * literal, optionally bracketed, with an optional port that defaults to 53, and trims surrounding
 * spaces. It refuses host names, port 0, 70000, a signed port and an empty port, all with the same
 * DnsError message. dohEndpoint turns an address or host into an https URL with the /dns-query
 * path, keeps a given port, and keeps a full URL as given apart from the trimming. It throws
 * DnsError for empty text or a bare scheme.
 */
#include "net/dns_message.h"
#include "net/dns_server_address.h"

#include <gtest/gtest.h>

using namespace hl;

namespace {

TEST(DnsServerAddressTest, ReadsPlainDnsServers)
{
    struct Case {
        const char* text;
        const char* address; // null: refused
        int port;
    };
    const std::vector<Case> cases{
        {"1.1.1.1", "1.1.1.1", 53},
        {" 192.0.2.53:5353 ", "192.0.2.53", 5353},
        {"2001:db8::1", "2001:db8::1", 53},
        {"[2001:db8::1]:5353", "2001:db8::1", 5353},
        {"[::1]", "::1", 53},
        {"dns.example", nullptr, 0},
        {"dns.example:53", nullptr, 0},
        {"1.1.1.1:0", nullptr, 0},
        {"1.1.1.1:70000", nullptr, 0},
        {"1.1.1.1:+53", nullptr, 0},
        {"1.1.1.1:", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        // Every refusal must carry the same message, whatever the reason. A text that parses fails
        // the case through ADD_FAILURE.
        if (testCase.address == nullptr) {
            try {
                parseUdpDnsServer(QString::fromLatin1(testCase.text));
                ADD_FAILURE() << "accepted";
            } catch (const DnsError& error) {
                EXPECT_EQ(error.message(), QStringLiteral("DNS server must be an IP address, e.g. 1.1.1.1"));
            }
            continue;
        }
        const UdpDnsServer server = parseUdpDnsServer(QString::fromLatin1(testCase.text));
        EXPECT_EQ(server.address, QHostAddress(QString::fromLatin1(testCase.address)));
        EXPECT_EQ(server.port, testCase.port);
    }
}

TEST(DnsServerAddressTest, MakesDohEndpoints)
{
    struct Case {
        const char* text;
        const char* endpoint; // null: refused
    };
    // IPv6 addresses are bracketed in the URL, and a host with a port keeps that port ahead of the
    // added path.
    const std::vector<Case> cases{
        {"192.0.2.53", "https://192.0.2.53/dns-query"},
        {"2001:db8::1", "https://[2001:db8::1]/dns-query"},
        {"dns.example:8443", "https://dns.example:8443/dns-query"},
        {" https://dns.example/custom?key=1 ", "https://dns.example/custom?key=1"},
        {"", nullptr},
        {"https://", nullptr},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        if (testCase.endpoint == nullptr) {
            EXPECT_THROW(dohEndpoint(QString::fromLatin1(testCase.text)), DnsError);
            continue;
        }
        EXPECT_EQ(dohEndpoint(QString::fromLatin1(testCase.text)).toString(), QString::fromLatin1(testCase.endpoint));
    }
}

} // namespace
