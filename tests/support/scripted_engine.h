#pragma once

#include "engine/torrent_engine.h"

#include <QHash>
#include <QObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace hl::test {

// Lets a held engine call go on.
class ScriptGate : public QObject {
    Q_OBJECT
signals:
    void released();
};

// A TorrentEngine that answers from scripted state, records every call as a
// line of text ("pause <hash>", "setLimits <hash> 0 51200") and fails on
// demand. By default the commands change the scripted list the way a real
// engine would (pause stops a torrent, remove drops it), so a following poll
// sees their effect.
class ScriptedEngine final : public TorrentEngine {
public:
    ScriptedEngine() = default;

    // A status with consistent flags for the state: finished and seeding
    // torrents are complete, paused ones are stopped by the user.
    static TorrentStatus torrent(const QString& hash, const QString& name,
                                 TorrentState state = TorrentState::downloading);
    static TorrentFileEntry file(std::int64_t index, std::int64_t size, std::int64_t downloaded,
                                 FilePriority priority = FilePriority::normal);

    // --- scripted answers
    QList<TorrentStatus> list;
    std::optional<ChannelList> wireList; // when set, torrents() decodes it on every call instead
    SessionStats sessionStats;
    QHash<QString, TorrentDetails> detailsByHash; // a missing hash fails like an unknown torrent
    QList<EngineEvent> events;
    QString downloadDir;
    QString addAnswer = QStringLiteral("00000000000000000000000000000000000000aa");
    QString createAnswer = QStringLiteral("/tmp/created.torrent");
    // createProgress answers by output path; an unknown path is inactive.
    QHash<QString, CreateProgress> createProgressByPath;
    // While set, createTorrent waits for releaseCreate() before answering.
    bool holdCreate = false;
    void releaseCreate() { emit m_gate->released(); }
    bool simulateCommands = true;
    // Peer addresses the next drainPeerIps hands out (then cleared).
    QList<QString> peerIps;
    // Every verdict set setPeerBlocks accepted, in the order they landed.
    QList<QHash<QString, int>> peerBlocksReceived;
    // While set, each setPeerBlocks waits for releasePeerBlocks() (one release lets every waiting call go on).
    bool holdPeerBlocks = false;
    void releasePeerBlocks() { emit m_blocksGate->released(); }
    // The web view calls go to the registered web view host, as the real
    // engine's do; otherwise setWebProxy answers true and no snapshot.
    bool webViewsFromHost = false;

    // --- failures: the next calls of `method` (for `hash`, or any) throw
    void failOn(const QString& method, const QString& message = QStringLiteral("engine failure"),
                const QString& hash = {});
    void clearFailures() { m_failures.clear(); }

    // --- what was asked
    QStringList calls;
    QStringList callsTo(const QString& method) const;
    int countOf(const QString& method) const { return static_cast<int>(callsTo(method).size()); }
    void clearCalls() { calls.clear(); }
    std::optional<EngineSettings> startedWith;
    QString startedStateDir;
    QList<EngineSettings> appliedSettings;
    std::optional<AddTorrentOptions> lastAddOptions;
    // What the file named to the last addTorrentFile held when it was added.
    QByteArray lastAddedFileContent;
    QHash<QString, QList<int>> levelsSent;
    QHash<QString, QList<FilePriority>> prioritiesSent;
    std::optional<CreateTorrentOptions> lastCreate;
    struct TrayUpdate {
        QStringList lines;
        QString tooltip;
    };
    QList<TrayUpdate> trayUpdates;
    QList<bool> closeToTraySent;

    // --- TorrentEngine
    QString name() const override { return QStringLiteral("Scripted engine"); }
    bool isNative() const override { return false; }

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
    struct Failure {
        QString method;
        QString hash;
        QString message;
    };
    // Records the call and throws when a failure is scripted for it.
    void record(const QString& method, const QString& hash = {}, const QString& rest = {});
    TorrentStatus* find(const QString& hash);

    QList<Failure> m_failures;
    // Shared, so the engine stays copyable and movable.
    std::shared_ptr<ScriptGate> m_gate = std::make_shared<ScriptGate>();
    std::shared_ptr<ScriptGate> m_blocksGate = std::make_shared<ScriptGate>();
};

} // namespace hl::test
