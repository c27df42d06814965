/*
 * Decides whether the relay may connect to a target: refusesHost judges the name as written, and
 * refusesAddress judges each resolved address.
 */
#include "net/target_policy.h"

#include <arpa/inet.h>

namespace hl {

bool TargetPolicy::refusesAddress(const QHostAddress& address, quint16 port) const
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4); // also unwraps ::ffff:a.b.c.d
    // Judging the plain form keeps a mapped loopback address from passing as an ordinary IPv6 one.
    const QHostAddress plain = isV4 ? QHostAddress(v4) : address;
    const bool loopback = plain.isLoopback();
    // The relay's own port on loopback is refused even when loopback is allowed, so a request
    // cannot loop back into the relay.
    if (loopback && port == relayPort)
        return true;
    if (loopback)
        return !allowLoopback;
    if (plain.isLinkLocal() || plain.isMulticast() || plain.isBroadcast() || plain.isNull())
        return true;
    if (isV4)
        return (v4 >> 24) == 0; // 0.0.0.0/8 reaches this machine
    return plain == QHostAddress(QHostAddress::AnyIPv6);
}

bool TargetPolicy::refusesHost(const QString& host, quint16 port) const
{
    QString name = host.trimmed().toLower();
    // Trailing dots are removed so that "localhost." matches too.
    while (name.endsWith(u'.'))
        name.chop(1);
    if (name == QStringLiteral("localhost") || name.endsWith(QStringLiteral(".localhost")))
        return !allowLoopback || port == relayPort;
    QHostAddress literal;
    if (literal.setAddress(host))
        return refusesAddress(literal, port);
    // The legacy IPv4 forms the system's resolver accepts ("2130706433", "0x7f.1").
    in_addr legacy{};
    if (::inet_aton(host.toLatin1().constData(), &legacy) != 0)
        return refusesAddress(QHostAddress(ntohl(legacy.s_addr)), port);
    // Any other name passes here; its resolved addresses are judged by refusesAddress afterwards.
    return false;
}

} // namespace hl
