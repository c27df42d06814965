// Fetching: the scheduler, refreshes, searches, tests, the follow rules and
// downloads of feed items.
#include "state/aggregator_controller.h"

#include "services/local_address.h"
#include "services/provider_client.h"
#include "state/error_text.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <vector>

namespace hl {

namespace {

// Where a rule remembers the episodes it has taken; lives in the seen set
// beside the item keys ("h:" and "t:"), so it is saved and trimmed with them.
QString episodeSeenKey(const FollowRule& rule, const QString& episode)
{
    // Example: a rule with id "abc" and episode text "x" gives the key "e:abc|x". The "e:" prefix
    // keeps these keys apart from the item keys in the same set.
    return QStringLiteral("e:") + rule.id + QLatin1Char('|') + episode;
}

} // namespace

std::optional<QDateTime> AggregatorController::lastRefreshTime(const QString& providerId) const
{
    // value() gives an empty list for an unknown provider, so the answer is then nullopt.
    const QList<ProviderCheck> checks = m_checks.value(providerId);
    // Walks from the end backward, so the last check in the list that is not a search gives the
    // time.
    for (auto it = checks.crbegin(); it != checks.crend(); ++it)
        if (!it->search)
            return it->time;
    return std::nullopt;
}

void AggregatorController::scheduledRefresh()
{
    if (m_disposed)
        return;
    const QDateTime now = m_clock();
    // Loops over a copy, so changes that listeners make to m_providers while refresh notifies
    // cannot upset the iteration.
    const QList<TorrentProvider> providers = m_providers;
    for (const TorrentProvider& provider : providers) {
        if (!provider.enabled || m_refreshing.contains(provider.id))
            continue;
        // Example: intervalMinutes 30 is due once 1,800,000 ms have passed since the last refresh;
        // 0 or a negative value uses kDefaultIntervalMinutes.
        const std::int64_t minutes = provider.intervalMinutes > 0 ? provider.intervalMinutes : kDefaultIntervalMinutes;
        // Searches are checks too, but they must not push the next refresh
        // back, or a user who searches often would starve the follow rules.
        const std::optional<QDateTime> last = lastRefreshTime(provider.id);
        // A provider with no non-search check yet is refreshed on the first tick.
        if (last && last->msecsTo(now) < minutes * 60 * 1000)
            continue;
        // Runs unawaited; an exception rethrown by refresh is dropped by detach.
        detach(refresh(provider));
    }
}

QCoro::Task<void> AggregatorController::refresh(TorrentProvider provider)
{
    // Also checked here because refreshAll and the scheduler can both ask for the same provider.
    if (m_refreshing.contains(provider.id) || m_disposed)
        co_return;
    QPointer<AggregatorController> self(this);
    // The provider is marked before the fetch starts, so the scheduler skips it and listeners can
    // show it as busy while the fetch is in flight.
    m_refreshing.insert(provider.id);
    notifyChanged();
    QCoro::Task<FetchResult> fetching = m_client->fetch(provider);
    FetchResult result = co_await fetching;
    if (!self)
        co_return;
    // The time is stamped when the fetch returns, not when it began, using the injected clock that
    // the scheduler also reads.
    result.check.time = m_clock();
    std::exception_ptr failure;
    // The failure is held until the busy mark is cleared. A throw straight out of takeRefresh
    // would leave the provider in m_refreshing, and the scheduler would skip it for good.
    try {
        co_await takeRefresh(provider.id, std::move(result));
    } catch (...) {
        failure = std::current_exception();
    }
    // If the controller was destroyed during takeRefresh, members are not touched and any failure
    // is dropped.
    if (!self)
        co_return;
    m_refreshing.remove(provider.id);
    notifyChanged();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> AggregatorController::refreshAll()
{
    QPointer<AggregatorController> self(this);
    std::vector<QCoro::Task<void>> running;
    const QList<TorrentProvider> providers = m_providers;
    // Every refresh is created before any is awaited, and each is then awaited in list order.
    for (const TorrentProvider& provider : providers)
        if (provider.enabled)
            running.push_back(refresh(provider));
    for (QCoro::Task<void>& task : running) {
        try {
            co_await task;
        } catch (...) {
            // One provider's trouble does not stop the others.
        }
        // Stops awaiting the rest if the controller went away meanwhile.
        if (!self)
            co_return;
    }
}

QCoro::Task<void> AggregatorController::takeRefresh(QString providerId, FetchResult result)
{
    // A provider removed while its fetch ran leaves nothing behind.
    const std::optional<TorrentProvider> provider = providerById(providerId);
    if (!provider)
        co_return;
    // ok is read before the check is moved into recordCheck.
    const bool ok = result.check.ok;
    recordCheck(providerId, std::move(result.check));
    // On failure the provider's earlier items stay in m_items; only the check is recorded.
    if (!ok) {
        notifyChanged();
        co_return;
    }
    m_items.insert(providerId, result.items);
    // Any new item list makes the cached merged feed stale.
    m_feedCache.clear();
    notifyChanged();
    // Only followed providers feed the follow rules; other providers' items are listed but never
    // auto-added.
    if (provider->followed)
        co_await applyRules(std::move(result.items));
}

QCoro::Task<void> AggregatorController::search(QString query, std::optional<QStringList> providerIds)
{
    QPointer<AggregatorController> self(this);
    const QString trimmed = query.trimmed();
    m_searchQuery = trimmed;
    // Each call takes a new generation number. A search still running when a newer one starts sees
    // the mismatch at the end and discards its results.
    const std::uint64_t generation = ++m_searchGeneration;
    // A blank query clears the results at once; the generation bump also stops any older search
    // from showing its results later.
    if (trimmed.isEmpty()) {
        m_searchResults.clear();
        m_searchErrors.clear();
        m_searching = false;
        notifyChanged();
        co_return;
    }
    m_searching = true;
    notifyChanged();

    QList<TorrentProvider> targets;
    for (const TorrentProvider& provider : std::as_const(m_providers)) {
        if (!provider.enabled)
            continue;
        // An explicit list picks providers by id, even unfollowed ones, and an empty list picks
        // none. Without a list, the enabled followed providers are searched.
        if (providerIds ? providerIds->contains(provider.id) : provider.followed)
            targets.append(provider);
    }
    // All fetches run at once; the results are taken in list order.
    std::vector<QCoro::Task<FetchResult>> running;
    running.reserve(static_cast<std::size_t>(targets.size()));
    for (const TorrentProvider& provider : std::as_const(targets))
        running.push_back(m_client->fetch(provider, trimmed));
    QList<FetchResult> results;
    for (QCoro::Task<FetchResult>& task : running) {
        FetchResult result = co_await task;
        if (!self)
            co_return;
        result.check.time = m_clock();
        // Marked as a search so that lastRefreshTime ignores it and the scheduler's timing is
        // unaffected.
        result.check.search = true;
        results.append(std::move(result));
    }

    QList<FeedItem> found;
    QMap<QString, QString> errors;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        FetchResult& result = results[i];
        // A stale search still records its checks. Only providers that still exist get a check
        // recorded, while every target's result still counts toward the found items and errors.
        if (providerById(targets[i].id)) {
            recordCheck(targets[i].id, result.check);
        }
        if (result.check.ok)
            found.append(std::move(result.items));
        else
            errors.insert(targets[i].name, result.check.error.value_or(tr("failed")));
    }
    if (generation != m_searchGeneration) {
        // A newer search has taken over; its results are the ones to show.
        notifyChanged();
        co_return;
    }
    QList<FeedItem> out = merged(std::move(found));
    // The sort is stable, so items with equal seeders keep the order merged gave them.
    std::stable_sort(out.begin(), out.end(), [](const FeedItem& a, const FeedItem& b) { return a.seeders > b.seeders; });
    m_searchResults = std::move(out);
    m_searchErrors = std::move(errors);
    m_searching = false;
    notifyChanged();
}

// A test records nothing and touches no controller state, so it can check a provider that has not
// been added yet.
QCoro::Task<ProviderCheck> AggregatorController::test(TorrentProvider provider)
{
    QCoro::Task<FetchResult> fetching = m_client->fetch(std::move(provider));
    FetchResult result = co_await fetching;
    ProviderCheck check = std::move(result.check);
    // Stamped with the wall clock rather than m_clock.
    check.time = QDateTime::currentDateTime();
    co_return check;
}

QCoro::Task<bool> AggregatorController::download(FeedItem item, std::optional<bool> startPaused, QString label,
                                                 std::optional<QString> savePath)
{
    QPointer<AggregatorController> self(this);
    AddRequest request;
    request.label = label;
    request.savePath = savePath;
    request.startPaused = startPaused;
    QCoro::Task<std::optional<QString>> adding = m_torrents.addFromUri(item.downloadUri(), request, UriOrigin::outside);
    const std::optional<QString> hash = co_await adding;
    // No hash means the add failed, and false is returned. If the controller is gone after a
    // successful add, the answer is true but the item is not marked seen.
    if (!self || !hash)
        co_return hash.has_value();
    // The item counts as seen after a manual download, so the follow rules will not add it again.
    m_seen.insert(item.key());
    detach(saveSeen());
    notifyChanged();
    co_return true;
}

std::optional<QString> AggregatorController::unattendedRefusal(const FeedItem& item) const
{
    const QString uri = item.downloadUri().trimmed();
    // Magnet links are always allowed, compared without regard to case.
    if (uri.startsWith(QLatin1String("magnet:"), Qt::CaseInsensitive))
        return std::nullopt;
    const QUrl url(uri, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Anything other than an absolute http or https URL is refused, including URLs that StrictMode
    // parsing rejects.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return tr("not a magnet or web link");
    // A feed must not make this machine fetch from itself or its network
    // without the user asking.
    if (namesLocalNetwork(url))
        return tr("link to a local network address");
    return std::nullopt;
}

QCoro::Task<void> AggregatorController::applyRules(QList<FeedItem> items)
{
    // The global auto-download switch turns off every rule at once.
    if (!m_settings.settings().autoDownloadEnabled)
        co_return;
    QList<FollowRule> rules;
    for (const FollowRule& rule : std::as_const(m_rules))
        if (rule.enabled)
            rules.append(rule);
    if (rules.isEmpty())
        co_return;

    QPointer<AggregatorController> self(this);
    int added = 0;
    for (const FeedItem& item : std::as_const(items)) {
        // The cap counts successful adds only. Skipped, refused or failed items do not use it up,
        // and items after the cap are left unseen for a later refresh.
        if (added >= kMaxAddsPerRefresh)
            break;
        const QString key = item.key();
        if (m_seen.contains(key))
            continue;
        // A 40-character info hash already among the torrents is marked seen without going to a
        // rule or the log.
        if (item.infoHash.size() == 40 && m_torrents.byHash(item.infoHash)) {
            addSeen(key);
            continue;
        }
        // The enabled rules are tried in their stored order, and the first match takes the item.
        const auto rule = std::find_if(rules.cbegin(), rules.cend(), [&](const FollowRule& r) { return r.matches(item); });
        if (rule == rules.cend())
            continue;
        std::optional<QString> episode;
        // Episode dedup applies only when the rule asks for it and episodeKey finds an episode in
        // the title.
        if (rule->onePerEpisode)
            if (const std::optional<QString> ep = episodeKey(item.title))
                episode = episodeSeenKey(*rule, *ep);
        if (episode && m_seen.contains(*episode)) {
            addSeen(key); // another release of an episode the rule has taken
            continue;
        }
        addSeen(key); // before the attempt: a failed addition is not retried
        AutoAddEntry entry{m_clock(), rule->name, item.title, item.providerName, std::nullopt};
        bool ok = false;
        // A refused link is logged with its reason and never handed to the torrent controller.
        if (const std::optional<QString> refusal = unattendedRefusal(item)) {
            entry.error = *refusal;
        } else {
            // An empty rule save path means no override, so the add request leaves savePath unset.
            const std::optional<QString> savePath = rule->savePath.isEmpty() ? std::nullopt : std::optional(rule->savePath);
            ok = co_await download(item, rule->startPaused, rule->label, savePath);
            if (!self)
                co_return;
            if (!ok)
                entry.error = tr("failed to add");
        }
        // The log is newest first and holds at most kAutoLogLimit entries; the oldest is dropped.
        m_autoLog.prepend(std::move(entry));
        if (m_autoLog.size() > kAutoLogLimit)
            m_autoLog.removeLast();
        if (ok) {
            // The episode is recorded only after a successful add, so a failed release does not
            // block another release of the same episode.
            if (episode)
                addSeen(*episode);
            m_torrents.notify(tr("Follow rule \"%1\" added %2").arg(rule->name, item.title));
            ++added;
        }
        notifyChanged();
    }
    // The seen set is saved once per pass, also when the cap ended it early. It is not saved if
    // the controller was destroyed mid-pass.
    co_await saveSeen();
}

} // namespace hl
