/*
 * Applies torrent-set to the selected torrents. Every argument is read and validated first
 * (limits, file index lists, location), so a malformed one throws RpcError before any change is
 * made. The changes then go to the TorrentController in a fixed order: the label for all torrents,
 * speed limits torrent by torrent, file priorities torrent by torrent, and finally moving the
 * data. Limits travel in kB/s while a torrent's status holds bytes, which limitAfter converts.
 * File choices become a list of per-file moves computed against the current priorities.
 */
#include "remote/rpc_torrent_set.h"

#include "state/torrent_controller.h"

#include <QCoreApplication>

#include <algorithm>

namespace hl::rpc {

namespace {

// The cap on a requested speed in kB/s. Larger values are clamped rather than refused.
constexpr std::int64_t kMaxSpeedKBs = 1000 * 1000 * 1000;

// An empty optional means the key was absent from the request.
struct LimitChange {
    std::optional<std::int64_t> value; // kB/s
    std::optional<bool> enabled;
    bool any() const { return value || enabled; }
};

// The file choices of one request; an empty list stands for every file.
struct FileChanges {
    std::optional<QList<std::int64_t>> wanted;
    std::optional<QList<std::int64_t>> unwanted;
    std::optional<QList<std::int64_t>> high;
    std::optional<QList<std::int64_t>> normal;
    std::optional<QList<std::int64_t>> low;
    bool any() const { return wanted || unwanted || high || normal || low; }
};

// Example: "downloadLimit": -1 throws, and 5000000000 is clamped to 1000000000.
LimitChange readLimit(const Json& arguments, const char* valueKey, const char* enabledKey)
{
    LimitChange out;
    out.value = optionalInteger(arguments, valueKey);
    out.enabled = optionalBool(arguments, enabledKey);
    if (out.value && *out.value < 0)
        throw RpcError(QCoreApplication::translate("TransmissionRpc", "The argument \"%1\" must not be negative.")
                           .arg(QString::fromUtf8(valueKey)));
    if (out.value)
        out.value = std::min(*out.value, kMaxSpeedKBs);
    return out;
}

// The torrent's limit after the change, kB/s with 0 for none: a limit
// switched off is none, a value alone takes effect, and switching a limit on
// without a value keeps the one in force.
std::int64_t limitAfter(const LimitChange& change, std::int64_t currentBytes)
{
    // Examples: enabled false gives 0 whatever the value. A value of 500 alone gives 500. Enabled
    // true alone keeps the current limit: 2048 bytes gives 2, and 500 bytes gives 1, because the
    // max keeps a small limit from turning into 0. A current limit of 0 stays 0.
    if (change.enabled && !*change.enabled)
        return 0;
    if (change.value)
        return *change.value;
    return currentBytes > 0 ? std::max<std::int64_t>(1, currentBytes / 1024) : 0;
}

// An absent list covers no file; an empty list covers every file.
bool covers(const std::optional<QList<std::int64_t>>& indices, std::int64_t index)
{
    return indices && (indices->isEmpty() || indices->contains(index));
}

// The files whose priority the changes alter, with their new priority.
QList<std::pair<std::int64_t, FilePriority>> fileMoves(const TorrentController& torrents, const QString& hash,
                                                       const TorrentDetails& details, const FileChanges& changes)
{
    QList<std::pair<std::int64_t, FilePriority>> out;
    // Order matters. Unwanted is applied first, and wanted then lifts a skip back to normal, so a
    // file named in both ends up downloaded at normal. A file that is wanted but not skipped keeps
    // its priority. When a file is named in several priority lists, high wins over normal, and
    // normal over low.
    for (const TorrentFileEntry& file : details.files) {
        const FilePriority before = torrents.filePriorityOf(hash, file);
        FilePriority after = before;
        if (covers(changes.unwanted, file.index))
            after = FilePriority::skip;
        if (covers(changes.wanted, file.index) && after == FilePriority::skip)
            after = FilePriority::normal;
        // A skipped file has no priority of its own to keep: priorities apply
        // to the files that are downloaded.
        if (after != FilePriority::skip) {
            if (covers(changes.high, file.index))
                after = FilePriority::high;
            else if (covers(changes.normal, file.index))
                after = FilePriority::normal;
            else if (covers(changes.low, file.index))
                after = FilePriority::low;
        }
        // Only differences are kept, so a request that changes nothing leads to no
        // setFilePriorities call.
        if (after != before)
            out.append({file.index, after});
    }
    return out;
}

} // namespace

QCoro::Task<Json> torrentSet(std::shared_ptr<RpcContext> context, Json arguments)
{
    // Every argument is read before the torrents are selected, so a bad value fails the request
    // with nothing changed.
    const std::optional<QList<QString>> labels = optionalStringList(arguments, "labels");
    const LimitChange download = readLimit(arguments, "downloadLimit", "downloadLimited");
    const LimitChange upload = readLimit(arguments, "uploadLimit", "uploadLimited");
    FileChanges files;
    files.wanted = optionalIndexList(arguments, "files-wanted");
    files.unwanted = optionalIndexList(arguments, "files-unwanted");
    files.high = optionalIndexList(arguments, "priority-high");
    files.normal = optionalIndexList(arguments, "priority-normal");
    files.low = optionalIndexList(arguments, "priority-low");
    std::optional<QString> location = optionalString(arguments, "location");
    if (location)
        location = checkedFolder(*location, "location");
    // When nothing is selected, the answer is an empty success and nothing is changed.
    const QList<QString> hashes = context->selectHashes(arguments);
    if (hashes.isEmpty())
        co_return Json::object();

    TorrentController& torrents = context->torrents;
    if (labels) {
        // The app keeps one label per torrent: the first one given.
        QString label;
        for (const QString& candidate : *labels) {
            if (!candidate.trimmed().isEmpty()) {
                label = candidate.trimmed();
                break;
            }
        }
        std::optional<QList<QString>> targets = hashes;
        co_await torrents.setLabel(label, std::move(targets));
    }
    if (download.any() || upload.any()) {
        for (const QString& hash : hashes) {
            // The torrent may have disappeared since it was selected; it is skipped.
            const TorrentStatus* status = torrents.byHash(hash);
            if (status == nullptr)
                continue;
            // Both limits are always set together. A direction the request leaves out keeps its
            // current value through limitAfter, rounded down to whole kB/s.
            const std::int64_t down = limitAfter(download, status->downloadLimit);
            const std::int64_t up = limitAfter(upload, status->uploadLimit);
            co_await torrents.setLimits(hash, down, up);
        }
    }
    if (files.any()) {
        for (const QString& hash : hashes) {
            // Details are fetched one torrent at a time. A torrent without details is skipped.
            const std::optional<TorrentDetails> details = co_await torrents.detailsFor(hash, false);
            if (!details)
                continue;
            QList<std::pair<std::int64_t, FilePriority>> moves = fileMoves(torrents, hash, *details, files);
            if (!moves.isEmpty())
                co_await torrents.setFilePriorities(hash, std::move(moves));
        }
    }
    // The move comes last, after the other changes.
    if (location) {
        std::optional<QList<QString>> targets = hashes;
        co_await torrents.moveStorage(*location, std::move(targets));
    }
    co_return Json::object();
}

} // namespace hl::rpc
