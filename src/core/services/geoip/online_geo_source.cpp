/*
 * Asks a remote IP-geolocation web service about addresses through Qt networking. locateBatch()
 * POSTs a JSON array of address texts to "/batch" and matches each answer element back to the text
 * that was sent, through a normalized address key. locateSelf() GETs "/json/" to place the
 * caller's own address. Both build their request with request(), bound the exchange with time and
 * size limits, and turn transport or HTTP trouble into a diagnostic through exchangeTrouble().
 * After close(), every call answers with a diagnostic only.
 */
#include "services/geoip/online_geo_source.h"

#include "services/bounded_get.h"
#include "services/geoip/ip_address.h"
#include "utils/json_values.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace hl {

namespace {

using Json = nlohmann::ordered_json;

// A missing key and a non-string value both give an empty string.
QString textAt(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A missing or non-numeric value reads as 0.
double numberAt(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() ? 0.0 : json_values::real(*it).value_or(0.0);
}

// The same address in any spelling gives the same key.
QByteArray addressKey(const QString& text)
{
    // Text that does not parse is keyed by its own UTF-8 bytes and so matches only an identical
    // echo; parsed addresses are keyed by 4 or 16 bytes, so "2001:DB8::1" and
    // "2001:db8:0:0:0:0:0:1" share a key.
    const std::optional<IpAddress> address = IpAddress::parse(text);
    if (!address)
        return text.toUtf8();
    return QByteArray(reinterpret_cast<const char*>(address->bytes.data()), address->v6 ? 16 : 4);
}

// Why an exchange gave no usable body; none when it did.
std::optional<QString> exchangeTrouble(const BoundedGetResult& result, const OnlineGeoOptions& options)
{
    // A stop caused by the transfer bounds is reported before the status code is looked at.
    switch (result.stop) {
    case BoundedGetStop::none:
        break;
    case BoundedGetStop::headersTimedOut:
    case BoundedGetStop::deadlinePassed:
        return QStringLiteral("no answer in time");
    case BoundedGetStop::declaredTooLarge:
    case BoundedGetStop::bodyTooLarge:
        return QStringLiteral("the answer is larger than %1 KiB").arg(options.maxBodyBytes / 1024);
    }
    // Status 0 means no HTTP response arrived; any other status than 200 is reported by its
    // number.
    if (result.status == 0)
        return result.networkError.isEmpty() ? QStringLiteral("no answer") : result.networkError;
    if (result.status != 200)
        return QStringLiteral("HTTP %1").arg(result.status);
    if (!result.networkError.isEmpty())
        return result.networkError;
    return std::nullopt;
}

BoundedGetLimits boundsOf(std::chrono::milliseconds timeout, std::int64_t maxBody)
{
    BoundedGetLimits bounds;
    bounds.headersTimeout = timeout;
    // The deadline starts when the limits are built, so they are built just before each request is
    // sent.
    bounds.deadline = std::chrono::steady_clock::now() + timeout;
    bounds.maxBodyBytes = maxBody;
    return bounds;
}

} // namespace

GeoLocation locationFromServiceAnswer(const Json& element)
{
    return GeoLocation{textAt(element, "countryCode"), textAt(element, "country"), textAt(element, "city"),
                       numberAt(element, "lat"), numberAt(element, "lon"), false};
}

OnlineGeoSource::OnlineGeoSource(QUrl baseUrl, OnlineGeoOptions options)
    : m_base(std::move(baseUrl)), m_options(std::move(options)), m_client(std::make_unique<QNetworkAccessManager>())
{
}

OnlineGeoSource::~OnlineGeoSource() = default;

QString OnlineGeoSource::description() const
{
    if (m_base.host().isEmpty())
        return {};
    const int port = m_base.port();
    const bool ownPort = port < 0 || (m_base.scheme() == QLatin1String("http") && port == 80)
        || (m_base.scheme() == QLatin1String("https") && port == 443);
    return ownPort ? m_base.host() : QStringLiteral("%1:%2").arg(m_base.host()).arg(port);
}

bool OnlineGeoSource::usable() const
{
    const QString scheme = m_base.scheme().toLower();
    return m_base.isValid() && !m_base.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString OnlineGeoSource::error() const
{
    if (usable())
        return {};
    return QCoreApplication::translate("OnlineGeoSource",
                                       "The location service address is not a web address (http or https).");
}

QNetworkRequest OnlineGeoSource::request(const QString& path, std::chrono::milliseconds timeout) const
{
    QUrl url = m_base;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    // Any query or fragment in the base address is replaced; only the fields list is sent.
    url.setQuery(QString::fromLatin1(kFields).prepend(QStringLiteral("fields=")));
    url.setFragment(QString());
    QNetworkRequest request(url);
    // A redirect comes back as its own 3xx status, which exchangeTrouble() reports as "HTTP 301"
    // or similar.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(timeout.count()));
    if (m_options.tls)
        request.setSslConfiguration(*m_options.tls);
    return request;
}

void OnlineGeoSource::close()
{
    m_closed = true;
    m_client->clearConnectionCache();
}

QCoro::Task<GeoBatchAnswer> OnlineGeoSource::locateBatch(QList<QString> ips)
{
    GeoBatchAnswer answer;
    if (m_closed || !usable()) {
        answer.diagnostic = m_closed ? QStringLiteral("the service is closed") : QStringLiteral("no usable address");
        co_return answer;
    }
    Json addresses = Json::array();
    // When two spellings of one address are sent, the text inserted last is the one answers are
    // matched to.
    QHash<QByteArray, QString> sent;
    for (const QString& ip : ips) {
        addresses.push_back(ip.toStdString());
        sent.insert(addressKey(ip), ip);
    }
    QNetworkRequest post = request(QStringLiteral("/batch"), m_options.batchTimeout);
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray verb = QByteArrayLiteral("POST");
    const QByteArray body = QByteArray::fromStdString(addresses.dump());
    const BoundedGetLimits bounds = boundsOf(m_options.batchTimeout, m_options.maxBodyBytes);
    const BoundedGetResult result = co_await boundedSend(m_client.get(), post, verb, body, bounds);

    // A 429 is reported as rate limiting only when the exchange ran to completion within its
    // bounds.
    if (result.status == 429 && result.stop == BoundedGetStop::none) {
        answer.outcome = GeoBatchAnswer::Outcome::rateLimited;
        answer.diagnostic = QStringLiteral("HTTP 429");
        co_return answer;
    }
    if (const std::optional<QString> trouble = exchangeTrouble(result, m_options)) {
        answer.diagnostic = *trouble;
        co_return answer;
    }
    // Parses without exceptions; a body that is not JSON gives a discarded value.
    const Json decoded = Json::parse(result.body.constData(), result.body.constData() + result.body.size(), nullptr,
                                     false);
    if (decoded.is_discarded()) {
        answer.diagnostic = QStringLiteral("the answer is not JSON");
        co_return answer;
    }
    // A JSON body that is not an array still counts as answered, just with no places.
    answer.outcome = GeoBatchAnswer::Outcome::answered;
    if (!decoded.is_array())
        co_return answer;
    for (const Json& element : decoded) {
        if (!element.is_object())
            continue;
        const QString query = textAt(element, "query");
        const auto asked = sent.constFind(addressKey(query));
        // Elements without a query, or whose query was never sent, are skipped.
        if (query.isEmpty() || asked == sent.cend())
            continue;
        const bool placed = textAt(element, "status") == QLatin1String("success");
        // A failed element is still listed, with no location, so the caller learns that the
        // address was answered.
        answer.places.append({*asked, placed ? std::optional(locationFromServiceAnswer(element)) : std::nullopt});
    }
    co_return answer;
}

QCoro::Task<GeoSelfAnswer> OnlineGeoSource::locateSelf()
{
    GeoSelfAnswer answer;
    if (m_closed || !usable()) {
        answer.diagnostic = m_closed ? QStringLiteral("the service is closed") : QStringLiteral("no usable address");
        co_return answer;
    }
    const QNetworkRequest get = request(QStringLiteral("/json/"), m_options.selfTimeout);
    const BoundedGetLimits bounds = boundsOf(m_options.selfTimeout, m_options.maxBodyBytes);
    const BoundedGetResult result = co_await boundedGet(m_client.get(), get, bounds);
    if (const std::optional<QString> trouble = exchangeTrouble(result, m_options)) {
        answer.diagnostic = *trouble;
        co_return answer;
    }
    const Json decoded = Json::parse(result.body.constData(), result.body.constData() + result.body.size(), nullptr,
                                     false);
    if (decoded.is_discarded() || !decoded.is_object()) {
        answer.diagnostic = QStringLiteral("the answer is not a JSON object");
        co_return answer;
    }
    if (textAt(decoded, "status") != QLatin1String("success")) {
        answer.outcome = GeoSelfAnswer::Outcome::refused;
        answer.diagnostic = QStringLiteral("status \"%1\"").arg(textAt(decoded, "status"));
        co_return answer;
    }
    answer.outcome = GeoSelfAnswer::Outcome::located;
    answer.location = locationFromServiceAnswer(decoded);
    co_return answer;
}

} // namespace hl
