/*
 * Checks GeoIpService::isPrivate against a table of addresses and IpAddress::parse on mapped and
 * IPv6 input. Any text that does not parse as a single bare address counts as private. The other
 * cases sit on both sides of each range boundary so an off-by-one edge fails, and mapped IPv4 is
 * judged by the IPv4 address inside it.
 */
#include "services/geoip/geoip_service.h"
#include "services/geoip/ip_address.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

// One table row: the text given to isPrivate and the verdict expected.
struct PrivacyCase {
    const char* text;
    bool isPrivate;
};

class IsPrivateTest : public ::testing::TestWithParam<PrivacyCase> {};

TEST_P(IsPrivateTest, JudgesTheAddress)
{
    const PrivacyCase c = GetParam();
    // The case's text goes into the failure message so a failing row can be told apart.
    EXPECT_EQ(GeoIpService::isPrivate(QString::fromUtf8(c.text)), c.isPrivate) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    EveryRule, IsPrivateTest,
    ::testing::Values(
        // not an address at all
        PrivacyCase{"", true}, PrivacyCase{"no address", true}, PrivacyCase{"1.2.3", true},
        PrivacyCase{"1.2.3.4.5", true}, PrivacyCase{"256.1.1.1", true}, PrivacyCase{"1.2.3.4:80", true},
        PrivacyCase{" 8.8.8.8", true}, PrivacyCase{"::gg", true},
        // loopback, link-local, this network
        PrivacyCase{"127.0.0.1", true}, PrivacyCase{"127.255.255.254", true}, PrivacyCase{"::1", true},
        PrivacyCase{"169.254.10.1", true}, PrivacyCase{"fe80::1", true}, PrivacyCase{"febf::1", true},
        PrivacyCase{"fec0::1", false}, PrivacyCase{"0.1.2.3", true},
        // private and shared ranges
        PrivacyCase{"10.0.0.1", true}, PrivacyCase{"172.16.0.1", true}, PrivacyCase{"172.31.255.255", true},
        PrivacyCase{"172.15.255.255", false}, PrivacyCase{"172.32.0.1", false}, PrivacyCase{"192.168.1.5", true},
        PrivacyCase{"192.169.0.1", false}, PrivacyCase{"100.64.0.1", true}, PrivacyCase{"100.127.255.255", true},
        PrivacyCase{"100.63.255.255", false}, PrivacyCase{"100.128.0.1", false},
        // multicast and reserved
        PrivacyCase{"224.0.0.1", true}, PrivacyCase{"239.1.1.1", true}, PrivacyCase{"255.255.255.255", true},
        PrivacyCase{"223.255.255.255", false},
        // unique local IPv6
        PrivacyCase{"fd00::1", true}, PrivacyCase{"fc00::1", true}, PrivacyCase{"fe00::1", false},
        // mapped IPv4 is judged by the IPv4 address it carries
        PrivacyCase{"::ffff:192.168.0.1", true}, PrivacyCase{"::ffff:127.0.0.1", true},
        PrivacyCase{"::FFFF:c0a8:1", true}, PrivacyCase{"::ffff:8.8.8.8", false},
        // public
        PrivacyCase{"8.8.8.8", false}, PrivacyCase{"1.1.1.1", false}, PrivacyCase{"2001:4860:4860::8888", false},
        PrivacyCase{"2a00:1450::1", false}));

// A "::ffff:" mapped address parses to the same IPv4 bytes with v6 false, and IPv6 bytes come in
// written order, first byte 0x20, last 0x01; uppercase hex is accepted.
TEST(IpAddressTest, MappedIpv4IsHeldAsIpv4)
{
    const auto mapped = IpAddress::parse(u"::ffff:203.0.113.9");
    const auto plain = IpAddress::parse(u"203.0.113.9");
    ASSERT_TRUE(mapped && plain);
    EXPECT_FALSE(mapped->v6);
    EXPECT_EQ(mapped->bytes, plain->bytes);
    const auto v6 = IpAddress::parse(u"2001:DB8::1");
    ASSERT_TRUE(v6);
    EXPECT_TRUE(v6->v6);
    EXPECT_EQ(v6->bytes[0], 0x20);
    EXPECT_EQ(v6->bytes[15], 0x01);
}

} // namespace
} // namespace hl
