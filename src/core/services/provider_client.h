#pragma once

#include "models/add_limits.h"
#include "models/provider_models.h"
#include "models/torrent_types.h"
#include "services/provider_fetch.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace hl {

// The bounds of one resolve. Real .torrent files are a few megabytes at most;
// the body caps and the overall deadline keep a hostile or broken server from
// filling memory, pulling endless traffic or holding an add open for ever.
struct ResolveLimits {
    std::chrono::milliseconds responseTimeout{20000}; // per request, until its headers arrive
    std::chrono::milliseconds overallDeadline{120000}; // the whole resolve, redirects and body included
    // A larger declared Content-Length is refused at the headers; a body
    // that grows past it is aborted at once.
    std::int64_t maxBodyBytes = add_limits::kMaxTorrentFileBytes;
    // A magnet link answered in a body or a redirect, in bytes of text.
    std::int64_t maxMagnetBytes = add_limits::kMaxMagnetBytes;
    int maxRequests = 6; // the first request and 5 redirects
};

// A resolve failed; the message is meant for the user.
class ResolveError : public std::runtime_error {
public:
    explicit ResolveError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Fetches providers' feeds and searches, and turns a download link into
// something the torrent controller can add: a magnet link, or a .torrent file
// saved on disk.
class ProviderClient : public QObject {
    Q_OBJECT
public:
    // Answers the HTTP client to use for a request, or null for this client's own.
    using ClientHook = std::function<QNetworkAccessManager*()>;

    explicit ProviderClient(QObject* parent = nullptr);
    ~ProviderClient() override;

    // "Harborline/1.0 (+Linux)", with the platform word of the running system.
    static QString userAgent();

    // The address a fetch of `provider` requests (see buildProviderUri).
    static QUrl buildUri(const TorrentProvider& provider, const std::optional<QString>& query = std::nullopt);

    // Fetches the provider's feed, or its search for `query`, with this
    // client's own HTTP client (the hook is for downloads only). Never
    // throws: a failure gives no items and a failed check.
    QCoro::Task<FetchResult> fetch(TorrentProvider provider, std::optional<QString> query = std::nullopt);

    void setFetchLimits(FetchLimits limits) { m_fetchLimits = limits; }
    const FetchLimits& fetchLimits() const { return m_fetchLimits; }

    void setClientHook(ClientHook hook) { m_clientHook = std::move(hook); }
    void setResolveLimits(ResolveLimits limits) { m_limits = limits; }
    const ResolveLimits& resolveLimits() const { return m_limits; }

    // Follows redirects by hand. Answers a magnet link found in a redirect's
    // target or at the start of the body ("magnet:" in any case), or the path
    // of the .torrent file it wrote into `dir` ("dl_{microseconds}.torrent").
    // Throws ResolveError.
    QCoro::Task<ResolvedDownload> resolve(QString link, QString dir);

private:
    struct Response {
        int status = 0;
        QByteArray location;
        QByteArray body;
    };
    QCoro::Task<Response> get(QUrl url, std::chrono::steady_clock::time_point deadline);
    QNetworkAccessManager* client();

    QNetworkAccessManager* m_ownClient;
    ClientHook m_clientHook;
    ResolveLimits m_limits;
    FetchLimits m_fetchLimits;
};

} // namespace hl
