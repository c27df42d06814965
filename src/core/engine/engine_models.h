/*
 * Declares the value records exchanged with the torrent engine, the enums they carry, and small
 * converters between those enums and their wire values. Each record has a defaulted operator== and
 * fromMap and/or toMap. Member initializers double as decode fallbacks: EngineSettings::fromMap
 * reads them from a default instance, and the other decoders pass the same values as literals
 * where they are not zero, false or empty. EngineException is the error type raised at this
 * boundary.
 */
#pragma once

#include "channel/channel_value.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <exception>

// The value records that cross the engine boundary. Decoders (fromMap) never
// fail: missing or wrongly typed values take the field's default.
namespace hl {

// Each enumerator's wire text lives in kStateNames in the implementation. A new enumerator needs
// an entry there, or it will be sent as downloading.
enum class TorrentState { downloading, seeding, finished, paused, queued, checking, metadata, error };

namespace torrent_state {
// The first state whose wire name equals the text exactly; otherwise downloading.
TorrentState parse(QStringView text);
// Wire text of a state, and the inverse of parse for every enumerator.
QString name(TorrentState state);
} // namespace torrent_state

// The enumerator values are the engine levels themselves, so code() is a plain cast: skip 0, low
// 1, normal 4, high 7.
enum class FilePriority { skip = 0, low = 1, normal = 4, high = 7 };

namespace file_priority {
// The engine's 0-7 levels: 0 and below skip, 1-3 low, 4-6 normal, 7 and above high.
FilePriority fromCode(std::int64_t code);
inline int code(FilePriority p) { return static_cast<int>(p); }
} // namespace file_priority

enum class QueueMove { up, down, top, bottom };

namespace queue_move {
// Wire word for a move: up, down, top or bottom.
QString name(QueueMove move);
}

// Status of one torrent. The fields set to -1, together with autoManaged and hasMetadata, are
// decoded with those same values as fallback, so an absent key and a default-constructed status
// agree.
struct TorrentStatus {
    QString hash;
    QString name;
    QString savePath;
    TorrentState state = TorrentState::downloading;
    QString error;
    QString currentTracker;
    std::int64_t totalSize = 0;
    std::int64_t totalDone = 0;
    std::int64_t totalWanted = 0;
    std::int64_t totalWantedDone = 0;
    std::int64_t allTimeDownload = 0;
    std::int64_t allTimeUpload = 0;
    double progress = 0.0;
    double ratio = 0.0;
    double availability = 0.0;
    std::int64_t downloadRate = 0;
    std::int64_t uploadRate = 0;
    std::int64_t numSeeds = 0;
    std::int64_t numPeers = 0;
    std::int64_t listSeeds = 0;
    std::int64_t listPeers = 0;
    std::int64_t numComplete = -1;
    std::int64_t numIncomplete = -1;
    std::int64_t queuePosition = -1;
    std::int64_t downloadLimit = 0;
    std::int64_t uploadLimit = 0;
    std::int64_t eta = -1;
    std::int64_t addedTime = 0;
    std::int64_t completedTime = 0;
    bool paused = false;
    bool autoManaged = true;
    bool forced = false;
    bool sequential = false;
    bool hasMetadata = true;
    bool isFinished = false;
    bool isSeeding = false;

    static TorrentStatus fromMap(const ChannelMap& map);
    ChannelMap toMap() const;
    // Memberwise comparison, so a field added to any of these records takes part in equality with
    // no further change.
    bool operator==(const TorrentStatus&) const = default;
};

// One file of a torrent. priority starts at normal, which is also what a missing priority key
// decodes to.
struct TorrentFileEntry {
    std::int64_t index = 0;
    QString path;
    std::int64_t size = 0;
    std::int64_t downloaded = 0;
    FilePriority priority = FilePriority::normal;

    static TorrentFileEntry fromMap(const ChannelMap& map);
    ChannelMap toMap() const;
    bool operator==(const TorrentFileEntry&) const = default;
};

struct PeerEntry {
    QString ip;
    std::int64_t port = 0;
    QString client;
    QString flags;
    double progress = 0.0;
    std::int64_t downSpeed = 0;
    std::int64_t upSpeed = 0;
    std::int64_t downloaded = 0;
    std::int64_t uploaded = 0;

    static PeerEntry fromMap(const ChannelMap& map);
    ChannelMap toMap() const;
    bool operator==(const PeerEntry&) const = default;
};

// The four counters start at -1 and also decode to -1 when their key is absent, which keeps them
// apart from a reported 0.
struct TrackerEntry {
    QString url;
    std::int64_t tier = 0;
    QString status;
    QString message;
    std::int64_t seeds = -1;
    std::int64_t peers = -1;
    std::int64_t downloaded = -1;
    std::int64_t nextAnnounce = -1;

    static TrackerEntry fromMap(const ChannelMap& map);
    ChannelMap toMap() const;
    bool operator==(const TrackerEntry&) const = default;
};

// Status plus metadata, the piece map as a list of integers, and the file, peer and tracker lists,
// each nested as a map or list on the wire.
struct TorrentDetails {
    TorrentStatus status;
    QString comment;
    QString creator;
    std::int64_t creationDate = 0;
    QString magnet;
    std::int64_t numPieces = 0;
    std::int64_t pieceLength = 0;
    std::int64_t piecesHave = 0;
    bool isPrivate = false;
    QList<std::int64_t> pieceMap;
    QList<TorrentFileEntry> files;
    QList<PeerEntry> peers;
    QList<TrackerEntry> trackers;

    static TorrentDetails fromMap(const ChannelMap& map);
    ChannelMap toMap() const;
    bool operator==(const TorrentDetails&) const = default;
};

struct TorrentPreview {
    QString hash;
    QString name;
    QString comment;
    std::int64_t totalSize = 0;
    bool isPrivate = false;
    QList<TorrentFileEntry> files;

    static TorrentPreview fromMap(const ChannelMap& map);
    ChannelMap toMap() const;
    bool operator==(const TorrentPreview&) const = default;
};

struct SessionStats {
    std::int64_t dhtNodes = 0;
    std::int64_t listenPort = 0;
    bool isListening = false;
    std::int64_t totalDownload = 0;
    std::int64_t totalUpload = 0;
    std::int64_t downloadRate = 0;
    std::int64_t uploadRate = 0;
    std::int64_t numTorrents = 0;
    bool hasIncomingConnections = false;
    std::int64_t slowPeersDropped = 0;
    std::int64_t blockedSources = 0;
    std::int64_t blockedLeechers = 0;
    std::int64_t blockedDropped = 0;
    std::int64_t blockedAddresses = 0;

    static SessionStats fromMap(const ChannelMap& map);
    ChannelMap toMap() const;
    bool operator==(const SessionStats&) const = default;
};

struct EngineEvent {
    QString type;
    QString hash;
    QString name;
    QString message;

    static EngineEvent fromMap(const ChannelMap& map);
    ChannelMap toMap() const;
    bool operator==(const EngineEvent&) const = default;
};

// Member initializers are the settings' defaults and also the fallbacks EngineSettings::fromMap
// uses for every integer and boolean key. Editing one changes both what a new object holds and how
// an incomplete map decodes.
struct EngineSettings {
    std::int64_t listenPort = 6881;
    bool enableDht = true;
    bool enableLsd = true;
    bool enableUpnp = true;
    bool enableNatpmp = true;
    bool enablePex = true;
    std::int64_t downloadRateLimit = 0;
    std::int64_t uploadRateLimit = 0;
    std::int64_t connectionsLimit = 200;
    std::int64_t encryption = 1;
    std::int64_t activeDownloads = 3;
    std::int64_t activeSeeds = 5;
    std::int64_t activeLimit = 15;
    double shareRatioLimit = 0.0;
    std::int64_t proxyType = 0;
    QString proxyHost;
    std::int64_t proxyPort = 0;
    QString proxyUser;
    QString proxyPass;
    bool anonymousMode = false;
    QString moveCompletedPath;
    std::int64_t maxConnectionsDownloading = 100;
    std::int64_t maxConnectionsSeeding = 40;
    bool fastPeersOnly = false;
    std::int64_t fastPeerMinRate = 20480;
    std::int64_t fastPeerGraceSeconds = 45;

    // All 26 keys in the protocol's order.
    ChannelMap toMap() const;
    // Read side for the engine plug-in; lenient like every decoder.
    static EngineSettings fromMap(const ChannelMap& map);
    bool operator==(const EngineSettings&) const = default;
};

// Sent with the add calls. filePriorities goes out as integer codes, and this struct has only an
// encoder.
struct AddTorrentOptions {
    QString savePath;
    bool startPaused = false;
    bool sequential = false;
    QList<FilePriority> filePriorities;

    ChannelMap toMap() const;
    bool operator==(const AddTorrentOptions&) const = default;
};

struct CreateTorrentOptions {
    QString sourcePath;
    QString outputPath;
    QList<QString> trackers;
    QList<QString> webSeeds;
    QString comment;
    bool isPrivate = false;
    std::int64_t pieceSize = 0;

    ChannelMap toMap() const;
    static CreateTorrentOptions fromMap(const ChannelMap& map);
    bool operator==(const CreateTorrentOptions&) const = default;
};

// How far the hashing of a torrent being created has got. Inactive when no
// creation for that output path is running (not started yet, or ended).
struct CreateProgress {
    // Both counts are clamped to zero or more on decode.
    std::int64_t bytesHashed = 0;
    std::int64_t totalBytes = 0;
    bool active = false;

    static CreateProgress fromMap(const ChannelMap& map);
    ChannelMap toMap() const;
    bool operator==(const CreateProgress&) const = default;
};

struct DefaultHandlers {
    bool magnet = false;
    bool torrent = false;
    QString magnetApp;
    QString torrentApp;

    static DefaultHandlers fromMap(const ChannelMap& map);
    ChannelMap toMap() const;
    bool operator==(const DefaultHandlers&) const = default;
};

// The one error of the engine boundary; its text is the message alone.
class EngineException : public std::exception {
public:
    // m_utf8 is built from m_message in the initializer list. This works because members are
    // initialized in declaration order and m_message is declared first.
    explicit EngineException(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    // Returns a pointer into m_utf8, valid for as long as this exception object lives.
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace hl
