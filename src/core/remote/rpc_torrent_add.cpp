/*
 * Handles the torrent-add command. It reads the arguments into an AddRequest and takes the torrent
 * either from base64 "metainfo" content or from a magnet or http(s) link in "filename". When the
 * info hash is known up front and already listed, it answers at once as a duplicate. Metainfo
 * content is written to a temporary file in the store's temp folder and passed to the controller's
 * addTorrentFile, while links go to addFromUri. An ErrorCapture listens to the controller's
 * notices during the add, so a failure can report the controller's own error text. On success the
 * context's add counter is raised and the new torrent's id, name and hash are returned.
 */
#include "remote/rpc_torrent_add.h"

#include "remote/rpc_metainfo.h"
#include "services/settings_store.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>

namespace hl::rpc {

namespace {

bool isRemoteLink(const QString& text)
{
    return text.startsWith(QLatin1String("magnet:"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QByteArray decodedMetainfo(const QString& text)
{
    // Kept as a lambda so the checks before and after decoding throw the same message; with
    // kMaxMetainfoBytes at 10 MiB the message says 10 MB.
    const auto tooLarge = [] {
        return RpcError(QCoreApplication::translate("TransmissionRpc", "The torrent is larger than %1 MB.")
                            .arg(kMaxMetainfoBytes / (1024 * 1024)));
    };
    // Four characters carry three bytes; the check spares decoding a flood.
    if (text.size() / 4 * 3 > kMaxMetainfoBytes + 3)
        throw tooLarge();
    // toLatin1 turns any character outside Latin-1 into '?', which is not a base64 character, so
    // the strict decode below rejects such text.
    QByteArray encoded = text.toLatin1();
    // Line breaks are stripped because base64 wrapped into fixed-width lines would otherwise fail
    // the strict decode.
    encoded.replace('\n', QByteArray()).replace('\r', QByteArray());
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // The result is false when any character broke the decode; AbortOnBase64DecodingErrors makes a
    // stray character fail the whole text rather than be skipped.
    if (!decoded)
        throw RpcError(QCoreApplication::translate("TransmissionRpc", "The argument \"metainfo\" is not base64 text."));
    // The check before decoding allowed a few bytes of slack for padding, so this exact check on
    // the decoded size is the one that enforces the limit.
    if (decoded.decoded.size() > kMaxMetainfoBytes)
        throw tooLarge();
    return decoded.decoded;
}

// The name is an empty string when byHash finds no status for the hash; the id comes from the
// context's id map.
Json torrentEntry(const RpcContext& context, const QString& hash)
{
    const TorrentStatus* status = context.torrents.byHash(hash);
    return Json{{"id", context.ids.idOf(hash)},
                {"name", status != nullptr ? status->name.toStdString() : std::string()},
                {"hashString", hash.toStdString()}};
}

// Calls observe() before torrentEntry reads the id, the same order torrentAdd uses after a
// successful add.
Json duplicateAnswer(RpcContext& context, const QString& hash)
{
    context.observe();
    return Json{{"torrent-duplicate", torrentEntry(context, hash)}};
}

// Keeps the last error notice the controller posts while an add runs: the
// reason to tell the client when the add fails.
class ErrorCapture {
public:
    // The lambda captures a copy of the shared pointer rather than this, so the string it writes
    // to stays alive for as long as the slot exists.
    explicit ErrorCapture(TorrentController& torrents)
    {
        m_connection = QObject::connect(&torrents, &TorrentController::notice, &torrents,
                                        [last = m_last](const AppNotice& notice) {
                                            // Only error notices replace the text, so an
                                            // informational notice posted later in the add leaves
                                            // the last error in place.
                                            if (notice.error)
                                                *last = notice.message;
                                        });
    }
    // Disconnecting here limits the capture to the add itself. Copying is deleted because each
    // copy would disconnect the one shared connection.
    ~ErrorCapture() { QObject::disconnect(m_connection); }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    QString last() const { return *m_last; }

private:
    std::shared_ptr<QString> m_last = std::make_shared<QString>();
    QMetaObject::Connection m_connection;
};

} // namespace

QCoro::Task<Json> torrentAdd(std::shared_ptr<RpcContext> context, Json arguments)
{
    const std::optional<QString> filename = optionalString(arguments, "filename");
    const std::optional<QString> metainfo = optionalString(arguments, "metainfo");
    std::optional<QString> folder = optionalString(arguments, "download-dir");
    // An absent "download-dir" stays nullopt in the request; a given one is passed through
    // checkedFolder before use.
    if (folder)
        folder = checkedFolder(*folder, "download-dir");
    const std::optional<bool> paused = optionalBool(arguments, "paused");
    const std::optional<QList<QString>> labels = optionalStringList(arguments, "labels");

    AddRequest request;
    request.savePath = folder;
    request.startPaused = paused;
    // The request holds a single label, so only the first label that is not blank after trimming
    // is kept; for ["  ", " work "] it is "work".
    if (labels) {
        for (const QString& label : *labels) {
            if (!label.trimmed().isEmpty()) {
                request.label = label.trimmed();
                break;
            }
        }
    }

    TorrentController& torrents = context->torrents;
    QString knownHash;
    QByteArray content;
    QString link;
    // "metainfo" wins when both arguments are given; an empty metainfo string falls through to
    // "filename".
    if (metainfo && !metainfo->isEmpty()) {
        content = decodedMetainfo(*metainfo);
        // An empty hash means the content did not parse as a torrent.
        knownHash = metainfoInfoHash(content);
        if (knownHash.isEmpty())
            throw RpcError(QCoreApplication::translate("TransmissionRpc", "The metainfo is not a valid torrent."));
    } else if (filename && !filename->trimmed().isEmpty()) {
        link = filename->trimmed();
        if (!isRemoteLink(link))
            throw RpcError(QCoreApplication::translate(
                "TransmissionRpc", "Only magnet links and http or https addresses can be added by name."));
        // Only magnet links give a hash before adding; an http(s) link leaves knownHash empty and
        // skips the duplicate check.
        if (link.startsWith(QLatin1String("magnet:"), Qt::CaseInsensitive))
            knownHash = magnetInfoHash(link);
    } else {
        throw RpcError(
            QCoreApplication::translate("TransmissionRpc", "Either \"filename\" or \"metainfo\" is needed."));
    }
    // The duplicate check runs before any file is written or link is handed over.
    if (!knownHash.isEmpty() && torrents.byHash(knownHash) != nullptr)
        co_return duplicateAnswer(*context, knownHash);

    // Created before the co_await so errors the controller posts while this coroutine is suspended
    // are captured.
    ErrorCapture errors(torrents);
    std::optional<QString> added;
    if (!content.isEmpty()) {
        const QString folderPath = context->settings.store().tempDir();
        // The mkpath result is not checked; a missing folder shows up as the open failure below.
        QDir().mkpath(folderPath);
        QTemporaryFile file(folderPath + QStringLiteral("/remote-XXXXXX.torrent"));
        // A short write or a failed flush is treated like a failed open, so a partial file is
        // never passed to the controller.
        if (!file.open() || file.write(content) != content.size() || !file.flush())
            throw RpcError(
                QCoreApplication::translate("TransmissionRpc", "The torrent could not be stored for adding."));
        // Closed but not removed: the QTemporaryFile object lives until the end of the function,
        // past the co_await.
        file.close();
        QString path = file.fileName();
        added = co_await torrents.addTorrentFile(std::move(path), request);
    } else {
        added = co_await torrents.addFromUri(link, request, UriOrigin::outside);
    }
    // A missing or empty hash counts as failure; the captured controller message is preferred over
    // the generic text.
    if (!added || added->isEmpty()) {
        const QString reason = errors.last();
        throw RpcError(reason.isEmpty()
                           ? QCoreApplication::translate("TransmissionRpc", "The torrent could not be added.")
                           : reason);
    }
    // The counter is raised only after a successful add.
    ++context->torrentsAdded;
    context->observe();
    co_return Json{{"torrent-added", torrentEntry(*context, *added)}};
}

} // namespace hl::rpc
