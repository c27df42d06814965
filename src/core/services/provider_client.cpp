/*
 * Fetches provider feeds by handing them to fetchProvider, and turns a download link into a magnet
 * link or a .torrent file saved on disk. resolve drives a manual redirect loop. Each step calls
 * get, which wraps boundedGet with the client's ResolveLimits and maps every stop reason to a
 * ResolveError. All requests of one resolve share a single deadline. Downloads may go through a
 * manager supplied by the hook, while feed fetches always use the client's own manager.
 */
#include "services/provider_client.h"

#include "services/bounded_get.h"
#include "services/provider_uri.h"
#include "services/url_redaction.h"
#include "utils/format.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <algorithm>

namespace hl {

namespace {

bool isWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Sites answer a download with a magnet link in plain text, in any case.
bool bodyIsMagnet(QByteArrayView bytes)
{
    // Only the first seven bytes are compared, ignoring case, so "MAGNET:?xt=..." qualifies; a
    // body shorter than seven bytes never does.
    return bytes.size() >= 7 && bytes.first(7).compare("magnet:", Qt::CaseInsensitive) == 0;
}

bool isMagnetLink(const QString& text)
{
    return text.startsWith(QLatin1String("magnet:"), Qt::CaseInsensitive);
}

// Room for the line breaks and blanks that may follow a magnet link in a body.
constexpr std::int64_t kMagnetBodySlack = 4 * 1024;

std::int64_t magnetBodyCap(const ResolveLimits& limits)
{
    // A negative maxMagnetBytes counts as zero, so the cap is never below the slack; for example,
    // a limit of 8192 gives 12288.
    return std::max<std::int64_t>(0, limits.maxMagnetBytes) + kMagnetBodySlack;
}

QString timedOutMessage()
{
    return QCoreApplication::translate("ProviderClient", "Timed out");
}

QString tooLargeMessage(std::int64_t cap)
{
    return QCoreApplication::translate("ProviderClient", "Download is larger than %1").arg(formatBytes(cap));
}

QString magnetTooLongMessage(std::int64_t cap)
{
    return QCoreApplication::translate("ProviderClient", "Magnet link from the server is longer than %1")
        .arg(formatBytes(cap));
}

// The magnet link itself, or a failure when it is too long to add.
MagnetDownload boundedMagnet(QString link, const ResolveLimits& limits)
{
    // The length is counted in UTF-8 bytes rather than QChars, so it uses the same unit as
    // maxMagnetBytes.
    if (link.toUtf8().size() > limits.maxMagnetBytes)
        throw ResolveError(magnetTooLongMessage(limits.maxMagnetBytes));
    return MagnetDownload{std::move(link)};
}

QString deadlineMessage(std::chrono::milliseconds limit)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    // The value is clamped to 1 so a sub-second deadline never reads "0 seconds"; for example,
    // 1500 ms truncates to 1 and takes the singular text.
    const std::int64_t shown = std::max<std::int64_t>(1, seconds);
    if (shown == 1)
        return QCoreApplication::translate("ProviderClient", "Download did not finish within 1 second");
    return QCoreApplication::translate("ProviderClient", "Download did not finish within %1 seconds").arg(shown);
}

QString writeTorrent(const QString& dir, const QByteArray& bytes)
{
    if (!QDir().mkpath(dir))
        throw ResolveError(QStringLiteral("Could not create folder %1").arg(dir));
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // Two downloads in the same microsecond must not share a file.
    for (std::int64_t stamp = micros;; ++stamp) {
        const QString path = QDir(dir).filePath(QStringLiteral("dl_%1.torrent").arg(stamp));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            throw ResolveError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
        }
        // A short write or a failed flush removes the partial file, so no truncated .torrent is
        // left behind for the controller to pick up.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            const QString error = file.errorString();
            file.close();
            file.remove();
            throw ResolveError(QStringLiteral("Could not write %1: %2").arg(path, error));
        }
        return path;
    }
}

} // namespace

ProviderClient::ProviderClient(QObject* parent) : QObject(parent), m_ownClient(new QNetworkAccessManager(this)) {}

ProviderClient::~ProviderClient() = default;

QString ProviderClient::userAgent()
{
#if defined(Q_OS_MACOS)
    const QString platform = QStringLiteral("macOS");
#elif defined(Q_OS_WIN)
    const QString platform = QStringLiteral("Windows");
#elif defined(Q_OS_LINUX)
    const QString platform = QStringLiteral("Linux");
#else
    const QString platform = QSysInfo::kernelType();
#endif
    return QStringLiteral("Harborline/1.0 (+%1)").arg(platform);
}

QUrl ProviderClient::buildUri(const TorrentProvider& provider, const std::optional<QString>& query)
{
    return buildProviderUri(provider, query);
}

QCoro::Task<FetchResult> ProviderClient::fetch(TorrentProvider provider, std::optional<QString> query)
{
    return fetchProvider(m_ownClient, std::move(provider), std::move(query), m_fetchLimits, userAgent());
}

QNetworkAccessManager* ProviderClient::client()
{
    // The hook is asked on every call. A null answer falls back to the client's own manager.
    if (m_clientHook)
        if (QNetworkAccessManager* routed = m_clientHook())
            return routed;
    return m_ownClient;
}

QCoro::Task<ProviderClient::Response> ProviderClient::get(QUrl url, std::chrono::steady_clock::time_point deadline)
{
    QNetworkRequest request(url);
    // Redirects are not followed by Qt, so resolve sees every 3xx and can vet the target, or take
    // a magnet link from it, before moving on.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());

    const std::int64_t maxBody = std::max<std::int64_t>(0, m_limits.maxBodyBytes);
    // The magnet cap can never exceed the general body cap, even when maxMagnetBytes is larger.
    const std::int64_t maxMagnet = std::min(maxBody, magnetBodyCap(m_limits));
    BoundedGetLimits bounds;
    bounds.headersTimeout = m_limits.responseTimeout;
    bounds.deadline = deadline;
    bounds.maxBodyBytes = maxBody;
    // A magnet link is text for the command line, not a file: its own, far smaller cap.
    bounds.capForBody = [maxBody, maxMagnet](const QByteArray& body) {
        return bodyIsMagnet(body) ? maxMagnet : maxBody;
    };
    QNetworkAccessManager* http = client();
    BoundedGetResult result = co_await boundedGet(http, request, bounds);

    switch (result.stop) {
    case BoundedGetStop::none:
        break;
    case BoundedGetStop::headersTimedOut:
        throw ResolveError(timedOutMessage());
    case BoundedGetStop::deadlinePassed:
        throw ResolveError(deadlineMessage(m_limits.overallDeadline));
    case BoundedGetStop::declaredTooLarge:
    case BoundedGetStop::bodyTooLarge:
        // A body stopped for size is still inspected, so an oversized magnet answer gets the
        // magnet-specific message rather than the generic size message.
        if (bodyIsMagnet(result.body))
            throw ResolveError(magnetTooLongMessage(m_limits.maxMagnetBytes));
        throw ResolveError(tooLargeMessage(maxBody));
    }
    if (!result.networkError.isEmpty())
        throw ResolveError(scrubbedText(result.networkError, url));

    Response response;
    response.status = result.status;
    // A redirect whose status falls outside 300–399 is reported as 302, so resolve's range check
    // treats it as a redirect.
    if (result.redirect) {
        response.location = result.location;
        if (response.status < 300 || response.status > 399)
            response.status = 302;
    }
    response.body = std::move(result.body);
    co_return response;
}

QCoro::Task<ResolvedDownload> ProviderClient::resolve(QString link, QString dir)
{
    // A link that is already a magnet link returns without any request and without the length
    // check.
    if (isMagnetLink(link))
        co_return ResolvedDownload(MagnetDownload{link});

    QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!isWebUrl(url))
        throw ResolveError(QCoreApplication::translate("ProviderClient", "Not a web address: %1").arg(redactedUrl(url)));

    // The deadline is fixed once before the loop, so redirects and body transfers all draw on the
    // same overall budget.
    const auto deadline = std::chrono::steady_clock::now() + m_limits.overallDeadline;
    for (int requests = 0;; ++requests) {
        // The first request counts too: with maxRequests 6, six gets run (the first plus five
        // redirects) and the seventh turn throws. A value of zero or less throws before any
        // request is made.
        if (requests >= m_limits.maxRequests)
            throw ResolveError(QStringLiteral("Too many redirects"));
        Response response = co_await get(url, deadline);
        if (response.status >= 300 && response.status <= 399) {
            if (response.location.isEmpty())
                throw ResolveError(QStringLiteral("Redirect without location"));
            const QString location = QString::fromUtf8(response.location).trimmed();
            // A magnet link in Location is returned, within the length bound, instead of being
            // followed.
            if (isMagnetLink(location))
                co_return ResolvedDownload(boundedMagnet(location, m_limits));
            // The target is resolved against the current address, so a relative Location such as
            // "/dl/1" keeps the scheme and host of the page that sent it.
            const QUrl next = url.resolved(QUrl(location));
            // A server may not send the download to a local file or another scheme.
            if (!isWebUrl(next))
                throw ResolveError(
                    QCoreApplication::translate("ProviderClient", "Redirect to an unsupported address: %1").arg(redactedUrl(next)));
            url = next;
            continue;
        }
        if (response.status < 200 || response.status > 299)
            throw ResolveError(QStringLiteral("HTTP %1 while downloading torrent").arg(response.status));
        if (bodyIsMagnet(response.body))
            co_return ResolvedDownload(boundedMagnet(QString::fromLatin1(response.body).trimmed(), m_limits));
        // A bencoded .torrent is a dictionary and so begins with 'd'; an empty body or anything
        // else, such as an HTML page, is refused.
        if (response.body.isEmpty() || response.body.at(0) != 'd')
            throw ResolveError(QStringLiteral("Server did not return a .torrent file"));
        co_return ResolvedDownload(FileDownload{writeTorrent(dir, response.body)});
    }
}

} // namespace hl
