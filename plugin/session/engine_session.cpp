/*
 * Runs the libtorrent session for the plug-in: it starts the session with mapped settings, the
 * peer-policy extension and saved state, then turns alerts into cache updates, resume saves and
 * app events. Alerts are collected only on the owning thread: libtorrent's notify callback queues
 * pumpAlerts, which passes each alert to handleAlert. One timer posts status and stats updates
 * every 500 ms, and another saves torrents marked dirty every 30 s. shutdown saves every torrent's
 * resume data within a deadline, writes the DHT state and destroys the session.
 */
#include "plugin/session/engine_session.h"

#include "plugin/session/add_bounds.h"
#include "plugin/session/engine_error.h"
#include "plugin/session/lt_convert.h"
#include "plugin/session/settings_mapping.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/session_stats.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_info.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <chrono>

namespace hl {

namespace {

constexpr int kUpdateIntervalMs = 500;
constexpr int kSaveIntervalMs = 30'000;
// How long shutdown waits for all resume-data answers before giving up on the rest.
constexpr auto kShutdownSaveTimeout = std::chrono::seconds(20);

// Uses the info's hashes when metadata is present, otherwise the hashes carried by the params, as
// for a magnet.
QString hashOfParams(const lt::add_torrent_params& p)
{
    if (p.ti)
        return lt_convert::hashText(p.ti->info_hashes());
    return lt_convert::hashText(p.info_hashes);
}

// Any non-positive libtorrent limit becomes 0, meaning no limit.
std::int64_t limitOf(int libtorrentLimit)
{
    return libtorrentLimit > 0 ? libtorrentLimit : 0;
}

} // namespace

// Extra fields requested on every status query, so the cache has names, save paths and distributed
// copies.
const lt::status_flags_t EngineSession::kCacheFlags =
    lt::torrent_handle::query_distributed_copies | lt::torrent_handle::query_name | lt::torrent_handle::query_save_path;

EngineSession::EngineSession(EnginePluginOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_policy(std::make_shared<PeerPolicy>()), m_updateTimer(this), m_saveTimer(this)
{
    m_updateTimer.setInterval(kUpdateIntervalMs);
    m_saveTimer.setInterval(kSaveIntervalMs);
    // The answers arrive later as state_update_alert and session_stats_alert and are handled in
    // handleAlert.
    connect(&m_updateTimer, &QTimer::timeout, this, [this] {
        if (m_session) {
            m_session->post_torrent_updates(kCacheFlags);
            m_session->post_session_stats();
        }
    });
    connect(&m_saveTimer, &QTimer::timeout, this, &EngineSession::saveDirty);
}

EngineSession::~EngineSession()
{
    // The notify callback is cleared before the session is destroyed, so no callback queues work
    // during teardown.
    if (m_session) {
        m_session->set_alert_notify({});
        m_session.reset();
    }
}

// A second call only applies the settings. The store must be writable before anything else
// happens. The fast-peers rule and the extension are set before the session exists, so every
// torrent gets a guard. The ip filter, possibly set earlier by setPeerBlocks, is applied at once.
void EngineSession::start(const EngineSettings& settings, const QString& stateDir)
{
    if (m_session) {
        applySettings(settings);
        return;
    }
    m_store = ResumeStore(stateDir);
    if (!m_store.prepare())
        throw EngineError(QStringLiteral("state_folder"),
                          QStringLiteral("cannot write to the engine's state folder: %1").arg(stateDir));
    m_settings = settings;
    m_policy->setFastPeersRule({settings.fastPeersOnly, settings.fastPeerMinRate, settings.fastPeerGraceSeconds});

    lt::session_params params;
    params.dht_state = m_store.loadSession().dht_state;
    params.settings = mapSettings(settings, m_options);
    params.extensions.push_back(m_policy);
    m_session = std::make_unique<lt::session>(std::move(params));
    m_session->set_ip_filter(m_filter);

    // The QPointer makes a queued pump after this object is destroyed do nothing.
    QPointer<EngineSession> self(this);
    m_session->set_alert_notify([self] {
        // libtorrent's thread: only hand the work over.
        QMetaObject::invokeMethod(self.data(), [self] { if (self) self->pumpAlerts(); }, Qt::QueuedConnection);
    });

    // Counters are sized to the full metric list. An index not found is -1, which the stats lambda
    // reads as 0.
    const std::vector<lt::stats_metric> metrics = lt::session_stats_metrics();
    m_counters.assign(metrics.size(), 0);
    m_dhtNodesIndex = lt::find_metric_idx("dht.dht_nodes");
    m_recvPayloadIndex = lt::find_metric_idx("net.recv_payload_bytes");
    m_sentPayloadIndex = lt::find_metric_idx("net.sent_payload_bytes");
    m_incomingIndex = lt::find_metric_idx("net.has_incoming_connections");

    // Torrents are restored before the timers start. checkListening runs last and may throw with
    // the session already running.
    restoreTorrents();
    m_updateTimer.start();
    m_saveTimer.start();
    checkListening(QStringLiteral("start"));
}

void EngineSession::checkListening(const QString&)
{
    if (m_session->is_listening())
        return;
    // Pending alerts are pumped first, so a listen_failed_alert has filled m_lastListenError
    // before the message is built.
    pumpAlerts();
    const QString reason = m_lastListenError.isEmpty() ? QStringLiteral("no listen socket could be opened") : m_lastListenError;
    throw EngineError(QStringLiteral("listen_failed"),
                      QStringLiteral("could not listen on port %1: %2").arg(m_settings.listenPort).arg(reason));
}

void EngineSession::applySettings(const EngineSettings& settings)
{
    // Before start the settings are only stored, and start maps them later.
    if (!m_session) {
        m_settings = settings;
        return;
    }
    // Changes are detected against the old settings before they are overwritten.
    const bool portChanged = settings.listenPort != m_settings.listenPort;
    const bool perTorrentChanged = settings.enablePex != m_settings.enablePex
        || settings.maxConnectionsDownloading != m_settings.maxConnectionsDownloading
        || settings.maxConnectionsSeeding != m_settings.maxConnectionsSeeding;
    m_settings = settings;
    m_policy->setFastPeersRule({settings.fastPeersOnly, settings.fastPeerMinRate, settings.fastPeerGraceSeconds});
    // Cleared so that a listen failure reported after this apply is the one quoted by
    // checkListening.
    m_lastListenError.clear();
    m_session->apply_settings(mapSettings(settings, m_options));
    // The per-torrent pass runs only when PEX or a connection limit changed. The listen check runs
    // only on a port change and may throw after the new settings are in force.
    if (perTorrentChanged)
        applyPerTorrentSettings();
    if (portChanged)
        checkListening(QStringLiteral("applySettings"));
}

void EngineSession::applyPerTorrentSettings()
{
    for (const auto& t : m_cache.torrents()) {
        if (!t.handle.is_valid())
            continue;
        if (m_settings.enablePex)
            t.handle.unset_flags(lt::torrent_flags::disable_pex);
        else
            t.handle.set_flags(lt::torrent_flags::disable_pex);
        // Seeding or finished torrents get the seeding limit, all others the downloading limit.
        connectionLimitFor(t.handle, t.status.is_seeding || t.status.is_finished);
    }
}

void EngineSession::connectionLimitFor(const lt::torrent_handle& handle, bool seeding) const
{
    handle.set_max_connections(
        lt_convert::torrentConnectionLimit(seeding ? m_settings.maxConnectionsSeeding : m_settings.maxConnectionsDownloading));
}

void EngineSession::applyTorrentDefaults(lt::add_torrent_params& params) const
{
    if (m_settings.enablePex)
        params.flags &= ~lt::torrent_flags::disable_pex;
    else
        params.flags |= lt::torrent_flags::disable_pex;
    // New torrents start with the downloading limit; the finished alert later switches them to the
    // seeding limit.
    params.max_connections = lt_convert::torrentConnectionLimit(m_settings.maxConnectionsDownloading);
}

void EngineSession::restoreTorrents()
{
    ResumeStore::Loaded loaded = m_store.loadAll();
    for (ResumeStore::Entry& entry : loaded.entries) {
        lt::add_torrent_params& p = entry.params;
        const QString hash = hashOfParams(p);
        // The add is asynchronous, so the saved limits are kept by hash until add_torrent_alert
        // puts them into the cache. A hash found there also marks the torrent as restored, so no
        // "added" event is sent.
        m_restoring.insert(hash, {limitOf(p.download_limit), limitOf(p.upload_limit)});
        // A torrent saved as completed counts as already reported, so restoring it sends no
        // "finished" event.
        if (p.completed_time != 0)
            m_finishedReported.insert(hash);
        applyTorrentDefaults(p);
        boundTorrentLists(p);
        m_session->async_add_torrent(std::move(p));
    }
    for (ResumeStore::Damaged& damaged : loaded.damaged)
        restoreDamaged(damaged);
}

// A torrent whose resume data could not be read is never dropped silently:
// the user hears which one and why, and when its info section survived it
// comes back paused and is checked against the files on disk.
void EngineSession::restoreDamaged(ResumeStore::Damaged& damaged)
{
    // The location of the damaged file, quoted in either message below.
    const QString kept = damaged.movedTo.isEmpty()
        ? QCoreApplication::translate("EngineSession", "The damaged file could not be moved and stays in %1.")
              .arg(m_store.folder() + QStringLiteral("/resume"))
        : QCoreApplication::translate("EngineSession", "The damaged file was moved to %1.").arg(damaged.movedTo);
    // Without a salvaged info section only an error event is sent, and nothing is added.
    if (!damaged.salvaged) {
        m_events.push(QStringLiteral("error"), damaged.hash, {},
                      QCoreApplication::translate("EngineSession", "Could not restore torrent %1: %2. %3")
                          .arg(damaged.hash, damaged.reason, kept));
        return;
    }
    lt::add_torrent_params p = std::move(*damaged.salvaged);
    const QString name = lt_convert::text(p.ti->name());
    // Falls back to the Downloads folder, or to the home folder when there is none.
    if (!damaged.savePathKnown) {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        p.save_path = lt_convert::utf8(folder.isEmpty() ? QDir::homePath() : folder);
    }
    // Checked first (a paused torrent is never checked), then stopped.
    p.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
    p.flags |= lt::torrent_flags::stop_when_ready;
    applyTorrentDefaults(p);
    boundTorrentLists(p);
    // Marks the torrent as restored, with no limits, so its add_torrent_alert sends no "added"
    // event.
    m_restoring.insert(damaged.hash, {0, 0});
    m_session->async_add_torrent(std::move(p));
    m_events.push(QStringLiteral("error"), damaged.hash, name,
                  QCoreApplication::translate("EngineSession",
                                              "Its saved state was damaged (%1). It was restored paused from its "
                                              "own data and its files are being checked. %2")
                      .arg(damaged.reason, kept));
}

// The synchronous add lets a duplicate or any other failure reach the caller as EngineError. The
// limits are read before params is moved. The torrent is cached and saved right away. Its later
// add_torrent_alert finds it cached and only sends the "added" event, since it is not in
// m_restoring.
QString EngineSession::addTorrent(lt::add_torrent_params params)
{
    applyTorrentDefaults(params);
    const std::int64_t download = limitOf(params.download_limit);
    const std::int64_t upload = limitOf(params.upload_limit);
    lt::error_code ec;
    lt::torrent_handle handle = m_session->add_torrent(std::move(params), ec);
    if (ec) {
        if (ec == lt::errors::duplicate_torrent)
            throw EngineError(QStringLiteral("duplicate"), QStringLiteral("this torrent is already in the list"));
        throw EngineError(QStringLiteral("add_failed"), QStringLiteral("could not add the torrent: %1").arg(lt_convert::text(ec.message())));
    }
    auto& cached = m_cache.update(handle.status(kCacheFlags));
    m_cache.setLimits(cached.hash, download, upload);
    requestSave(handle);
    return cached.hash;
}

// The hash is trimmed and lowercased before lookup. not_found is thrown with no session, for an
// unknown hash, or for an invalid handle.
StatusCache::Torrent& EngineSession::torrent(const QString& hash)
{
    if (m_session) {
        if (StatusCache::Torrent* t = m_cache.find(hash.trimmed().toLower()); t && t->handle.is_valid())
            return *t;
    }
    throw EngineError(QStringLiteral("not_found"), QStringLiteral("torrent not found: %1").arg(hash));
}

void EngineSession::refresh(const lt::torrent_handle& handle)
{
    if (handle.is_valid())
        m_cache.update(handle.status(kCacheFlags));
}

void EngineSession::requestSave(const lt::torrent_handle& handle)
{
    // The result arrives as save_resume_data_alert, which writes it to the store.
    if (handle.is_valid())
        handle.save_resume_data(lt::torrent_handle::save_info_dict);
}

void EngineSession::saveDirty()
{
    // std::exchange empties m_dirty before the loop, and hashes no longer cached are skipped.
    for (const QString& hash : std::exchange(m_dirty, {}))
        if (const auto* t = m_cache.find(hash))
            requestSave(t->handle);
}

void EngineSession::setPeerBlocks(const std::map<lt::address, int>& verdicts)
{
    // Works before start as well: the filter is kept and start applies it.
    m_filter = m_policy->setVerdicts(verdicts);
    if (m_session)
        m_session->set_ip_filter(m_filter);
}

SessionStats EngineSession::stats()
{
    SessionStats s;
    const PeerPolicyCounts counts = m_policy->counts();
    s.slowPeersDropped = counts.slowPeersDropped;
    s.blockedSources = counts.blockedSources;
    s.blockedLeechers = counts.blockedLeechers;
    s.blockedDropped = counts.blockedDropped;
    s.blockedAddresses = counts.blockedAddresses;
    // The policy counts exist without a session; everything else needs one.
    if (!m_session)
        return s;
    // Counters hold the last session_stats_alert. An index of -1 or one out of range reads as 0.
    auto counter = [this](int index) -> std::int64_t {
        return index >= 0 && std::size_t(index) < m_counters.size() ? m_counters[std::size_t(index)] : 0;
    };
    s.dhtNodes = counter(m_dhtNodesIndex);
    s.listenPort = m_session->listen_port();
    s.isListening = m_session->is_listening();
    s.totalDownload = counter(m_recvPayloadIndex);
    s.totalUpload = counter(m_sentPayloadIndex);
    s.downloadRate = m_cache.downloadRate();
    s.uploadRate = m_cache.uploadRate();
    s.numTorrents = static_cast<std::int64_t>(m_cache.size());
    s.hasIncomingConnections = counter(m_incomingIndex) > 0;
    return s;
}

void EngineSession::pumpAlerts()
{
    if (!m_session)
        return;
    std::vector<lt::alert*> alerts;
    // The popped alert pointers stay valid only until the next pop, so each one is handled here at
    // once.
    m_session->pop_alerts(&alerts);
    for (lt::alert* a : alerts)
        handleAlert(a);
}

void EngineSession::handleAlert(lt::alert* a)
{
    if (auto* su = lt::alert_cast<lt::state_update_alert>(a)) {
        for (const lt::torrent_status& st : su->status) {
            const auto& t = m_cache.update(st);
            // need_save_resume marks the torrent for the next saveDirty.
            if (st.need_save_resume)
                m_dirty.insert(t.hash);
            // Wanting data again (new files chosen, failed recheck) re-arms the finished event.
            if (st.state == lt::torrent_status::downloading || st.state == lt::torrent_status::downloading_metadata)
                m_finishedReported.remove(t.hash);
        }
    } else if (auto* added = lt::alert_cast<lt::add_torrent_alert>(a)) {
        const QString hash = hashOfParams(added->params);
        const auto restoring = m_restoring.constFind(hash);
        const bool restored = restoring != m_restoring.cend();
        // Limits come from m_restoring for restored torrents, otherwise from the add parameters.
        const auto limits = restored ? *restoring : std::make_pair(limitOf(added->params.download_limit), limitOf(added->params.upload_limit));
        m_restoring.remove(hash);
        if (added->error) {
            m_events.push(QStringLiteral("error"), hash, lt_convert::text(added->params.name),
                          QStringLiteral("could not add the torrent: %1").arg(lt_convert::text(added->error.message())));
            return;
        }
        lt::torrent_status st;
        st.handle = added->handle;
        st.info_hashes = added->params.ti ? added->params.ti->info_hashes() : added->params.info_hashes;
        st.name = added->params.ti ? added->params.ti->name() : added->params.name;
        st.save_path = added->params.save_path;
        st.flags = added->params.flags;
        st.state = lt::torrent_status::checking_resume_data;
        st.added_time = added->params.added_time;
        st.completed_time = added->params.completed_time;
        st.has_metadata = added->params.ti != nullptr;
        // A provisional status in checking_resume_data is cached only when the torrent is not
        // there yet, so the entry from a synchronous addTorrent is not overwritten.
        if (!m_cache.find(hash)) {
            m_cache.update(st);
            m_cache.setLimits(hash, limits.first, limits.second);
        }
        if (!restored)
            m_events.push(QStringLiteral("added"), hash, lt_convert::text(st.name));
    } else if (auto* fin = lt::alert_cast<lt::torrent_finished_alert>(a)) {
        const QString hash = lt_convert::hashText(fin->handle.info_hashes());
        // Every finish switches to the seeding limit and saves, but the event is sent once per
        // hash until a return to downloading re-arms it.
        connectionLimitFor(fin->handle, true);
        requestSave(fin->handle);
        if (m_finishedReported.contains(hash))
            return;
        m_finishedReported.insert(hash);
        m_events.push(QStringLiteral("finished"), hash, lt_convert::text(fin->torrent_name()));
        if (!m_settings.moveCompletedPath.isEmpty()) {
            const StatusCache::Torrent* t = m_cache.find(hash);
            const QString target = QDir::cleanPath(m_settings.moveCompletedPath);
            // The storage moves only when the target differs from the current save path and the
            // target folder exists or could be created.
            if (t && QDir::cleanPath(lt_convert::text(t->status.save_path)) != target && QDir().mkpath(target))
                fin->handle.move_storage(lt_convert::utf8(target));
        }
    } else if (auto* removed = lt::alert_cast<lt::torrent_removed_alert>(a)) {
        const QString hash = lt_convert::hashText(removed->info_hashes);
        m_cache.remove(hash);
        // The resume file goes too, so a removed torrent is not restored at the next start.
        m_store.remove(hash);
        m_dirty.remove(hash);
        m_finishedReported.remove(hash);
        m_events.push(QStringLiteral("removed"), hash, lt_convert::text(removed->torrent_name()));
    } else if (auto* err = lt::alert_cast<lt::torrent_error_alert>(a)) {
        QString message = lt_convert::text(err->error.message());
        if (const char* file = err->filename(); file && *file)
            message += QStringLiteral(" (%1)").arg(QString::fromUtf8(file));
        m_events.push(QStringLiteral("error"), lt_convert::hashText(err->handle.info_hashes()),
                      lt_convert::text(err->torrent_name()), message);
    } else if (auto* lf = lt::alert_cast<lt::listen_failed_alert>(a)) {
        // address_in_use gets a short message naming the port; any other error keeps libtorrent's
        // text.
        m_lastListenError = lf->error == boost::system::errc::address_in_use
            ? QStringLiteral("port %1 is in use").arg(lf->port)
            : lt_convert::text(lf->message());
        m_events.push(QStringLiteral("listen_failed"), {}, {}, m_lastListenError);
    } else if (auto* saved = lt::alert_cast<lt::save_resume_data_alert>(a)) {
        const QString hash = lt_convert::hashText(saved->handle.info_hashes());
        // A torrent removed meanwhile is not written back.
        if (const StatusCache::Torrent* t = m_cache.find(hash))
            m_store.save(hash, saved->params, static_cast<int>(t->status.queue_position));
        // Cleared whether or not the data was written, so the shutdown loop stops waiting for this
        // torrent.
        m_pendingSaves.remove(hash);
    } else if (auto* failed = lt::alert_cast<lt::save_resume_data_failed_alert>(a)) {
        m_pendingSaves.remove(lt_convert::hashText(failed->handle.info_hashes()));
    } else if (auto* md = lt::alert_cast<lt::metadata_received_alert>(a)) {
        requestSave(md->handle);
        refresh(md->handle);
    } else if (auto* moved = lt::alert_cast<lt::storage_moved_alert>(a)) {
        requestSave(moved->handle);
        refresh(moved->handle);
    } else if (auto* changed = lt::alert_cast<lt::state_changed_alert>(a)) {
        // A torrent that goes back to downloading returns to the downloading connection limit.
        if (changed->state == lt::torrent_status::downloading)
            connectionLimitFor(changed->handle, false);
    } else if (auto* blocked = lt::alert_cast<lt::peer_blocked_alert>(a)) {
        if (blocked->reason == lt::peer_blocked_alert::ip_filter)
            m_policy->countFilteredConnection();
    } else if (auto* scraped = lt::alert_cast<lt::scrape_reply_alert>(a)) {
        m_cache.setSwarm(lt_convert::hashText(scraped->handle.info_hashes()), scraped->complete, scraped->incomplete);
    } else if (auto* stats = lt::alert_cast<lt::session_stats_alert>(a)) {
        const auto values = stats->counters();
        m_counters.assign(values.begin(), values.end());
    }
}

void EngineSession::shutdown()
{
    if (!m_session)
        return;
    // The timers stop first, so no periodic post or save runs during the final pass.
    m_updateTimer.stop();
    m_saveTimer.stop();
    // Fresh queue positions first: they are written with the resume data.
    m_session->post_torrent_updates(kCacheFlags);
    // One save is requested for each valid cached torrent, and its hash is kept until the save
    // alert or the save-failed alert removes it.
    m_pendingSaves.clear();
    for (const auto& t : m_cache.torrents()) {
        if (!t.handle.is_valid())
            continue;
        t.handle.save_resume_data(lt::torrent_handle::save_info_dict);
        m_pendingSaves.insert(t.hash);
    }
    const auto deadline = std::chrono::steady_clock::now() + kShutdownSaveTimeout;
    // Waits in steps of at most 200 ms until every save has answered or the 20 s deadline passes.
    // Example: with 3 saves requested and 2 answered, the loop keeps going until the third answers
    // or time runs out.
    while (!m_pendingSaves.isEmpty() && std::chrono::steady_clock::now() < deadline) {
        m_session->wait_for_alert(std::chrono::milliseconds(200));
        pumpAlerts();
    }
    // The DHT state is saved before the session is destroyed; the next start loads it into its
    // session parameters.
    m_store.saveSession(m_session->session_state(lt::session::save_dht_state));
    m_session->set_alert_notify({});
    m_session.reset();
    // All torrent bookkeeping is cleared with the session, so nothing from this run is left
    // behind.
    m_cache = StatusCache();
    m_dirty.clear();
    m_restoring.clear();
    m_finishedReported.clear();
}

} // namespace hl
