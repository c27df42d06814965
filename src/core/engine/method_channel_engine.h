/*
 * Declares the engine that forwards each TorrentEngine operation as a named call over the
 * "harborline/engine" channel, built on a Messenger. Most methods are thin wrappers: general calls
 * go through call(), and per-torrent calls go through hashCall(), which takes the torrent hash
 * alongside extra map entries. The one state kept between calls is the last decoded torrent list,
 * which torrents() can reuse through decodeStatuses().
 */
#pragma once

#include "channel/messenger.h"
#include "engine/torrent_engine.h"

namespace hl {

// Forwards every engine operation over the "harborline/engine" channel to the
// native engine plug-in. Stateless on this side.
class MethodChannelTorrentEngine final : public TorrentEngine {
public:
    // Channel name shared with the native plug-in; both sides must use the same text.
    static constexpr const char* kChannelName = "harborline/engine";

    // The messenger defaults to nullptr.
    explicit MethodChannelTorrentEngine(Messenger* messenger = nullptr);

    // True when the plug-in answers that it can run; a missing plug-in or a
    // platform error means false. Any other failure propagates.
    QCoro::Task<bool> isAvailable();

    // A fixed label, answered without a call over the channel.
    QString name() const override { return QStringLiteral("libtorrent 2.0 (native)"); }
    // Always true for this engine, matching the native wording of name().
    bool isNative() const override { return true; }

    QCoro::Task<void> start(EngineSettings settings, QString stateDir) override;
    QCoro::Task<void> applySettings(EngineSettings settings) override;
    QCoro::Task<void> shutdown() override;

    QCoro::Task<QList<TorrentStatus>> torrents() override;
    QCoro::Task<SessionStats> stats() override;
    QCoro::Task<TorrentDetails> details(QString hash) override;
    QCoro::Task<QList<EngineEvent>> drainEvents() override;

    QCoro::Task<QString> addTorrentFile(QString path, AddTorrentOptions options) override;
    QCoro::Task<QString> addMagnet(QString uri, AddTorrentOptions options) override;
    QCoro::Task<TorrentPreview> inspectTorrentFile(QString path) override;
    QCoro::Task<void> remove(QString hash, bool deleteFiles) override;

    QCoro::Task<void> pause(QString hash) override;
    QCoro::Task<void> resume(QString hash) override;
    QCoro::Task<void> forceStart(QString hash) override;
    QCoro::Task<void> recheck(QString hash) override;
    QCoro::Task<void> reannounce(QString hash) override;
    QCoro::Task<void> scrape(QString hash) override;
    QCoro::Task<std::int64_t> scrapeUnfinished() override;

    QCoro::Task<void> setLimits(QString hash, std::int64_t download, std::int64_t upload) override;
    QCoro::Task<void> setFilePriorities(QString hash, QList<FilePriority> priorities) override;
    QCoro::Task<void> setFileLevels(QString hash, QList<int> levels) override;
    QCoro::Task<void> setSequential(QString hash, bool enabled) override;
    QCoro::Task<void> moveStorage(QString hash, QString path) override;
    QCoro::Task<void> addTrackers(QString hash, QList<QString> urls) override;
    QCoro::Task<void> queue(QString hash, QueueMove move) override;

    QCoro::Task<QString> createTorrent(CreateTorrentOptions options) override;
    QCoro::Task<CreateProgress> createProgress(QString outputPath) override;

    QCoro::Task<QString> defaultDownloadDir() override;
    QCoro::Task<void> revealInFinder(QString path) override;
    QCoro::Task<void> openPath(QString path) override;
    QCoro::Task<void> setBadge(QString label) override;
    QCoro::Task<void> updateTray(QList<QString> lines, QString tooltip) override;
    QCoro::Task<void> setCloseToTray(bool enabled) override;
    QCoro::Task<DefaultHandlers> defaultHandlers() override;
    QCoro::Task<DefaultHandlers> makeDefaultHandler(bool magnet) override;

    QCoro::Task<std::optional<QByteArray>> snapshotWebView(std::int64_t width) override;
    QCoro::Task<bool> setWebProxy(std::optional<QString> host, std::int64_t port) override;

    QCoro::Task<QList<QString>> drainPeerIps() override;
    QCoro::Task<void> setPeerBlocks(QHash<QString, int> verdicts) override;

private:
    // Sends the method name with its arguments and returns the raw reply; arguments default to an
    // empty value.
    QCoro::Task<ChannelValue> call(QString method, ChannelValue arguments = {});
    // Per-torrent form of call(): takes the torrent hash and any extra map entries to send with
    // the method.
    QCoro::Task<ChannelValue> hashCall(QString method, QString hash, ChannelMap extra = {});

    // The previous torrent list, by the identity of each status map: a map
    // the native side sends again unchanged is not decoded again.
    struct DecodedStatuses {
        // Holding the previous reply's maps keeps them alive, so the addresses used as keys in
        // indexByMap cannot be reused by other maps.
        ChannelList maps; // keeps the identities valid
        // Maps a status map's identity to the index of its decoded entry in statuses.
        QHash<const void*, qsizetype> indexByMap;
        QList<TorrentStatus> statuses;
    };
    // Builds the torrent list from a reply, taking an entry from m_lastStatuses instead of
    // decoding again when the same map comes back.
    QList<TorrentStatus> decodeStatuses(const ChannelValue& reply);

    // The channel named by kChannelName that every call goes through.
    MethodChannel m_channel;
    // Null until a torrent list has been decoded.
    std::shared_ptr<DecodedStatuses> m_lastStatuses;
};

} // namespace hl
