#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <optional>

class QNetworkAccessManager;

namespace hl {

// The bounds of one DNS-over-HTTPS exchange.
struct DohLimits {
    std::chrono::milliseconds headersTimeout{8000}; // until the response head arrives; also the stall limit
    std::chrono::milliseconds overallTimeout{16000}; // the whole exchange, body included
    std::int64_t maxAnswerBytes = 64 * 1024;
};

// Marks the requests of one resolver so that it can find and abort them.
inline constexpr auto kDohRequestTagAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 53);

// Sends `query` as an RFC 8484 GET (the message in the "dns" parameter, URL-safe
// Base64 without padding; the endpoint's other parameters kept) and answers the
// DNS message of a 200 answer. `tls`, when given, replaces the client's TLS
// settings for this request (to trust a private CA; certificate checks stay on).
// Throws DnsError for a time-out, a network error, another status, an answer
// that is not a DNS message (a web page, say) or one over the size cap.
QCoro::Task<QByteArray> exchangeDnsOverHttps(QNetworkAccessManager* client, QUrl endpoint, QByteArray query,
                                             DohLimits limits, std::optional<QSslConfiguration> tls,
                                             quintptr requestTag);

} // namespace hl
