// The policy step run from the poll: the two daily schedule windows, the
// seeding goals and the per-torrent seeding overrides.
#include "state/torrent_controller.h"

#include "state/error_text.h"

#include <QTimer>

#include <limits>

namespace hl {

namespace {

// Minimum time between two policy runs: applyPolicies returns early when less than 2000 ms have
// passed since the last run it started, however often the poll calls it.
constexpr std::int64_t kPolicyPaceMs = 2000;

std::int64_t bytesPerSecond(std::int64_t kiloBytes)
{
    // Clamping to max/1024 before multiplying keeps the product inside int64; a negative input
    // becomes 0. For example, 50 gives 51200 bytes per second.
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max() / 1024;
    return std::clamp<std::int64_t>(kiloBytes, 0, most) * 1024;
}

} // namespace

void TorrentController::recordRates()
{
    // Storing the current pair means the next runPolicies finds no change and does not push engine
    // settings again until the rates themselves change.
    m_lastRates = prefs().ratesAt(now());
}

std::pair<std::int64_t, std::int64_t> TorrentController::effectiveRates() const
{
    // Worked out afresh from the settings and the clock, not read from m_lastRates.
    return prefs().ratesAt(now());
}

std::optional<SeedOverride> TorrentController::seedOverrideFor(const QString& hash) const
{
    const auto it = m_seedOverrides.constFind(hash);
    return it == m_seedOverrides.cend() ? std::nullopt : std::optional<SeedOverride>(*it);
}

QCoro::Task<void> TorrentController::applyPolicies(QList<TorrentStatus> list)
{
    // m_policyRunning stays set across the awaits below, so a call made while a run is suspended
    // returns at once instead of running the policies twice over.
    if (!m_started || m_policyRunning)
        co_return;
    const QDateTime moment = now();
    // Negative when the clock went back: last run at 10:00:05 and now at 10:00:04 gives -1000,
    // which does not satisfy the pace test below, so the run goes ahead.
    const std::int64_t elapsed = m_lastPolicyRun.msecsTo(moment);
    // A clock set back must not stop the policy until it catches up again.
    if (elapsed >= 0 && elapsed < kPolicyPaceMs)
        co_return;
    // Taken before the run, so the pace counts from when a run starts, not from when it ends.
    m_lastPolicyRun = moment;
    m_policyRunning = true;
    try {
        co_await runPolicies(std::move(list), moment);
    } catch (...) {
        // Cleared before rethrowing, so a failing run does not block every later run.
        m_policyRunning = false;
        throw;
    }
    m_policyRunning = false;
}

QCoro::Task<void> TorrentController::runPolicies(QList<TorrentStatus> list, QDateTime moment)
{
    // A copy, so the whole run works from one snapshot of the settings even if they change during
    // the awaits.
    const AppSettings settings = prefs();

    const std::pair<std::int64_t, std::int64_t> rates = settings.ratesAt(moment);
    // Engine settings are pushed on the first run and afterwards only when the pair of rates for
    // this moment differs from the last one applied.
    if (!m_lastRates || *m_lastRates != rates) {
        m_lastRates = rates;
        const EngineSettings engineSettings = settings.toEngine(moment, m_listenPort);
        const Action apply = [this, engineSettings]() { return m_engine.applySettings(engineSettings); };
        co_await guard(apply);
    }

    const ScheduleRule downloads = settings.downloadSchedule();
    const ScheduleRule seeding = settings.seedSchedule();
    const bool downloadPause = downloads.pausesAt(moment);
    const bool seedPause = seeding.pausesAt(moment);
    // A change counts only when a previous value exists, so the first run after start neither
    // clears m_userResumed nor posts a notice. Any flip clears m_userResumed, so a torrent started
    // by hand during a pause stays exempt only until the next schedule change.
    if (m_lastDownloadPause && *m_lastDownloadPause != downloadPause) {
        m_userResumed.clear();
        if (downloads.enabled)
            postNotice(downloadPause ? QStringLiteral("Download schedule: downloads paused until ")
                                           + TimeWindow::format(settings.dlScheduleStart)
                                     : QStringLiteral("Download schedule: downloads resumed"),
                       false);
    }
    if (m_lastSeedPause && *m_lastSeedPause != seedPause) {
        m_userResumed.clear();
        if (seeding.enabled)
            postNotice(seedPause ? QStringLiteral("Seed schedule: seeding paused until ")
                                       + TimeWindow::format(settings.seedScheduleStart)
                                 : QStringLiteral("Seed schedule: seeding resumed"),
                       false);
    }
    // Recorded after both comparisons, so the next run compares against this run's values.
    m_lastDownloadPause = downloadPause;
    m_lastSeedPause = seedPause;

    bool changed = false;
    for (const TorrentStatus& s : std::as_const(list)) {
        // Runs before the state filter, so checking and errored torrents still get their seeding
        // upload cap set or lifted.
        if (const std::optional<std::int64_t> limit = seedUploadLimitChange(s)) {
            const QString hash = s.hash;
            // The download limit is passed back unchanged; only the upload limit changes.
            const std::int64_t download = s.downloadLimit;
            const std::int64_t upload = *limit;
            const Action setLimit = [this, hash, download, upload]() {
                return m_engine.setLimits(hash, download, upload);
            };
            co_await guard(setLimit);
            changed = true;
        }
        // Torrents being checked or in error are left out of goals and schedules.
        if (s.state == TorrentState::checking || s.state == TorrentState::error)
            continue;
        // A reference: copying ten thousand hashes costs more than the checks.
        // `list` lives in this frame, so it stays valid across the awaits.
        const QString& hash = s.hash;
        const bool scheduled = m_schedulePaused.contains(hash);
        // Paused and not auto-managed: a torrent that stays stopped until something starts it.
        const bool stopped = s.paused && !s.autoManaged;
        if (stopped && !scheduled)
            continue; // the user (or a goal) stopped it
        if (!stopped && scheduled) {
            // Started by someone while the schedule had it paused: leave it
            // alone until the schedule next changes.
            m_schedulePaused.remove(hash);
            m_userResumed.insert(hash);
            changed = true;
            continue;
        }
        // Finished torrents follow the seed schedule, all others the download schedule.
        const bool pauseNow = s.isFinished ? seedPause : downloadPause;
        // Goals are checked before the schedule. A goal pause goes into m_goalDone, not
        // m_schedulePaused, so later runs reach the stopped-and-not-scheduled skip and the
        // schedule never restarts it.
        if (s.isFinished && !stopped && !m_goalDone.contains(hash) && goalReached(s, settings, moment)) {
            const Action pauseIt = [this, hash]() { return m_engine.pause(hash); };
            co_await guard(pauseIt);
            m_goalDone.insert(hash);
            changed = true;
            postNotice(QStringLiteral("Seeding goal reached, stopped: ") + s.name, false);
            continue;
        }
        // The value stored is whether the torrent was force-started, so leaving the window
        // restarts it the same way.
        if (pauseNow && !stopped && !m_userResumed.contains(hash)) {
            const Action pauseIt = [this, hash]() { return m_engine.pause(hash); };
            co_await guard(pauseIt);
            m_schedulePaused.insert(hash, s.forced);
            changed = true;
        } else if (!pauseNow && scheduled) {
            // take removes the entry and returns its forced flag in one step.
            const bool forced = m_schedulePaused.take(hash);
            const Action startIt = [this, hash, forced]() {
                return forced ? m_engine.forceStart(hash) : m_engine.resume(hash);
            };
            co_await guard(startIt);
            changed = true;
        }
    }

    co_await advanceFileOrders(list, moment);

    // Pruning can shrink the scheduler memory, which then has to be saved like any other change.
    if (prune())
        changed = true;

    // The scheduler memory is saved, then a tick is detached 300 ms later so the list reflects
    // what the engine was just told.
    if (changed) {
        SchedulerMemory memory = schedulerMemory();
        co_await m_store.saveScheduler(std::move(memory));
        QTimer::singleShot(300, this, [this] { detach(tick()); });
    }
}

std::optional<std::int64_t> TorrentController::seedUploadLimitChange(const TorrentStatus& status)
{
    const auto o = m_seedOverrides.constFind(status.hash);
    // The cap applies only to finished torrents whose override has at least 1 kB/s. Otherwise, a
    // torrent this code capped earlier gets 0 once, and one it never capped is left with the limit
    // it has.
    if (!(status.isFinished && o != m_seedOverrides.cend() && o->uploadKBs >= 1)) {
        if (!m_seedLimited.remove(status.hash))
            return std::nullopt;
        return std::int64_t{0};
    }
    const std::int64_t limit = bytesPerSecond(o->uploadKBs);
    // Recorded even when the engine already has this cap (set in an earlier
    // run), so that removing the override lifts it.
    m_seedLimited.insert(status.hash);
    // Example: an override of 100 gives 102400; the first run returns it, and the next run sees
    // uploadLimit 102400 and returns nothing.
    if (limit == status.uploadLimit)
        return std::nullopt;
    return limit;
}

bool TorrentController::goalReached(const TorrentStatus& status, const AppSettings& settings,
                                    const QDateTime& moment) const
{
    const std::optional<SeedOverride> o = seedOverrideFor(status.hash);
    const bool own = o && o->goal;
    // The ratio and hours come from the override only when it carries its own goal mode; otherwise
    // all three come from the settings.
    const SeedGoal goal = own ? *o->goal : settings.seedGoalMode();
    const double ratio = own ? o->ratio : settings.seedRatio;
    const std::int64_t hours = own ? o->hours : settings.seedHours;
    switch (goal) {
    case SeedGoal::time: {
        // A completion time of zero or less is treated as unknown, so a time goal is never reached
        // for it.
        if (status.completedTime <= 0)
            return false;
        // Whole minutes since completion: completed 7200 s ago with a goal of 2 hours gives 120 >=
        // 120, so the goal is reached.
        const std::int64_t minutes = (moment.toSecsSinceEpoch() - status.completedTime) / 60;
        return static_cast<double>(minutes) >= static_cast<double>(hours) * 60.0;
    }
    case SeedGoal::ratio:
        // A ratio of zero or less means no goal.
        return ratio > 0 && status.ratio >= ratio;
    case SeedGoal::indefinitely:
        return false;
    }
    // Reached only for a value outside the listed cases.
    return false;
}

bool TorrentController::prune()
{
    if (m_departed.isEmpty())
        return false;
    // A torrent may have come back (added again) since it left.
    QSet<QString> gone = std::exchange(m_departed, {});
    gone.removeIf([this](const QString& hash) { return m_index.contains(hash); });
    auto absent = [&gone](const QString& hash) { return gone.contains(hash); };

    // Only removals happen below, so a change in this sum means the persisted scheduler memory
    // shrank. The overrides and file orders save themselves.
    const qsizetype before = m_schedulePaused.size() + m_goalDone.size();
    m_schedulePaused.removeIf([&](const auto& entry) { return absent(entry.key()); });
    m_goalDone.retain([&](const QString& hash) { return !absent(hash); });
    m_userResumed.removeIf([&](const QString& hash) { return absent(hash); });
    m_seedLimited.removeIf([&](const QString& hash) { return absent(hash); });
    if (m_seedOverrides.removeIf([&](const auto& entry) { return absent(entry.key()); }) > 0)
        detach(m_store.saveSeedOverrides(storedSeedOverrides()));
    if (m_fileOrders.removeIf([&](const auto& entry) { return absent(entry.key()); }) > 0)
        detach(m_store.saveFileOrders(storedFileOrders()));
    m_lastLevels.removeIf([&](const auto& entry) { return absent(entry.key()); });
    m_lastLevelCheck.removeIf([&](const auto& entry) { return absent(entry.key()); });
    return m_schedulePaused.size() + m_goalDone.size() != before;
}

void TorrentController::forgetRemoved(const QString& hash)
{
    m_userResumed.remove(hash);
    m_seedLimited.remove(hash);
    m_lastLevels.remove(hash);
    m_lastLevelCheck.remove(hash);
    const bool scheduled = m_schedulePaused.remove(hash) > 0;
    const bool goal = m_goalDone.remove(hash);
    if (scheduled || goal)
        detach(m_store.saveScheduler(schedulerMemory()));
    if (m_seedOverrides.remove(hash) > 0)
        detach(m_store.saveSeedOverrides(storedSeedOverrides()));
    if (m_fileOrders.remove(hash) > 0)
        detach(m_store.saveFileOrders(storedFileOrders()));
}

SchedulerMemory TorrentController::schedulerMemory() const
{
    // What is persisted: the schedule-paused hashes with their forced flags, and the goal-done
    // hashes.
    return SchedulerMemory{m_schedulePaused, m_goalDone.values()};
}

QMap<QString, Json> TorrentController::storedSeedOverrides() const
{
    QMap<QString, Json> out;
    for (auto it = m_seedOverrides.cbegin(); it != m_seedOverrides.cend(); ++it)
        out.insert(it.key(), it.value().toJson());
    return out;
}

// An empty override removes it. A torrent a goal had stopped is released from m_goalDone and
// resumed at once when it is paused and the new settings do not reach its goal. Resetting
// m_lastPolicyRun to the epoch makes the following tick pass the pace check.
QCoro::Task<void> TorrentController::setSeedOverride(std::optional<SeedOverride> override, QList<QString> hashes)
{
    const QDateTime moment = now();
    const AppSettings settings = prefs();
    for (const QString& hash : std::as_const(hashes)) {
        if (override)
            m_seedOverrides.insert(hash, *override);
        else
            m_seedOverrides.remove(hash);
        if (!m_goalDone.remove(hash))
            continue;
        const TorrentStatus* known = byHash(hash);
        if (known != nullptr && known->paused && !goalReached(*known, settings, moment)) {
            const Action resumeIt = [this, hash]() { return m_engine.resume(hash); };
            co_await guard(resumeIt);
        }
    }
    QMap<QString, Json> overrides = storedSeedOverrides();
    co_await m_store.saveSeedOverrides(std::move(overrides));
    SchedulerMemory memory = schedulerMemory();
    co_await m_store.saveScheduler(std::move(memory));
    m_lastPolicyRun = QDateTime::fromMSecsSinceEpoch(0);
    co_await tick();
}

std::optional<QString> TorrentController::scheduleSummary() const
{
    const QDateTime moment = now();
    const AppSettings& settings = prefs();
    // Each enabled rule adds one part. Outside the window, it adds one only when the rule pauses
    // outside it; inside the window, it adds the limit until the next change. Nothing enabled or
    // nothing to say gives nullopt.
    const std::pair<ScheduleRule, QString> rules[] = {
        {settings.downloadSchedule(), QStringLiteral("Downloads")},
        {settings.seedSchedule(), QStringLiteral("Seeding")},
    };
    QStringList parts;
    for (const auto& [rule, label] : rules) {
        if (!rule.enabled)
            continue;
        const QDateTime next = rule.window.nextChange(moment);
        // The next change time, passed as minutes since midnight.
        const QString until = TimeWindow::format(next.time().hour() * 60 + next.time().minute());
        const bool inside = rule.window.contains(moment);
        if (rule.pauseOutside && !inside)
            parts.append(label + QStringLiteral(" paused until ") + until);
        else if (inside)
            parts.append(label + QLatin1Char(' ')
                         + (rule.unlimited ? QStringLiteral("unlimited")
                                           : QString::number(rule.limitKBs) + QStringLiteral(" kB/s"))
                         + QStringLiteral(" until ") + until);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

} // namespace hl
