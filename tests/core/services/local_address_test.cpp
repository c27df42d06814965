/*
 * Checks namesLocalNetwork against a table of URLs: loopback, private, link-local, shared-address
 * and unspecified IPv4 ranges; IPv6 loopback, link-local and unique-local hosts; IPv4-mapped IPv6;
 * and the decimal, hex, octal and shortened spellings of 127.0.0.1. Public hosts and a magnet link
 * must not count as local.
 */
#include "services/local_address.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

TEST(LocalAddress, TellsLocalAndPrivateHostsFromPublicOnes)
{
    struct Case {
        const char* url;
        bool local;
    };
    const Case cases[] = {
        {"http://127.0.0.1/x", true},
        {"http://127.8.9.10:8080/x", true},
        {"http://localhost/x", true},
        {"http://LOCALHOST./x", true},
        {"http://api.localhost/x", true},
        {"http://10.1.2.3/x", true},
        {"http://172.16.0.1/x", true},
        {"http://172.31.255.255/x", true},
        {"http://192.168.0.10/x", true},
        {"http://169.254.169.254/latest", true},
        {"http://100.64.0.1/x", true},
        {"http://0.0.0.0/x", true},
        {"http://[::1]/x", true},
        {"http://[fe80::1]/x", true},
        {"http://[fd00::5]/x", true},
        {"http://[::ffff:127.0.0.1]/x", true},
        {"http://2130706433/x", true},
        {"http://0x7f000001/x", true},
        {"http://0177.0.0.1/x", true},
        {"http://127.1/x", true},
        {"http://172.32.0.1/x", false},
        {"http://203.0.113.7/x", false},
        {"https://tracker.example.org/x", false},
        {"http://[2001:db8::1]/x", false},
        {"magnet:?xt=urn:btih:abc", false},
    };
    // Each failure prints its URL, so a failing row is named.
    for (const Case& c : cases)
        EXPECT_EQ(namesLocalNetwork(QUrl(QString::fromLatin1(c.url))), c.local) << c.url;
}

} // namespace
} // namespace hl
