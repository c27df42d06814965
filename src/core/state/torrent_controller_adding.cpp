// Putting new torrents into the session: from a .torrent file, a magnet link
// or any text that names one, and building new .torrent files.
#include "state/torrent_controller.h"

#include "models/add_limits.h"
#include "services/provider_client.h"
#include "state/error_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace hl {

namespace {

bool isWebLink(const QString& text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool isMagnetLink(const QString& text)
{
    return text.startsWith(QLatin1String("magnet:"), Qt::CaseInsensitive);
}

// The delete runs on a worker thread, and both its future and any failure are discarded.
void removeLater(const QString& path)
{
    auto remove = [path] { QFile::remove(path); };
    (void)QtConcurrent::run(std::move(remove));
}

} // namespace

AddTorrentOptions TorrentController::options(const AddRequest& request) const
{
    AddTorrentOptions out;
    // An empty save path counts as unset and falls back to the default folder.
    out.savePath = request.savePath && !request.savePath->isEmpty() ? *request.savePath : prefs().defaultSavePath;
    // When the request leaves startPaused unset, the torrent starts paused exactly when startOnAdd
    // is off.
    out.startPaused = request.startPaused ? *request.startPaused : !prefs().startOnAdd;
    out.sequential = request.sequential;
    if (request.priorities)
        out.filePriorities = *request.priorities;
    return out;
}

QCoro::Task<std::optional<QString>> TorrentController::guardText(const TextAction& action)
{
    // Any exception from the engine call becomes an error notice and an empty answer, so callers
    // only need to test the optional.
    try {
        QString text = co_await action();
        co_return std::optional<QString>(std::move(text));
    } catch (...) {
        postNotice(errorText(), true);
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> TorrentController::addTorrentFile(QString path, AddRequest request)
{
    const AddTorrentOptions opts = options(request);
    const TextAction add = [this, path, opts]() { return m_engine.addTorrentFile(path, opts); };
    const std::optional<QString> hash = co_await guardText(add);
    // An empty hash is treated as a failed add, so no label is stored and no poll is run.
    if (!hash || hash->isEmpty())
        co_return std::nullopt;
    co_await afterAdd(*hash, request.label);
    co_return hash;
}

QCoro::Task<std::optional<QString>> TorrentController::addMagnet(QString uri, AddRequest request)
{
    // A magnet add always goes without sequential mode or file priorities, whatever the request
    // holds.
    AddRequest plain = request;
    plain.sequential = false;
    plain.priorities.reset();
    const AddTorrentOptions opts = options(plain);
    const QString link = uri.trimmed();
    // The limit is measured in UTF-8 bytes of the trimmed link. The message rounds down by integer
    // division, so 70000 bytes shows as 68 kB.
    if (link.toUtf8().size() > add_limits::kMaxMagnetBytes) {
        postNotice(tr("This magnet link is too long (%1 kB); at most %2 kB are accepted.")
                       .arg(link.toUtf8().size() / 1024)
                       .arg(add_limits::kMaxMagnetBytes / 1024),
                   true);
        co_return std::nullopt;
    }
    const TextAction add = [this, link, opts]() { return m_engine.addMagnet(link, opts); };
    const std::optional<QString> hash = co_await guardText(add);
    if (!hash || hash->isEmpty())
        co_return std::nullopt;
    co_await afterAdd(*hash, request.label);
    co_return hash;
}

QCoro::Task<void> TorrentController::afterAdd(QString hash, QString label)
{
    if (!label.isEmpty()) {
        m_labels.insert(hash, label);
        labelsChanged();
        const Action save = [this]() { return m_store.saveLabels(m_labels); };
        co_await guard(save);
    }
    // The poll puts the new torrent into the list before its hash is handed back.
    co_await tick();
}

QCoro::Task<std::optional<QString>> TorrentController::addFromUri(QString text, AddRequest request, UriOrigin origin)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    // Only the label, save path and pause choice are carried over. Sequential mode and priorities
    // are dropped on every route below.
    AddRequest plain;
    plain.label = request.label;
    plain.savePath = request.savePath;
    plain.startPaused = request.startPaused;

    if (isMagnetLink(trimmed)) {
        const std::optional<QString> hash = co_await addMagnet(trimmed, plain);
        co_return hash;
    }
    if (isWebLink(trimmed)) {
        std::optional<ResolvedDownload> resolved;
        // The lambda writes into resolved through a reference, so it is read only after guard has
        // been awaited.
        const Action resolve = [this, trimmed, &resolved]() -> QCoro::Task<void> {
            resolved = co_await m_providerClient->resolve(trimmed, m_store.tempDir());
        };
        co_await guard(resolve);
        // A failed resolve has already posted its notice through guard.
        if (!resolved)
            co_return std::nullopt;
        if (const auto* magnet = std::get_if<MagnetDownload>(&*resolved)) {
            const std::optional<QString> hash = co_await addMagnet(magnet->uri, plain);
            co_return hash;
        }
        // Anything that is not a magnet is taken to be a FileDownload.
        const QString path = std::get<FileDownload>(*resolved).path;
        const std::optional<QString> hash = co_await addTorrentFile(path, plain);
        // The downloaded file is deleted once the add returns, whether the add succeeded or not.
        removeLater(path);
        co_return hash;
    }
    // Only the user or the operating system may point at a file on this machine.
    if (origin == UriOrigin::outside) {
        // Long text is cut to 200 characters plus an ellipsis so the notice stays short.
        const QString shown = trimmed.size() > 200 ? trimmed.left(200) + QChar(0x2026) : trimmed;
        postNotice(tr("Not a magnet link or web address: %1").arg(shown), true);
        co_return std::nullopt;
    }
    // Typed or system-supplied text that is not a link is taken as a local .torrent path.
    const std::optional<QString> hash = co_await addTorrentFile(trimmed, plain);
    co_return hash;
}

QCoro::Task<std::optional<QString>> TorrentController::createTorrent(CreateTorrentOptions options, bool addAfter)
{
    const TextAction create = [this, options]() { return m_engine.createTorrent(options); };
    const std::optional<QString> path = co_await guardText(create);
    if (!path || path->isEmpty())
        co_return std::nullopt;
    postNotice(QStringLiteral("Created ") + QFileInfo(*path).fileName(), false);
    if (addAfter) {
        // Seed from where the content already is.
        AddRequest request;
        // cleanPath strips a trailing slash, so a source of "/data/show/" seeds from "/data".
        request.savePath = QFileInfo(QDir::cleanPath(options.sourcePath)).path();
        request.startPaused = false;
        QString created = *path;
        // The add's result is not checked, and the created path is returned even if adding it
        // failed.
        co_await addTorrentFile(std::move(created), std::move(request));
    }
    co_return path;
}

QCoro::Task<CreateProgress> TorrentController::createProgress(QString outputPath)
{
    // A progress read is only a display aid: a failure means "unknown", not a notice.
    try {
        CreateProgress progress = co_await m_engine.createProgress(std::move(outputPath));
        co_return progress;
    } catch (...) {
        co_return CreateProgress{};
    }
}

} // namespace hl
