/*
 * Declares the abstract engine interface the app programs against, with one coroutine task per
 * engine operation. Per-torrent operations name their torrent by a hash string. Implementations
 * must provide every operation except createProgress, which has a built-in answer.
 * Desktop-integration calls (tray, badge, default handlers, web view snapshot, proxy) sit on the
 * same interface as the torrent operations.
 */
#pragma once

#include "engine/engine_models.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

namespace hl {

// The one interface through which the app reaches a BitTorrent engine.
// Engine-side failures are raised as EngineException.
class TorrentEngine {
public:
    // Virtual, so deleting an engine through a TorrentEngine pointer runs the derived destructor.
    virtual ~TorrentEngine() = default;

    virtual QString name() const = 0;
    virtual bool isNative() const = 0;

    // Takes the session settings and a directory path for the engine's state.
    virtual QCoro::Task<void> start(EngineSettings settings, QString stateDir) = 0;
    // Applies new session settings to an engine that is already running.
    virtual QCoro::Task<void> applySettings(EngineSettings settings) = 0;
    virtual QCoro::Task<void> shutdown() = 0;

    // Status of each torrent in the session, as a list.
    virtual QCoro::Task<QList<TorrentStatus>> torrents() = 0;
    virtual QCoro::Task<SessionStats> stats() = 0;
    virtual QCoro::Task<TorrentDetails> details(QString hash) = 0;
    // Engine events as a list; the name implies they are taken out of a queue.
    virtual QCoro::Task<QList<EngineEvent>> drainEvents() = 0;

    virtual QCoro::Task<QString> addTorrentFile(QString path, AddTorrentOptions options) = 0;
    virtual QCoro::Task<QString> addMagnet(QString uri, AddTorrentOptions options) = 0;
    virtual QCoro::Task<TorrentPreview> inspectTorrentFile(QString path) = 0;
    // deleteFiles chooses whether downloaded data is removed along with the torrent.
    virtual QCoro::Task<void> remove(QString hash, bool deleteFiles) = 0;

    virtual QCoro::Task<void> pause(QString hash) = 0;
    virtual QCoro::Task<void> resume(QString hash) = 0;
    virtual QCoro::Task<void> forceStart(QString hash) = 0;
    virtual QCoro::Task<void> recheck(QString hash) = 0;
    virtual QCoro::Task<void> reannounce(QString hash) = 0;
    virtual QCoro::Task<void> scrape(QString hash) = 0;
    // Answers a 64-bit number rather than nothing, unlike scrape().
    virtual QCoro::Task<std::int64_t> scrapeUnfinished() = 0;

    // Per-torrent download and upload limits, both 64-bit.
    virtual QCoro::Task<void> setLimits(QString hash, std::int64_t download, std::int64_t upload) = 0;
    virtual QCoro::Task<void> setFilePriorities(QString hash, QList<FilePriority> priorities) = 0;
    // File settings as plain integers, next to the typed FilePriority form above.
    virtual QCoro::Task<void> setFileLevels(QString hash, QList<int> levels) = 0;
    virtual QCoro::Task<void> setSequential(QString hash, bool enabled) = 0;
    virtual QCoro::Task<void> moveStorage(QString hash, QString path) = 0;
    virtual QCoro::Task<void> addTrackers(QString hash, QList<QString> urls) = 0;
    virtual QCoro::Task<void> queue(QString hash, QueueMove move) = 0;

    virtual QCoro::Task<QString> createTorrent(CreateTorrentOptions options) = 0;
    // Hashing progress of the creation writing to outputPath. Engines that
    // cannot tell answer an inactive record.
    virtual QCoro::Task<CreateProgress> createProgress(QString outputPath)
    {
        // Default for engines that do not override this method; outputPath is ignored.
        co_return CreateProgress{};
    }

    virtual QCoro::Task<QString> defaultDownloadDir() = 0;
    virtual QCoro::Task<void> revealInFinder(QString path) = 0;
    virtual QCoro::Task<void> openPath(QString path) = 0;
    virtual QCoro::Task<void> setBadge(QString label) = 0;
    virtual QCoro::Task<void> updateTray(QList<QString> lines, QString tooltip) = 0;
    virtual QCoro::Task<void> setCloseToTray(bool enabled) = 0;
    virtual QCoro::Task<DefaultHandlers> defaultHandlers() = 0;
    virtual QCoro::Task<DefaultHandlers> makeDefaultHandler(bool magnet) = 0;

    // Empty optional means no snapshot bytes were produced.
    virtual QCoro::Task<std::optional<QByteArray>> snapshotWebView(std::int64_t width) = 0;
    // Host is optional; the bool reports the outcome.
    virtual QCoro::Task<bool> setWebProxy(std::optional<QString> host, std::int64_t port) = 0;

    virtual QCoro::Task<QList<QString>> drainPeerIps() = 0;
    // Each peer address maps to an integer verdict.
    virtual QCoro::Task<void> setPeerBlocks(QHash<QString, int> verdicts) = 0;
};

} // namespace hl
