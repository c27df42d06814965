/*
 * Declares the simulated engine and the per-torrent record it keeps. The public calls are the
 * TorrentEngine overrides, while add, simulate, status and find work on the private list of
 * DemoTorrent entries that the overrides read or change.
 */
#pragma once

#include "engine/torrent_engine.h"
#include "utils/clock.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <random>

namespace hl {

// A complete engine that runs inside the app and only simulates a session, so
// every screen works without the native plug-in. It transfers nothing, touches
// no files and keeps nothing between runs: each instance starts with the same
// four sample torrents. One simulation step runs per torrents() call.
class DemoTorrentEngine final : public TorrentEngine {
public:
    // The clock supplies every timestamp the engine writes, so a fixed clock gives repeatable
    // added and completed times.
    explicit DemoTorrentEngine(Clock clock = systemClock());

    // 40 lower-case hex digits, the same for the same name.
    static QString hashFor(const QString& name);

    QString name() const override { return QStringLiteral("Demo engine (simulated)"); }
    // Returning false marks this engine as not the native one.
    bool isNative() const override { return false; }

    QCoro::Task<void> start(EngineSettings settings, QString stateDir) override;
    QCoro::Task<void> applySettings(EngineSettings settings) override;
    QCoro::Task<void> shutdown() override;

    // Advances the simulation by one step before reporting.
    QCoro::Task<QList<TorrentStatus>> torrents() override;
    QCoro::Task<SessionStats> stats() override;
    QCoro::Task<TorrentDetails> details(QString hash) override;
    // Returns the events queued since the previous call and clears them.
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
    // One simulated torrent. Entries with the same name share a hash, so add keeps only one of
    // them.
    struct DemoTorrent {
        QString hash;
        QString name;
        std::int64_t totalSize = 0;
        std::int64_t bytesDone = 0;
        std::int64_t addedTime = 0;
        // Stays 0 until a simulation step completes the torrent; samples created already complete
        // keep 0.
        std::int64_t completedTime = 0;
        QString savePath;
        // Queue order, kept apart from list order; queue() renumbers it from 0.
        std::int64_t queuePosition = 0;
        QList<QString> filePaths;
        bool paused = false;
        bool autoManaged = true;
        bool sequential = false;
        // Steps left in the checking state. recheck sets it to 3, and each step of an unpaused
        // torrent uses one.
        int checkingStepsLeft = 0;
        std::int64_t downloadRate = 0; // bytes in the last step
        std::int64_t uploadRate = 0;
        std::int64_t allTimeDownload = 0;
        std::int64_t allTimeUpload = 0;
        // 0 means no limit; a positive value caps each download step.
        std::int64_t downloadLimit = 0;
        std::int64_t uploadLimit = 0;
        // May be shorter than filePaths; missing entries count as normal.
        QList<FilePriority> filePriorities;
        QList<QString> extraTrackers;

        // A zero-size torrent is complete from the start.
        bool isComplete() const { return bytesDone >= totalSize; }
        double progress() const;
    };

    QString add(const QString& name, std::int64_t totalSize, std::int64_t addedTime, double progress, bool paused,
                const QString& savePath);
    void simulate();
    TorrentStatus status(const DemoTorrent& t) const;
    DemoTorrent& find(const QString& hash);
    std::int64_t draw(std::int64_t below);
    std::int64_t now() const;

    Clock m_clock;
    // The constant seed makes the random sizes and rates repeat from run to run.
    std::mt19937_64 m_random{7};
    // Replacing an entry keeps its slot in this list.
    QList<DemoTorrent> m_torrents; // insertion order
    // Filled by add, simulate and remove, and emptied by drainEvents.
    QList<EngineEvent> m_events;
    EngineSettings m_settings;
    // Session totals since construction, added up by simulate and reported by stats.
    std::int64_t m_sessionDownloaded = 0;
    std::int64_t m_sessionUploaded = 0;
    DefaultHandlers m_handlers;
    // Set once at construction. It is used when an add gives no save path, and by
    // defaultDownloadDir.
    QString m_downloadDir;
};

} // namespace hl
