#pragma once

#include "models/geo_location.h"
#include "services/atomic_file_writer.h"
#include "services/geoip/geo_source.h"
#include "services/geoip/geoip_cache_file.h"
#include "services/geoip/online_geo_source.h"
#include "state/ordered_set.h"
#include "utils/clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace hl {

struct GeoIpOptions {
    Clock clock = systemClock();
    // Off in tests, which run batches and saves by hand at moments of their clock.
    bool startTimers = true;
    // The source to start with and where its data comes from.
    GeoSourceKind source = GeoSourceKind::online;
    QString databasePath;
    QUrl serviceUrl = OnlineGeoSource::defaultServiceUrl();
    OnlineGeoOptions onlineOptions;
    // For test set-ups whose peers sit at 127.0.0.x: with the offline source,
    // loopback IPv4 addresses are looked up in the database before they are
    // taken for the local network. Nothing is sent either way.
    bool locateLoopback = false;
};

// Places peer addresses on the globe. Answers every lookup at once from
// memory. With the online source, unknown public addresses are queued and
// asked for in batches (at most 100, at least 1.5 s apart, pausing after
// rate limits and failures) and every answer, unplaceable addresses
// included, is kept for 30 days in "geoip_cache.json". With the offline
// source, a database on this machine answers and nothing is sent anywhere;
// with the source off, only the local network is placed.
class GeoIpService : public QObject {
    Q_OBJECT
public:
    static constexpr int kBatchSize = 100;
    static constexpr std::chrono::milliseconds kBatchSpacing{1500};
    static constexpr std::chrono::seconds kRateLimitPause{60};
    static constexpr std::chrono::seconds kFailurePause{30};
    static constexpr std::chrono::seconds kSaveDelay{10};

    explicit GeoIpService(QString directory, GeoIpOptions options = {}, QObject* parent = nullptr);
    ~GeoIpService() override;

    // Reads the cache file, once; answers that arrived meanwhile win.
    QCoro::Task<void> load();
    // The place of an address, at once and without I/O: the local-network
    // location for a private address, else what the source knows; nothing
    // when it is not known (yet). With the online source an unknown address
    // is queued when geolocation or blocking wants it.
    std::optional<GeoLocation> lookup(const QString& ip);
    static bool isPrivate(QStringView ip);
    // Starts the one-time lookup of the user's own place (online source only:
    // the offline and off sources send nothing).
    void ensureSelf();
    // Stops both timers and closes the web client; answers still on their
    // way are kept but start nothing.
    void dispose();

    // --- the source
    GeoSourceKind sourceKind() const { return m_kind; }
    void setSourceKind(GeoSourceKind kind);
    const QString& databasePath() const { return m_databasePath; }
    void setDatabasePath(const QString& path);
    const QUrl& serviceUrl() const { return m_serviceUrl; }
    void setServiceUrl(const QUrl& url);
    // Puts a ready source in place (tests use scripted ones).
    void useSource(std::shared_ptr<GeoSource> source);
    // The service's host or the database's path; empty when off.
    QString sourceDescription() const;
    // Why the source cannot answer, for the user; empty when it can.
    QString sourceError() const;
    // Where a country-only answer is placed (set from the world data).
    void setCountryPosition(CountryPosition position);

    // --- state
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool forBlocking() const { return m_forBlocking; }
    void setForBlocking(bool forBlocking);
    const std::optional<GeoLocation>& selfLocation() const { return m_selfLocation; }
    bool selfLookupRunning() const { return m_selfRunning; }
    const OrderedSet& pending() const { return m_pending; }
    const OrderedSet& inFlight() const { return m_inFlight; }
    // Queued or asked for and not answered yet.
    bool isLocating(const QString& ip) const { return m_pending.contains(ip) || m_inFlight.contains(ip); }
    const GeoCache& cache() const { return m_cache; }
    QString cacheFile() const;

    // --- the parts the timers drive; public so tests and benchmarks can run
    // them at moments of their own clock
    // When the next batch may start; none when no batch is scheduled.
    std::optional<QDateTime> batchDueAt() const;
    // Runs the scheduled batch once its time has come by the clock;
    // completes when its answer is in.
    QCoro::Task<void> runBatchIfDue();
    std::optional<QDateTime> saveDueAt() const;
    // Writes the cache file once its time has come by the clock.
    QCoro::Task<void> saveIfDue();

signals:
    void changed();

private:
    std::int64_t nowMs() const { return m_clock().toMSecsSinceEpoch(); }
    bool wantsPlaces() const { return m_enabled || m_forBlocking; }
    bool asksOnline() const;
    void rebuildSource();
    void takeSource(std::shared_ptr<GeoSource> source);
    void scheduleBatch();
    void armSave();
    QCoro::Task<void> runBatch();
    QCoro::Task<void> locateSelf(std::shared_ptr<GeoSource> source);
    QCoro::Task<void> save();

    QString m_directory;
    Clock m_clock;
    bool m_startTimers;
    bool m_locateLoopback;
    OnlineGeoOptions m_onlineOptions;

    GeoSourceKind m_kind;
    QString m_databasePath;
    QUrl m_serviceUrl;
    CountryPosition m_countryPosition;
    std::shared_ptr<GeoSource> m_source;

    bool m_enabled = true;
    bool m_forBlocking = false;
    bool m_loaded = false;
    bool m_disposed = false;
    GeoCache m_cache;
    OrderedSet m_pending;
    OrderedSet m_inFlight;
    std::int64_t m_notBeforeMs = 0;
    std::optional<std::int64_t> m_batchDueMs;
    std::optional<std::int64_t> m_saveDueMs;
    QTimer m_batchTimer;
    QTimer m_saveTimer;
    std::optional<GeoLocation> m_selfLocation;
    bool m_selfRequested = false;
    bool m_selfRunning = false;
    AtomicFileWriter m_writer;
};

} // namespace hl
