#pragma once

#include "net/dns_server_address.h"

#include <QByteArray>
#include <QCoroTask>

#include <chrono>
#include <vector>

namespace hl {

// How long to wait after each send: three sends, 1.5, 2.5 and 3.5 seconds.
std::vector<std::chrono::milliseconds> defaultUdpDnsWaits();

// Sends `query` to the server once per entry of `waits`, waiting that long
// after each send. The answer is the first datagram that comes from the
// server's address and port and answers this very query (id and question);
// anything else is ignored and the wait goes on. Throws DnsError when no
// answer came. The socket lives only as long as the exchange.
QCoro::Task<QByteArray> exchangeDnsOverUdp(UdpDnsServer server, QByteArray query,
                                           std::vector<std::chrono::milliseconds> waits);

} // namespace hl
