#pragma once

#include "engine/torrent_engine.h"
#include "models/app_notice.h"
#include "models/app_settings.h"
#include "models/file_order.h"
#include "models/seed_override.h"
#include "models/torrent_types.h"
#include "services/settings_store.h"
#include "state/ordered_set.h"
#include "state/torrent_controller_tracks.h"
#include "utils/clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

namespace hl {

class ProviderClient;
class SettingsController;

// Where text handed to addFromUri came from. Only text the user typed or the
// operating system handed over may name a local file; feed items, page links
// and other outside text may only be magnet or http(s) links.
enum class UriOrigin { typed, system, outside };

// Optional arguments of the add operations; unset means the settings decide.
struct AddRequest {
    QString label;
    std::optional<QString> savePath;
    std::optional<bool> startPaused;
    bool sequential = false;
    std::optional<QList<FilePriority>> priorities;
};

// The app's model of the torrent session and the only writer of engine
// commands for torrents. It polls the engine, keeps the list, statistics,
// speed histories and the selected torrent's details, holds the list's view
// state, and carries out every user action through a guard that turns engine
// failures into error notices. The schedule and seeding policy, the file
// order and adding live in their own source files.
class TorrentController : public QObject {
    Q_OBJECT
public:
    static constexpr int kHistoryLimit = 300;
    static constexpr std::int64_t kMinPollMs = 250;
    static constexpr std::int64_t kMaxPollMs = 10000;

    TorrentController(TorrentEngine& engine, SettingsController& settings, SettingsStore& store,
                      Clock clock = systemClock(), QObject* parent = nullptr);
    ~TorrentController() override;

    // --- lifecycle
    QCoro::Task<void> init();
    QCoro::Task<void> tick();
    QCoro::Task<void> shutdown();
    void dispose();

    // --- reading
    TorrentEngine& engine() const { return m_engine; }
    ProviderClient& providerClient() const { return *m_providerClient; }
    const AppSettings& prefs() const;
    QString defaultSavePath() const { return prefs().defaultSavePath; }
    bool started() const { return m_started; }
    const std::optional<QString>& startError() const { return m_startError; }
    std::int64_t listenPort() const { return m_listenPort; }
    const QList<TorrentStatus>& torrents() const { return m_torrents; }
    const TorrentStatus* byHash(const QString& hash) const;
    const SessionStats& stats() const { return m_stats; }
    const QList<QString>& selected() const { return m_selected.values(); }
    QList<TorrentStatus> selectedTorrents() const;
    TorrentCategory category() const { return m_category; }
    const std::optional<QString>& labelFilter() const { return m_labelFilter; }
    const QString& search() const { return m_search; }
    const std::optional<TorrentDetails>& details() const { return m_details; }
    bool detailsVisible() const { return m_detailsVisible; }
    const QList<SpeedSample>& history() const { return m_history; }
    QList<SpeedSample> torrentHistory(const QString& hash) const;
    const QMap<QString, QString>& labels() const { return m_labels; }
    QString labelOf(const QString& hash) const { return m_labels.value(hash); }
    // visible(), allLabels() and the counts are worked out once per change of
    // the list, the labels or the view state, and then answered from memory.
    QList<TorrentStatus> visible() const;
    QList<QString> allLabels() const;
    int countForLabel(const QString& label) const;
    // The number of torrents the sidebar category matches.
    int countForCategory(TorrentCategory category) const;
    QString magnetFor(const QString& hash) const;
    static QString contentPath(const TorrentStatus& status);
    std::optional<QDateTime> swarmCheckedAt(const QString& hash) const;
    const QHash<QString, SwarmEntry>& swarm() const { return m_swarm; }
    // The poll period in force: refreshIntervalMs clamped to 250-10000 ms.
    std::int64_t pollIntervalMs() const;
    static std::int64_t clampPollInterval(std::int64_t refreshIntervalMs);
    bool isPolling() const;
    // A poll or policy step is still on its way (it may resume later).
    bool busy() const { return m_ticking || m_policyRunning; }

    // --- view state (each notifies)
    void select(const QList<QString>& hashes);
    void selectAllVisible();
    void setCategory(TorrentCategory category);
    void setLabelFilter(const std::optional<QString>& label);
    void setSearch(const QString& text);
    void setDetailsVisible(bool visible);

    // --- actions; without hashes they act on the selection
    QCoro::Task<void> pause(std::optional<QList<QString>> hashes = std::nullopt);
    QCoro::Task<void> start(std::optional<QList<QString>> hashes = std::nullopt);
    QCoro::Task<void> forceStart(std::optional<QList<QString>> hashes = std::nullopt);
    QCoro::Task<void> recheck(std::optional<QList<QString>> hashes = std::nullopt);
    QCoro::Task<void> reannounce(std::optional<QList<QString>> hashes = std::nullopt);
    QCoro::Task<void> pauseAll();
    QCoro::Task<void> startAll();
    QCoro::Task<void> remove(bool deleteFiles, std::optional<QList<QString>> hashes = std::nullopt);
    QCoro::Task<void> setLimits(QString hash, std::int64_t downloadKBs, std::int64_t uploadKBs);
    QCoro::Task<void> addTrackers(QString hash, QList<QString> urls);
    QCoro::Task<void> moveStorage(QString path, std::optional<QList<QString>> hashes = std::nullopt);
    QCoro::Task<void> setSequential(QString hash, bool enabled);
    QCoro::Task<void> queueMove(QueueMove move, std::optional<QList<QString>> hashes = std::nullopt);
    QCoro::Task<void> setLabel(QString label, std::optional<QList<QString>> hashes = std::nullopt);
    QCoro::Task<void> openContent(QString hash, std::optional<QString> relativePath = std::nullopt);
    QCoro::Task<void> reveal(QString hash);
    void notify(const QString& message, bool error = false);

    // --- adding and creating; each answers the added torrent's hash, or nothing
    QCoro::Task<std::optional<QString>> addTorrentFile(QString path, AddRequest request = {});
    QCoro::Task<std::optional<QString>> addMagnet(QString uri, AddRequest request = {});
    QCoro::Task<std::optional<QString>> addFromUri(QString text, AddRequest request = {},
                                                   UriOrigin origin = UriOrigin::outside);
    QCoro::Task<std::optional<QString>> createTorrent(CreateTorrentOptions options, bool addAfter);
    // How far the creation writing to outputPath has hashed; inactive when
    // none is running or the engine cannot tell. Never fails.
    QCoro::Task<CreateProgress> createProgress(QString outputPath);

    // --- schedule and seeding goals
    std::optional<SeedOverride> seedOverrideFor(const QString& hash) const;
    const QMap<QString, SeedOverride>& seedOverrides() const { return m_seedOverrides; }
    QCoro::Task<void> setSeedOverride(std::optional<SeedOverride> override, QList<QString> hashes);
    std::optional<QString> scheduleSummary() const;
    std::pair<std::int64_t, std::int64_t> effectiveRates() const;
    const QMap<QString, bool>& schedulePaused() const { return m_schedulePaused; }
    const QList<QString>& goalDone() const { return m_goalDone.values(); }
    bool isUserResumed(const QString& hash) const { return m_userResumed.contains(hash); }
    bool isSeedLimited(const QString& hash) const { return m_seedLimited.contains(hash); }

    // --- file order
    // A torrent's files, trackers and peers, asked of the engine unless they
    // are the details already shown; the shown details stay as they are.
    // Nothing when the engine cannot tell, with an error notice unless
    // notifyFailure is false.
    QCoro::Task<std::optional<TorrentDetails>> detailsFor(QString hash, bool notifyFailure = true);
    QCoro::Task<void> moveFiles(QString hash, QList<std::int64_t> indices, FileMove move);
    QCoro::Task<void> setFilePriority(QString hash, QList<std::int64_t> indices, FilePriority priority);
    // Several files to their own priorities in one step.
    QCoro::Task<void> setFilePriorities(QString hash, QList<std::pair<std::int64_t, FilePriority>> changes);
    std::optional<FileOrder> fileOrderFor(const QString& hash) const;
    std::optional<int> fileRankOf(const QString& hash, std::int64_t index) const;
    FilePriority filePriorityOf(const QString& hash, const TorrentFileEntry& file) const;
    const QMap<QString, FileOrder>& fileOrders() const { return m_fileOrders; }

signals:
    void changed();
    void notice(const hl::AppNotice& notice);
    void openRequest(const hl::OpenRequest& request);

private:
    using Action = std::function<QCoro::Task<void>()>;
    using HashAction = std::function<QCoro::Task<void>(QString hash)>;
    using TextAction = std::function<QCoro::Task<QString>()>;

    QDateTime now() const { return m_clock(); }
    void postNotice(const QString& message, bool error);
    void notifyChanged();
    QList<QString> selectionOr(const std::optional<QList<QString>>& hashes) const;

    // core
    void schedulePoll();
    void startSwarmChecks();
    void stopTimers();
    bool sameOrder(const QList<TorrentStatus>& list) const;
    void realignTracks(const QList<TorrentStatus>& list);
    QList<TorrentStatus> withSwarm(QList<TorrentStatus> list);
    void recordHistory(const QList<TorrentStatus>& list);
    void noteDownloading(const QList<TorrentStatus>& list);
    QCoro::Task<void> updateBadge(const QList<TorrentStatus>& list);
    QCoro::Task<void> handleEvents(QList<EngineEvent> events);
    QCoro::Task<void> onSettingsApplied(AppSettings previous, AppSettings current);
    QCoro::Task<bool> guard(const Action& action);
    QCoro::Task<void> each(QList<QString> hashes, const HashAction& action);
    void rebuildIndex();
    void saveLabelsLater();
    // Drop the remembered view reads that depend on what changed.
    void listChanged(bool reordered);
    void labelsChanged();
    void viewStateChanged();
    bool searchHit(const TorrentStatus& status, qsizetype position, const QString& needle) const;
    QList<TorrentStatus> computeVisible() const;
    QHash<QString, int> computeLabelCounts() const;
    // Drops a removed torrent's schedule, goal, override and file-order state.
    void forgetRemoved(const QString& hash);

    // schedule and seeding goals
    void recordRates();
    QCoro::Task<void> applyPolicies(QList<TorrentStatus> list);
    QCoro::Task<void> runPolicies(QList<TorrentStatus> list, QDateTime moment);
    QMap<QString, SwarmEntry> storedSwarm() const;
    bool goalReached(const TorrentStatus& status, const AppSettings& settings, const QDateTime& moment) const;
    // Forgets the stored state of torrents that left the list; true when the
    // scheduler's memory changed.
    bool prune();
    void noteDepartures(const QList<TorrentStatus>& list);
    // The upload cap an override wants changed for this torrent, if any
    // (0 lifts a cap the app set); records the torrent as seed-limited.
    std::optional<std::int64_t> seedUploadLimitChange(const TorrentStatus& status);
    SchedulerMemory schedulerMemory() const;
    QMap<QString, Json> storedSeedOverrides() const;

    // file order
    QCoro::Task<void> saveFileOrder(QString hash, QList<TorrentFileEntry> files);
    QCoro::Task<void> advanceFileOrders(QList<TorrentStatus> list, QDateTime moment);
    QMap<QString, Json> storedFileOrders() const;

    // adding
    AddTorrentOptions options(const AddRequest& request) const;
    QCoro::Task<std::optional<QString>> guardText(const TextAction& action);
    QCoro::Task<void> afterAdd(QString hash, QString label);

    TorrentEngine& m_engine;
    SettingsController& m_settings;
    SettingsStore& m_store;
    Clock m_clock;
    std::unique_ptr<ProviderClient> m_providerClient;

    bool m_started = false;
    std::optional<QString> m_startError;
    std::int64_t m_listenPort = 0;
    QList<TorrentStatus> m_torrents;
    QHash<QString, qsizetype> m_index;
    SessionStats m_stats;
    OrderedSet m_selected;
    TorrentCategory m_category = TorrentCategory::all;
    std::optional<QString> m_labelFilter;
    QString m_search;
    std::optional<TorrentDetails> m_details;
    bool m_detailsVisible = true;
    QList<SpeedSample> m_history;
    // One per torrent of m_torrents, at the same position: the per-torrent
    // histories and the bookkeeping that spares a poll its lookups by hash.
    std::vector<TorrentTrack> m_tracks;
    bool m_selectionChecked = false;
    QMap<QString, QString> m_labels;
    bool m_noticesOpen = true;
    QTimer* m_pollTimer = nullptr;
    QList<QTimer*> m_swarmTimers;
    bool m_ticking = false;
    bool m_disposed = false;
    QSet<QString> m_seenDownloading;
    // Torrents seen in a list of this run and missing from a later one.
    QSet<QString> m_departed;
    QSet<QString> m_lastPresent; // the hashes of the last non-empty list
    QHash<QString, SwarmEntry> m_swarm;
    bool m_swarmDirty = false;
    QDateTime m_swarmSavedAt;
    QString m_lastBadge;

    // View reads remembered until the next change they depend on.
    struct ViewCache {
        std::optional<QList<TorrentStatus>> visible;
        std::optional<std::array<int, 8>> categoryCounts;
        std::optional<QHash<QString, int>> labelCounts;
        std::optional<QList<QString>> allLabels;
    };
    mutable ViewCache m_viewCache;
    std::uint64_t m_searchGeneration = 1;

    QMap<QString, bool> m_schedulePaused;
    OrderedSet m_goalDone;
    QSet<QString> m_userResumed;
    QMap<QString, SeedOverride> m_seedOverrides;
    QSet<QString> m_seedLimited;
    std::optional<std::pair<std::int64_t, std::int64_t>> m_lastRates;
    std::optional<bool> m_lastDownloadPause;
    std::optional<bool> m_lastSeedPause;
    QDateTime m_lastPolicyRun;
    bool m_policyRunning = false;

    QMap<QString, FileOrder> m_fileOrders;
    QHash<QString, QString> m_lastLevels;
    QHash<QString, QDateTime> m_lastLevelCheck;
};

} // namespace hl
