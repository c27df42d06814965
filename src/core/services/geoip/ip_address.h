#pragma once

#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

namespace hl {

// An IP address parsed from text. An IPv4-mapped IPv6 address
// (::ffff:a.b.c.d) is held as the IPv4 address it carries, so that every
// rule and every database sees one form of it.
struct IpAddress {
    bool v6 = false;
    // IPv4: the first four bytes, in network order; IPv6: all sixteen.
    std::array<std::uint8_t, 16> bytes{};

    // Dotted-quad IPv4 ("192.0.2.1", each part 0 to 255) or any IPv6 text
    // (scope ids allowed); nothing for any other text.
    static std::optional<IpAddress> parse(QStringView text);
};

namespace ip_rules {

// Whether the address is never sent for lookup: loopback, link-local,
// private, shared (100.64.0.0/10), multicast and reserved ranges, unique
// local IPv6, and any text that is not an address at all. An IPv4-mapped
// address is judged by the IPv4 address it carries.
bool isPrivate(QStringView text);
bool isPrivate(const IpAddress& address);

} // namespace ip_rules

} // namespace hl
