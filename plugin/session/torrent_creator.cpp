/*
 * Builds a torrent file from a file or folder on disk and writes it atomically. trackerTiers and
 * the piece-size rule shape the metadata. Hashing runs through libtorrent with every core and
 * reports progress per piece through a callback. CreateProgressTable is a mutex-guarded map, keyed
 * by normalized output path, through which other threads read the progress of creations still
 * running. Callers are expected to pair begin with end around the creation.
 */
#include "plugin/session/torrent_creator.h"

#include "plugin/session/engine_error.h"
#include "plugin/session/lt_convert.h"

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/settings_pack.hpp>

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <bit>
#include <ctime>
#include <iterator>

namespace hl {

namespace {

// libtorrent wants a power of two of at least 16 KiB; 0 lets it choose.
int pieceSizeFor(std::int64_t requested)
{
    // Zero or negative lets libtorrent choose. Other values are clamped to 16 KiB..256 MiB and
    // rounded down to a power of two: 100000 gives 65536, 10 gives 16384 and 1e9 gives 268435456.
    if (requested <= 0)
        return 0;
    const std::int64_t clamped = std::clamp<std::int64_t>(requested, 16 * 1024, std::int64_t(1) << 28);
    return static_cast<int>(std::bit_floor(static_cast<std::uint64_t>(clamped)));
}

// A symbolic link whose target is missing; add_files skips these so hashing does not fail on them.
bool brokenLink(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    return info.isSymLink() && !info.exists();
}

// libtorrent hashes on its own thread pool; its default uses half the cores.
// Creation is what the user waits for, so it gets them all. Reads go through
// memory-mapped files, so the operating system's page cache is the disk cache.
lt::settings_pack hashingSettings()
{
    lt::settings_pack pack = lt::default_settings();
    pack.set_int(lt::settings_pack::hashing_threads, std::max(1, QThread::idealThreadCount()));
    return pack;
}

} // namespace

// Blank lines separate tiers. Leading or repeated blanks do not skip tier numbers, so ["a", "",
// "", "b", "c", " ", "d"] gives a:0, b:1, c:1, d:2.
std::vector<std::pair<QString, int>> trackerTiers(const QList<QString>& trackers)
{
    std::vector<std::pair<QString, int>> out;
    int tier = 0;
    bool tierHasEntries = false;
    for (const QString& raw : trackers) {
        const QString url = raw.trimmed();
        if (url.isEmpty()) {
            if (tierHasEntries) {
                ++tier;
                tierHasEntries = false;
            }
            continue;
        }
        out.emplace_back(url, tier);
        tierHasEntries = true;
    }
    return out;
}

QString createTorrentFile(const CreateTorrentOptions& options, const HashProgressFn& progress)
{
    const QString source = QDir::cleanPath(options.sourcePath);
    const QFileInfo sourceInfo(source);
    if (options.sourcePath.trimmed().isEmpty() || !sourceInfo.exists())
        throw EngineError(QStringLiteral("no_source"), QStringLiteral("source not found: %1").arg(options.sourcePath));
    if (options.outputPath.trimmed().isEmpty())
        throw EngineError(QStringLiteral("unwritable"), QStringLiteral("no output file given"));

    lt::file_storage fs;
    // The storage paths begin with the source's own name. That is why hashing below reads from the
    // source's parent folder.
    lt::add_files(fs, lt_convert::utf8(sourceInfo.absoluteFilePath()),
                  [](const std::string& p) { return !brokenLink(p); });
    // An empty folder, or one holding only zero-byte files or broken links, has nothing to hash.
    if (fs.num_files() == 0 || fs.total_size() == 0)
        throw EngineError(QStringLiteral("no_source"), QStringLiteral("nothing to share in: %1").arg(options.sourcePath));

    lt::create_torrent ct(fs, pieceSizeFor(options.pieceSize), lt::create_torrent::v1_only);
    for (const auto& [url, tier] : trackerTiers(options.trackers))
        ct.add_tracker(lt_convert::utf8(url), tier);
    for (const QString& seed : options.webSeeds)
        if (!seed.trimmed().isEmpty())
            ct.add_url_seed(lt_convert::utf8(seed.trimmed()));
    if (!options.comment.isEmpty())
        ct.set_comment(lt_convert::utf8(options.comment).c_str());
    ct.set_creator("Harborline/1.0");
    ct.set_creation_date(std::time(nullptr));
    ct.set_priv(options.isPrivate);

    const std::int64_t total = fs.total_size();
    const std::int64_t pieceLength = ct.piece_length();
    // Progress is pieces times piece length, capped at the total because the last piece is
    // shorter. With 100 KiB total and 64 KiB pieces, two pieces report 100 KiB, not 128 KiB.
    std::int64_t piecesDone = 0;
    if (progress)
        progress(0, total);
    // Called once per hashed piece, in completion order.
    auto onPiece = [&](lt::piece_index_t) {
        ++piecesDone;
        if (progress)
            progress(std::min(total, piecesDone * pieceLength), total);
    };
    lt::error_code ec;
    // The error-code overload reports read failures in ec instead of throwing, and they become
    // "hash_failed".
    lt::set_piece_hashes(ct, lt_convert::utf8(sourceInfo.absolutePath()), hashingSettings(), onPiece, ec);
    if (ec)
        throw EngineError(QStringLiteral("hash_failed"),
                          QStringLiteral("could not read %1: %2").arg(options.sourcePath, lt_convert::text(ec.message())));

    std::vector<char> bytes;
    lt::bencode(std::back_inserter(bytes), ct.generate());

    const QFileInfo outInfo(options.outputPath);
    QDir().mkpath(outInfo.absolutePath());
    QSaveFile out(outInfo.absoluteFilePath());
    // QSaveFile replaces the output only on commit. A failed open, short write or failed commit
    // leaves any earlier file untouched.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !out.commit())
        throw EngineError(QStringLiteral("unwritable"), QStringLiteral("cannot write the torrent file: %1").arg(options.outputPath));
    return outInfo.absoluteFilePath();
}

// Normalizes the path so different spellings of one output share an entry.
QString CreateProgressTable::keyFor(const QString& outputPath)
{
    return QDir::cleanPath(QFileInfo(outputPath).absoluteFilePath());
}

// Counts concurrent creations to the same output. The entry lives until the last matching end.
void CreateProgressTable::begin(const QString& outputPath)
{
    const QMutexLocker lock(&m_mutex);
    Entry& entry = m_entries[keyFor(outputPath)];
    ++entry.running;
    entry.progress.active = true;
}

void CreateProgressTable::report(const QString& outputPath, std::int64_t bytesHashed, std::int64_t totalBytes)
{
    const QMutexLocker lock(&m_mutex);
    auto it = m_entries.find(keyFor(outputPath));
    // Reports for an output with no begin, or after its last end, are dropped.
    if (it == m_entries.end())
        return;
    it->progress.bytesHashed = bytesHashed;
    it->progress.totalBytes = totalBytes;
}

void CreateProgressTable::end(const QString& outputPath)
{
    const QMutexLocker lock(&m_mutex);
    auto it = m_entries.find(keyFor(outputPath));
    // Only the last end of overlapping creations removes the entry; an end without begin does
    // nothing.
    if (it != m_entries.end() && --it->running <= 0)
        m_entries.erase(it);
}

CreateProgress CreateProgressTable::progress(const QString& outputPath) const
{
    const QMutexLocker lock(&m_mutex);
    // An unknown output answers a default-constructed CreateProgress.
    return m_entries.value(keyFor(outputPath)).progress;
}

} // namespace hl
