/*
 * Turns the blocked-country settings into per-address verdicts and keeps the engine's copy of them
 * current. The poll timer runs pollEngine, which drains new peer addresses into a capped,
 * insertion-ordered set. Settings changes, GeoIP changes and fresh addresses call schedule, whose
 * debounce runs recompute. recompute looks up each address and builds the verdict map, then push
 * hands it to drainPushes, which sends one set at a time. The shared m_alive flag lets resumed
 * coroutines see that the controller was destroyed while they waited.
 */
#include "state/blocking_controller.h"

#include "engine/torrent_engine.h"
#include "services/geoip/geoip_service.h"
#include "state/error_text.h"
#include "state/settings_controller.h"

#include <QSet>

namespace hl {

namespace {

// Upper-cases every code so that "de" in the settings matches the "DE" a lookup returns.
QSet<QString> codeSet(const QList<QString>& codes)
{
    QSet<QString> out;
    for (const QString& code : codes)
        out.insert(code.toUpper());
    return out;
}

} // namespace

BlockingController::BlockingController(TorrentEngine& engine, GeoIpService& geo, SettingsController& settings,
                                       BlockingOptions options, QObject* parent)
    : QObject(parent), m_engine(engine), m_geo(&geo), m_settings(&settings), m_options(options)
{
    m_pollTimer.setInterval(m_options.pollMs);
    // The lambda cannot await, so each tick's poll runs detached and its failures are dropped.
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { detach(pollEngine()); });
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(m_options.debounceMs);
    // A burst of schedule() calls restarts this single-shot timer, so only the last one leads to a
    // recompute.
    connect(&m_debounce, &QTimer::timeout, this, &BlockingController::recompute);
}

BlockingController::~BlockingController()
{
    *m_alive = false;
    // m_alive is cleared before anything else so that coroutines still suspended in the engine
    // stop on resume instead of touching this object.
    dispose();
}

void BlockingController::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    // Both pointers are QPointers and may already be null; the connection is then skipped.
    if (m_settings)
        connect(m_settings, &SettingsController::changed, this, &BlockingController::schedule);
    if (m_geo)
        connect(m_geo, &GeoIpService::changed, this, &BlockingController::schedule);
    // With startTimers false, no poll or debounce ever fires on its own; the caller runs
    // pollEngine and recompute itself.
    if (m_options.startTimers)
        m_pollTimer.start();
    // Runs once at start even with no addresses, so the engine gets an empty or cleared verdict
    // set straight away.
    recompute();
}

void BlockingController::dispose()
{
    m_disposed = true;
    m_pollTimer.stop();
    m_debounce.stop();
    // Drops every connection from these senders to this object, including the changed hooks made
    // in start.
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    if (m_geo)
        disconnect(m_geo, nullptr, this, nullptr);
}

bool BlockingController::active() const
{
    if (!m_settings)
        return false;
    const AppSettings& s = m_settings->settings();
    // Example: blocking on with only blockLeechCountries = ["RU"] is active; blocking on with all
    // three lists empty is not.
    return s.blockingEnabled
           && (!s.blockAllCountries.isEmpty() || !s.blockSourceCountries.isEmpty() || !s.blockLeechCountries.isEmpty());
}

QList<QString> BlockingController::seenAddresses() const
{
    return QList<QString>(m_order.begin(), m_order.end());
}

void BlockingController::schedule()
{
    if (m_disposed)
        return;
    // Restarting the timer pushes the recompute back a full debounceMs, 400 ms by default.
    if (m_options.startTimers)
        m_debounce.start();
}

void BlockingController::remember(const QString& address)
{
    // An address already met keeps its first position; being met again does not move it to the
    // end.
    if (address.isEmpty() || m_seen.contains(address))
        return;
    m_order.push_back(address);
    m_seen.emplace(address, std::prev(m_order.end()));
    // Beyond kMaxAddresses the oldest addresses are evicted from both containers, which keeps
    // m_seen's iterators in step with m_order.
    while (m_order.size() > size_t(kMaxAddresses)) {
        m_seen.erase(m_order.front());
        m_order.pop_front();
    }
}

QCoro::Task<void> BlockingController::pollEngine()
{
    // A poll that is still waiting on the engine makes further timer ticks do nothing.
    if (m_polling || m_disposed)
        co_return;
    m_polling = true;
    const std::shared_ptr<bool> alive = m_alive;
    QList<QString> addresses;
    try {
        addresses = co_await m_engine.drainPeerIps();
    } catch (...) {
        // A failed drain is tried again at the next poll.
    }
    // m_polling is left set here, but the object is gone, so nothing reads it.
    if (!*alive)
        co_return;
    m_polling = false;
    if (addresses.isEmpty() || m_disposed)
        co_return;
    for (const QString& address : addresses)
        remember(address);
    // While blocking is off, new addresses are only remembered; they are placed once blocking
    // turns on and a recompute runs.
    if (active())
        schedule();
}

const QHash<QString, int>& BlockingController::latestVerdicts() const
{
    // The waiting set is newest, then the one being sent, then the last accepted one. recompute
    // compares against this so that it does not queue a set that is already on its way.
    if (m_waiting)
        return *m_waiting;
    if (m_inFlight)
        return *m_inFlight;
    return m_sent;
}

void BlockingController::recompute()
{
    if (m_disposed || !m_geo || !m_settings)
        return;
    const bool isActive = active();
    // The GeoIP service is told on every recompute whether blocking needs it, including when
    // blocking has just been switched off.
    m_geo->setForBlocking(isActive);

    QHash<QString, int> verdicts;
    int fully = 0;
    int sources = 0;
    int leechers = 0;
    int locating = 0;
    if (isActive) {
        const AppSettings& s = m_settings->settings();
        const QSet<QString> all = codeSet(s.blockAllCountries);
        const QSet<QString> sourceCountries = codeSet(s.blockSourceCountries);
        const QSet<QString> leechCountries = codeSet(s.blockLeechCountries);
        for (const QString& address : m_order) {
            const std::optional<GeoLocation> where = m_geo->lookup(address);
            if (!where) {
                // An address with no location yet gets no verdict. It is counted as locating only
                // while a lookup is in progress, and it is placed on a later recompute.
                if (m_geo->isLocating(address))
                    ++locating;
                continue;
            }
            // An empty country code is skipped just like a local peer, so an address that cannot
            // be placed to a country is never blocked.
            if (where->isLocal || where->countryCode.isEmpty())
                continue; // peers on the local network are never blocked
            const QString code = where->countryCode.toUpper();
            int verdict = 0;
            // A country in the block-all list gets verdict 1 alone. Otherwise the bits add up: a
            // code in both the source and the leech lists gives 2 | 4 = 6 and counts toward both
            // totals.
            if (all.contains(code)) {
                verdict = 1;
                ++fully;
            } else {
                if (sourceCountries.contains(code)) {
                    verdict |= 2;
                    ++sources;
                }
                if (leechCountries.contains(code)) {
                    verdict |= 4;
                    ++leechers;
                }
            }
            if (verdict != 0)
                verdicts.insert(address, verdict);
        }
    }

    // A switch to inactive gives an empty map, which differs from any non-empty set the engine
    // holds, so the engine's blocks are cleared.
    const bool differs = verdicts != latestVerdicts();
    if (differs)
        push(std::move(verdicts));
    // The counters can change while the verdicts stay the same, for example when an address is
    // still being located, and listeners are told about that too.
    const bool countsDiffer = fully != m_fullyBlocked || sources != m_sourceBlocked || leechers != m_leechBlocked
                              || locating != m_locating;
    if (differs || countsDiffer) {
        m_fullyBlocked = fully;
        m_sourceBlocked = sources;
        m_leechBlocked = leechers;
        m_locating = locating;
        emit changed();
    }
}

void BlockingController::push(QHash<QString, int> verdicts)
{
    // At most one set waits. A newer computation replaces the older waiting one, since only the
    // latest set matters.
    if (m_inFlight) {
        // Sent when the push under way is done, replacing any older wait.
        m_waiting = std::move(verdicts);
        return;
    }
    m_inFlight = std::move(verdicts);
    detach(drainPushes());
}

QCoro::Task<void> BlockingController::drainPushes()
{
    const std::shared_ptr<bool> alive = m_alive;
    while (m_inFlight) {
        // The set is copied so that m_inFlight keeps it during the await; latestVerdicts reports
        // it as pending.
        QHash<QString, int> sending = *m_inFlight;
        bool accepted = false;
        try {
            co_await m_engine.setPeerBlocks(sending);
            accepted = true;
        } catch (...) {
            // Sent again by the next recomputation.
        }
        if (!*alive)
            co_return;
        // A rejected send leaves m_sent as it was. latestVerdicts then differs from the next
        // computed set, so that set gets pushed again.
        if (accepted)
            m_sent = std::move(sending);
        // The waiting set, if any, becomes the next one sent. An empty optional ends the loop and
        // lets the next push start a new drain.
        m_inFlight = std::move(m_waiting);
        m_waiting.reset();
    }
}

} // namespace hl
