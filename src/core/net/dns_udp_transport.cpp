/*
 * Sends one DNS query to a plain DNS server over UDP on a socket that exists only for the
 * exchange, resending once per wait entry and returning the first reply that matches. Replies are
 * filtered by sender address and port and by dnsResponseMatchesQuery, so an unrelated datagram
 * only uses up part of the current wait.
 */
#include "net/dns_udp_transport.h"

#include "net/dns_message.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace hl {

namespace {

using namespace std::chrono_literals;

// The largest UDP payload; anything a server sends fits.
constexpr qint64 kMaxDatagramBytes = 65535;

bool comesFrom(const QNetworkDatagram& datagram, const UdpDnsServer& server)
{
    return datagram.senderPort() == server.port
        && datagram.senderAddress().isEqual(server.address, QHostAddress::TolerantConversion);
}

} // namespace

std::vector<std::chrono::milliseconds> defaultUdpDnsWaits()
{
    return {1500ms, 2500ms, 3500ms};
}

QCoro::Task<QByteArray> exchangeDnsOverUdp(UdpDnsServer server, QByteArray query,
                                           std::vector<std::chrono::milliseconds> waits)
{
    QUdpSocket socket;
    const bool ipv6 = server.address.protocol() == QAbstractSocket::IPv6Protocol;
    // The socket is bound in the server's address family so that its datagrams can reach it; port
    // 0 lets the system pick the local port.
    if (!socket.bind(ipv6 ? QHostAddress(QHostAddress::AnyIPv6) : QHostAddress(QHostAddress::AnyIPv4), 0))
        throw DnsError(QCoreApplication::translate("DnsResolver", "Could not open a socket for DNS: %1")
                           .arg(socket.errorString()));

    // With the default waits, the query goes out at 0, 1.5 and 4 seconds, and the exchange fails
    // 7.5 seconds after it starts. An empty list sends nothing and throws at once.
    for (const std::chrono::milliseconds wait : waits) {
        // A failed send is not fatal: the next send or the final message covers it.
        socket.writeDatagram(query, server.address, server.port);
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (true) {
            // The deadline is checked per datagram so that a flood cannot hold the wait open.
            while (socket.hasPendingDatagrams() && std::chrono::steady_clock::now() < deadline) {
                const QNetworkDatagram datagram = socket.receiveDatagram(kMaxDatagramBytes);
                if (comesFrom(datagram, server) && dnsResponseMatchesQuery(datagram.data(), query))
                    co_return datagram.data();
            }
            const auto remaining =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Once this wait is used up, the next entry sends the query again.
            if (remaining.count() <= 0)
                break;
            // The wait resumes on readyRead or when the remaining time runs out; either way the
            // loop checks pending datagrams and the deadline again.
            auto readable = qCoro(&socket, &QUdpSocket::readyRead, remaining);
            co_await readable;
        }
    }
    throw DnsError(QCoreApplication::translate("DnsResolver", "DNS server %1 did not answer")
                       .arg(server.address.toString()));
}

} // namespace hl
