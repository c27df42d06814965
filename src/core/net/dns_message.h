#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace hl {

// A DNS lookup failed; the message is meant for the user.
class DnsError : public std::runtime_error {
public:
    explicit DnsError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

namespace dns_type {
inline constexpr std::uint16_t a = 1;
inline constexpr std::uint16_t cname = 5;
inline constexpr std::uint16_t aaaa = 28;
} // namespace dns_type

// The question a query asks: a lower-case name without a trailing dot, and a record type.
struct DnsQuestion {
    QString name;
    std::uint16_t type = dns_type::a;
};

// What an answer says about the question.
struct DnsAnswer {
    QList<QHostAddress> addresses; // IPv4 and IPv6, in answer order
    std::uint32_t ttl = 60;        // the smallest TTL among the address records, 60 without any
    bool truncated = false;        // the server set the truncation flag: the records may be incomplete
};

// A standard recursive query (RFC 1035) for `name` with one question of `type`, class IN.
// Empty labels (two dots in a row, a trailing dot) are skipped. Throws DnsError
// for a label longer than 63 bytes.
QByteArray buildDnsQuery(std::uint16_t id, const QString& name, std::uint16_t type);

// Reads the addresses out of an answer. Names may be compressed; compression
// pointers must point backwards, so a hostile answer cannot loop. Only
// address records owned by the question's name, or by a name that a CNAME
// chain from it leads to, count. A record whose data runs past the end ends
// the reading with what was read so far. With `expectedId`, an answer with
// another id fails; with `expectedQuestion`, an answer to another question
// fails. No such name (rcode 3) gives no addresses and a TTL of 60.
// Throws DnsError.
DnsAnswer parseDnsResponse(const QByteArray& response, std::optional<std::uint16_t> expectedId = std::nullopt,
                           const std::optional<DnsQuestion>& expectedQuestion = std::nullopt);

// Whether `response` is an answer to `query`: the response flag set, the same
// id, and exactly the question that was asked (names compared without case).
// A datagram that is not is ignored, never taken as the answer.
bool dnsResponseMatchesQuery(const QByteArray& response, const QByteArray& query);

} // namespace hl
