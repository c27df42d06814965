#include "state/torrent_controller.h"

#include "services/provider_client.h"
#include "state/error_text.h"
#include "state/settings_controller.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

namespace hl {

namespace {

QDateTime epoch()
{
    return QDateTime::fromMSecsSinceEpoch(0);
}

QString homeDownloads()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = QStringLiteral("/tmp");
    return home + QStringLiteral("/Downloads");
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
    m_settings.setOnApplied({});
}

const AppSettings& TorrentController::prefs() const
{
    return m_settings.settings();
}

// ---------------------------------------------------------------- lifecycle

QCoro::Task<void> TorrentController::init()
{
    m_labels = co_await m_store.loadLabels();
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
        if (!order.isEmpty())
            m_fileOrders.insert(it.key(), std::move(order));
    }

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

    m_listenPort = prefs().randomizePort ? QRandomGenerator::global()->bounded(10000, 60000) : prefs().listenPort;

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

    m_settings.setOnApplied(
        [this](AppSettings previous, AppSettings current) { return onSettingsApplied(previous, current); });
    schedulePoll();
    startSwarmChecks();
    co_await tick();
}

std::int64_t TorrentController::clampPollInterval(std::int64_t refreshIntervalMs)
{
    return std::clamp(refreshIntervalMs, kMinPollMs, kMaxPollMs);
}

std::int64_t TorrentController::pollIntervalMs() const
{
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
        connect(m_pollTimer, &QTimer::timeout, this, [this] { detach(tick()); });
    }
    m_pollTimer->stop();
    m_pollTimer->start(static_cast<int>(clampPollInterval(prefs().refreshIntervalMs)));
}

void TorrentController::startSwarmChecks()
{
    auto scrape = [this] {
        if (!m_started || m_disposed)
            return;
        auto run = [](TorrentEngine& engine) -> QCoro::Task<void> { co_await engine.scrapeUnfinished(); };
        detach(run(m_engine));
    };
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
    if (m_pollTimer != nullptr)
        m_pollTimer->stop();
    for (QTimer* timer : std::as_const(m_swarmTimers))
        timer->stop();
}

QCoro::Task<void> TorrentController::tick()
{
    if (m_ticking || m_disposed)
        co_return;
    m_ticking = true;
    try {
        QList<EngineEvent> events = co_await m_engine.drainEvents();
        if (m_started) {
            QList<TorrentStatus> fetched = co_await m_engine.torrents();
            const SessionStats stats = co_await m_engine.stats();
            m_torrents = withSwarm(std::move(fetched));
            rebuildIndex();
            m_stats = stats;
            recordHistory(m_torrents);
            for (const TorrentStatus& s : std::as_const(m_torrents))
                if (s.state == TorrentState::downloading || s.state == TorrentState::metadata)
                    m_seenDownloading.insert(s.hash);
            m_selected.retain([this](const QString& hash) { return m_index.contains(hash); });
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
        co_await handleEvents(std::move(events));
        if (!m_disposed)
            emit changed();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("tick failed: ") + errorText();
    }
    m_ticking = false;
}

QCoro::Task<void> TorrentController::shutdown()
{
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
    m_disposed = true;
    stopTimers();
    m_noticesOpen = false;
    m_settings.setOnApplied({});
    disconnect(this, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------- poll parts

void TorrentController::rebuildIndex()
{
    // Polls mostly answer the same torrents in the same order: keep the index then.
    if (m_index.size() == m_torrents.size()) {
        bool same = true;
        for (qsizetype i = 0; i < m_torrents.size() && same; ++i) {
            const auto it = m_index.constFind(m_torrents.at(i).hash);
            same = it != m_index.cend() && *it == i;
        }
        if (same)
            return;
    }
    m_index.clear();
    m_index.reserve(m_torrents.size());
    for (qsizetype i = 0; i < m_torrents.size(); ++i)
        m_index.insert(m_torrents.at(i).hash, i);
}

QList<TorrentStatus> TorrentController::withSwarm(QList<TorrentStatus> list)
{
    const std::int64_t nowMs = now().toMSecsSinceEpoch();
    qsizetype cachedPresent = 0; // cache entries whose torrent is in the list
    for (TorrentStatus& s : list) {
        const auto cached = m_swarm.find(s.hash);
        const bool known = cached != m_swarm.end();
        if (known)
            ++cachedPresent;
        if (s.numComplete < 0 && s.numIncomplete < 0) {
            if (known) {
                s.numComplete = (*cached)[0];
                s.numIncomplete = (*cached)[1];
            }
            continue;
        }
        const std::int64_t seeds = s.numComplete >= 0 ? s.numComplete : (known ? (*cached)[0] : -1);
        const std::int64_t leechers = s.numIncomplete >= 0 ? s.numIncomplete : (known ? (*cached)[1] : -1);
        if (!known) {
            m_swarm.insert(s.hash, SwarmEntry{seeds, leechers, nowMs});
            ++cachedPresent;
            m_swarmDirty = true;
        } else if ((*cached)[0] != seeds || (*cached)[1] != leechers) {
            *cached = SwarmEntry{seeds, leechers, nowMs};
            m_swarmDirty = true;
        }
    }
    // Only a real list prunes, and only when some entry has no torrent left.
    if (!list.isEmpty() && cachedPresent < m_swarm.size()) {
        QSet<QString> present;
        present.reserve(list.size());
        for (const TorrentStatus& s : std::as_const(list))
            present.insert(s.hash);
        if (m_swarm.removeIf([&present](const auto& entry) { return !present.contains(entry.key()); }) > 0)
            m_swarmDirty = true;
    }
    if (m_swarmDirty && nowMs - m_swarmSavedAt.toMSecsSinceEpoch() > 30000) {
        m_swarmDirty = false;
        m_swarmSavedAt = now();
        detach(m_store.saveSwarm(storedSwarm()));
    }
    return list;
}

QMap<QString, SwarmEntry> TorrentController::storedSwarm() const
{
    QMap<QString, SwarmEntry> out;
    for (auto it = m_swarm.cbegin(); it != m_swarm.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

void TorrentController::recordHistory(const QList<TorrentStatus>& list)
{
    m_history.append(SpeedSample{m_stats.downloadRate, m_stats.uploadRate});
    if (m_history.size() > kHistoryLimit)
        m_history.removeFirst();
    for (const TorrentStatus& s : list) {
        QList<SpeedSample>& samples = m_torrentHistory[s.hash];
        samples.append(SpeedSample{s.downloadRate, s.uploadRate});
        if (samples.size() > kHistoryLimit)
            samples.removeFirst();
    }
    if (m_torrentHistory.size() > list.size() || list.isEmpty())
        m_torrentHistory.removeIf([this](const auto& entry) { return !m_index.contains(entry.key()); });
}

QCoro::Task<void> TorrentController::updateBadge(const QList<TorrentStatus>& list)
{
    if (!prefs().showDockBadge)
        co_return;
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
            if (!m_seenDownloading.remove(event.hash))
                continue;
            QString name = event.name;
            if (name.isEmpty() && known != nullptr)
                name = known->name;
            if (name.isEmpty())
                name = event.hash;
            postNotice(QStringLiteral("Download complete: ") + name, false);
        } else if (event.type == QLatin1String("error")) {
            const QString name = known != nullptr ? known->name : QStringLiteral("Torrent");
            postNotice(name + QStringLiteral(": ") + event.message, true);
        } else if (event.type == QLatin1String("listen_failed")) {
            postNotice(QStringLiteral("Could not open listening port: ") + event.message, true);
        } else if (event.type == QLatin1String("removed")) {
            if (m_labels.remove(event.hash) > 0)
                saveLabelsLater();
            forgetRemoved(event.hash);
        } else if (event.type == QLatin1String("open_file")) {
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
    if (!current.randomizePort)
        m_listenPort = current.listenPort;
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

    if (current.refreshIntervalMs != previous.refreshIntervalMs && m_pollTimer != nullptr)
        schedulePoll();
    if (current.enablePex != previous.enablePex || current.randomizePort != previous.randomizePort)
        postNotice(QStringLiteral("Some changes (peer exchange, port randomization) apply after restarting Harborline."),
                   false);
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
    for (const QString& hash : std::as_const(hashes)) {
        const Action one = [&action, hash]() { return action(hash); };
        co_await guard(one);
    }
    co_await tick();
}

void TorrentController::postNotice(const QString& message, bool error)
{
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
    detach(m_store.saveLabels(m_labels));
}

} // namespace hl
