/*
 * Maps one torrent's status and optional details to the values of the remote protocol's torrent
 * fields. kFields is a name-sorted table of FieldSpec entries, each holding a getter over a
 * FieldSource and a flag that says whether it needs the torrent's details. findField
 * binary-searches the table, and resolveFields turns requested names into distinct specs in the
 * order asked. Getters that read details return empty arrays, empty strings or zero when details
 * is null. rpcStatus and rpcEta derive the protocol's status code and ETA from the engine state,
 * and the "status", "eta" and "isFinished" fields are built on them.
 */
#include "remote/rpc_torrent_fields.h"

#include <QSet>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <array>

namespace hl::rpc {

namespace {

Json text(const QString& value)
{
    // toStdString encodes as UTF-8, the string form the Json values hold.
    return Json(value.toStdString());
}

double fraction(std::int64_t part, std::int64_t whole)
{
    // A whole of zero or less gives 0.0, and the result is clamped to [0, 1]: 150 of 100 gives 1.0
    // and a negative part gives 0.0.
    if (whole <= 0)
        return 0.0;
    return std::clamp(static_cast<double>(part) / static_cast<double>(whole), 0.0, 1.0);
}

// Bytes per second as the protocol's kB/s, the unit its session reports.
std::int64_t kiloBytes(std::int64_t bytesPerSecond)
{
    // Rounds down to whole KiB but never below 1 for a positive rate, so a real limit never reads
    // as none. For example, 500 B/s gives 1 and 3000 gives 2, while 0 or a negative value gives 0,
    // matching the limit > 0 test of the *Limited fields.
    return bytesPerSecond > 0 ? std::max<std::int64_t>(1, bytesPerSecond / 1024) : 0;
}

std::int64_t leftUntilDone(const TorrentStatus& s)
{
    // Clamped at 0 so a done count above the wanted size never yields a negative remainder.
    return std::max<std::int64_t>(0, s.totalWanted - s.totalWantedDone);
}

int filePriorityCode(FilePriority priority)
{
    // Skipped and normal files both give 0; whether a file is skipped is reported separately as
    // "wanted".
    switch (priority) {
    case FilePriority::high: return 1;
    case FilePriority::low: return -1;
    default: return 0;
    }
}

bool isTrackerUrl(const TrackerEntry& tracker)
{
    // Entries without a scheme separator are left out of every tracker field.
    return tracker.url.contains(QLatin1String("://"));
}

QString hostOf(const QString& url)
{
    // Gives an empty host when the URL does not parse.
    return QUrl(url).host();
}

Json files(const FieldSource& s)
{
    // files, fileStats, priorities and wanted all walk details->files in the same order, so index
    // i in each array describes the same file.
    Json out = Json::array();
    if (s.details == nullptr)
        return out;
    for (const TorrentFileEntry& f : s.details->files)
        out.push_back(Json{{"bytesCompleted", f.downloaded}, {"length", f.size}, {"name", f.path.toStdString()}});
    return out;
}

Json fileStats(const FieldSource& s)
{
    Json out = Json::array();
    if (s.details == nullptr)
        return out;
    for (const TorrentFileEntry& f : s.details->files)
        out.push_back(Json{{"bytesCompleted", f.downloaded},
                           {"wanted", f.priority != FilePriority::skip},
                           {"priority", filePriorityCode(f.priority)}});
    return out;
}

Json priorities(const FieldSource& s)
{
    Json out = Json::array();
    if (s.details != nullptr)
        for (const TorrentFileEntry& f : s.details->files)
            out.push_back(filePriorityCode(f.priority));
    return out;
}

Json wanted(const FieldSource& s)
{
    Json out = Json::array();
    if (s.details != nullptr)
        for (const TorrentFileEntry& f : s.details->files)
            out.push_back(f.priority == FilePriority::skip ? 0 : 1);
    return out;
}

Json trackers(const FieldSource& s)
{
    Json out = Json::array();
    if (s.details == nullptr)
        return out;
    // Ids restart at 0 for each torrent and count only the kept URLs, numbered the same way as in
    // trackerStats.
    std::int64_t id = 0;
    for (const TrackerEntry& t : s.details->trackers) {
        if (!isTrackerUrl(t))
            continue;
        out.push_back(Json{{"announce", t.url.toStdString()},
                           {"id", id++},
                           {"scrape", ""},
                           {"sitename", hostOf(t.url).toStdString()},
                           {"tier", t.tier}});
    }
    return out;
}

Json trackerList(const FieldSource& s)
{
    QString out;
    if (s.details == nullptr)
        return text(out);
    std::optional<std::int64_t> tier;
    for (const TrackerEntry& t : s.details->trackers) {
        if (!isTrackerUrl(t))
            continue;
        // A blank line separates tiers: a and b in tier 0 and c in tier 1 give "a\nb\n\nc\n".
        if (tier && *tier != t.tier)
            out += QLatin1Char('\n');
        tier = t.tier;
        out += t.url + QLatin1Char('\n');
    }
    return text(out);
}

// Announce states: 0 inactive, 1 waiting, 2 queued, 3 announcing.
Json trackerStats(const FieldSource& s)
{
    Json out = Json::array();
    if (s.details == nullptr)
        return out;
    std::int64_t id = 0;
    for (const TrackerEntry& t : s.details->trackers) {
        if (!isTrackerUrl(t))
            continue;
        // Status strings are compared exactly; any other status, including an empty one, counts as
        // not contacted.
        const bool working = t.status == QLatin1String("working");
        const bool failed = t.status == QLatin1String("error");
        const bool updating = t.status == QLatin1String("updating");
        const bool contacted = working || failed || updating;
        const std::string host = hostOf(t.url).toStdString();
        // The result is the tracker's message on error, "Success" when working, and empty
        // otherwise.
        const QString result = failed ? t.message : (working ? QStringLiteral("Success") : QString());
        Json entry;
        entry["announce"] = t.url.toStdString();
        // 3 while updating, otherwise 0 for a paused torrent and 1 for the rest; 2 is never
        // produced here.
        entry["announceState"] = updating ? 3 : (s.status.paused ? 0 : 1);
        entry["downloadCount"] = t.downloaded;
        entry["hasAnnounced"] = contacted;
        // A negative seed or peer count means unknown, so the scrape counts as done when either
        // count is known.
        entry["hasScraped"] = t.seeds >= 0 || t.peers >= 0;
        entry["host"] = host;
        entry["id"] = id++;
        entry["isBackup"] = false;
        entry["lastAnnouncePeerCount"] = 0;
        entry["lastAnnounceResult"] = result.toStdString();
        entry["lastAnnounceStartTime"] = 0;
        entry["lastAnnounceSucceeded"] = working;
        entry["lastAnnounceTime"] = 0;
        entry["lastAnnounceTimedOut"] = false;
        entry["lastScrapeResult"] = "";
        entry["lastScrapeStartTime"] = 0;
        entry["lastScrapeSucceeded"] = t.seeds >= 0 || t.peers >= 0;
        entry["lastScrapeTime"] = 0;
        entry["lastScrapeTimedOut"] = false;
        entry["leecherCount"] = t.peers;
        // nextAnnounce is an offset from now, so with nowSecs 1000 and nextAnnounce 30 this is
        // 1030; a negative offset gives 0.
        entry["nextAnnounceTime"] = t.nextAnnounce >= 0 ? s.nowSecs + t.nextAnnounce : 0;
        entry["nextScrapeTime"] = 0;
        entry["scrape"] = "";
        entry["scrapeState"] = 0;
        entry["seederCount"] = t.seeds;
        entry["sitename"] = host;
        entry["tier"] = t.tier;
        out.push_back(std::move(entry));
    }
    return out;
}

Json peers(const FieldSource& s)
{
    Json out = Json::array();
    if (s.details == nullptr)
        return out;
    for (const PeerEntry& p : s.details->peers) {
        // Flags are space-separated, case-sensitive letters gathered into a set for lookup.
        const QStringList parts = p.flags.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QSet<QString> flags(parts.cbegin(), parts.cend());
        const auto has = [&flags](const char* flag) { return flags.contains(QLatin1String(flag)); };
        Json entry;
        entry["address"] = p.ip.toStdString();
        entry["clientName"] = p.client.toStdString();
        // For flags "D E I", isDownloadingFrom, clientIsInterested, isEncrypted and isIncoming are
        // true, and both choke fields are true because "U" is absent.
        entry["clientIsChoked"] = !has("U");
        entry["clientIsInterested"] = has("D") || has("d");
        // Spaces are removed, so "D E I" becomes "DEI".
        entry["flagStr"] = QString(p.flags).remove(QLatin1Char(' ')).toStdString();
        entry["isDownloadingFrom"] = has("D");
        entry["isEncrypted"] = has("E") || has("e");
        entry["isIncoming"] = has("I");
        entry["isUploadingTo"] = has("U");
        entry["isUTP"] = has("P");
        entry["peerIsChoked"] = !has("U");
        entry["peerIsInterested"] = has("U") || has("u");
        entry["port"] = p.port;
        entry["progress"] = std::clamp(p.progress, 0.0, 1.0);
        entry["rateToClient"] = p.downSpeed;
        entry["rateToPeer"] = p.upSpeed;
        out.push_back(std::move(entry));
    }
    return out;
}

Json magnetLink(const FieldSource& s)
{
    // The engine's magnet link is preferred; otherwise one is built from the hash and the
    // percent-encoded name, where a name "a b" adds "&dn=a%20b".
    if (s.details != nullptr && !s.details->magnet.isEmpty())
        return text(s.details->magnet);
    QString link = QStringLiteral("magnet:?xt=urn:btih:") + s.status.hash;
    if (!s.status.name.isEmpty())
        link += QStringLiteral("&dn=") + QString::fromLatin1(QUrl::toPercentEncoding(s.status.name));
    return text(link);
}

Json labels(const FieldSource& s)
{
    Json out = Json::array();
    // The torrent holds at most one label, so the array has zero or one entries.
    if (!s.label.isEmpty())
        out.push_back(s.label.toStdString());
    return out;
}

Json percentDone(const FieldSource& s)
{
    const TorrentStatus& t = s.status;
    // Without metadata the wanted size is not known, so 0; when nothing is wanted, only the
    // finished flag decides between 1 and 0.
    if (!t.hasMetadata)
        return 0.0;
    if (t.totalWanted <= 0)
        return t.isFinished ? 1.0 : 0.0;
    return fraction(t.totalWantedDone, t.totalWanted);
}

// Sorted by name, so a lookup is a binary search.
constexpr std::array kFields{
    FieldSpec{"activityDate", [](const FieldSource& s) { return Json(s.lastActivitySecs); }},
    FieldSpec{"addedDate", [](const FieldSource& s) { return Json(s.status.addedTime); }},
    FieldSpec{"bandwidthPriority", [](const FieldSource&) { return Json(0); }},
    FieldSpec{"comment", [](const FieldSource& s) { return s.details ? text(s.details->comment) : Json(""); }, true},
    FieldSpec{"corruptEver", [](const FieldSource&) { return Json(0); }},
    FieldSpec{"creator", [](const FieldSource& s) { return s.details ? text(s.details->creator) : Json(""); }, true},
    FieldSpec{"dateCreated", [](const FieldSource& s) { return Json(s.details ? s.details->creationDate : 0); }, true},
    FieldSpec{"desiredAvailable", [](const FieldSource& s) { return Json(leftUntilDone(s.status)); }},
    FieldSpec{"doneDate", [](const FieldSource& s) { return Json(s.status.completedTime); }},
    FieldSpec{"downloadDir", [](const FieldSource& s) { return text(s.status.savePath); }},
    FieldSpec{"downloadLimit", [](const FieldSource& s) { return Json(kiloBytes(s.status.downloadLimit)); }},
    FieldSpec{"downloadLimited", [](const FieldSource& s) { return Json(s.status.downloadLimit > 0); }},
    FieldSpec{"downloadedEver", [](const FieldSource& s) { return Json(s.status.allTimeDownload); }},
    FieldSpec{"editDate", [](const FieldSource&) { return Json(0); }},
    FieldSpec{"error", [](const FieldSource& s) {
                  // 3: a local error, the only kind the list knows of.
                  return Json(s.status.state == TorrentState::error || !s.status.error.isEmpty() ? 3 : 0);
              }},
    FieldSpec{"errorString", [](const FieldSource& s) { return text(s.status.error); }},
    FieldSpec{"eta", [](const FieldSource& s) { return Json(rpcEta(s.status)); }},
    FieldSpec{"etaIdle", [](const FieldSource&) { return Json(-1); }},
    FieldSpec{"file-count",
              [](const FieldSource& s) { return Json(s.details ? s.details->files.size() : qsizetype(0)); }, true},
    FieldSpec{"fileStats", fileStats, true},
    FieldSpec{"files", files, true},
    FieldSpec{"group", [](const FieldSource&) { return Json(""); }},
    FieldSpec{"hashString", [](const FieldSource& s) { return text(s.status.hash); }},
    FieldSpec{"haveUnchecked", [](const FieldSource&) { return Json(0); }},
    FieldSpec{"haveValid", [](const FieldSource& s) { return Json(s.status.totalDone); }},
    FieldSpec{"honorsSessionLimits", [](const FieldSource&) { return Json(true); }},
    FieldSpec{"id", [](const FieldSource& s) { return Json(s.id); }},
    FieldSpec{"isFinished",
              [](const FieldSource& s) {
                  // Done and stopped, as after a seeding goal; a seeding torrent is not finished yet.
                  return Json(s.status.isFinished && rpcStatus(s.status) == RpcStatus::stopped);
              }},
    FieldSpec{"isPrivate", [](const FieldSource& s) { return Json(s.details != nullptr && s.details->isPrivate); },
              true},
    FieldSpec{"isStalled", [](const FieldSource&) { return Json(false); }},
    FieldSpec{"labels", labels},
    FieldSpec{"leftUntilDone", [](const FieldSource& s) { return Json(leftUntilDone(s.status)); }},
    FieldSpec{"magnetLink", magnetLink},
    FieldSpec{"manualAnnounceTime", [](const FieldSource&) { return Json(-1); }},
    FieldSpec{"metadataPercentComplete", [](const FieldSource& s) { return Json(s.status.hasMetadata ? 1.0 : 0.0); }},
    FieldSpec{"name", [](const FieldSource& s) { return text(s.status.name); }},
    FieldSpec{"peers", peers, true},
    FieldSpec{"peersConnected", [](const FieldSource& s) { return Json(s.status.numPeers); }},
    FieldSpec{"peersFrom",
              [](const FieldSource& s) {
                  // Only numPeers is known here, so all peers are counted under fromTracker.
                  return Json{{"fromCache", 0}, {"fromDht", 0},   {"fromIncoming", 0},
                              {"fromLpd", 0},   {"fromLtep", 0},  {"fromPex", 0},
                              {"fromTracker", s.status.numPeers}};
              }},
    FieldSpec{"peersGettingFromUs",
              [](const FieldSource& s) {
                  // Estimated while uploading and never below 1: 10 peers with 4 seeds gives 6, 3
                  // peers with 3 seeds gives 1, and no upload gives 0.
                  const std::int64_t leechers = std::max<std::int64_t>(1, s.status.numPeers - s.status.numSeeds);
                  return Json(s.status.uploadRate > 0 ? leechers : 0);
              }},
    FieldSpec{"peersSendingToUs",
              [](const FieldSource& s) {
                  // The seed count stands in for senders while downloading, raised to at least 1.
                  return Json(s.status.downloadRate > 0 ? std::max<std::int64_t>(1, s.status.numSeeds) : 0);
              }},
    FieldSpec{"percentComplete",
              [](const FieldSource& s) { return Json(fraction(s.status.totalDone, s.status.totalSize)); }},
    FieldSpec{"percentDone", percentDone},
    FieldSpec{"pieceCount", [](const FieldSource& s) { return Json(s.details ? s.details->numPieces : 0); }, true},
    FieldSpec{"pieceSize", [](const FieldSource& s) { return Json(s.details ? s.details->pieceLength : 0); }, true},
    FieldSpec{"priorities", priorities, true},
    FieldSpec{"queuePosition", [](const FieldSource& s) { return Json(s.status.queuePosition); }},
    FieldSpec{"rateDownload", [](const FieldSource& s) { return Json(s.status.downloadRate); }},
    FieldSpec{"rateUpload", [](const FieldSource& s) { return Json(s.status.uploadRate); }},
    FieldSpec{"recheckProgress",
              [](const FieldSource& s) {
                  // Reported only while checking; in every other state it is 0.
                  return Json(s.status.state == TorrentState::checking ? std::clamp(s.status.progress, 0.0, 1.0) : 0.0);
              }},
    FieldSpec{"secondsDownloading", [](const FieldSource&) { return Json(0); }},
    FieldSpec{"secondsSeeding", [](const FieldSource&) { return Json(0); }},
    FieldSpec{"sequentialDownload", [](const FieldSource& s) { return Json(s.status.sequential); }},
    FieldSpec{"sizeWhenDone", [](const FieldSource& s) { return Json(s.status.totalWanted); }},
    FieldSpec{"startDate", [](const FieldSource& s) { return Json(s.status.addedTime); }},
    FieldSpec{"status", [](const FieldSource& s) { return Json(static_cast<int>(rpcStatus(s.status))); }},
    FieldSpec{"totalSize", [](const FieldSource& s) { return Json(s.status.totalSize); }},
    FieldSpec{"trackerList", trackerList, true},
    FieldSpec{"trackerStats", trackerStats, true},
    FieldSpec{"trackers", trackers, true},
    FieldSpec{"uploadLimit", [](const FieldSource& s) { return Json(kiloBytes(s.status.uploadLimit)); }},
    FieldSpec{"uploadLimited", [](const FieldSource& s) { return Json(s.status.uploadLimit > 0); }},
    FieldSpec{"uploadRatio", [](const FieldSource& s) { return Json(s.status.ratio); }},
    FieldSpec{"uploadedEver", [](const FieldSource& s) { return Json(s.status.allTimeUpload); }},
    FieldSpec{"wanted", wanted, true},
    FieldSpec{"webseeds", [](const FieldSource&) { return Json::array(); }},
    FieldSpec{"webseedsSendingToUs", [](const FieldSource&) { return Json(0); }},
};

// Breaks the build if an entry is out of order, which keeps findField's lower_bound valid. Order
// is by byte value, so capitals sort first: "downloadLimit" precedes "downloadedEver", and
// "file-count" precedes "fileStats".
static_assert(std::is_sorted(kFields.cbegin(), kFields.cend(),
                             [](const FieldSpec& a, const FieldSpec& b) { return a.key < b.key; }));

} // namespace

RpcStatus rpcStatus(const TorrentStatus& status)
{
    // Error, paused, checking and queued states decide the code by themselves; the paused flag is
    // weighed only for the other states.
    switch (status.state) {
    case TorrentState::error:
    case TorrentState::paused:
        return RpcStatus::stopped;
    case TorrentState::checking:
        return status.paused ? RpcStatus::checkWait : RpcStatus::check;
    case TorrentState::queued:
        return status.isFinished ? RpcStatus::seedWait : RpcStatus::downloadWait;
    default:
        break;
    }
    // A paused torrent under automatic management is waiting in the queue; one that is not is
    // stopped. For example, paused, auto-managed and unfinished gives downloadWait.
    if (status.paused) {
        if (!status.autoManaged)
            return RpcStatus::stopped;
        return status.isFinished ? RpcStatus::seedWait : RpcStatus::downloadWait;
    }
    // Active torrents are seeding when their state is seeding or finished, and downloading
    // otherwise.
    switch (status.state) {
    case TorrentState::seeding:
    case TorrentState::finished:
        return RpcStatus::seed;
    default:
        return RpcStatus::download;
    }
}

std::int64_t rpcEta(const TorrentStatus& status)
{
    constexpr std::int64_t notAvailable = -1;
    constexpr std::int64_t unknown = -2;
    const RpcStatus code = rpcStatus(status);
    // A finished, stopped, seeding or seed-waiting torrent has no ETA, so -1; otherwise a negative
    // engine ETA becomes -2.
    if (status.isFinished || code == RpcStatus::stopped || code == RpcStatus::seed || code == RpcStatus::seedWait)
        return notAvailable;
    return status.eta >= 0 ? status.eta : unknown;
}

const FieldSpec* findField(std::string_view key)
{
    // lower_bound lands on the first name not below the key, so the equality test rejects near
    // misses: "nam" lands on "name" and gives null.
    const auto it = std::lower_bound(kFields.cbegin(), kFields.cend(), key,
                                     [](const FieldSpec& spec, std::string_view name) { return spec.key < name; });
    return it != kFields.cend() && it->key == key ? &*it : nullptr;
}

std::vector<const FieldSpec*> resolveFields(const std::vector<std::string>& names)
{
    std::vector<const FieldSpec*> out;
    out.reserve(names.size());
    for (const std::string& name : names) {
        const FieldSpec* spec = findField(name);
        // Repeats keep their first position, so ["name", "id", "name"] resolves to name then id.
        if (spec != nullptr && std::find(out.cbegin(), out.cend(), spec) == out.cend())
            out.push_back(spec);
    }
    return out;
}

} // namespace hl::rpc
