/*
 * Performs one DNS-over-HTTPS GET exchange: puts the query into the endpoint's URL, sends it
 * through boundedGet with the caller's time and size limits, and turns every failure into a
 * DnsError whose message names the server. The checks run in a fixed order (stop reason, missing
 * status, HTTP status, network error, content type), so a time-out or size overrun is reported as
 * such even when a status arrived. Only the body of a 200 answer that does not look like a web
 * page and has either no content type or the DNS message type is returned.
 */
#include "net/dns_doh_transport.h"

#include "net/dns_message.h"
#include "services/bounded_get.h"

#include <QCoreApplication>
#include <QUrlQuery>

namespace hl {

namespace {

const QByteArray kDnsMessageType = "application/dns-message";

// Drops parameters, spaces and case: "Application/DNS-Message; charset=x" gives
// "application/dns-message".
QByteArray mediaType(const QByteArray& contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

// A body that starts with "<" once trimmed counts as a page even under the right content type.
bool looksLikeWebPage(const QByteArray& type, const QByteArray& body)
{
    return type.contains("html") || body.trimmed().startsWith('<');
}

} // namespace

QCoro::Task<QByteArray> exchangeDnsOverHttps(QNetworkAccessManager* client, QUrl endpoint, QByteArray query,
                                             DohLimits limits, std::optional<QSslConfiguration> tls,
                                             quintptr requestTag)
{
    const QString host = endpoint.host();
    QUrlQuery parameters(endpoint);
    // Removing first leaves exactly one dns parameter, even when the configured endpoint already
    // carries one.
    parameters.removeAllQueryItems(QStringLiteral("dns"));
    parameters.addQueryItem(QStringLiteral("dns"), QString::fromLatin1(query.toBase64(
                                                       QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    endpoint.setQuery(parameters);

    QNetworkRequest request(endpoint);
    request.setRawHeader("accept", kDnsMessageType);
    // Redirects are not followed by the network layer, so a 3xx answer ends at the status check
    // below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The tag lets DnsResolver::close pick this reply out among the client's replies and abort it.
    request.setAttribute(kDohRequestTagAttribute, QVariant::fromValue(requestTag));
    // The same limit as the header wait, so a transfer that stalls that long ends too.
    request.setTransferTimeout(int(limits.headersTimeout.count()));
    if (tls)
        request.setSslConfiguration(*tls);

    BoundedGetLimits bounds;
    bounds.headersTimeout = limits.headersTimeout;
    // The deadline is fixed before sending, so the overall limit covers connecting, headers and
    // body together.
    bounds.deadline = std::chrono::steady_clock::now() + limits.overallTimeout;
    bounds.maxBodyBytes = limits.maxAnswerBytes;
    const BoundedGetResult result = co_await boundedGet(client, request, bounds);

    switch (result.stop) {
    case BoundedGetStop::none:
        break;
    case BoundedGetStop::headersTimedOut:
    case BoundedGetStop::deadlinePassed:
        throw DnsError(QCoreApplication::translate("DnsResolver", "DNS-over-HTTPS server %1 did not answer in time")
                           .arg(host));
    case BoundedGetStop::declaredTooLarge:
    case BoundedGetStop::bodyTooLarge:
        throw DnsError(QCoreApplication::translate("DnsResolver",
                                                   "DNS-over-HTTPS server %1 sent an answer larger than %2 KiB")
                           .arg(host)
                           .arg(limits.maxAnswerBytes / 1024));
    }
    // Status 0 means no HTTP answer came back; the network layer's own error text is shown when
    // there is one.
    if (result.status == 0) {
        if (result.networkError.isEmpty())
            throw DnsError(QCoreApplication::translate("DnsResolver", "DNS-over-HTTPS server %1 did not answer")
                               .arg(host));
        throw DnsError(result.networkError);
    }
    if (result.status != 200)
        throw DnsError(QCoreApplication::translate("DnsResolver", "DNS-over-HTTPS server %1 answered HTTP %2")
                           .arg(host)
                           .arg(result.status));
    // A 200 answer that still carries a network error fails.
    if (!result.networkError.isEmpty())
        throw DnsError(result.networkError);

    const QByteArray type = mediaType(result.contentType);
    if (looksLikeWebPage(type, result.body))
        throw DnsError(QCoreApplication::translate(
                           "DnsResolver", "DNS-over-HTTPS server %1 answered with a web page instead of a DNS message. "
                                          "Check the server address.")
                           .arg(host));
    // A missing content type is accepted; a wrong one is quoted, cut to 80 characters.
    if (!type.isEmpty() && type != kDnsMessageType)
        throw DnsError(QCoreApplication::translate("DnsResolver",
                                                   "DNS-over-HTTPS server %1 answered %2 instead of a DNS message")
                           .arg(host, QString::fromLatin1(type.left(80))));
    co_return result.body;
}

} // namespace hl
