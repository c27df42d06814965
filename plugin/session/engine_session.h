#pragma once

#include "engine/engine_models.h"
#include "plugin/engine_plugin_options.h"
#include "plugin/policy/peer_policy.h"
#include "plugin/session/event_queue.h"
#include "plugin/session/resume_store.h"
#include "plugin/session/status_cache.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/session.hpp>

#include <QObject>
#include <QSet>
#include <QTimer>

#include <memory>
#include <vector>

namespace hl {

// The libtorrent session and everything that lives as long as it: the status
// cache, the event queue, the state folder and the peer policy. Lives on the
// plug-in's worker thread; libtorrent's alerts are pumped there.
class EngineSession final : public QObject {
    Q_OBJECT
public:
    // Status fields the cache keeps.
    static const lt::status_flags_t kCacheFlags;

    explicit EngineSession(EnginePluginOptions options, QObject* parent = nullptr);
    ~EngineSession() override;

    // Opens the session on the state folder and restores its torrents.
    // Throws EngineError when the folder cannot be written or no listen
    // socket could be opened (the session stays up in the latter case).
    void start(const EngineSettings& settings, const QString& stateDir);
    void applySettings(const EngineSettings& settings);
    // Saves every torrent's resume data and the session state, then closes.
    void shutdown();
    bool running() const { return m_session != nullptr; }

    lt::session& session() { return *m_session; }
    StatusCache& cache() { return m_cache; }
    EventQueue& events() { return m_events; }
    PeerPolicy& policy() { return *m_policy; }
    const EngineSettings& settings() const { return m_settings; }
    const EnginePluginOptions& options() const { return m_options; }

    // The cached torrent; throws EngineError "torrent not found: <hash>".
    StatusCache::Torrent& torrent(const QString& hash);
    // Re-reads one torrent's status now (after a command changed it).
    void refresh(const lt::torrent_handle& handle);
    // Adds a torrent now (the user's add); throws EngineError on failure.
    QString addTorrent(lt::add_torrent_params params);
    // Asks libtorrent for the torrent's resume data; written when it arrives.
    void requestSave(const lt::torrent_handle& handle);
    // Flags every torrent gets on add (PeX off when the settings say so).
    void applyTorrentDefaults(lt::add_torrent_params& params) const;

    void setPeerBlocks(const std::map<lt::address, int>& verdicts);
    SessionStats stats();

    void pumpAlerts();

private:
    void restoreTorrents();
    void restoreDamaged(ResumeStore::Damaged& damaged);
    void handleAlert(lt::alert* alert);
    void applyPerTorrentSettings();
    void connectionLimitFor(const lt::torrent_handle& handle, bool seeding) const;
    void saveDirty();
    void checkListening(const QString& context);

    EnginePluginOptions m_options;
    EngineSettings m_settings;
    std::unique_ptr<lt::session> m_session;
    std::shared_ptr<PeerPolicy> m_policy;
    lt::ip_filter m_filter;
    ResumeStore m_store;
    StatusCache m_cache;
    EventQueue m_events;
    QTimer m_updateTimer;
    QTimer m_saveTimer;
    QSet<QString> m_dirty;
    // Torrents being restored, with the limits their resume data holds.
    QHash<QString, std::pair<std::int64_t, std::int64_t>> m_restoring;
    QSet<QString> m_finishedReported;
    QSet<QString> m_pendingSaves;
    QString m_lastListenError;
    std::vector<std::int64_t> m_counters;
    int m_dhtNodesIndex = -1;
    int m_recvPayloadIndex = -1;
    int m_sentPayloadIndex = -1;
    int m_incomingIndex = -1;
};

} // namespace hl
