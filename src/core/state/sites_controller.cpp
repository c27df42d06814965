/*
 * Loads, edits and saves the user's own torrent sites and keeps one preview picture per site. load
 * runs readSitesFile on a pool thread: it parses the {"custom": [...]} document and, when the file
 * cannot be read whole, sets it aside with keepDamaged before any save can overwrite it. The
 * result is applied to m_custom back on the controller's thread. upsert and remove change m_custom
 * first, notify, then save, which hands a copy of the list to the writer. Previews are named from
 * the site id by previewFileName, and each successful write raises a version kept for that id.
 */
#include "state/sites_controller.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace hl {

namespace {

const QString kSitesFileName = QStringLiteral("sites.json");
const QString kPreviewFolderName = QStringLiteral("site_previews");
// Prefix of the copies made by keepDamaged; earlier copies are found again by this prefix followed
// by "*.json".
const QString kDamagedStem = QStringLiteral("sites.damaged-");

// Beyond this a file name would near the file system's limit of 255 bytes.
constexpr qsizetype kMaxPlainPreviewStem = 128;
// A shortened stem keeps this many characters, then "-" and the 40 hex digits of the SHA-1 of the
// id, so 64 + 1 + 40 = 105 characters in all.
constexpr qsizetype kShortenedStemPrefix = 64;

// Result of readSitesFile, carried from the pool thread back to load.
struct SitesFileRead {
    // The stored list; nothing when the file holds no usable list.
    std::optional<QList<TorrentSite>> sites;
    // Where a file that could not be read whole was copied; empty when none.
    QString keptAs;
};

// Reads one byte more than the limit, so a file that grew past the limit after its size was
// checked yields an empty array rather than a cut-off one. With the 16 MiB limit, up to 16 MiB + 1
// bytes are read, and any read longer than 16 MiB is rejected.
QByteArray readAtMost(QFile& file, qint64 limit)
{
    QByteArray bytes = file.read(limit + 1);
    return bytes.size() > limit ? QByteArray() : bytes;
}

// Compares sizes first, then 256 KiB chunks. A file that cannot be opened, or a read that comes
// back empty before the end, counts as different content.
bool sameContent(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    constexpr qint64 chunk = 256 * 1024;
    while (!first.atEnd()) {
        const QByteArray x = first.read(chunk);
        if (x.isEmpty() || x != second.read(chunk))
            return false;
    }
    return true;
}

// Copies a damaged file beside itself, byte for byte, so that the next save
// cannot lose what it held. The same damage seen on an earlier start reuses
// that copy. When it cannot be copied it is renamed. Blocking.
QString keepDamaged(const QString& path, const QDateTime& now)
{
    const QDir folder = QFileInfo(path).absoluteDir();
    // Earlier copies are listed newest first by modification time. Only the newest is compared, so
    // damage that is seen again on each start reuses one copy instead of adding a new one every
    // time.
    const QStringList earlier = folder.entryList({kDamagedStem + QStringLiteral("*.json")}, QDir::Files, QDir::Time);
    if (!earlier.isEmpty() && sameContent(path, folder.filePath(earlier.first())))
        return folder.filePath(earlier.first());

    // The copy is named after the time of the read, to the second. A name that is taken gets -2,
    // -3 and so on up to -999; when all of those exist too, nothing is kept and the result is
    // empty.
    const QString stem = kDamagedStem + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = folder.filePath(stem + QStringLiteral(".json"));
    for (int n = 2; QFileInfo::exists(target) && n < 1000; ++n)
        target = folder.filePath(stem + QStringLiteral("-%1.json").arg(n));
    if (QFileInfo::exists(target))
        return {};
    // A copy leaves the damaged file in place. Only when copying fails is the file moved, and then
    // the next load finds no file at the path.
    if (QFile::copy(path, target) || QFile::rename(path, target))
        return target;
    return {};
}

SitesFileRead readSitesFile(const QString& path, const QDateTime& now)
{
    SitesFileRead out;
    QFile file(path);
    if (!file.exists())
        return out;

    bool damaged = true;
    // A file that cannot be opened, or that is larger than the limit, keeps damaged true and is
    // set aside.
    if (file.open(QIODevice::ReadOnly) && file.size() <= SitesController::kMaxSitesFileBytes) {
        const QByteArray bytes = readAtMost(file, SitesController::kMaxSitesFileBytes);
        // Parses without exceptions. Malformed JSON yields a discarded value, which is not an
        // object, so it falls through to the damaged case.
        const Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        // custom is looked up only in an object. Every branch that compares the iterator first
        // checks is_object, so the default iterator is never compared.
        const auto custom = value.is_object() ? value.find("custom") : Json::const_iterator{};
        // Checked before the parsed value: an empty or whitespace-only file means no list has been
        // stored yet and is left alone.
        if (bytes.trimmed().isEmpty()) {
            damaged = false; // nothing stored yet
        } else if (value.is_object() && custom != value.end() && custom->is_array()) {
            QList<TorrentSite> sites;
            bool skipped = false;
            for (const Json& entry : *custom) {
                if (entry.is_object())
                    sites.append(TorrentSite::fromJson(entry));
                else
                    skipped = true;
            }
            out.sites = std::move(sites);
            // A list with non-object entries still loads its object entries. The file is also set
            // aside, because the next save would drop the skipped entries.
            damaged = skipped;
        } else if (value.is_object() && value.empty()) {
            // An empty object is a valid file with no list. sites stays unset, so load keeps the
            // list already in memory.
            damaged = false;
        }
    }
    // Closed before keepDamaged runs, since that step may rename the file.
    file.close();
    if (damaged)
        out.keptAs = keepDamaged(path, now);
    return out;
}

QByteArray encodeSites(const QList<TorrentSite>& sites)
{
    // Builds the same {"custom": [...]} shape that readSitesFile accepts, indented by two spaces
    // and ending in a newline.
    Json list = Json::array();
    for (const TorrentSite& site : sites)
        list.push_back(site.toJson());
    Json document = Json::object();
    document["custom"] = std::move(list);
    // Invalid UTF-8 in text is replaced rather than thrown on.
    return QByteArray::fromStdString(document.dump(2, ' ', false, Json::error_handler_t::replace)) + '\n';
}

} // namespace

SitesController::SitesController(QString directory, SitesControllerOptions options, QObject* parent)
    : QObject(parent), m_dir(std::move(directory)), m_clock(std::move(options.clock))
{
    // An options clock that is empty falls back to the system clock, so m_clock can always be
    // called.
    if (!m_clock)
        m_clock = systemClock();
}

SitesController::~SitesController() = default;

QString SitesController::sitesFile() const
{
    return m_dir + QLatin1Char('/') + kSitesFileName;
}

QString SitesController::previewFolder() const
{
    return m_dir + QLatin1Char('/') + kPreviewFolderName;
}

QCoro::Task<void> SitesController::load()
{
    QPointer<SitesController> self(this);
    // The clock is read on the caller's thread; the read, parse and any copy of a damaged file run
    // on a pool thread. If the controller is destroyed during the read, the QPointer ends the task
    // without touching it. changed is emitted even when nothing was read.
    QFuture<SitesFileRead> reading = QtConcurrent::run(readSitesFile, sitesFile(), m_clock());
    SitesFileRead read = co_await reading;
    if (!self)
        co_return;
    if (read.sites)
        m_custom = std::move(*read.sites);
    m_damagedKeptAs = std::move(read.keptAs);
    emit changed();
}

QList<TorrentSite> SitesController::all() const
{
    // Built-in sites come first, so the positions of the user's sites start after them.
    QList<TorrentSite> sites = builtInSites();
    sites.append(m_custom);
    return sites;
}

QList<TorrentSite> SitesController::inCategory(std::optional<SiteCategory> category) const
{
    if (!category)
        return all();
    // The user's sites are returned here whatever category each one carries. In the other
    // categories they appear beside the built-in sites of that category.
    if (*category == SiteCategory::custom)
        return m_custom;
    QList<TorrentSite> sites = all();
    sites.removeIf([&](const TorrentSite& site) { return site.category != *category; });
    return sites;
}

bool SitesController::isCustom(const TorrentSite& site) const
{
    return std::any_of(m_custom.cbegin(), m_custom.cend(), [&](const TorrentSite& s) { return s.id == site.id; });
}

// Ids are "c_" followed by a microsecond count in base 36. Each id is at least one microsecond
// past the previous one, and the loop steps past any id already in the list. For example, two
// calls in the same millisecond 1000 give 1000000 and then 1000001.
QString SitesController::newId()
{
    // Two additions within the clock's resolution still get distinct ids.
    std::int64_t micros = std::max<std::int64_t>(m_clock().toMSecsSinceEpoch() * 1000, m_lastIdMicros + 1);
    auto taken = [this](const QString& id) {
        return std::any_of(m_custom.cbegin(), m_custom.cend(), [&](const TorrentSite& s) { return s.id == id; });
    };
    QString id;
    for (;; ++micros) {
        id = QStringLiteral("c_") + QString::number(micros, 36);
        if (!taken(id))
            break;
    }
    m_lastIdMicros = micros;
    return id;
}

QCoro::Task<TorrentSite> SitesController::upsert(SiteCategory category, std::optional<QString> id, QString name,
                                                 QString url)
{
    TorrentSite site;
    // An empty id counts as no id, so a new one is made.
    site.id = id && !id->isEmpty() ? *id : newId();
    const QString normalised = normaliseUrl(url);
    const QString trimmedName = name.trimmed();
    if (!trimmedName.isEmpty()) {
        site.name = trimmedName;
    } else {
        // Without a name, the host of the normalised url names the site. When there is no host,
        // the text as typed is used.
        const QString host = QUrl(normalised).host();
        site.name = host.isEmpty() ? url : host;
    }
    site.url = normalised;
    site.category = category;

    // A replaced site keeps its position in the list, while a new site goes to the end.
    const auto existing =
        std::find_if(m_custom.begin(), m_custom.end(), [&](const TorrentSite& s) { return s.id == site.id; });
    if (existing != m_custom.end())
        *existing = site;
    else
        m_custom.append(site);
    // Views are notified before the file is written, so they show the change without waiting for
    // the disk.
    emit changed();
    co_await save();
    co_return site;
}

QCoro::Task<void> SitesController::remove(QString id)
{
    // The list changes at once. Only the file removal runs on a pool thread, and it captures the
    // path by value, so it does not depend on the controller.
    m_custom.removeIf([&](const TorrentSite& s) { return s.id == id; });
    const QString preview = previewFile(id);
    auto erase = [preview] {
        if (QFile::exists(preview))
            QFile::remove(preview);
    };
    QPointer<SitesController> self(this);
    QFuture<void> erased = QtConcurrent::run(std::move(erase));
    co_await erased;
    if (!self)
        co_return;
    // The open site is cleared only after the await, and only while the controller still exists.
    if (m_open && m_open->id == id)
        m_open.reset();
    emit changed();
    co_await save();
}

void SitesController::open(std::optional<TorrentSite> site)
{
    m_open = std::move(site);
    emit changed();
}

QString SitesController::normaliseUrl(const QString& text)
{
    return site_url::normalise(text);
}

QString SitesController::previewFileName(const QString& id)
{
    // Each character outside the kept set becomes "_". For example, "a/b.c" maps to "a_b_c.jpg".
    QString stem = id;
    for (QChar& c : stem) {
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                          c == u'_' || c == u'-';
        if (!kept)
            c = u'_';
    }
    // The hash is taken of the original id, not the mapped stem, so two long ids that share their
    // first 64 characters, or that differ only in replaced characters, still get different names.
    if (stem.size() > kMaxPlainPreviewStem) {
        const QByteArray digest = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha1).toHex();
        stem = stem.left(kShortenedStemPrefix) + QLatin1Char('-') + QString::fromLatin1(digest);
    }
    return stem + QStringLiteral(".jpg");
}

QString SitesController::previewFile(const QString& id) const
{
    return previewFolder() + QLatin1Char('/') + previewFileName(id);
}

bool SitesController::hasPreview(const QString& id) const
{
    return QFileInfo::exists(previewFile(id));
}

bool SitesController::previewNeedsRefresh(const QString& id) const
{
    const QFileInfo info(previewFile(id));
    if (!info.exists())
        return true;
    // The cutoff is now minus 24 hours. A file modified exactly at the cutoff still counts as
    // fresh, because the comparison is strict.
    const QDateTime oldest = m_clock().addSecs(-std::chrono::duration_cast<std::chrono::seconds>(kPreviewMaxAge).count());
    return info.lastModified() < oldest;
}

QCoro::Task<void> SitesController::savePreview(QString id, QByteArray bytes)
{
    // An oversized picture is dropped without a notice or a version change.
    if (bytes.size() > kMaxPreviewBytes)
        co_return;
    QPointer<SitesController> self(this);
    // The writer creates the folder, flushes the picture and renames it into
    // place, so a reader never sees half a picture.
    bool written = true;
    try {
        co_await m_writer.write(previewFile(id), std::move(bytes));
    } catch (const StoreWriteError&) {
        written = false;
    }
    if (!written || !self)
        co_return;
    // The version rises only after a successful write, so a view reloads only a picture that is on
    // disk.
    m_previewVersions[id] += 1;
    emit changed();
}

QCoro::Task<void> SitesController::save()
{
    // The list is copied when save starts, so later changes go out with their own save.
    // encodeSites runs only when the writer calls the producer.
    AtomicFileWriter::Producer produce = [sites = m_custom] { return encodeSites(sites); };
    try {
        co_await m_writer.write(sitesFile(), std::move(produce));
    } catch (const StoreWriteError&) {
        // The list stays as it is in memory; the next change saves it again.
    }
}

} // namespace hl
