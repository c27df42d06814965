/*
 * Turns address text into one fixed sixteen-byte form and sorts it into ranges that are not looked
 * up. Text without a colon goes through a strict dotted-quad parser, and text with a colon goes to
 * QHostAddress. An IPv4-mapped IPv6 result is folded down to its four IPv4 bytes, so both
 * spellings give the same IpAddress. The ip_rules functions read that form, and the text overload
 * counts text that does not parse as private.
 */
#include "services/geoip/ip_address.h"

#include <QHostAddress>
#include <QString>

namespace hl {

namespace {

// Strict dotted quad: four parts of one to three digits, each at most 255.
std::optional<IpAddress> parseDottedQuad(QStringView text)
{
    IpAddress address;
    int part = 0;
    int digits = 0;
    int value = 0;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            // Counting digits as well as checking the value rejects padded parts such as "0001",
            // which would otherwise pass as 1.
            if (++digits > 3)
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
            if (value > 255)
                return std::nullopt;
        } else if (c == u'.') {
            if (digits == 0 || part == 3)
                return std::nullopt;
            address.bytes[std::size_t(part++)] = std::uint8_t(value);
            digits = 0;
            value = 0;
        } else {
            return std::nullopt;
        }
    }
    // Catches too few parts ("1.2.3") and a trailing dot ("1.2.3.").
    if (part != 3 || digits == 0)
        return std::nullopt;
    address.bytes[3] = std::uint8_t(value);
    return address;
}

bool isMappedV4(const std::array<std::uint8_t, 16>& b)
{
    for (int i = 0; i < 10; ++i)
        if (b[std::size_t(i)] != 0)
            return false;
    return b[10] == 0xFF && b[11] == 0xFF;
}

} // namespace

std::optional<IpAddress> IpAddress::parse(QStringView text)
{
    if (!text.contains(u':'))
        return parseDottedQuad(text);
    QHostAddress host;
    if (!host.setAddress(text.toString()) || host.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    const Q_IPV6ADDR raw = host.toIPv6Address();
    IpAddress address;
    for (int i = 0; i < 16; ++i)
        address.bytes[std::size_t(i)] = raw[i];
    if (isMappedV4(address.bytes)) {
        IpAddress v4;
        for (int i = 0; i < 4; ++i)
            v4.bytes[std::size_t(i)] = address.bytes[std::size_t(12 + i)];
        return v4;
    }
    address.v6 = true;
    return address;
}

namespace ip_rules {

bool isPrivate(const IpAddress& address)
{
    const auto& b = address.bytes;
    if (!address.v6) {
        const int first = b[0];
        const int second = b[1];
        return first == 0 || first == 10 || first == 127 // this network, private, loopback
            || (first == 169 && second == 254)             // link-local
            || (first == 172 && second >= 16 && second <= 31)
            || (first == 192 && second == 168)
            || (first == 100 && second >= 64 && second <= 127) // shared address space
            || first >= 224;                                   // multicast and reserved
    }
    bool loopback = b[15] == 1;
    for (int i = 0; i < 15 && loopback; ++i)
        loopback = b[std::size_t(i)] == 0;
    return loopback                               // ::1
        || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) // fe80::/10
        || (b[0] & 0xFE) == 0xFC;                  // fc00::/7
}

bool isPrivate(QStringView text)
{
    const std::optional<IpAddress> address = IpAddress::parse(text);
    // Text that does not parse counts as private, so it is never sent for lookup.
    return !address || isPrivate(*address);
}

} // namespace ip_rules

} // namespace hl
