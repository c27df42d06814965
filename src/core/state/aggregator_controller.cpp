// The aggregator's lifecycle, queries, edits and files. Refreshes, searches
// and the follow rules live in aggregator_controller_refresh.cpp.
#include "state/aggregator_controller.h"

#include "services/provider_client.h"
#include "services/settings_store.h"
#include "state/error_text.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace hl {

namespace {

std::int64_t millisOf(std::chrono::milliseconds duration)
{
    return duration.count();
}

} // namespace

AggregatorController::AggregatorController(SettingsController& settings, SettingsStore& store,
                                           TorrentController& torrents, AggregatorOptions options, QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_store(store),
      m_torrents(torrents),
      m_clock(std::move(options.clock)),
      m_startTimers(options.startTimers),
      m_client(std::make_unique<ProviderClient>())
{
    // The fetch limits from the options go to the client before any refresh or search can use it.
    m_client->setFetchLimits(options.fetchLimits);
}

AggregatorController::~AggregatorController()
{
    dispose();
}

QCoro::Task<void> AggregatorController::init()
{
    QPointer<AggregatorController> self(this);
    const ProviderList list = co_await m_store.loadProviders();
    // The QPointer turns null if the controller is destroyed while the store loads; each await is
    // followed by this check so no member is touched afterwards.
    if (!self)
        co_return;
    QSet<QString> providerIds;
    for (const Json& stored : list.providers) {
        TorrentProvider provider = TorrentProvider::fromJson(stored);
        // A stored entry without an id gets a fresh one; a later entry repeating an id already
        // taken is dropped, so the first one wins.
        if (provider.id.isEmpty())
            provider.id = newId();
        if (providerIds.contains(provider.id))
            continue;
        providerIds.insert(provider.id);
        m_providers.append(std::move(provider));
    }
    QSet<QString> ruleIds;
    for (const Json& stored : list.rules) {
        FollowRule rule = FollowRule::fromJson(stored);
        if (rule.id.isEmpty())
            rule.id = newId();
        if (ruleIds.contains(rule.id))
            continue;
        ruleIds.insert(rule.id);
        m_rules.append(std::move(rule));
    }
    // A file that could not be read sets a hold flag, which keeps the save methods from
    // overwriting it until userChanged clears the flag.
    m_holdProviders = m_store.wasUnreadable(QStringLiteral("providers.json"));

    const QMap<QString, QList<Json>> health = co_await m_store.loadHealth();
    if (!self)
        co_return;
    for (auto it = health.cbegin(); it != health.cend(); ++it) {
        QList<ProviderCheck> checks;
        // Only the newest kHistoryLimit checks are kept: with 100 stored, first is 4, and indices
        // 4 to 99 give 96 checks.
        const qsizetype first = std::max<qsizetype>(0, it.value().size() - kHistoryLimit);
        for (qsizetype i = first; i < it.value().size(); ++i)
            checks.append(ProviderCheck::fromJson(it.value()[i]));
        m_checks.insert(it.key(), std::move(checks));
    }
    m_holdHealth = m_store.wasUnreadable(QStringLiteral("health.json"));

    const QList<QString> seen = co_await m_store.loadSeen();
    if (!self)
        co_return;
    for (const QString& key : seen)
        m_seen.insert(key);
    m_holdSeen = m_store.wasUnreadable(QStringLiteral("seen.json"));

    // Only one notice is kept; the providers-file notice takes precedence over the history one.
    if (m_holdProviders)
        m_startNotice = tr("Your feed providers and follow rules could not be read. The file \"providers.json\" is "
                           "kept as it is until you change a provider or rule.");
    else if (m_holdHealth || m_holdSeen)
        m_startNotice = tr("Part of the feed history could not be read and starts empty; the damaged file is kept "
                           "until you change a provider or rule.");

    notifyChanged();
    // With timers off, or after dispose during loading, the timers stay null: armHealthSave then
    // only records the due time, and saveHealthIfDue must be called by hand.
    if (!m_startTimers || m_disposed)
        co_return;
    m_schedulerTimer = new QTimer(this);
    // 30 seconds becomes 30000 ms, well within int.
    m_schedulerTimer->setInterval(static_cast<int>(millisOf(kSchedulerPeriod)));
    connect(m_schedulerTimer, &QTimer::timeout, this, &AggregatorController::scheduledRefresh);
    m_schedulerTimer->start();
    m_firstRunTimer = new QTimer(this);
    m_firstRunTimer->setSingleShot(true);
    connect(m_firstRunTimer, &QTimer::timeout, this, &AggregatorController::scheduledRefresh);
    // The first scheduled refresh runs 3 seconds after loading instead of waiting a full scheduler
    // period.
    m_firstRunTimer->start(static_cast<int>(millisOf(kFirstSchedulerRun)));
    m_healthSaveTimer = new QTimer(this);
    m_healthSaveTimer->setSingleShot(true);
    // This timer is single-shot and only started by armHealthSave or saveHealthIfDue.
    connect(m_healthSaveTimer, &QTimer::timeout, this, &AggregatorController::saveHealthIfDue);
}

void AggregatorController::dispose()
{
    m_disposed = true;
    // Timers are stopped, not deleted; they are children of this object and go with it.
    for (QTimer* timer : {m_schedulerTimer, m_firstRunTimer, m_healthSaveTimer})
        if (timer)
            timer->stop();
}

QCoro::Task<void> AggregatorController::shutdown()
{
    dispose();
    // exchange clears the due time, so a later saveHealthIfDue finds nothing pending, and the save
    // runs only when one was waiting.
    if (std::exchange(m_healthSaveDue, std::nullopt))
        co_await saveHealth();
}

void AggregatorController::postStartNotices()
{
    // exchange empties the notice, so it is posted at most once.
    if (const std::optional<QString> notice = std::exchange(m_startNotice, std::nullopt))
        m_torrents.notify(*notice, true);
}

void AggregatorController::notifyChanged()
{
    if (!m_disposed)
        emit changed();
}

// --- queries

ProviderHealth AggregatorController::health(const QString& providerId) const
{
    return ProviderHealth(m_checks.value(providerId));
}

QList<TorrentProvider> AggregatorController::ranked() const
{
    // Each score is computed once, at the same moment, so the comparator reads a fixed hash
    // instead of re-evaluating health on every comparison.
    const QDateTime now = m_clock();
    QHash<QString, int> scores;
    for (const TorrentProvider& provider : m_providers)
        scores.insert(provider.id, health(provider.id).scoreAt(now));
    QList<TorrentProvider> out = m_providers;
    // stable_sort keeps providers with equal scores in their stored order.
    std::stable_sort(out.begin(), out.end(), [&](const TorrentProvider& a, const TorrentProvider& b) {
        return scores.value(a.id) > scores.value(b.id);
    });
    return out;
}

// Folds items that share a key into the first one, which keeps its position. A duplicate from
// another provider adds that provider's name to alsoOn and raises seeders and leechers to the
// larger value: key k with 5 seeders from P1, then 9 from P2, keeps 9 and lists P2. A duplicate
// from the kept item's own provider is dropped.
QList<FeedItem> AggregatorController::merged(QList<FeedItem> items) const
{
    QList<FeedItem> out;
    out.reserve(items.size());
    QHash<QString, qsizetype> firstOfKey;
    firstOfKey.reserve(items.size());
    for (FeedItem& item : items) {
        const QString key = item.key();
        const auto found = firstOfKey.constFind(key);
        if (found == firstOfKey.constEnd()) {
            firstOfKey.insert(key, out.size());
            out.append(std::move(item));
            continue;
        }
        FeedItem& kept = out[*found];
        if (kept.providerId == item.providerId)
            continue;
        kept.alsoOn.insert(item.providerName);
        kept.seeders = std::max(kept.seeders, item.seeders);
        kept.leechers = std::max(kept.leechers, item.leechers);
    }
    return out;
}

QList<FeedItem> AggregatorController::feed(const std::optional<QString>& providerId) const
{
    const QString cacheKey = providerId.value_or(QString());
    const auto cached = m_feedCache.constFind(cacheKey);
    if (cached != m_feedCache.constEnd())
        return *cached;
    QList<FeedItem> all;
    if (providerId) {
        // A single provider's feed ignores its followed and enabled flags; the combined feed takes
        // only providers that are both.
        all = m_items.value(*providerId);
    } else {
        for (const TorrentProvider& provider : m_providers)
            if (provider.followed && provider.enabled)
                all.append(m_items.value(provider.id));
    }
    QList<FeedItem> out = merged(std::move(all));
    // Both dated: newer first. Only one dated: the dated one first. Neither: more seeders first.
    // Ties keep the merged order.
    std::stable_sort(out.begin(), out.end(), [](const FeedItem& a, const FeedItem& b) {
        if (a.published && b.published)
            return *a.published > *b.published;
        if (a.published || b.published)
            return a.published.has_value();
        return a.seeders > b.seeders;
    });
    // The mutable cache lets this const method store its answer; the edits below clear it.
    m_feedCache.insert(cacheKey, out);
    return out;
}

QList<FeedItem> AggregatorController::previewRule(const FollowRule& rule) const
{
    QList<FeedItem> matching;
    // The preview looks through every provider's held items, whatever its enabled or followed
    // flags.
    for (const TorrentProvider& provider : m_providers)
        for (const FeedItem& item : m_items.value(provider.id))
            if (rule.matches(item))
                matching.append(item);
    return merged(std::move(matching));
}

std::optional<TorrentProvider> AggregatorController::providerById(const QString& id) const
{
    for (const TorrentProvider& provider : m_providers)
        if (provider.id == id)
            return provider;
    return std::nullopt;
}

int AggregatorController::itemCount(const QString& providerId) const
{
    const auto found = m_items.constFind(providerId);
    // An unknown provider counts as 0 items.
    return found == m_items.constEnd() ? 0 : static_cast<int>(found->size());
}

bool AggregatorController::isSeen(const FeedItem& item) const
{
    return m_seen.contains(item.key());
}

QString AggregatorController::newId() const
{
    // Microseconds of the real time: ids must stay distinct across runs even
    // when a test clock stands still; two ids in one microsecond move apart.
    static std::int64_t last = 0;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    if (micros <= last)
        micros = last + 1;
    last = micros;
    return QString::number(micros, 36);
}

// --- edits

void AggregatorController::userChanged()
{
    // Any user edit releases all three held files, so the next save of each overwrites the damaged
    // copy.
    m_holdProviders = false;
    m_holdHealth = false;
    m_holdSeen = false;
}

QCoro::Task<void> AggregatorController::upsertProvider(TorrentProvider provider)
{
    QPointer<AggregatorController> self(this);
    userChanged();
    auto existing = std::find_if(m_providers.begin(), m_providers.end(),
                                 [&](const TorrentProvider& p) { return p.id == provider.id; });
    // A provider worth fetching now: a new one, one just switched on, or one
    // whose address changed. Following or renaming alone fetches nothing.
    bool fetchNow = provider.enabled;
    // A new provider is fetched only if enabled. An existing one is fetched when it was off, or
    // when its url, kind, apiKey or categories changed, and is enabled now. Toggling followed on
    // an enabled provider with the same address fetches nothing.
    if (existing != m_providers.end()) {
        fetchNow = fetchNow && (!existing->enabled || existing->url != provider.url || existing->kind != provider.kind ||
                                existing->apiKey != provider.apiKey || existing->categories != provider.categories);
        *existing = provider;
    } else {
        m_providers.append(provider);
    }
    // Followed or enabled may have changed, which alters the combined feed, so every cached feed
    // is dropped.
    m_feedCache.clear();
    co_await saveProviders();
    if (!self)
        co_return;
    notifyChanged();
    // The refresh is detached with this copy of the provider and not awaited, so the upsert
    // completes before the fetch does.
    if (fetchNow)
        detach(refresh(provider));
}

QCoro::Task<void> AggregatorController::removeProvider(QString id)
{
    QPointer<AggregatorController> self(this);
    userChanged();
    // Looked up before removal so the notice below can still use the provider's name; the id
    // stands in when it is gone.
    const std::optional<TorrentProvider> removed = providerById(id);
    m_providers.removeIf([&](const TorrentProvider& p) { return p.id == id; });
    m_items.remove(id);
    m_feedCache.clear();
    m_checks.remove(id);
    for (FollowRule& rule : m_rules) {
        if (!rule.providerIds.contains(id))
            continue;
        rule.providerIds.removeAll(id);
        if (!rule.providerIds.isEmpty())
            continue;
        // An empty list means every provider: a rule meant for this one alone
        // would suddenly take from all of them.
        if (rule.enabled)
            m_torrents.notify(tr("Follow rule \"%1\" watched only \"%2\" and has been switched off.")
                                  .arg(rule.name, removed ? removed->name : id));
        // The rule is switched off whether or not it was enabled; the user is told only when it
        // was.
        rule.enabled = false;
    }
    co_await saveProviders();
    if (!self)
        co_return;
    // The health file is rewritten because this provider's checks were just removed.
    co_await saveHealth();
    if (!self)
        co_return;
    notifyChanged();
}

QCoro::Task<void> AggregatorController::upsertRule(FollowRule rule, bool onlyNewItems)
{
    QPointer<AggregatorController> self(this);
    userChanged();
    if (onlyNewItems) {
        // Dated items older than this moment never match; the undated ones
        // held now are marked, as they cannot be told apart later.
        rule.onlyNewSince = m_clock();
        // Marking the matches also calls userChanged and starts a detached saveSeen.
        markCurrentMatchesSeen(rule);
    }
    auto existing = std::find_if(m_rules.begin(), m_rules.end(), [&](const FollowRule& r) { return r.id == rule.id; });
    // An existing rule is replaced in place, keeping its position in the list.
    if (existing != m_rules.end())
        *existing = rule;
    else
        m_rules.append(rule);
    co_await saveProviders();
    if (!self)
        co_return;
    notifyChanged();
}

QCoro::Task<void> AggregatorController::removeRule(QString id)
{
    QPointer<AggregatorController> self(this);
    userChanged();
    m_rules.removeIf([&](const FollowRule& r) { return r.id == id; });
    co_await saveProviders();
    if (!self)
        co_return;
    notifyChanged();
}

void AggregatorController::markCurrentMatchesSeen(const FollowRule& rule)
{
    userChanged();
    for (const TorrentProvider& provider : m_providers)
        for (const FeedItem& item : m_items.value(provider.id))
            if (rule.matches(item))
                addSeen(item.key());
    // The save is detached rather than awaited; the hold on the seen file was just cleared, so it
    // writes.
    detach(saveSeen());
}

// --- files

void AggregatorController::addSeen(const QString& key)
{
    m_seen.insert(key);
}

QCoro::Task<void> AggregatorController::saveSeen()
{
    // Every save returns without writing while its file is held.
    if (m_holdSeen)
        co_return;
    co_await m_store.saveSeen(m_seen.values());
}

QCoro::Task<void> AggregatorController::saveProviders()
{
    if (m_holdProviders)
        co_return;
    ProviderList list;
    for (const TorrentProvider& provider : m_providers)
        list.providers.append(provider.toJson());
    for (const FollowRule& rule : m_rules)
        list.rules.append(rule.toJson());
    co_await m_store.saveProviders(std::move(list));
}

QCoro::Task<void> AggregatorController::saveHealth()
{
    if (m_holdHealth)
        co_return;
    QMap<QString, QList<Json>> stored;
    for (auto it = m_checks.cbegin(); it != m_checks.cend(); ++it) {
        QList<Json> checks;
        checks.reserve(it.value().size());
        for (const ProviderCheck& check : it.value())
            checks.append(check.toJson());
        stored.insert(it.key(), std::move(checks));
    }
    co_await m_store.saveHealth(std::move(stored));
}

void AggregatorController::recordCheck(const QString& providerId, ProviderCheck check)
{
    // operator[] creates an empty history for a provider seen for the first time. At 97 entries
    // after the append, the oldest one is removed.
    QList<ProviderCheck>& checks = m_checks[providerId];
    checks.append(std::move(check));
    if (checks.size() > kHistoryLimit)
        checks.remove(0, checks.size() - kHistoryLimit);
    armHealthSave();
}

void AggregatorController::armHealthSave()
{
    // A burst of checks is written once, a while after the last of them.
    m_healthSaveDue = m_clock().addMSecs(millisOf(kHealthSaveDelay));
    if (m_healthSaveTimer && !m_disposed)
        m_healthSaveTimer->start(static_cast<int>(millisOf(kHealthSaveDelay)));
}

void AggregatorController::saveHealthIfDue()
{
    if (!m_healthSaveDue)
        return;
    // The timer can fire before the due time has come by the clock; then it is restarted for what
    // remains, at most 5 seconds. For example, due in 2000 ms gives a 2000 ms restart.
    const qint64 remaining = m_clock().msecsTo(*m_healthSaveDue);
    if (remaining > 0) {
        if (m_healthSaveTimer && !m_disposed)
            m_healthSaveTimer->start(static_cast<int>(std::min<qint64>(remaining, millisOf(kHealthSaveDelay))));
        return;
    }
    // The due time is cleared before saving, so a check recorded while the save runs arms a new
    // one.
    m_healthSaveDue.reset();
    detach(saveHealth());
}

} // namespace hl
