/*
 * Simulates a torrent session in memory. add builds each DemoTorrent with a name-derived hash and
 * a made-up file layout, simulate advances every running torrent by one random step, and status
 * and details turn that state into the records the app displays. The public calls that take a hash
 * locate their entry with find, which throws EngineException for an unknown hash; remove is the
 * exception and filters the list directly. Events collect in m_events until drainEvents hands them
 * over. Desktop calls such as tray, badge and path opening do nothing, while web view calls go to
 * the app's current WebViewHost.
 */
#include "engine/demo_engine.h"

#include "services/web_view_host.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace hl {

namespace {

// The marks a URI component keeps as they are, besides letters, digits and
// "-._~" (which toPercentEncoding never encodes).
const QByteArray kUriComponentMarks("!*'()");

// Scales the random size drawn for a newly added torrent into whole mebibytes.
constexpr std::int64_t kMiB = 1048576;
// Fixed piece size used by details: numPieces is the total size divided by it, truncated.
constexpr std::int64_t kPieceLength = 4194304;
// Length of the piece map in details, independent of the piece count it reports.
constexpr int kPieceMapEntries = 120;

// Sample peer addresses. details indexes them modulo 11, so the list must keep eleven entries.
const char* const kPeerAddresses[] = {
    "8.8.8.8", "1.1.1.1", "9.9.9.9", "208.67.222.222", "80.80.80.80", "77.88.8.8",
    "114.114.114.114", "168.126.63.1", "200.221.11.100", "196.25.1.1", "139.130.4.5",
};
// details picks a client and a flag set with i % 4, which matches the four entries in each array.
const char* const kPeerClients[] = {"qBittorrent 5.1", "Transmission 4.0", "libtorrent 2.0", "Deluge 2.1"};
const char* const kPeerFlags[] = {"D E", "uD X", "U H", "D I E P"};

// The k-th UTF-16 code unit of a text, 0 past its end.
std::int64_t codeUnit(const QString& text, qsizetype k)
{
    // Lets status and details read hash characters as numbers; an index past the end gives 0
    // instead of reading out of range.
    return k < text.size() ? text.at(k).unicode() : 0;
}

// A .torrent file's name without folders and without ".torrent".
QString nameFromTorrentPath(const QString& path)
{
    // lastIndexOf gives -1 when there is no slash, so mid(0) keeps the whole path;
    // "dl/ubuntu.torrent" becomes "ubuntu".
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    name.remove(QStringLiteral(".torrent"));
    return name;
}

// The link's "dn" parameter, or a stable name derived from the link text.
QString nameFromMagnet(const QString& link)
{
    const QUrl url(link);
    if (url.isValid()) {
        // Magnet links in the wild write spaces in "dn" as '+', form style;
        // a literal plus arrives as %2B and survives.
        QString encoded = url.query(QUrl::FullyEncoded);
        encoded.replace(QLatin1Char('+'), QStringLiteral("%20"));
        const QUrlQuery query(encoded);
        // FullyDecoded turns the %20 written above back into spaces, so dn=Big+Buck reads as "Big
        // Buck".
        const QString dn = query.queryItemValue(QStringLiteral("dn"), QUrl::FullyDecoded);
        if (!dn.isEmpty())
            return dn;
    }
    // Without a usable dn, the name is "magnet-" plus the first 16 hex digits of the link's SHA-1.
    // The same link therefore always yields the same name, and so the same hash in add.
    const QByteArray digest = QCryptographicHash::hash(link.toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("magnet-") + QString::fromLatin1(digest.toHex().left(16));
}

QString userDownloadDir()
{
    // Qt returns an empty string when it knows no download location; the home-folder fallback
    // keeps savePath from being empty.
    const QString location = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!location.isEmpty())
        return location;
    return QDir::homePath() + QStringLiteral("/Downloads");
}

TrackerEntry tracker(QString url, std::int64_t tier, QString status, std::int64_t seeds, std::int64_t peers,
                     std::int64_t nextAnnounce)
{
    TrackerEntry t;
    t.url = std::move(url);
    t.tier = tier;
    t.status = std::move(status);
    t.seeds = seeds;
    t.peers = peers;
    // Every tracker row reports downloaded as -1. The -1 values passed for seeds, peers or
    // nextAnnounce are stored as given.
    t.downloaded = -1;
    t.nextAnnounce = nextAnnounce;
    return t;
}

} // namespace

double DemoTorrentEngine::DemoTorrent::progress() const
{
    // A zero-size torrent counts as fully done instead of dividing by zero.
    return totalSize == 0 ? 1.0 : static_cast<double>(bytesDone) / static_cast<double>(totalSize);
}

DemoTorrentEngine::DemoTorrentEngine(Clock clock)
    : m_clock(std::move(clock)), m_downloadDir(userDownloadDir())
{
    // Both link kinds start out attributed to another app, with their flags not set here;
    // makeDefaultHandler switches one of them.
    m_handlers.magnetApp = QStringLiteral("Transmission");
    m_handlers.torrentApp = QStringLiteral("Transmission");

    // Sample times are offsets from the injected clock, so the shown ages stay relative to now.
    // The last sample starts paused at zero progress.
    const std::int64_t t = now();
    add(QStringLiteral("ubuntu-26.04-desktop-amd64.iso"), 6442450944, t - 3600, 0.42, false, {});
    add(QStringLiteral("debian-13.1.0-amd64-netinst.iso"), 790626304, t - 172800, 1.0, false, {});
    add(QStringLiteral("Big Buck Bunny (1080p)"), 372244480, t - 600, 0.08, false, {});
    add(QStringLiteral("archlinux-2026.10.01-x86_64.iso"), 1258291200, t - 120, 0.0, true, {});
}

QString DemoTorrentEngine::hashFor(const QString& name)
{
    // Masking to 31 bits after each step keeps h below 2^31, so h * 31 cannot overflow the 64-bit
    // integer.
    std::int64_t h = 0;
    for (const QChar c : name)
        h = (h * 31 + c.unicode()) & 0x7fffffff;
    // The folded value seeds a fresh generator, so the 40 digits depend only on the name and never
    // on m_random.
    std::mt19937_64 random(static_cast<std::uint64_t>(h));
    std::uniform_int_distribution<int> digit(0, 15);
    static const char kDigits[] = "0123456789abcdef";
    QString out;
    out.reserve(40);
    for (int i = 0; i < 40; ++i)
        out.append(QLatin1Char(kDigits[digit(random)]));
    return out;
}

std::int64_t DemoTorrentEngine::draw(std::int64_t below)
{
    // Precondition: below must be at least 1, and the result lies in [0, below - 1]. Each call
    // advances the shared m_random sequence.
    return std::uniform_int_distribution<std::int64_t>(0, below - 1)(m_random);
}

std::int64_t DemoTorrentEngine::now() const
{
    // Going through m_clock lets a caller supply its own time source to the constructor.
    return m_clock().toSecsSinceEpoch();
}

DemoTorrentEngine::DemoTorrent& DemoTorrentEngine::find(const QString& hash)
{
    // Linear search. The returned reference stays valid only until m_torrents is changed.
    for (DemoTorrent& t : m_torrents)
        if (t.hash == hash)
            return t;
    throw EngineException(QStringLiteral("torrent not found: ") + hash);
}

QString DemoTorrentEngine::add(const QString& name, std::int64_t totalSize, std::int64_t addedTime, double progress,
                               bool paused, const QString& savePath)
{
    DemoTorrent t;
    t.hash = hashFor(name);
    t.name = name;
    t.totalSize = totalSize;
    // Example: 1000 bytes at progress 0.42 gives 420 bytes done; llround rounds to the nearest
    // byte.
    t.bytesDone = std::llround(static_cast<double>(totalSize) * progress);
    t.addedTime = addedTime;
    t.paused = paused;
    // An empty save path falls back to the download folder found at construction.
    t.savePath = savePath.isEmpty() ? m_downloadDir : savePath;
    // The new entry takes the current entry count as its queue position.
    t.queuePosition = m_torrents.size();

    // The file count comes from the name length and runs from 1 to 4. A 30-character name gives 30
    // % 4 + 1 = 3 files, name/part1.bin through name/part3.bin; a single file is named after the
    // torrent itself.
    const qsizetype files = name.size() % 4 + 1;
    if (files == 1) {
        t.filePaths = {name};
    } else {
        for (qsizetype k = 1; k <= files; ++k)
            t.filePaths.append(name + QStringLiteral("/part") + QString::number(k) + QStringLiteral(".bin"));
    }

    // The same name means the same hash: the new entry takes the old one's place.
    const auto existing =
        std::find_if(m_torrents.begin(), m_torrents.end(), [&](const DemoTorrent& d) { return d.hash == t.hash; });
    if (existing != m_torrents.end())
        *existing = t;
    else
        m_torrents.append(t);

    // An "added" event is queued for drainEvents even when an existing entry was replaced.
    m_events.append(EngineEvent{.type = QStringLiteral("added"), .hash = t.hash, .name = name, .message = {}});
    return t.hash;
}

void DemoTorrentEngine::simulate()
{
    // Counts every unpaused torrent, including ones still checking, for splitting the session
    // download limit.
    const std::int64_t active =
        std::count_if(m_torrents.cbegin(), m_torrents.cend(), [](const DemoTorrent& t) { return !t.paused; });

    for (DemoTorrent& t : m_torrents) {
        t.downloadRate = 0;
        t.uploadRate = 0;
        if (t.paused)
            continue;
        if (t.checkingStepsLeft >= 1) {
            --t.checkingStepsLeft;
            continue;
        }
        if (t.bytesDone < t.totalSize) {
            // Each step downloads a base amount plus a random amount below 3145728 bytes.
            std::int64_t step = 204800 + draw(3145728);
            if (m_settings.downloadRateLimit > 0)
                step = std::min(step, m_settings.downloadRateLimit / std::max<std::int64_t>(1, active / 2));
            // A per-torrent limit of 0 means none; any positive value caps the step further.
            if (t.downloadLimit >= 1)
                step = std::min(step, t.downloadLimit);
            t.downloadRate = step;
            // Clamping to totalSize keeps progress at no more than 1.0.
            t.bytesDone = std::min(t.totalSize, t.bytesDone + step);
            t.allTimeDownload += step;
            m_sessionDownloaded += step;
            // Only the step that reaches totalSize records completedTime and queues "finished",
            // because later steps skip this branch.
            if (t.bytesDone >= t.totalSize) {
                t.completedTime = now();
                m_events.append(
                    EngineEvent{.type = QStringLiteral("finished"), .hash = t.hash, .name = t.name, .message = {}});
            }
        }
        // Any torrent holding data, complete or not, uploads a random amount below 409600 bytes
        // per step.
        if (t.bytesDone >= 1) {
            const std::int64_t r = draw(409600);
            t.uploadRate = r;
            t.allTimeUpload += r;
            m_sessionUploaded += r;
        }
    }
}

TorrentStatus DemoTorrentEngine::status(const DemoTorrent& t) const
{
    const bool complete = t.isComplete();
    TorrentStatus s;
    s.hash = t.hash;
    s.name = t.name;
    s.savePath = t.savePath;
    // State precedence: checking beats paused, and a paused complete torrent shows as finished
    // rather than paused.
    if (t.checkingStepsLeft >= 1)
        s.state = TorrentState::checking;
    else if (t.paused)
        s.state = complete ? TorrentState::finished : TorrentState::paused;
    else
        s.state = complete ? TorrentState::seeding : TorrentState::downloading;
    s.totalSize = t.totalSize;
    s.totalWanted = t.totalSize;
    s.totalDone = t.bytesDone;
    s.totalWantedDone = t.bytesDone;
    s.allTimeDownload = t.allTimeDownload;
    s.allTimeUpload = t.allTimeUpload;
    s.progress = t.progress();
    // The divisor is the largest of 1, the downloaded total and bytes done. Sample torrents that
    // start with data but no download history therefore still get a finite ratio.
    s.ratio = static_cast<double>(t.allTimeUpload)
        / static_cast<double>(std::max({std::int64_t{1}, t.allTimeDownload, t.bytesDone}));
    // Swarm figures are fixed per torrent and derived from hash characters; availability lies
    // between 1.0 and 1.0 + 8/3.
    s.availability = static_cast<double>(codeUnit(t.hash, 0) % 9) / 3.0 + 1.0;
    s.downloadRate = t.downloadRate;
    s.uploadRate = t.uploadRate;
    // Paused torrents report no connected seeds or peers. Otherwise seeds fall in 3 to 22 and
    // peers in 1 to 15.
    s.numSeeds = t.paused ? 0 : codeUnit(t.hash, 1) % 20 + 3;
    s.numPeers = t.paused ? 0 : codeUnit(t.hash, 2) % 15 + 1;
    s.listSeeds = 40;
    s.listPeers = 80;
    s.numComplete = codeUnit(t.hash, 3) % 400 + 120;
    s.numIncomplete = codeUnit(t.hash, 4) % 90 + 10;
    // Complete torrents report queue position -1 but keep their stored position, which queue()
    // uses.
    s.queuePosition = complete ? -1 : t.queuePosition;
    s.downloadLimit = t.downloadLimit;
    s.uploadLimit = t.uploadLimit;
    if (complete)
        s.eta = 0;
    else
        s.eta = t.downloadRate >= 1 ? (t.totalSize - t.bytesDone) / t.downloadRate : -1;
    s.addedTime = t.addedTime;
    s.completedTime = t.completedTime;
    s.paused = t.paused;
    s.autoManaged = t.autoManaged;
    s.sequential = t.sequential;
    // Forced means running without automatic management, the combination that forceStart sets.
    s.forced = !t.paused && !t.autoManaged;
    s.hasMetadata = true;
    s.isFinished = complete;
    s.isSeeding = complete && !t.paused;
    return s;
}

QCoro::Task<void> DemoTorrentEngine::start(EngineSettings settings, QString stateDir)
{
    // The settings feed the rate limit in simulate and the listen port in stats.
    m_settings = std::move(settings);
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::applySettings(EngineSettings settings)
{
    m_settings = std::move(settings);
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::shutdown()
{
    co_return;
}

QCoro::Task<QList<TorrentStatus>> DemoTorrentEngine::torrents()
{
    // Each call advances the simulation by one step before reporting, so how often the app polls
    // sets the simulated speed.
    simulate();
    QList<TorrentStatus> out;
    out.reserve(m_torrents.size());
    for (const DemoTorrent& t : m_torrents)
        out.append(status(t));
    co_return out;
}

QCoro::Task<SessionStats> DemoTorrentEngine::stats()
{
    SessionStats s;
    s.dhtNodes = 312;
    s.listenPort = m_settings.listenPort;
    s.isListening = true;
    // The rates are the per-torrent values from the last torrents() call; stats itself does not
    // advance the simulation.
    s.totalDownload = m_sessionDownloaded;
    s.totalUpload = m_sessionUploaded;
    for (const DemoTorrent& t : m_torrents) {
        s.downloadRate += t.downloadRate;
        s.uploadRate += t.uploadRate;
    }
    s.numTorrents = m_torrents.size();
    s.hasIncomingConnections = false;
    co_return s;
}

QCoro::Task<TorrentDetails> DemoTorrentEngine::details(QString hash)
{
    // An unknown hash makes find throw, and the awaiting caller receives that exception.
    const DemoTorrent& t = find(hash);
    TorrentDetails d;
    d.status = status(t);
    const double progress = d.status.progress;

    // add gives every torrent at least one path, so this division is defined. The remainder is
    // dropped: 10 bytes over 3 files gives 3 each.
    const std::int64_t fileSize = t.totalSize / t.filePaths.size();
    for (qsizetype i = 0; i < t.filePaths.size(); ++i) {
        TorrentFileEntry f;
        f.index = i;
        f.path = t.filePaths.at(i);
        f.size = fileSize;
        // Each file is shown at the torrent's overall progress.
        f.downloaded = std::llround(static_cast<double>(fileSize) * progress);
        // filePriorities may be shorter than the file list or empty; missing entries read as
        // normal.
        f.priority = i < t.filePriorities.size() ? t.filePriorities.at(i) : FilePriority::normal;
        d.files.append(f);
    }

    // Example: progress 0.42 gives floor(50.4) = 50, so entries 0 to 49 are 100, entry 50 is 50
    // and the rest are 0. At 1.0 all 120 entries are 100.
    const auto full = static_cast<int>(std::floor(kPieceMapEntries * progress));
    for (int i = 0; i < kPieceMapEntries; ++i)
        d.pieceMap.append(i < full ? 100 : i == full ? 50 : 0);

    d.numPieces = t.totalSize / kPieceLength;
    d.pieceLength = kPieceLength;
    // piecesHave scales the truncated piece count by progress and rounds the result.
    d.piecesHave = std::llround(static_cast<double>(d.numPieces) * progress);
    d.comment = QStringLiteral("Simulated torrent for UI preview");
    d.creator = QStringLiteral("Harborline demo");
    d.creationDate = t.addedTime - 86400;
    d.isPrivate = false;
    // The name is percent-encoded as a URI component, which keeps letters, digits, -._~ and the
    // marks in kUriComponentMarks.
    d.magnet = QStringLiteral("magnet:?xt=urn:btih:") + t.hash + QStringLiteral("&dn=")
        + QString::fromLatin1(QUrl::toPercentEncoding(t.name, kUriComponentMarks));

    // Paused torrents list no peers, and running ones always list nine.
    if (!t.paused) {
        for (int i = 0; i < 9; ++i) {
            PeerEntry p;
            // Each peer's address index mixes its position with a hash character. The list
            // therefore differs between torrents but stays fixed for any one torrent.
            p.ip = QString::fromLatin1(kPeerAddresses[(5 * i + codeUnit(t.hash, i)) % 11]);
            p.port = 50000 + 13 * i;
            p.client = QString::fromLatin1(kPeerClients[i % 4]);
            p.flags = QString::fromLatin1(kPeerFlags[i % 4]);
            // The formula runs past a whole torrent for the last peers.
            p.progress = std::min(1.0, (i + 1) / 6.0);
            // Even-numbered peers each show a fifth of the torrent's download rate, and every
            // third peer a third of its upload rate.
            p.downSpeed = i % 2 == 0 ? t.downloadRate / 5 : 0;
            p.upSpeed = i % 3 == 0 ? t.uploadRate / 3 : 0;
            p.downloaded = t.allTimeDownload / 6;
            p.uploaded = t.allTimeUpload / 6;
            d.peers.append(p);
        }
    }

    d.trackers.append(tracker(QStringLiteral("[DHT]"), 0, QStringLiteral("working"), 80, 12, -1));
    d.trackers.append(tracker(QStringLiteral("[PeX]"), 0, QStringLiteral("working"), -1, -1, -1));
    d.trackers.append(tracker(QStringLiteral("udp://tracker.example.org:1337/announce"), 0,
                              QStringLiteral("working"), 120, 40, 1500));
    // User-added trackers follow the three fixed rows at tier 1 and are marked as not contacted.
    for (const QString& url : t.extraTrackers)
        d.trackers.append(tracker(url, 1, QStringLiteral("not contacted"), -1, -1, -1));
    co_return d;
}

QCoro::Task<QList<EngineEvent>> DemoTorrentEngine::drainEvents()
{
    QList<EngineEvent> out;
    // Swapping hands over all queued events and leaves m_events empty, so each event is delivered
    // once.
    out.swap(m_events);
    co_return out;
}

QCoro::Task<QString> DemoTorrentEngine::addTorrentFile(QString path, AddTorrentOptions options)
{
    // The size is a base amount plus a random whole number of MiB below 4000.
    const std::int64_t size = 209715200 + draw(4000) * kMiB;
    // The name comes from the file path, so adding the same path again replaces the earlier entry.
    co_return add(nameFromTorrentPath(path), size, now(), 0.0, options.startPaused, options.savePath);
}

QCoro::Task<QString> DemoTorrentEngine::addMagnet(QString uri, AddTorrentOptions options)
{
    const std::int64_t size = 104857600 + draw(2000) * kMiB;
    // Without a dn, the same link gives the same derived name and so replaces its earlier entry.
    co_return add(nameFromMagnet(uri), size, now(), 0.0, options.startPaused, options.savePath);
}

QCoro::Task<TorrentPreview> DemoTorrentEngine::inspectTorrentFile(QString path)
{
    TorrentPreview p;
    p.name = nameFromTorrentPath(path);
    // The preview hash equals what addTorrentFile assigns for the same path, since both apply
    // hashFor to the same name.
    p.hash = hashFor(p.name);
    p.totalSize = 1610612736;
    p.isPrivate = false;
    const std::pair<const char*, std::int64_t> files[] = {
        {"/video.mkv", 1073741824},
        {"/subs.srt", 81920},
        {"/extras.zip", 536870912},
    };
    for (qsizetype i = 0; i < 3; ++i) {
        TorrentFileEntry f;
        f.index = i;
        f.path = p.name + QString::fromLatin1(files[i].first);
        f.size = files[i].second;
        f.downloaded = 0;
        f.priority = FilePriority::normal;
        p.files.append(f);
    }
    co_return p;
}

QCoro::Task<void> DemoTorrentEngine::remove(QString hash, bool deleteFiles)
{
    // An unknown hash removes nothing and does not throw, yet a "removed" event is still queued.
    m_torrents.removeIf([&](const DemoTorrent& t) { return t.hash == hash; });
    m_events.append(EngineEvent{.type = QStringLiteral("removed"), .hash = hash, .name = {}, .message = {}});
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::pause(QString hash)
{
    DemoTorrent& t = find(hash);
    // Pausing also turns off automatic management. resume turns it back on and forceStart leaves
    // it off, which status reports as forced.
    t.paused = true;
    t.autoManaged = false;
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::resume(QString hash)
{
    DemoTorrent& t = find(hash);
    t.paused = false;
    t.autoManaged = true;
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::forceStart(QString hash)
{
    DemoTorrent& t = find(hash);
    t.paused = false;
    t.autoManaged = false;
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::recheck(QString hash)
{
    // simulate then spends three steps in the checking state, with zero rates and no progress,
    // before the transfer goes on.
    find(hash).checkingStepsLeft = 3;
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::reannounce(QString hash)
{
    // Only checks that the hash exists: an unknown hash throws, and a known one changes nothing.
    find(hash);
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::scrape(QString hash)
{
    find(hash);
    co_return;
}

QCoro::Task<std::int64_t> DemoTorrentEngine::scrapeUnfinished()
{
    // Counts the torrents that are not yet complete; nothing is contacted.
    co_return std::count_if(m_torrents.cbegin(), m_torrents.cend(),
                            [](const DemoTorrent& t) { return t.bytesDone < t.totalSize; });
}

QCoro::Task<void> DemoTorrentEngine::setLimits(QString hash, std::int64_t download, std::int64_t upload)
{
    DemoTorrent& t = find(hash);
    // A value of 0 clears a limit. simulate caps steps with the download limit, and status echoes
    // both values.
    t.downloadLimit = download;
    t.uploadLimit = upload;
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::setFilePriorities(QString hash, QList<FilePriority> priorities)
{
    find(hash).filePriorities = std::move(priorities);
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::setFileLevels(QString hash, QList<int> levels)
{
    DemoTorrent& t = find(hash);
    QList<FilePriority> priorities;
    priorities.reserve(levels.size());
    for (const int level : levels)
        priorities.append(file_priority::fromCode(level));
    t.filePriorities = std::move(priorities);
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::setSequential(QString hash, bool enabled)
{
    find(hash).sequential = enabled;
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::moveStorage(QString hash, QString path)
{
    find(hash).savePath = std::move(path);
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::addTrackers(QString hash, QList<QString> urls)
{
    // URLs are appended as given; details lists them after the fixed trackers.
    find(hash).extraTrackers.append(urls);
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::queue(QString hash, QueueMove move)
{
    DemoTorrent* moved = &find(hash);
    QList<DemoTorrent*> order;
    order.reserve(m_torrents.size());
    for (DemoTorrent& t : m_torrents)
        order.append(&t);
    // The stable sort keeps list order among equal positions, which can occur after removals and
    // later adds.
    std::stable_sort(order.begin(), order.end(),
                     [](const DemoTorrent* a, const DemoTorrent* b) { return a->queuePosition < b->queuePosition; });

    const qsizetype from = order.indexOf(moved);
    order.removeAt(from);
    const qsizetype last = order.size();
    // Example: with order A, B, C, moving C up gives from = 2 and a remaining list of A, B; to is
    // 1, giving A, C, B. Moving the last entry down stays clamped at the end.
    qsizetype to = last;
    switch (move) {
    case QueueMove::up:
        to = std::max<qsizetype>(0, from - 1);
        break;
    case QueueMove::down:
        to = std::min(from + 1, last);
        break;
    case QueueMove::top:
        to = 0;
        break;
    case QueueMove::bottom:
        to = last;
        break;
    }
    order.insert(to, moved);
    // Renumbering from 0 closes any gaps, so positions are dense after every queue move.
    for (qsizetype i = 0; i < order.size(); ++i)
        order.at(i)->queuePosition = i;
    co_return;
}

QCoro::Task<QString> DemoTorrentEngine::createTorrent(CreateTorrentOptions options)
{
    // No file is written; the requested output path is returned as if it had been created.
    co_return options.outputPath;
}

// Nothing is hashed here, so no creation is ever in progress.
QCoro::Task<CreateProgress> DemoTorrentEngine::createProgress(QString outputPath)
{
    co_return CreateProgress{};
}

// QCoro's return_value moves from a non-const lvalue, so members are
// co_returned as copies to keep them intact.

QCoro::Task<QString> DemoTorrentEngine::defaultDownloadDir()
{
    co_return QString(m_downloadDir);
}

QCoro::Task<void> DemoTorrentEngine::revealInFinder(QString path)
{
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::openPath(QString path)
{
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::setBadge(QString label)
{
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::updateTray(QList<QString> lines, QString tooltip)
{
    co_return;
}

QCoro::Task<void> DemoTorrentEngine::setCloseToTray(bool enabled)
{
    co_return;
}

QCoro::Task<DefaultHandlers> DemoTorrentEngine::defaultHandlers()
{
    // Returns a copy of the current handler state.
    co_return DefaultHandlers(m_handlers);
}

QCoro::Task<DefaultHandlers> DemoTorrentEngine::makeDefaultHandler(bool magnet)
{
    if (magnet) {
        // Only the chosen link kind changes; the other keeps its earlier owner.
        m_handlers.magnet = true;
        m_handlers.magnetApp = QStringLiteral("Harborline");
    } else {
        m_handlers.torrent = true;
        m_handlers.torrentApp = QStringLiteral("Harborline");
    }
    co_return DefaultHandlers(m_handlers);
}

// The simulation has the same web views as the native engine: the app's.
QCoro::Task<std::optional<QByteArray>> DemoTorrentEngine::snapshotWebView(std::int64_t width)
{
    WebViewHost* host = web_view_host::current();
    // With no host, or a width outside 1 to 4096, no snapshot is taken and the result is empty.
    if (host == nullptr || width <= 0 || width > 4096)
        co_return std::nullopt;
    co_return co_await host->snapshot(width);
}

QCoro::Task<bool> DemoTorrentEngine::setWebProxy(std::optional<QString> host, std::int64_t port)
{
    WebViewHost* views = web_view_host::current();
    // Returns false when no web view host exists; otherwise it returns the host's own result.
    co_return views != nullptr && views->setProxy(std::move(host), port);
}

QCoro::Task<QList<QString>> DemoTorrentEngine::drainPeerIps()
{
    // No peers connect in the simulation, so there are never any addresses to report.
    co_return QList<QString>{};
}

QCoro::Task<void> DemoTorrentEngine::setPeerBlocks(QHash<QString, int> verdicts)
{
    // No peers exist, so there is nothing to block.
    co_return;
}

} // namespace hl
