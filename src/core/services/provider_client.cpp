#include "services/provider_client.h"

#include "utils/format.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoroNetworkReply>

namespace hl {

namespace {

struct DeleteLater {
    void operator()(QObject* object) const
    {
        if (object != nullptr)
            object->deleteLater();
    }
};

bool isWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool startsWithMagnet(const QByteArray& bytes)
{
    return bytes.left(64).startsWith("magnet:");
}

QString deadlineMessage(std::chrono::milliseconds limit)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    const std::int64_t shown = std::max<std::int64_t>(1, seconds);
    return QStringLiteral("Download did not finish within %1 %2")
        .arg(shown)
        .arg(shown == 1 ? QStringLiteral("second") : QStringLiteral("seconds"));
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

QNetworkAccessManager* ProviderClient::client()
{
    if (m_clientHook)
        if (QNetworkAccessManager* routed = m_clientHook())
            return routed;
    return m_ownClient;
}

QCoro::Task<ProviderClient::Response> ProviderClient::get(QUrl url, std::chrono::steady_clock::time_point deadline)
{
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (remaining.count() <= 0)
        throw ResolveError(deadlineMessage(m_limits.overallDeadline));

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    std::unique_ptr<QNetworkReply, DeleteLater> reply(client()->get(request));

    const std::int64_t maxBody = std::max<std::int64_t>(0, m_limits.maxBodyBytes);
    QByteArray body;
    QString failure;
    // Every connection below goes through this context, so none outlives the request.
    QObject context;
    QTimer responseTimer;
    responseTimer.setSingleShot(true);
    QTimer deadlineTimer;
    deadlineTimer.setSingleShot(true);
    QNetworkReply* r = reply.get();
    auto fail = [&failure, r](const QString& message) {
        if (failure.isEmpty())
            failure = message;
        r->abort();
    };
    auto readSome = [&] {
        const qint64 room = maxBody - body.size() + 1;
        body += r->read(room);
        if (body.size() > maxBody)
            fail(QStringLiteral("Download is larger than %1").arg(formatBytes(maxBody)));
    };
    QObject::connect(&responseTimer, &QTimer::timeout, &context, [&] { fail(QStringLiteral("Timed out")); });
    QObject::connect(&deadlineTimer, &QTimer::timeout, &context,
                     [&] { fail(deadlineMessage(m_limits.overallDeadline)); });
    QObject::connect(r, &QNetworkReply::metaDataChanged, &context, [&] { responseTimer.stop(); });
    QObject::connect(r, &QNetworkReply::readyRead, &context, [&] {
        responseTimer.stop();
        readSome();
    });
    responseTimer.start(m_limits.responseTimeout);
    deadlineTimer.start(remaining);

    if (!r->isFinished()) {
        auto awaitable = qCoro(r);
        auto finished = awaitable.waitForFinished();
        co_await finished;
    }
    if (failure.isEmpty() && r->bytesAvailable() > 0)
        readSome();
    if (!failure.isEmpty())
        throw ResolveError(failure);

    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw ResolveError(r->errorString());
    Response response;
    response.status = status.toInt();
    const bool redirect = (response.status >= 300 && response.status <= 399)
        || r->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
    if (redirect) {
        response.location = r->rawHeader("Location");
        if (response.status < 300 || response.status > 399)
            response.status = 302;
    }
    response.body = std::move(body);
    co_return response;
}

QCoro::Task<ResolvedDownload> ProviderClient::resolve(QString link, QString dir)
{
    if (link.startsWith(QLatin1String("magnet:")))
        co_return ResolvedDownload(MagnetDownload{link});

    QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!isWebUrl(url))
        throw ResolveError(QStringLiteral("Not a web address: %1").arg(link));

    const auto deadline = std::chrono::steady_clock::now() + m_limits.overallDeadline;
    for (int requests = 0;; ++requests) {
        if (requests >= m_limits.maxRequests)
            throw ResolveError(QStringLiteral("Too many redirects"));
        Response response = co_await get(url, deadline);
        if (response.status >= 300 && response.status <= 399) {
            if (response.location.isEmpty())
                throw ResolveError(QStringLiteral("Redirect without location"));
            const QString location = QString::fromUtf8(response.location).trimmed();
            if (location.startsWith(QLatin1String("magnet:")))
                co_return ResolvedDownload(MagnetDownload{location});
            const QUrl next = url.resolved(QUrl(location));
            // A server may not send the download to a local file or another scheme.
            if (!isWebUrl(next))
                throw ResolveError(QStringLiteral("Redirect to an unsupported address: %1").arg(location));
            url = next;
            continue;
        }
        if (response.status < 200 || response.status > 299)
            throw ResolveError(QStringLiteral("HTTP %1 while downloading torrent").arg(response.status));
        if (startsWithMagnet(response.body))
            co_return ResolvedDownload(MagnetDownload{QString::fromLatin1(response.body).trimmed()});
        if (response.body.isEmpty() || response.body.at(0) != 'd')
            throw ResolveError(QStringLiteral("Server did not return a .torrent file"));
        co_return ResolvedDownload(FileDownload{writeTorrent(dir, response.body)});
    }
}

} // namespace hl
