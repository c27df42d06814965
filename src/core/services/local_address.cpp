/*
 * Decides without any lookup whether a URL's host names this machine or a private network. The
 * localhost names are matched as text. An address literal is tested against a fixed table of IPv4
 * and IPv6 ranges, whether Qt parses it directly or only inet_aton accepts it.
 */
#include "services/local_address.h"

#include <QHostAddress>

#include <arpa/inet.h>

#include <array>
#include <utility>

namespace hl {

namespace {

bool inLocalRange(const QHostAddress& address)
{
    static const std::array<std::pair<QHostAddress, int>, 11> ranges = {{
        {QHostAddress(QStringLiteral("0.0.0.0")), 8},
        {QHostAddress(QStringLiteral("10.0.0.0")), 8},
        {QHostAddress(QStringLiteral("100.64.0.0")), 10},
        {QHostAddress(QStringLiteral("127.0.0.0")), 8},
        {QHostAddress(QStringLiteral("169.254.0.0")), 16},
        {QHostAddress(QStringLiteral("172.16.0.0")), 12},
        {QHostAddress(QStringLiteral("192.168.0.0")), 16},
        {QHostAddress(QStringLiteral("::")), 128},
        {QHostAddress(QStringLiteral("::1")), 128},
        {QHostAddress(QStringLiteral("fc00::")), 7},
        {QHostAddress(QStringLiteral("fe80::")), 10},
    }};
    QHostAddress checked = address;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        checked = QHostAddress(v4);
    for (const auto& [network, prefix] : ranges)
        if (checked.isInSubnet(network, prefix))
            return true;
    return false;
}

} // namespace

bool namesLocalNetwork(const QUrl& url)
{
    QString host = url.host().toLower();
    // Trailing dots are dropped so "localhost." and "127.0.0.1." compare like their plain forms; a
    // host made only of dots becomes empty and is refused.
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.isEmpty())
        return false;
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    const QHostAddress literal(host);
    if (!literal.isNull())
        return inLocalRange(literal);
    // The resolver also reads IPv4 in decimal, octal and hex, whole or in parts.
    in_addr parsed{};
    const QByteArray ascii = host.toLatin1();
    // inet_aton returns nonzero on success and leaves s_addr in network byte order, so ntohl gives
    // the host-order value that QHostAddress expects.
    if (::inet_aton(ascii.constData(), &parsed) != 0)
        return inLocalRange(QHostAddress(ntohl(parsed.s_addr)));
    return false;
}

} // namespace hl
