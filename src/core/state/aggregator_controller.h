#pragma once

#include "models/provider_models.h"
#include "services/provider_fetch.h"
#include "state/ordered_set.h"
#include "utils/clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace hl {

class ProviderClient;
class SettingsController;
class SettingsStore;
class TorrentController;

// One line of the log of automatic additions.
struct AutoAddEntry {
    QDateTime time;
    QString ruleName;
    QString title;
    QString providerName;
    std::optional<QString> error; // none when the torrent was added

    bool operator==(const AutoAddEntry&) const = default;
};

struct AggregatorOptions {
    Clock clock = systemClock();
    // Off in tests, which run the scheduler and the health save by hand at
    // moments of their clock.
    bool startTimers = true;
    FetchLimits fetchLimits;
};

// Owns the feed providers and follow rules, the check history of every
// provider, the latest items of each and the keys of items already handled.
// Refreshes providers on their schedules, records every fetch as a check,
// lets follow rules add new items to the torrent list, and searches across
// providers. Persists "providers.json", "health.json" and "seen.json".
class AggregatorController : public QObject {
    Q_OBJECT
public:
    static constexpr int kHistoryLimit = 96;
    static constexpr int kMaxAddsPerRefresh = 10;
    static constexpr int kAutoLogLimit = 200;
    static constexpr std::chrono::seconds kSchedulerPeriod{30};
    static constexpr std::chrono::seconds kFirstSchedulerRun{3};
    static constexpr std::chrono::seconds kHealthSaveDelay{5};
    static constexpr std::int64_t kDefaultIntervalMinutes = 15;

    AggregatorController(SettingsController& settings, SettingsStore& store, TorrentController& torrents,
                         AggregatorOptions options = {}, QObject* parent = nullptr);
    ~AggregatorController() override;

    // Loads providers and rules, the health history and the seen set, then
    // starts the scheduler (when the options allow timers).
    QCoro::Task<void> init();
    // Stops the timers and every later notification.
    void dispose();
    // Stops like dispose, and writes a health save still waiting.
    QCoro::Task<void> shutdown();
    // Tells the user what init met (damaged files) once someone listens:
    // called when the window first shows.
    void postStartNotices();

    // --- state, read by the screens
    const QList<TorrentProvider>& providers() const { return m_providers; }
    const QList<FollowRule>& rules() const { return m_rules; }
    const QMap<QString, QList<ProviderCheck>>& checks() const { return m_checks; }
    const QSet<QString>& refreshing() const { return m_refreshing; }
    bool isRefreshing(const QString& providerId) const { return m_refreshing.contains(providerId); }
    // Newest first, this session only.
    const QList<AutoAddEntry>& autoLog() const { return m_autoLog; }
    const QString& searchQuery() const { return m_searchQuery; }
    bool searching() const { return m_searching; }
    const QList<FeedItem>& searchResults() const { return m_searchResults; }
    // Provider name → why its search failed.
    const QMap<QString, QString>& searchErrors() const { return m_searchErrors; }

    // --- queries
    ProviderHealth health(const QString& providerId) const;
    // All providers, best health score first; equal scores keep their order.
    QList<TorrentProvider> ranked() const;
    // The merged items of one provider, or of every followed and enabled
    // provider when none is given: dated items newest first, then undated
    // ones by seeders. Kept until the items or providers change, so asking
    // again answers the same shared list.
    QList<FeedItem> feed(const std::optional<QString>& providerId = std::nullopt) const;
    // The merged items held for any provider that the rule matches.
    QList<FeedItem> previewRule(const FollowRule& rule) const;
    std::optional<TorrentProvider> providerById(const QString& id) const;
    int itemCount(const QString& providerId) const;
    bool isSeen(const FeedItem& item) const;
    // The current time in microseconds since 1970, in lower-case base 36.
    QString newId() const;

    // --- commands
    // Fetches the provider's feed and records the check; followed providers
    // then apply the follow rules. A provider already refreshing is left alone.
    QCoro::Task<void> refresh(TorrentProvider provider);
    // Refreshes every enabled provider at once; completes when all have.
    QCoro::Task<void> refreshAll();
    // Searches the enabled providers given by id, or the followed ones when
    // none are given. A new search supersedes one still running: only the
    // newest sets the results.
    QCoro::Task<void> search(QString query, std::optional<QStringList> providerIds = std::nullopt);
    // One fetch of a provider that is not recorded anywhere.
    QCoro::Task<ProviderCheck> test(TorrentProvider provider);
    // Hands the item to the torrent controller; true when it was added.
    QCoro::Task<bool> download(FeedItem item, std::optional<bool> startPaused = std::nullopt, QString label = {},
                               std::optional<QString> savePath = std::nullopt);
    // Saves the provider; a new one, one switched on or one with a changed
    // address is fetched at once.
    QCoro::Task<void> upsertProvider(TorrentProvider provider);
    // A rule that watched only this provider is switched off rather than
    // left watching every provider; the user is told.
    QCoro::Task<void> removeProvider(QString id);
    // With onlyNewItems the rule skips what is there now: dated items
    // published before this moment and the items currently held.
    QCoro::Task<void> upsertRule(FollowRule rule, bool onlyNewItems = false);
    QCoro::Task<void> removeRule(QString id);
    void markCurrentMatchesSeen(const FollowRule& rule);

    // --- the parts the timers drive; public so tests and benchmarks can run
    // them at moments of their own clock
    // Starts a refresh of every enabled provider whose interval has passed
    // since its last refresh (searches do not count).
    void scheduledRefresh();
    // When the debounced health save will write; none when nothing waits.
    std::optional<QDateTime> healthSaveDueAt() const { return m_healthSaveDue; }
    // Writes "health.json" when its due time has come by the clock.
    void saveHealthIfDue();
    // The second half of a refresh: records the check, keeps the items of a
    // successful fetch and, for a followed provider, applies the rules.
    QCoro::Task<void> takeRefresh(QString providerId, FetchResult result);

    ProviderClient& client() const { return *m_client; }

signals:
    void changed();

private:
    struct SearchTarget;

    void notifyChanged();
    void recordCheck(const QString& providerId, ProviderCheck check);
    void armHealthSave();
    QCoro::Task<void> applyRules(QList<FeedItem> items);
    std::optional<QString> unattendedRefusal(const FeedItem& item) const;
    QList<FeedItem> merged(QList<FeedItem> items) const;
    void addSeen(const QString& key);
    QCoro::Task<void> saveSeen();
    QCoro::Task<void> saveProviders();
    QCoro::Task<void> saveHealth();
    void userChanged();
    std::optional<QDateTime> lastRefreshTime(const QString& providerId) const;

    SettingsController& m_settings;
    SettingsStore& m_store;
    TorrentController& m_torrents;
    Clock m_clock;
    bool m_startTimers;
    std::unique_ptr<ProviderClient> m_client;

    QList<TorrentProvider> m_providers;
    QList<FollowRule> m_rules;
    QMap<QString, QList<ProviderCheck>> m_checks;
    QMap<QString, QList<FeedItem>> m_items;
    mutable QHash<QString, QList<FeedItem>> m_feedCache; // by provider id; "" for all followed
    OrderedSet m_seen;
    QSet<QString> m_refreshing;
    QList<AutoAddEntry> m_autoLog;
    QString m_searchQuery;
    bool m_searching = false;
    std::uint64_t m_searchGeneration = 0;
    QList<FeedItem> m_searchResults;
    QMap<QString, QString> m_searchErrors;

    // Files that could not be read stay as they are until the user changes
    // something, so that nothing the user could still rescue is overwritten.
    bool m_holdProviders = false;
    bool m_holdHealth = false;
    bool m_holdSeen = false;
    std::optional<QString> m_startNotice;

    QTimer* m_schedulerTimer = nullptr;
    QTimer* m_firstRunTimer = nullptr;
    QTimer* m_healthSaveTimer = nullptr;
    std::optional<QDateTime> m_healthSaveDue;
    bool m_disposed = false;
};

} // namespace hl
