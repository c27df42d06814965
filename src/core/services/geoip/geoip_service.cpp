/*
 * Places peer addresses through a replaceable GeoSource and, for the online kind, queues unknown
 * public addresses in m_pending, sends them in timed batches and keeps the answers in m_cache.
 * lookup answers synchronously from the private-address rule, the local source or the cache;
 * scheduleBatch records a due time that the single-shot batch timer, or a test calling
 * runBatchIfDue, acts on. runBatch moves addresses from pending to in flight and, on failure,
 * back. Answers arm a delayed save through AtomicFileWriter. Coroutines hold their own shared_ptr
 * to the source and a QPointer to the service, so replacement or destruction during an await is
 * survived.
 */
#include "services/geoip/geoip_service.h"

#include "services/geoip/ip_address.h"
#include "services/geoip/mmdb_geo_source.h"
#include "state/error_text.h"

#include <QDebug>
#include <QFuture>
#include <QPointer>
#include <QSet>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>
#include <limits>

namespace hl {

namespace {

std::int64_t millisOf(std::chrono::milliseconds duration)
{
    return duration.count();
}

int timerDelay(std::int64_t ms)
{
    return int(std::clamp<std::int64_t>(ms, 0, std::numeric_limits<int>::max()));
}

} // namespace

GeoIpService::GeoIpService(QString directory, GeoIpOptions options, QObject* parent)
    : QObject(parent),
      m_directory(std::move(directory)),
      m_clock(options.clock ? std::move(options.clock) : systemClock()),
      m_startTimers(options.startTimers),
      m_locateLoopback(options.locateLoopback),
      m_onlineOptions(options.onlineOptions),
      m_kind(options.source),
      m_databasePath(std::move(options.databasePath)),
      m_serviceUrl(std::move(options.serviceUrl))
{
    // Both timers fire once; the due checks re-arm them when the clock says it is still early.
    m_batchTimer.setSingleShot(true);
    m_saveTimer.setSingleShot(true);
    connect(&m_batchTimer, &QTimer::timeout, this, [this] { detach(runBatchIfDue()); });
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { detach(saveIfDue()); });
    rebuildSource();
}

GeoIpService::~GeoIpService() = default;

QString GeoIpService::cacheFile() const
{
    return m_directory + QLatin1Char('/') + QLatin1String(geoip_cache_file::kFileName);
}

bool GeoIpService::isPrivate(QStringView ip)
{
    return ip_rules::isPrivate(ip);
}

// --- the source

void GeoIpService::rebuildSource()
{
    switch (m_kind) {
    case GeoSourceKind::offline:
        takeSource(std::make_shared<MmdbGeoSource>(m_databasePath));
        break;
    case GeoSourceKind::online:
        takeSource(std::make_shared<OnlineGeoSource>(m_serviceUrl, m_onlineOptions));
        break;
    case GeoSourceKind::off:
        takeSource(nullptr);
        break;
    }
}

void GeoIpService::takeSource(std::shared_ptr<GeoSource> source)
{
    if (m_source)
        m_source->close();
    m_source = std::move(source);
    // The kind follows the source actually in place, so useSource with another kind of source, or
    // with null, changes the kind too.
    m_kind = m_source ? m_source->kind() : GeoSourceKind::off;
    if (m_source && m_countryPosition)
        m_source->setCountryPosition(m_countryPosition);
    if (!asksOnline()) {
        // Nothing queued may leave once the source no longer asks online.
        m_pending.clear();
        m_batchDueMs.reset();
        m_batchTimer.stop();
    }
    // A self lookup that has produced no location may be asked again of the new source; a found
    // location is kept.
    if (!m_selfLocation)
        m_selfRequested = false;
}

bool GeoIpService::asksOnline() const
{
    // A source that reports an error counts as not online: nothing is queued for it or sent.
    return m_kind == GeoSourceKind::online && m_source && m_source->error().isEmpty();
}

void GeoIpService::setSourceKind(GeoSourceKind kind)
{
    // Setting the current kind again does nothing while a source is in place, or when the kind is
    // off.
    if (kind == m_kind && (m_source || kind == GeoSourceKind::off))
        return;
    m_kind = kind;
    rebuildSource();
    emit changed();
}

void GeoIpService::setDatabasePath(const QString& path)
{
    if (path == m_databasePath)
        return;
    m_databasePath = path;
    // The path matters only to the offline source; with another kind it is only remembered for a
    // later switch.
    if (m_kind == GeoSourceKind::offline) {
        rebuildSource();
        emit changed();
    }
}

void GeoIpService::setServiceUrl(const QUrl& url)
{
    if (url == m_serviceUrl)
        return;
    m_serviceUrl = url;
    if (m_kind == GeoSourceKind::online) {
        rebuildSource();
        emit changed();
    }
}

void GeoIpService::useSource(std::shared_ptr<GeoSource> source)
{
    takeSource(std::move(source));
    emit changed();
}

QString GeoIpService::sourceDescription() const
{
    return m_source ? m_source->description() : QString();
}

QString GeoIpService::sourceError() const
{
    return m_source ? m_source->error() : QString();
}

void GeoIpService::setCountryPosition(CountryPosition position)
{
    m_countryPosition = std::move(position);
    if (m_source)
        m_source->setCountryPosition(m_countryPosition);
}

// --- flags

void GeoIpService::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // Addresses queued while nobody wanted them go out once someone does.
    if (wantsPlaces() && !m_pending.isEmpty())
        scheduleBatch();
}

void GeoIpService::setForBlocking(bool forBlocking)
{
    m_forBlocking = forBlocking;
    if (wantsPlaces() && !m_pending.isEmpty())
        scheduleBatch();
}

// --- lookups

std::optional<GeoLocation> GeoIpService::lookup(const QString& ip)
{
    const std::optional<IpAddress> address = IpAddress::parse(ip);
    // Text that is no address is placed on the local network rather than returned as unknown.
    if (!address)
        return GeoLocation::localNetwork();
    if (ip_rules::isPrivate(*address)) {
        // Only IPv4 127.x.x.x, with locateLoopback and the offline source, is tried in the
        // database; when not found it still falls back to the local network.
        if (m_locateLoopback && m_kind == GeoSourceKind::offline && m_source && !address->v6
            && address->bytes[0] == 127)
            if (std::optional<GeoLocation> placed = m_source->locate(*address))
                return placed;
        return GeoLocation::localNetwork();
    }
    switch (m_kind) {
    case GeoSourceKind::off:
        return std::nullopt;
    case GeoSourceKind::offline:
        return m_source ? m_source->locate(*address) : std::nullopt;
    case GeoSourceKind::online:
        break;
    }
    // A cached answer may be empty: an unplaceable address returns nothing and is not asked for
    // again.
    if (const auto cached = m_cache.constFind(ip); cached != m_cache.cend())
        return cached->location;
    // Addresses in flight are not queued again, and a batch is scheduled only when the insert
    // succeeds.
    if (wantsPlaces() && asksOnline() && !m_inFlight.contains(ip) && m_pending.insert(ip))
        scheduleBatch();
    return std::nullopt;
}

// --- batches

void GeoIpService::scheduleBatch()
{
    // One batch is scheduled at a time; while one is due, new addresses only join m_pending.
    if (m_batchDueMs || m_disposed || !asksOnline())
        return;
    const std::int64_t now = nowMs();
    // With m_notBeforeMs 10,000 and now 10,400 the delay is 1,500 − 400 = 1,100 ms; after a rate
    // limit m_notBeforeMs is 60 s ahead, giving 61,500 ms.
    const std::int64_t delay = std::max<std::int64_t>(0, millisOf(kBatchSpacing) - (now - m_notBeforeMs));
    m_batchDueMs = now + delay;
    if (m_startTimers)
        m_batchTimer.start(timerDelay(delay));
}

std::optional<QDateTime> GeoIpService::batchDueAt() const
{
    if (!m_batchDueMs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*m_batchDueMs);
}

QCoro::Task<void> GeoIpService::runBatchIfDue()
{
    if (!m_batchDueMs || m_disposed)
        co_return;
    // When the timer fires before the due time by the clock, it is re-armed for the remainder.
    const std::int64_t remaining = *m_batchDueMs - nowMs();
    if (remaining > 0) {
        if (m_startTimers)
            m_batchTimer.start(timerDelay(remaining));
        co_return;
    }
    co_await runBatch();
}

QCoro::Task<void> GeoIpService::runBatch()
{
    // Cleared first so the scheduleBatch at the end, or a lookup during the await, can schedule
    // the next batch.
    m_batchDueMs.reset();
    m_batchTimer.stop();
    if (m_pending.isEmpty() || !wantsPlaces() || !asksOnline())
        co_return; // what is queued stays queued

    // At most kBatchSize addresses are taken from the front of the set: with 250 queued, 100 go
    // now and 150 stay.
    const QList<QString> batch = m_pending.values().first(std::min<qsizetype>(kBatchSize, m_pending.size()));
    const QSet<QString> inBatch(batch.cbegin(), batch.cend());
    m_pending.retain([&](const QString& ip) { return !inBatch.contains(ip); });
    for (const QString& ip : batch)
        m_inFlight.insert(ip);
    // Spacing counts from when a batch leaves, not from when its answer arrives.
    m_notBeforeMs = nowMs();

    // The source lives until its answer is in, even if it is replaced meanwhile.
    std::shared_ptr<GeoSource> source = m_source;
    QPointer<GeoIpService> self(this);
    const GeoBatchAnswer answer = co_await source->locateBatch(batch);
    // The service was destroyed during the await; no member may be touched.
    if (!self)
        co_return;

    const std::int64_t now = nowMs();
    bool failed = true;
    switch (answer.outcome) {
    case GeoBatchAnswer::Outcome::answered:
        // Addresses the answer does not mention are not cached; they leave in-flight below and are
        // queued again on their next lookup.
        for (const auto& [ip, location] : answer.places)
            m_cache.insert(ip, CachedPlace{location, now});
        armSave();
        failed = false;
        break;
    case GeoBatchAnswer::Outcome::rateLimited:
        m_notBeforeMs = now + millisOf(kRateLimitPause);
        qDebug().noquote() << QStringLiteral("GeoIP lookup failed: HTTP 429");
        break;
    case GeoBatchAnswer::Outcome::failed:
        qDebug().noquote() << QStringLiteral("GeoIP lookup failed: %1").arg(answer.diagnostic);
        break;
    }

    m_inFlight.retain([&](const QString& ip) { return !inBatch.contains(ip); });
    // A failed batch is requeued, minus addresses answered meanwhile, only while the source still
    // asks online; after a rate limit the later pause wins, 60 s over 30 s.
    if (failed) {
        if (asksOnline())
            for (const QString& ip : batch)
                if (!m_cache.contains(ip))
                    m_pending.insert(ip);
        m_notBeforeMs = std::max(m_notBeforeMs, now + millisOf(kFailurePause));
    }
    emit changed();
    if (!m_pending.isEmpty())
        scheduleBatch();
}

// --- own location

void GeoIpService::ensureSelf()
{
    const bool offline = m_kind == GeoSourceKind::offline && m_source && m_source->error().isEmpty();
    // Unlike the header's note, a usable offline source is asked too.
    if (!m_enabled || m_selfRequested || m_disposed || !(asksOnline() || offline))
        return;
    // Set before the lookup starts so repeated calls start it once; only a failed answer clears it
    // again.
    m_selfRequested = true;
    detach(locateSelf(m_source));
}

QCoro::Task<void> GeoIpService::locateSelf(std::shared_ptr<GeoSource> source)
{
    QPointer<GeoIpService> self(this);
    m_selfRunning = true;
    const GeoSelfAnswer answer = co_await source->locateSelf();
    if (!self)
        co_return;
    m_selfRunning = false;
    switch (answer.outcome) {
    case GeoSelfAnswer::Outcome::located:
        m_selfLocation = answer.location;
        emit changed();
        break;
    case GeoSelfAnswer::Outcome::refused:
        qDebug().noquote() << QStringLiteral("Own location not given: %1").arg(answer.diagnostic);
        break;
    case GeoSelfAnswer::Outcome::failed:
        qDebug().noquote() << QStringLiteral("Own location lookup failed: %1").arg(answer.diagnostic);
        m_selfRequested = false; // the next drawing of the map tries again
        break;
    }
}

// --- the cache file

QCoro::Task<void> GeoIpService::load()
{
    if (m_loaded)
        co_return;
    // Set before awaiting, so a second call during the read starts no other read.
    m_loaded = true;
    QPointer<GeoIpService> self(this);
    // The file is read and decoded on a worker thread; the age cut-off uses the time taken here.
    QFuture<GeoCache> reading = QtConcurrent::run(geoip_cache_file::read, cacheFile(), nowMs());
    GeoCache loaded = co_await reading;
    if (!self)
        co_return;
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        if (!m_cache.contains(it.key()))
            m_cache.insert(it.key(), it.value());
    emit changed();
}

void GeoIpService::armSave()
{
    if (m_disposed)
        return;
    // A burst of batches is written once, a while after the last of them.
    m_saveDueMs = nowMs() + millisOf(kSaveDelay);
    if (m_startTimers)
        m_saveTimer.start(timerDelay(millisOf(kSaveDelay)));
}

std::optional<QDateTime> GeoIpService::saveDueAt() const
{
    if (!m_saveDueMs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*m_saveDueMs);
}

QCoro::Task<void> GeoIpService::saveIfDue()
{
    if (!m_saveDueMs || m_disposed)
        co_return;
    const std::int64_t remaining = *m_saveDueMs - nowMs();
    if (remaining > 0) {
        if (m_startTimers)
            m_saveTimer.start(timerDelay(remaining));
        co_return;
    }
    // Cleared before writing, so an armSave during the write schedules another save.
    m_saveDueMs.reset();
    co_await save();
}

QCoro::Task<void> GeoIpService::save()
{
    // The producer holds its own copy of the cache, so answers arriving during the write do not
    // change what is encoded.
    AtomicFileWriter::Producer produce = [cache = m_cache] { return geoip_cache_file::encode(cache); };
    try {
        co_await m_writer.write(cacheFile(), std::move(produce));
    } catch (const StoreWriteError&) {
        // The cache lives on in memory; the next batch saves again.
    }
}

void GeoIpService::dispose()
{
    // Afterwards scheduleBatch, armSave and both due checks do nothing; a batch still awaiting
    // stores its answer but starts no save or batch.
    m_disposed = true;
    m_batchTimer.stop();
    m_saveTimer.stop();
    m_batchDueMs.reset();
    m_saveDueMs.reset();
    if (m_source)
        m_source->close();
}

} // namespace hl
