/*
 * Converts the engine's value records to and from ChannelMap, the keyed form that crosses the
 * channel. Each record's fromMap reads its fields by wire name through the decode helpers, and its
 * toMap writes the same names back. An explicit fallback is passed for every field whose default
 * is not zero, false or empty. Nested lists go through recordList and encodeList, so
 * TorrentDetails and TorrentPreview decode their files, peers and trackers with the element types'
 * own fromMap. Torrent state and queue moves cross as text, and file priorities as integer codes.
 */
#include "engine/engine_models.h"

#include "engine/channel_decode.h"

#include <algorithm>
#include <array>

namespace hl {

using namespace decode;

namespace {

// Pairs every TorrentState enumerator with its wire text. parse and name both scan this table in
// order, so it is the one place to add or rename a state. A state left out of it would be sent as
// downloading, and its text would parse as downloading.
constexpr std::array<std::pair<TorrentState, const char16_t*>, 8> kStateNames{{
    {TorrentState::downloading, u"downloading"},
    {TorrentState::seeding, u"seeding"},
    {TorrentState::finished, u"finished"},
    {TorrentState::paused, u"paused"},
    {TorrentState::queued, u"queued"},
    {TorrentState::checking, u"checking"},
    {TorrentState::metadata, u"metadata"},
    {TorrentState::error, u"error"},
}};

// Decodes the list under key into records, one per element, by handing each element's map to
// Record::fromMap. Unlike mapElements in the engine client, which drops non-map elements, this
// keeps the list's length.
template <typename Record>
QList<Record> recordList(const ChannelMap& map, QStringView key)
{
    const ChannelList& items = list(map, key);
    QList<Record> out;
    out.reserve(static_cast<qsizetype>(items.size()));
    // Elements that are not maps still give an entry, so the list keeps its length.
    for (const ChannelValue& item : items)
        out.append(Record::fromMap(item.toMap()));
    return out;
}

// Inverse of recordList: each record's toMap becomes one list element, in the same order that
// recordList reads them back.
template <typename Record>
ChannelList encodeList(const QList<Record>& records)
{
    ChannelList out;
    out.reserve(static_cast<std::size_t>(records.size()));
    for (const Record& r : records)
        out.emplace_back(r.toMap());
    return out;
}

// Wraps each string as a text element, keeping order and duplicates. It is used for the tracker
// and web-seed lists of CreateTorrentOptions.
ChannelList textList(const QList<QString>& texts)
{
    ChannelList out;
    out.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& t : texts)
        out.emplace_back(t);
    return out;
}

// Reverse of textList that keeps only text elements, so a list holding one number among three
// strings comes back with two entries. An empty list gives an empty QList.
QList<QString> textsOf(const ChannelList& values)
{
    QList<QString> out;
    for (const ChannelValue& v : values)
        if (v.isText())
            out.append(v.toText());
    return out;
}

} // namespace

// Example: "Seeding" matches no entry, because the QStringView comparison is case-sensitive, and
// so it yields downloading.
TorrentState torrent_state::parse(QStringView text)
{
    for (const auto& [state, name] : kStateNames)
        if (text == QStringView(name))
            return state;
    return TorrentState::downloading;
}

// Looks the state up in the same table, so name and parse round-trip for each of the eight
// enumerators. The closing return is reached only by a value outside the enumeration, such as one
// made by static_cast.
QString torrent_state::name(TorrentState state)
{
    for (const auto& [s, name] : kStateNames)
        if (s == state)
            return QString::fromUtf16(name);
    return QStringLiteral("downloading");
}

// Buckets any integer into the four priorities by testing upper bounds in ascending order. For
// example, -2 and 0 give skip, 2 gives low, 5 gives normal, and 7 or 100 give high. Because code()
// returns 0, 1, 4 or 7, decoding an encoded priority returns it unchanged, while levels such as 2
// or 6 collapse to their bucket.
FilePriority file_priority::fromCode(std::int64_t code)
{
    if (code <= 0)
        return FilePriority::skip;
    if (code <= 3)
        return FilePriority::low;
    if (code <= 6)
        return FilePriority::normal;
    return FilePriority::high;
}

// Produces the wire word for a queue move. Every enumerator has a case, so the trailing return
// serves only values outside the enumeration.
QString queue_move::name(QueueMove move)
{
    switch (move) {
    case QueueMove::up: return QStringLiteral("up");
    case QueueMove::down: return QStringLiteral("down");
    case QueueMove::top: return QStringLiteral("top");
    case QueueMove::bottom: return QStringLiteral("bottom");
    }
    return QStringLiteral("up");
}

// Builds a status field by field from the reply map. state is read with the map's own value lookup
// and toText rather than the text helper, then passed through parse, so a state text that matches
// no table entry becomes downloading. The fallbacks of -1 and true given below are the values the
// struct declares, so an absent key leaves those fields as a default-constructed status has them.
TorrentStatus TorrentStatus::fromMap(const ChannelMap& m)
{
    TorrentStatus s;
    s.hash = text(m, u"hash");
    s.name = text(m, u"name");
    s.savePath = text(m, u"savePath");
    s.state = torrent_state::parse(m.value(u"state").toText());
    s.error = text(m, u"error");
    s.currentTracker = text(m, u"currentTracker");
    s.totalSize = integer(m, u"totalSize");
    s.totalDone = integer(m, u"totalDone");
    s.totalWanted = integer(m, u"totalWanted");
    s.totalWantedDone = integer(m, u"totalWantedDone");
    s.allTimeDownload = integer(m, u"allTimeDownload");
    s.allTimeUpload = integer(m, u"allTimeUpload");
    s.progress = real(m, u"progress");
    s.ratio = real(m, u"ratio");
    s.availability = real(m, u"availability");
    s.downloadRate = integer(m, u"downloadRate");
    s.uploadRate = integer(m, u"uploadRate");
    s.numSeeds = integer(m, u"numSeeds");
    s.numPeers = integer(m, u"numPeers");
    s.listSeeds = integer(m, u"listSeeds");
    s.listPeers = integer(m, u"listPeers");
    s.numComplete = integer(m, u"numComplete", -1);
    s.numIncomplete = integer(m, u"numIncomplete", -1);
    s.queuePosition = integer(m, u"queuePosition", -1);
    s.downloadLimit = integer(m, u"downloadLimit");
    s.uploadLimit = integer(m, u"uploadLimit");
    s.eta = integer(m, u"eta", -1);
    s.addedTime = integer(m, u"addedTime");
    s.completedTime = integer(m, u"completedTime");
    s.paused = boolean(m, u"paused");
    s.autoManaged = boolean(m, u"autoManaged", true);
    s.forced = boolean(m, u"forced");
    s.sequential = boolean(m, u"sequential");
    s.hasMetadata = boolean(m, u"hasMetadata", true);
    s.isFinished = boolean(m, u"isFinished");
    s.isSeeding = boolean(m, u"isSeeding");
    return s;
}

// Writes every field under the name fromMap reads it by, with state as its wire text. A field
// added to the struct must be added here and in fromMap under the same key, or it will not survive
// the trip.
ChannelMap TorrentStatus::toMap() const
{
    return ChannelMap{
        {QStringLiteral("hash"), hash},
        {QStringLiteral("name"), name},
        {QStringLiteral("savePath"), savePath},
        {QStringLiteral("state"), torrent_state::name(state)},
        {QStringLiteral("error"), error},
        {QStringLiteral("currentTracker"), currentTracker},
        {QStringLiteral("totalSize"), totalSize},
        {QStringLiteral("totalDone"), totalDone},
        {QStringLiteral("totalWanted"), totalWanted},
        {QStringLiteral("totalWantedDone"), totalWantedDone},
        {QStringLiteral("allTimeDownload"), allTimeDownload},
        {QStringLiteral("allTimeUpload"), allTimeUpload},
        {QStringLiteral("progress"), progress},
        {QStringLiteral("ratio"), ratio},
        {QStringLiteral("availability"), availability},
        {QStringLiteral("downloadRate"), downloadRate},
        {QStringLiteral("uploadRate"), uploadRate},
        {QStringLiteral("numSeeds"), numSeeds},
        {QStringLiteral("numPeers"), numPeers},
        {QStringLiteral("listSeeds"), listSeeds},
        {QStringLiteral("listPeers"), listPeers},
        {QStringLiteral("numComplete"), numComplete},
        {QStringLiteral("numIncomplete"), numIncomplete},
        {QStringLiteral("queuePosition"), queuePosition},
        {QStringLiteral("downloadLimit"), downloadLimit},
        {QStringLiteral("uploadLimit"), uploadLimit},
        {QStringLiteral("eta"), eta},
        {QStringLiteral("addedTime"), addedTime},
        {QStringLiteral("completedTime"), completedTime},
        {QStringLiteral("paused"), paused},
        {QStringLiteral("autoManaged"), autoManaged},
        {QStringLiteral("forced"), forced},
        {QStringLiteral("sequential"), sequential},
        {QStringLiteral("hasMetadata"), hasMetadata},
        {QStringLiteral("isFinished"), isFinished},
        {QStringLiteral("isSeeding"), isSeeding},
    };
}

// A reply without a priority is treated as engine level 4, which fromCode maps to normal, the
// struct's default. A present level goes through the same bucketing: 6 becomes normal and is later
// written back as 4.
TorrentFileEntry TorrentFileEntry::fromMap(const ChannelMap& m)
{
    TorrentFileEntry f;
    f.index = integer(m, u"index");
    f.path = text(m, u"path");
    f.size = integer(m, u"size");
    f.downloaded = integer(m, u"downloaded");
    f.priority = file_priority::fromCode(integer(m, u"priority", 4));
    return f;
}

// priority leaves as its integer code (0, 1, 4 or 7), the form fromMap buckets back to the same
// priority.
ChannelMap TorrentFileEntry::toMap() const
{
    return ChannelMap{
        {QStringLiteral("index"), index},
        {QStringLiteral("path"), path},
        {QStringLiteral("size"), size},
        {QStringLiteral("downloaded"), downloaded},
        {QStringLiteral("priority"), file_priority::code(priority)},
    };
}

PeerEntry PeerEntry::fromMap(const ChannelMap& m)
{
    PeerEntry p;
    p.ip = text(m, u"ip");
    p.port = integer(m, u"port");
    p.client = text(m, u"client");
    p.flags = text(m, u"flags");
    p.progress = real(m, u"progress");
    p.downSpeed = integer(m, u"downSpeed");
    p.upSpeed = integer(m, u"upSpeed");
    p.downloaded = integer(m, u"downloaded");
    p.uploaded = integer(m, u"uploaded");
    return p;
}

ChannelMap PeerEntry::toMap() const
{
    return ChannelMap{
        {QStringLiteral("ip"), ip},
        {QStringLiteral("port"), port},
        {QStringLiteral("client"), client},
        {QStringLiteral("flags"), flags},
        {QStringLiteral("progress"), progress},
        {QStringLiteral("downSpeed"), downSpeed},
        {QStringLiteral("upSpeed"), upSpeed},
        {QStringLiteral("downloaded"), downloaded},
        {QStringLiteral("uploaded"), uploaded},
    };
}

// seeds, peers, downloaded and nextAnnounce fall back to -1, matching their declared defaults,
// while tier and the texts take the helpers' plain fallback.
TrackerEntry TrackerEntry::fromMap(const ChannelMap& m)
{
    TrackerEntry t;
    t.url = text(m, u"url");
    t.tier = integer(m, u"tier");
    t.status = text(m, u"status");
    t.message = text(m, u"message");
    t.seeds = integer(m, u"seeds", -1);
    t.peers = integer(m, u"peers", -1);
    t.downloaded = integer(m, u"downloaded", -1);
    t.nextAnnounce = integer(m, u"nextAnnounce", -1);
    return t;
}

ChannelMap TrackerEntry::toMap() const
{
    return ChannelMap{
        {QStringLiteral("url"), url},
        {QStringLiteral("tier"), tier},
        {QStringLiteral("status"), status},
        {QStringLiteral("message"), message},
        {QStringLiteral("seeds"), seeds},
        {QStringLiteral("peers"), peers},
        {QStringLiteral("downloaded"), downloaded},
        {QStringLiteral("nextAnnounce"), nextAnnounce},
    };
}

// Decodes the nested status with TorrentStatus::fromMap on the map under "status", then the scalar
// fields, then the piece map and the three record lists. Each step reads its own key, so their
// order does not matter.
TorrentDetails TorrentDetails::fromMap(const ChannelMap& m)
{
    TorrentDetails d;
    d.status = TorrentStatus::fromMap(map(m, u"status"));
    d.comment = text(m, u"comment");
    d.creator = text(m, u"creator");
    d.creationDate = integer(m, u"creationDate");
    d.magnet = text(m, u"magnet");
    d.numPieces = integer(m, u"numPieces");
    d.pieceLength = integer(m, u"pieceLength");
    d.piecesHave = integer(m, u"piecesHave");
    d.isPrivate = boolean(m, u"isPrivate");
    const ChannelList& pieces = list(m, u"pieceMap");
    d.pieceMap.reserve(static_cast<qsizetype>(pieces.size()));
    // Every element yields one entry, with 0 passed to integerValue as the fallback, so the
    // decoded piece map keeps the reply's length and positions.
    for (const ChannelValue& v : pieces)
        d.pieceMap.append(integerValue(v, 0));
    d.files = recordList<TorrentFileEntry>(m, u"files");
    d.peers = recordList<PeerEntry>(m, u"peers");
    d.trackers = recordList<TrackerEntry>(m, u"trackers");
    return d;
}

// Mirrors fromMap. pieceMap is copied into a ChannelList of integers and the record lists go
// through encodeList, so each nested part has the shape fromMap reads.
ChannelMap TorrentDetails::toMap() const
{
    ChannelList pieces;
    pieces.reserve(static_cast<std::size_t>(pieceMap.size()));
    for (std::int64_t p : pieceMap)
        pieces.emplace_back(p);
    return ChannelMap{
        {QStringLiteral("status"), status.toMap()},
        {QStringLiteral("comment"), comment},
        {QStringLiteral("creator"), creator},
        {QStringLiteral("creationDate"), creationDate},
        {QStringLiteral("magnet"), magnet},
        {QStringLiteral("numPieces"), numPieces},
        {QStringLiteral("pieceLength"), pieceLength},
        {QStringLiteral("piecesHave"), piecesHave},
        {QStringLiteral("isPrivate"), isPrivate},
        {QStringLiteral("pieceMap"), std::move(pieces)},
        {QStringLiteral("files"), encodeList(files)},
        {QStringLiteral("peers"), encodeList(peers)},
        {QStringLiteral("trackers"), encodeList(trackers)},
    };
}

// Decodes the six preview fields. files uses the same TorrentFileEntry rules as TorrentDetails,
// including the level-4 priority fallback.
TorrentPreview TorrentPreview::fromMap(const ChannelMap& m)
{
    TorrentPreview p;
    p.hash = text(m, u"hash");
    p.name = text(m, u"name");
    p.comment = text(m, u"comment");
    p.totalSize = integer(m, u"totalSize");
    p.isPrivate = boolean(m, u"isPrivate");
    p.files = recordList<TorrentFileEntry>(m, u"files");
    return p;
}

ChannelMap TorrentPreview::toMap() const
{
    return ChannelMap{
        {QStringLiteral("hash"), hash},
        {QStringLiteral("name"), name},
        {QStringLiteral("comment"), comment},
        {QStringLiteral("totalSize"), totalSize},
        {QStringLiteral("isPrivate"), isPrivate},
        {QStringLiteral("files"), encodeList(files)},
    };
}

// Counters and flags decode with no explicit fallbacks, and toMap below writes the same fourteen
// keys.
SessionStats SessionStats::fromMap(const ChannelMap& m)
{
    SessionStats s;
    s.dhtNodes = integer(m, u"dhtNodes");
    s.listenPort = integer(m, u"listenPort");
    s.isListening = boolean(m, u"isListening");
    s.totalDownload = integer(m, u"totalDownload");
    s.totalUpload = integer(m, u"totalUpload");
    s.downloadRate = integer(m, u"downloadRate");
    s.uploadRate = integer(m, u"uploadRate");
    s.numTorrents = integer(m, u"numTorrents");
    s.hasIncomingConnections = boolean(m, u"hasIncomingConnections");
    s.slowPeersDropped = integer(m, u"slowPeersDropped");
    s.blockedSources = integer(m, u"blockedSources");
    s.blockedLeechers = integer(m, u"blockedLeechers");
    s.blockedDropped = integer(m, u"blockedDropped");
    s.blockedAddresses = integer(m, u"blockedAddresses");
    return s;
}

ChannelMap SessionStats::toMap() const
{
    return ChannelMap{
        {QStringLiteral("dhtNodes"), dhtNodes},
        {QStringLiteral("listenPort"), listenPort},
        {QStringLiteral("isListening"), isListening},
        {QStringLiteral("totalDownload"), totalDownload},
        {QStringLiteral("totalUpload"), totalUpload},
        {QStringLiteral("downloadRate"), downloadRate},
        {QStringLiteral("uploadRate"), uploadRate},
        {QStringLiteral("numTorrents"), numTorrents},
        {QStringLiteral("hasIncomingConnections"), hasIncomingConnections},
        {QStringLiteral("slowPeersDropped"), slowPeersDropped},
        {QStringLiteral("blockedSources"), blockedSources},
        {QStringLiteral("blockedLeechers"), blockedLeechers},
        {QStringLiteral("blockedDropped"), blockedDropped},
        {QStringLiteral("blockedAddresses"), blockedAddresses},
    };
}

// Uses aggregate initialization, so the four texts bind by position to type, hash, name and
// message. Reordering the struct's fields would swap them without any error.
EngineEvent EngineEvent::fromMap(const ChannelMap& m)
{
    return EngineEvent{text(m, u"type"), text(m, u"hash"), text(m, u"name"), text(m, u"message")};
}

ChannelMap EngineEvent::toMap() const
{
    return ChannelMap{
        {QStringLiteral("type"), type},
        {QStringLiteral("hash"), hash},
        {QStringLiteral("name"), name},
        {QStringLiteral("message"), message},
    };
}

// Both start and applySettings in the engine client nest this map under "settings", so it is
// exactly what the engine receives for either call.
ChannelMap EngineSettings::toMap() const
{
    return ChannelMap{
        {QStringLiteral("listenPort"), listenPort},
        {QStringLiteral("enableDht"), enableDht},
        {QStringLiteral("enableLsd"), enableLsd},
        {QStringLiteral("enableUpnp"), enableUpnp},
        {QStringLiteral("enableNatpmp"), enableNatpmp},
        {QStringLiteral("enablePex"), enablePex},
        {QStringLiteral("downloadRateLimit"), downloadRateLimit},
        {QStringLiteral("uploadRateLimit"), uploadRateLimit},
        {QStringLiteral("connectionsLimit"), connectionsLimit},
        {QStringLiteral("encryption"), encryption},
        {QStringLiteral("activeDownloads"), activeDownloads},
        {QStringLiteral("activeSeeds"), activeSeeds},
        {QStringLiteral("activeLimit"), activeLimit},
        {QStringLiteral("shareRatioLimit"), shareRatioLimit},
        {QStringLiteral("proxyType"), proxyType},
        {QStringLiteral("proxyHost"), proxyHost},
        {QStringLiteral("proxyPort"), proxyPort},
        {QStringLiteral("proxyUser"), proxyUser},
        {QStringLiteral("proxyPass"), proxyPass},
        {QStringLiteral("anonymousMode"), anonymousMode},
        {QStringLiteral("moveCompletedPath"), moveCompletedPath},
        {QStringLiteral("maxConnectionsDownloading"), maxConnectionsDownloading},
        {QStringLiteral("maxConnectionsSeeding"), maxConnectionsSeeding},
        {QStringLiteral("fastPeersOnly"), fastPeersOnly},
        {QStringLiteral("fastPeerMinRate"), fastPeerMinRate},
        {QStringLiteral("fastPeerGraceSeconds"), fastPeerGraceSeconds},
    };
}

// d is a default-constructed instance used only for its member initializers. Every integer and
// boolean key falls back to the value declared in the header: a map lacking listenPort decodes to
// 6881, and one lacking fastPeerGraceSeconds decodes to 45. Changing a default in the struct
// therefore changes this decode too. The text fields and shareRatioLimit are read without an
// explicit fallback.
EngineSettings EngineSettings::fromMap(const ChannelMap& m)
{
    EngineSettings d;
    EngineSettings s;
    s.listenPort = integer(m, u"listenPort", d.listenPort);
    s.enableDht = boolean(m, u"enableDht", d.enableDht);
    s.enableLsd = boolean(m, u"enableLsd", d.enableLsd);
    s.enableUpnp = boolean(m, u"enableUpnp", d.enableUpnp);
    s.enableNatpmp = boolean(m, u"enableNatpmp", d.enableNatpmp);
    s.enablePex = boolean(m, u"enablePex", d.enablePex);
    s.downloadRateLimit = integer(m, u"downloadRateLimit", d.downloadRateLimit);
    s.uploadRateLimit = integer(m, u"uploadRateLimit", d.uploadRateLimit);
    s.connectionsLimit = integer(m, u"connectionsLimit", d.connectionsLimit);
    s.encryption = integer(m, u"encryption", d.encryption);
    s.activeDownloads = integer(m, u"activeDownloads", d.activeDownloads);
    s.activeSeeds = integer(m, u"activeSeeds", d.activeSeeds);
    s.activeLimit = integer(m, u"activeLimit", d.activeLimit);
    s.shareRatioLimit = real(m, u"shareRatioLimit");
    s.proxyType = integer(m, u"proxyType", d.proxyType);
    s.proxyHost = text(m, u"proxyHost");
    s.proxyPort = integer(m, u"proxyPort", d.proxyPort);
    s.proxyUser = text(m, u"proxyUser");
    s.proxyPass = text(m, u"proxyPass");
    s.anonymousMode = boolean(m, u"anonymousMode", d.anonymousMode);
    s.moveCompletedPath = text(m, u"moveCompletedPath");
    s.maxConnectionsDownloading = integer(m, u"maxConnectionsDownloading", d.maxConnectionsDownloading);
    s.maxConnectionsSeeding = integer(m, u"maxConnectionsSeeding", d.maxConnectionsSeeding);
    s.fastPeersOnly = boolean(m, u"fastPeersOnly", d.fastPeersOnly);
    s.fastPeerMinRate = integer(m, u"fastPeerMinRate", d.fastPeerMinRate);
    s.fastPeerGraceSeconds = integer(m, u"fastPeerGraceSeconds", d.fastPeerGraceSeconds);
    return s;
}

// filePriorities is sent as a list of integer codes in order, so {skip, high, normal} becomes [0,
// 7, 4]. The engine client merges this map after its own path or uri key.
ChannelMap AddTorrentOptions::toMap() const
{
    ChannelList codes;
    codes.reserve(static_cast<std::size_t>(filePriorities.size()));
    for (FilePriority p : filePriorities)
        codes.emplace_back(file_priority::code(p));
    return ChannelMap{
        {QStringLiteral("savePath"), savePath},
        {QStringLiteral("startPaused"), startPaused},
        {QStringLiteral("sequential"), sequential},
        {QStringLiteral("filePriorities"), std::move(codes)},
    };
}

// trackers and webSeeds become lists of text, which fromMap below reads back with textsOf.
ChannelMap CreateTorrentOptions::toMap() const
{
    return ChannelMap{
        {QStringLiteral("sourcePath"), sourcePath},
        {QStringLiteral("outputPath"), outputPath},
        {QStringLiteral("trackers"), textList(trackers)},
        {QStringLiteral("webSeeds"), textList(webSeeds)},
        {QStringLiteral("comment"), comment},
        {QStringLiteral("isPrivate"), isPrivate},
        {QStringLiteral("pieceSize"), pieceSize},
    };
}

// Non-text entries in trackers or webSeeds are dropped by textsOf, so the decoded lists can be
// shorter than the ones sent.
CreateTorrentOptions CreateTorrentOptions::fromMap(const ChannelMap& m)
{
    CreateTorrentOptions o;
    o.sourcePath = text(m, u"sourcePath");
    o.outputPath = text(m, u"outputPath");
    o.trackers = textsOf(list(m, u"trackers"));
    o.webSeeds = textsOf(list(m, u"webSeeds"));
    o.comment = text(m, u"comment");
    o.isPrivate = boolean(m, u"isPrivate");
    o.pieceSize = integer(m, u"pieceSize");
    return o;
}

// Negative byte counts are raised to 0, so a reply of -1 for totalBytes decodes as 0 and both
// counts are at least zero after decoding.
CreateProgress CreateProgress::fromMap(const ChannelMap& m)
{
    CreateProgress p;
    p.bytesHashed = std::max<std::int64_t>(0, integer(m, u"bytesHashed"));
    p.totalBytes = std::max<std::int64_t>(0, integer(m, u"totalBytes"));
    p.active = boolean(m, u"active");
    return p;
}

ChannelMap CreateProgress::toMap() const
{
    return ChannelMap{
        {QStringLiteral("bytesHashed"), bytesHashed},
        {QStringLiteral("totalBytes"), totalBytes},
        {QStringLiteral("active"), active},
    };
}

DefaultHandlers DefaultHandlers::fromMap(const ChannelMap& m)
{
    // Only a literal boolean true counts.
    return DefaultHandlers{boolean(m, u"magnet"), boolean(m, u"torrent"), text(m, u"magnetApp"), text(m, u"torrentApp")};
}

ChannelMap DefaultHandlers::toMap() const
{
    return ChannelMap{
        {QStringLiteral("magnet"), magnet},
        {QStringLiteral("torrent"), torrent},
        {QStringLiteral("magnetApp"), magnetApp},
        {QStringLiteral("torrentApp"), torrentApp},
    };
}

} // namespace hl
