/*
 * Drives the torrent engine for the app. init loads stored labels, scheduler memory, swarm counts,
 * seed overrides and file orders, fills in a default save folder, starts the engine, and then
 * starts polling and swarm scrapes. Each tick drains engine events, fetches statuses and stats,
 * keeps one track per list position (speed history, cached swarm counts, seen-downloading flag)
 * aligned through a hash-to-position index, refreshes details, updates the badge, runs the
 * policies, and then handles the events and notifies. Within a poll, realignTracks reads the
 * previous index, withSwarm needs the new tracks, and rebuildIndex comes last. shutdown saves
 * pending swarm counts and stops the engine; dispose silences the controller.
 */
#include "state/torrent_controller.h"

#include "services/provider_client.h"
#include "state/error_text.h"
#include "state/settings_controller.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <map>
#include <vector>

namespace hl {

namespace {

// Serves as a time long past: with m_swarmSavedAt at the epoch, the first changed swarm counts are
// saved at once, since more than 30 s have passed.
QDateTime epoch()
{
    return QDateTime::fromMSecsSinceEpoch(0);
}

QString homeDownloads()
{
    // Used only when the engine offers no folder or fails. Without HOME, /tmp stands in as the
    // base.
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = QStringLiteral("/tmp");
    return home + QStringLiteral("/Downloads");
}

// A list of thousands of statuses that nobody else holds is tens of
// thousands of strings to free; a pool thread does that instead of the poll.
// Reference counts of strings are atomic, so copies kept on this thread
// (the engine's, the visible rows) are unaffected.
void releaseInBackground(QList<TorrentStatus> list)
{
    constexpr qsizetype kWorthAThread = 1024;
    // Small lists, and lists still shared with another holder, are dropped here. A shared list
    // frees nothing when this copy goes, so a thread would gain nothing.
    if (list.size() < kWorthAThread || !list.isDetached())
        return;
    // The lambda holds the only reference, so the strings are freed on the pool thread when it
    // empties the list.
    auto release = [owned = std::move(list)]() mutable { owned = QList<TorrentStatus>(); };
    (void)QtConcurrent::run(std::move(release));
}

} // namespace

TorrentController::TorrentController(TorrentEngine& engine, SettingsController& settings, SettingsStore& store,
                                     Clock clock, QObject* parent)
    : QObject(parent),
      m_engine(engine),
      m_settings(settings),
      m_store(store),
      m_clock(std::move(clock)),
      m_providerClient(std::make_unique<ProviderClient>()),
      m_swarmSavedAt(epoch()),
      m_lastPolicyRun(epoch())
{
    // The home page listens to one notice stream; settings notices join it.
    connect(&m_settings, &SettingsController::notice, this,
            [this](const AppNotice& n) { postNotice(n.message, n.error); });
}

TorrentController::~TorrentController()
{
    // The settings controller holds a callback that captures this, so it is cleared before the
    // object goes.
    m_settings.setOnApplied({});
}

const AppSettings& TorrentController::prefs() const
{
    return m_settings.settings();
}

// ---------------------------------------------------------------- lifecycle

QCoro::Task<void> TorrentController::init()
{
    // Stored state is loaded before the engine starts and before the first tick.
    m_labels = co_await m_store.loadLabels();
    labelsChanged();
    const SchedulerMemory memory = co_await m_store.loadScheduler();
    m_schedulePaused = memory.schedulePaused;
    m_goalDone = OrderedSet(memory.goalDone);
    const QMap<QString, SwarmEntry> swarm = co_await m_store.loadSwarm();
    for (auto it = swarm.cbegin(); it != swarm.cend(); ++it)
        m_swarm.insert(it.key(), it.value());
    const QMap<QString, Json> overrides = co_await m_store.loadSeedOverrides();
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        m_seedOverrides.insert(it.key(), SeedOverride::fromJson(it.value()));
    const QMap<QString, Json> orders = co_await m_store.loadFileOrders();
    for (auto it = orders.cbegin(); it != orders.cend(); ++it) {
        FileOrder order = FileOrder::fromJson(it.value());
        // Empty file orders are not kept.
        if (!order.isEmpty())
            m_fileOrders.insert(it.key(), std::move(order));
    }

    // A save folder is chosen only when none is set, and it is written back through the settings
    // controller before onSettingsApplied is hooked in.
    if (prefs().defaultSavePath.isEmpty()) {
        QString folder;
        try {
            folder = co_await m_engine.defaultDownloadDir();
        } catch (...) {
            folder.clear();
        }
        if (folder.isEmpty())
            folder = homeDownloads();
        AppSettings next = prefs().copyWith([&folder](AppSettings& s) { s.defaultSavePath = folder; });
        co_await m_settings.update(std::move(next));
    }

    // When randomizing, the port is drawn from [10000, 60000), since bounded excludes its upper
    // limit. The port is chosen once per run.
    m_listenPort = prefs().randomizePort ? QRandomGenerator::global()->bounded(10000, 60000) : prefs().listenPort;

    // A failed start is recorded and posted, but init carries on. Timers run and ticks still drain
    // events, while m_started stays false, so no statuses are fetched.
    try {
        EngineSettings engineSettings = prefs().toEngine(now(), m_listenPort);
        QString stateDir = m_store.engineStateDir();
        co_await m_engine.start(std::move(engineSettings), std::move(stateDir));
        recordRates();
        m_started = true;
    } catch (...) {
        const QString text = errorText();
        m_startError = text;
        postNotice(QStringLiteral("Engine failed to start: ") + text, true);
    }

    // Installed only after the start attempt. onSettingsApplied returns at once while the engine
    // is not started.
    m_settings.setOnApplied(
        [this](AppSettings previous, AppSettings current) { return onSettingsApplied(previous, current); });
    schedulePoll();
    startSwarmChecks();
    // The first tick runs now rather than after a full interval.
    co_await tick();
}

std::int64_t TorrentController::clampPollInterval(std::int64_t refreshIntervalMs)
{
    return std::clamp(refreshIntervalMs, kMinPollMs, kMaxPollMs);
}

std::int64_t TorrentController::pollIntervalMs() const
{
    // Before the timer exists, this is the interval it would get.
    return m_pollTimer != nullptr ? m_pollTimer->interval() : clampPollInterval(prefs().refreshIntervalMs);
}

bool TorrentController::isPolling() const
{
    return m_pollTimer != nullptr && m_pollTimer->isActive();
}

void TorrentController::schedulePoll()
{
    if (m_pollTimer == nullptr) {
        m_pollTimer = new QTimer(this);
        // Each timeout starts a detached tick. A tick that is still running makes the new one
        // return at once through m_ticking.
        connect(m_pollTimer, &QTimer::timeout, this, [this] { detach(tick()); });
    }
    // Stopping and then starting restarts the countdown with the current interval.
    m_pollTimer->stop();
    m_pollTimer->start(static_cast<int>(clampPollInterval(prefs().refreshIntervalMs)));
}

void TorrentController::startSwarmChecks()
{
    auto scrape = [this] {
        // Skipped before the engine has started and after dispose.
        if (!m_started || m_disposed)
            return;
        auto run = [](TorrentEngine& engine) -> QCoro::Task<void> { co_await engine.scrapeUnfinished(); };
        detach(run(m_engine));
    };
    // Two one-off scrapes run 4 s and 45 s after the start, then one every 30 minutes.
    for (const int delay : {4000, 45000}) {
        auto* once = new QTimer(this);
        once->setSingleShot(true);
        connect(once, &QTimer::timeout, this, scrape);
        once->start(delay);
        m_swarmTimers.append(once);
    }
    auto* periodic = new QTimer(this);
    connect(periodic, &QTimer::timeout, this, scrape);
    periodic->start(1800 * 1000);
    m_swarmTimers.append(periodic);
}

void TorrentController::stopTimers()
{
    // The timers are only stopped; they stay children of this controller.
    if (m_pollTimer != nullptr)
        m_pollTimer->stop();
    for (QTimer* timer : std::as_const(m_swarmTimers))
        timer->stop();
}

QCoro::Task<void> TorrentController::tick()
{
    // Ticks never overlap. One that starts while another awaits the engine returns at once and is
    // not queued.
    if (m_ticking || m_disposed)
        co_return;
    m_ticking = true;
    QList<EngineEvent> events;
    bool polled = false;
    try {
        events = co_await m_engine.drainEvents();
        if (m_started) {
            QList<TorrentStatus> fetched = co_await m_engine.torrents();
            const SessionStats stats = co_await m_engine.stats();
            // Polls mostly answer the same torrents in the same order; only a
            // change of order needs the work keyed by hash.
            const bool reordered = !sameOrder(fetched);
            // realignTracks must run before rebuildIndex, because it finds each torrent's old
            // track through the previous list's index.
            if (reordered) {
                noteDepartures(fetched);
                realignTracks(fetched);
            }
            // withSwarm reads the tracks by position, so it runs after they fit the new list. The
            // old list is handed on to be freed off this thread.
            QList<TorrentStatus> previous = std::exchange(m_torrents, withSwarm(std::move(fetched)));
            releaseInBackground(std::move(previous));
            if (reordered)
                rebuildIndex();
            listChanged(reordered);
            m_stats = stats;
            recordHistory(m_torrents);
            noteDownloading(m_torrents);
            // The selection is pruned to hashes still present after a reorder, and once before the
            // first check.
            if (reordered || !m_selectionChecked) {
                m_selected.retain([this](const QString& hash) { return m_index.contains(hash); });
                m_selectionChecked = true;
            }
            // Details are fetched only while they are shown for exactly one selected torrent;
            // otherwise they are dropped.
            if (m_detailsVisible && m_selected.size() == 1) {
                const QString hash = m_selected.values().first();
                std::optional<TorrentDetails> fresh;
                try {
                    fresh = co_await m_engine.details(hash);
                } catch (...) {
                    fresh.reset();
                }
                // The selection may have moved on while the engine answered.
                const bool stillSelected = m_selected.size() == 1 && m_selected.values().first() == hash;
                if (stillSelected)
                    m_details = std::move(fresh);
                else
                    m_details.reset();
            } else {
                m_details.reset();
            }
            co_await updateBadge(m_torrents);
            QList<TorrentStatus> snapshot = m_torrents;
            co_await applyPolicies(std::move(snapshot));
        }
        // When the engine is not started, a successful drain alone counts as a poll, so changed is
        // still emitted.
        polled = true;
    } catch (...) {
        qDebug().noquote() << QStringLiteral("tick failed: ") + errorText();
    }
    // Drained events are handled even when the poll failed: the engine does
    // not hand them out twice.
    try {
        const bool anyEvents = !events.isEmpty();
        co_await handleEvents(std::move(events));
        // changed follows a successful poll, or any drained events even when the poll failed.
        if (!m_disposed && (polled || anyEvents))
            emit changed();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("tick failed: ") + errorText();
    }
    // Both steps above catch what they throw, so a failure does not leave later ticks blocked.
    m_ticking = false;
}

QCoro::Task<void> TorrentController::shutdown()
{
    // Timers stop first so no tick or scrape starts during the exit. Pending swarm counts are
    // written even within 30 s of the last save, and errors of either step are swallowed.
    stopTimers();
    if (m_swarmDirty) {
        m_swarmDirty = false;
        m_swarmSavedAt = now();
        try {
            QMap<QString, SwarmEntry> copy = storedSwarm();
            co_await m_store.saveSwarm(std::move(copy));
        } catch (...) {
        }
    }
    if (m_started) {
        m_started = false;
        try {
            co_await m_engine.shutdown();
        } catch (...) {
            // The exit goes ahead whatever the engine says.
        }
    }
}

void TorrentController::dispose()
{
    // Unlike shutdown, this saves nothing and leaves the engine running. It drops notices and the
    // settings callback and disconnects every signal of this object.
    m_disposed = true;
    stopTimers();
    m_noticesOpen = false;
    m_settings.setOnApplied({});
    disconnect(this, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------- poll parts

bool TorrentController::sameOrder(const QList<TorrentStatus>& list) const
{
    // The track count must match too, because withSwarm and recordHistory index m_tracks by list
    // position. On the first poll there are no tracks, so any non-empty list counts as reordered.
    if (list.size() != m_torrents.size() || static_cast<std::size_t>(list.size()) != m_tracks.size())
        return false;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).hash != m_torrents.at(i).hash)
            return false;
    return true;
}

// Gives each torrent of the new list its track: the history moves along with
// its torrent, the copies of the swarm entry and of the seen-downloading
// membership are read afresh. Expects the index of the previous list.
void TorrentController::realignTracks(const QList<TorrentStatus>& list)
{
    std::vector<TorrentTrack> next;
    next.reserve(static_cast<std::size_t>(list.size()));
    // taken keeps a hash listed twice from claiming the same old history twice; the second entry
    // starts empty. The bound check skips an index past the old tracks.
    std::vector<bool> taken(m_tracks.size(), false);
    for (const TorrentStatus& s : list) {
        next.emplace_back(kHistoryLimit);
        TorrentTrack& track = next.back();
        const auto previous = m_index.constFind(s.hash);
        if (previous != m_index.cend()) {
            const auto at = static_cast<std::size_t>(*previous);
            if (at < m_tracks.size() && !taken[at]) {
                taken[at] = true;
                track.history = std::move(m_tracks[at].history);
            }
        }
        // Counts are read from m_swarm rather than the old track, since noteDepartures may just
        // have removed entries.
        if (const auto cached = m_swarm.constFind(s.hash); cached != m_swarm.cend()) {
            track.swarmKnown = true;
            track.swarmSeeds = (*cached)[0];
            track.swarmLeechers = (*cached)[1];
        }
        track.seenDownloading = m_seenDownloading.contains(s.hash);
    }
    m_tracks = std::move(next);
}

// Torrents of the last list that this one lacks. Only these lose their
// stored state: a torrent never seen in this run (its engine may still be
// restoring it, or could not) keeps its overrides, order and swarm entry.
void TorrentController::noteDepartures(const QList<TorrentStatus>& list)
{
    // An empty answer is no evidence: the engine may be restoring, or its
    // reply was unreadable. The last torrent removed is forgotten through
    // its "removed" event.
    if (list.isEmpty())
        return;
    // The comparison is against the hashes of the last non-empty list, so an empty answer between
    // two lists does not hide a departure.
    QSet<QString> present;
    present.reserve(list.size());
    for (const TorrentStatus& s : list)
        present.insert(s.hash);
    for (const QString& hash : std::as_const(m_lastPresent)) {
        if (present.contains(hash))
            continue;
        m_departed.insert(hash);
        if (m_swarm.remove(hash) > 0)
            m_swarmDirty = true;
    }
    m_lastPresent = std::move(present);
}

void TorrentController::rebuildIndex()
{
    // A hash listed twice maps to its last position.
    m_index.clear();
    m_index.reserve(m_torrents.size());
    for (qsizetype i = 0; i < m_torrents.size(); ++i)
        m_index.insert(m_torrents.at(i).hash, i);
}

// Works on the tracks of the list's positions: a hash lookup only when an
// entry is written, and the list (shared with the engine, which keeps it for
// its next answer) is copied only when some status needs the cached counts.
QList<TorrentStatus> TorrentController::withSwarm(QList<TorrentStatus> list)
{
    const std::int64_t nowMs = now().toMSecsSinceEpoch();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const TorrentStatus& s = list.at(i);
        TorrentTrack& track = m_tracks[static_cast<std::size_t>(i)];
        const bool known = track.swarmKnown;
        // Both counts are unknown in this answer, so the cached counts are shown instead. The list
        // is written, and so copied, only when they differ, and nothing is stored. For example,
        // -1/-1 with a cache of 12/3 shows 12/3.
        if (s.numComplete < 0 && s.numIncomplete < 0) {
            if (known && (s.numComplete != track.swarmSeeds || s.numIncomplete != track.swarmLeechers)) {
                TorrentStatus& filled = list[i];
                filled.numComplete = track.swarmSeeds;
                filled.numIncomplete = track.swarmLeechers;
            }
            continue;
        }
        // With one count known, the other comes from the cache, or is -1 without one. For example,
        // 5 seeds and -1 leechers with a cache of 12/3 store 5/3.
        const std::int64_t seeds = s.numComplete >= 0 ? s.numComplete : (known ? track.swarmSeeds : -1);
        const std::int64_t leechers = s.numIncomplete >= 0 ? s.numIncomplete : (known ? track.swarmLeechers : -1);
        // Unchanged counts leave the map and the dirty flag as they are.
        if (known && track.swarmSeeds == seeds && track.swarmLeechers == leechers)
            continue;
        m_swarm.insert(s.hash, SwarmEntry{seeds, leechers, nowMs});
        track.swarmKnown = true;
        track.swarmSeeds = seeds;
        track.swarmLeechers = leechers;
        m_swarmDirty = true;
    }
    // Saves at most once every 30 s. The save is started and not awaited.
    if (m_swarmDirty && nowMs - m_swarmSavedAt.toMSecsSinceEpoch() > 30000) {
        m_swarmDirty = false;
        m_swarmSavedAt = now();
        detach(m_store.saveSwarm(storedSwarm()));
    }
    return list;
}

QMap<QString, SwarmEntry> TorrentController::storedSwarm() const
{
    // Sorted first, then each appended at the end: far cheaper than
    // thousands of inserts that each search the tree.
    using Entry = std::pair<const QString*, SwarmEntry>;
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(m_swarm.size()));
    for (auto it = m_swarm.cbegin(); it != m_swarm.cend(); ++it)
        entries.emplace_back(&it.key(), it.value());
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return *a.first < *b.first; });
    std::map<QString, SwarmEntry> sorted;
    for (const Entry& entry : entries)
        sorted.emplace_hint(sorted.cend(), *entry.first, entry.second);
    return QMap<QString, SwarmEntry>(std::move(sorted));
}

void TorrentController::recordHistory(const QList<TorrentStatus>& list)
{
    // The session history drops its oldest sample past kHistoryLimit. The loop expects at least
    // list.size() tracks, which tick ensures through sameOrder or realignTracks.
    m_history.append(SpeedSample{m_stats.downloadRate, m_stats.uploadRate});
    if (m_history.size() > kHistoryLimit)
        m_history.removeFirst();
    // The tracks are the list's, position for position; histories of torrents
    // that left the list left with their tracks.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const TorrentStatus& s = list.at(i);
        m_tracks[static_cast<std::size_t>(i)].history.append(SpeedSample{s.downloadRate, s.uploadRate});
    }
}

void TorrentController::noteDownloading(const QList<TorrentStatus>& list)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        const TorrentStatus& s = list.at(i);
        TorrentTrack& track = m_tracks[static_cast<std::size_t>(i)];
        // A torrent is marked once, when first seen downloading or fetching metadata. The mark is
        // kept both by hash and on its track.
        if (track.seenDownloading || (s.state != TorrentState::downloading && s.state != TorrentState::metadata))
            continue;
        m_seenDownloading.insert(s.hash);
        track.seenDownloading = true;
    }
}

QList<SpeedSample> TorrentController::torrentHistory(const QString& hash) const
{
    const auto it = m_index.constFind(hash);
    // Empty for an unknown hash or for an index past the tracks.
    if (it == m_index.cend() || static_cast<std::size_t>(*it) >= m_tracks.size())
        return {};
    return m_tracks[static_cast<std::size_t>(*it)].history.toList();
}

QCoro::Task<void> TorrentController::updateBadge(const QList<TorrentStatus>& list)
{
    if (!prefs().showDockBadge)
        co_return;
    // Counts torrents that are neither finished nor paused; zero shows as no text and 3 shows as
    // "3". The engine is called only when the text changes, and its errors are ignored.
    const auto active = std::count_if(list.cbegin(), list.cend(),
                                      [](const TorrentStatus& s) { return !s.isFinished && !s.paused; });
    const QString text = active < 1 ? QString() : QString::number(active);
    if (text == m_lastBadge)
        co_return;
    m_lastBadge = text;
    try {
        co_await m_engine.setBadge(text);
    } catch (...) {
    }
}

QCoro::Task<void> TorrentController::handleEvents(QList<EngineEvent> events)
{
    for (const EngineEvent& event : std::as_const(events)) {
        const TorrentStatus* known = byHash(event.hash);
        if (event.type == QLatin1String("finished")) {
            // A completion notice is posted only for torrents seen downloading in this run, and at
            // most once, since the hash is removed here. A torrent that was never seen downloading
            // stays quiet.
            if (!m_seenDownloading.remove(event.hash))
                continue;
            if (const auto at = m_index.constFind(event.hash);
                at != m_index.cend() && static_cast<std::size_t>(*at) < m_tracks.size())
                m_tracks[static_cast<std::size_t>(*at)].seenDownloading = false;
            // The name comes from the event, then from the known status, then from the hash.
            QString name = event.name;
            if (name.isEmpty() && known != nullptr)
                name = known->name;
            if (name.isEmpty())
                name = event.hash;
            postNotice(QStringLiteral("Download complete: ") + name, false);
        } else if (event.type == QLatin1String("error") || event.type == QLatin1String("warning")) {
            // Here the known status's name comes before the event's name, and "Torrent" is the
            // last resort.
            QString name = known != nullptr ? known->name : event.name;
            if (name.isEmpty())
                name = QStringLiteral("Torrent");
            postNotice(name + QStringLiteral(": ") + event.message, event.type == QLatin1String("error"));
        } else if (event.type == QLatin1String("listen_failed")) {
            postNotice(QStringLiteral("Could not open listening port: ") + event.message, true);
        } else if (event.type == QLatin1String("removed")) {
            // The label is dropped and the labels are saved without waiting; the hash then goes to
            // forgetRemoved.
            if (m_labels.remove(event.hash) > 0) {
                labelsChanged();
                saveLabelsLater();
            }
            forgetRemoved(event.hash);
        } else if (event.type == QLatin1String("open_file")) {
            // Open requests with an empty path or link are dropped, as is any request once notices
            // are closed.
            if (!event.message.isEmpty() && m_noticesOpen)
                emit openRequest(OpenRequest(OpenTorrentFileRequest{event.message}));
        } else if (event.type == QLatin1String("open_magnet")) {
            if (!event.message.isEmpty() && m_noticesOpen)
                emit openRequest(OpenRequest(OpenMagnetRequest{event.message}));
        }
    }
    co_return;
}

QCoro::Task<void> TorrentController::onSettingsApplied(AppSettings previous, AppSettings current)
{
    if (!m_started)
        co_return;
    // With randomizing on, the port picked at start stays; otherwise the configured port is used.
    if (!current.randomizePort)
        m_listenPort = current.listenPort;
    // The engine settings are built when guard runs the action. A failure becomes an error notice,
    // and the rest of this method still runs.
    const Action apply = [this, current]() { return m_engine.applySettings(current.toEngine(now(), m_listenPort)); };
    co_await guard(apply);

    recordRates();
    m_lastPolicyRun = epoch();
    try {
        QList<TorrentStatus> snapshot = m_torrents;
        co_await applyPolicies(std::move(snapshot));
    } catch (...) {
        qDebug().noquote() << QStringLiteral("policy step failed: ") + errorText();
    }

    // The poll is rescheduled only when the interval changed and the timer exists.
    if (current.refreshIntervalMs != previous.refreshIntervalMs && m_pollTimer != nullptr)
        schedulePoll();
    if (current.enablePex != previous.enablePex || current.randomizePort != previous.randomizePort)
        postNotice(QStringLiteral("Some changes (peer exchange, port randomization) apply after restarting Harborline."),
                   false);
    // Turning the badge off clears it in the engine and forgets the last text, so turning it on
    // again sends the count afresh.
    if (!current.showDockBadge) {
        m_lastBadge.clear();
        try {
            co_await m_engine.setBadge(QString());
        } catch (...) {
        }
    }
}

// ---------------------------------------------------------------- guard and notices

QCoro::Task<bool> TorrentController::guard(const Action& action)
{
    // Answers whether the action succeeded. Any exception becomes an error notice with errorText's
    // text.
    try {
        co_await action();
        co_return true;
    } catch (...) {
        postNotice(errorText(), true);
        co_return false;
    }
}

QCoro::Task<void> TorrentController::each(QList<QString> hashes, const HashAction& action)
{
    // Each hash is guarded on its own, so one failure does not stop the rest. A single tick then
    // refreshes the state. The hashes are taken by value, so they outlive the caller's list across
    // the awaits.
    for (const QString& hash : std::as_const(hashes)) {
        const Action one = [&action, hash]() { return action(hash); };
        co_await guard(one);
    }
    co_await tick();
}

void TorrentController::postNotice(const QString& message, bool error)
{
    // Dropped after dispose, which closes notices.
    if (!m_noticesOpen)
        return;
    emit notice(AppNotice{message, error});
}

void TorrentController::notifyChanged()
{
    if (!m_disposed)
        emit changed();
}

void TorrentController::saveLabelsLater()
{
    // Started without waiting for the store to finish.
    detach(m_store.saveLabels(m_labels));
}

} // namespace hl
