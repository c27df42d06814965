#pragma once

#include <QHostAddress>
#include <QString>
#include <QUrl>

namespace hl {

// Where plain DNS queries go.
struct UdpDnsServer {
    QHostAddress address;
    quint16 port = 53;
};

// The server as the user typed it: an IP address, optionally with ":port"
// (an IPv6 address with a port in brackets, as [2001:db8::1]:5353).
// Throws DnsError for anything else, host names included.
UdpDnsServer parseUdpDnsServer(const QString& text);

// The DNS-over-HTTPS endpoint for what the user typed: an https:// address
// as it is, otherwise https://{host}/dns-query, with an IPv6 address put in
// brackets. Throws DnsError when no valid https address results.
QUrl dohEndpoint(const QString& text);

} // namespace hl
