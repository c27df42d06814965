/*
 * Sums each torrent's traffic by peer country across successive peer snapshots for the life of the
 * process. A static map holds one tracker per info hash, and of() creates it on first use. update
 * turns each peer's cumulative byte counters into increments against that peer's previous reading,
 * and adds them to its country's totals. topSources and topLeechers then rank the countries by
 * those totals.
 */
#include "state/country_traffic.h"

#include "services/geoip/geoip_service.h"

#include <algorithm>
#include <map>
#include <memory>

namespace hl {

namespace {

std::map<QString, std::unique_ptr<CountryTracker>>& trackers()
{
    // A function-local static, so it is created on first use and lives until resetAll or process
    // exit.
    static std::map<QString, std::unique_ptr<CountryTracker>> byTorrent;
    return byTorrent;
}

// A counter that went back was restarted: all of it is new.
std::int64_t delta(std::int64_t now, std::int64_t before)
{
    // Example: before 800, now 500 counts 500 new bytes, not -300.
    return now >= before ? now - before : now;
}

QList<CountryTraffic> top(const QHash<QString, CountryTraffic>& countries, std::int64_t CountryTraffic::*field)
{
    QList<CountryTraffic> out;
    for (const CountryTraffic& c : countries) {
        // Countries with zero in the ranked field are left out, so fewer than kTopCount may come
        // back.
        if (c.*field > 0)
            out.append(c);
    }
    std::stable_sort(out.begin(), out.end(), [field](const CountryTraffic& a, const CountryTraffic& b) {
        if (a.*field != b.*field)
            return a.*field > b.*field;
        // Equal totals fall back to the country code, so the ranking does not depend on hash
        // order.
        return a.code < b.code;
    });
    if (out.size() > CountryTracker::kTopCount)
        out.resize(CountryTracker::kTopCount);
    return out;
}

} // namespace

CountryTracker& CountryTracker::of(const QString& infoHash)
{
    // operator[] inserts an empty slot for a new hash, which is filled here. The returned
    // reference stays usable until resetAll destroys the tracker.
    std::unique_ptr<CountryTracker>& slot = trackers()[infoHash];
    if (!slot)
        slot = std::make_unique<CountryTracker>();
    return *slot;
}

void CountryTracker::resetAll()
{
    trackers().clear();
}

void CountryTracker::update(const QList<PeerEntry>& peers, GeoIpService& geo)
{
    // The first call always runs, even with an empty list. An identical snapshot after that is
    // skipped, so its counters are not summed twice.
    if (m_processed && peers == m_lastPeers)
        return;
    m_processed = true;
    m_lastPeers = peers;
    // Countries absent from this snapshot keep their totals and peaks but show zero current peers.
    for (CountryTraffic& c : m_countries)
        c.peersNow = 0;
    QHash<QString, QPair<std::int64_t, std::int64_t>> rates; // code → (down, up) this pass
    for (const PeerEntry& peer : peers) {
        const std::optional<GeoLocation> where = geo.lookup(peer.ip);
        if (!where || where->isLocal || where->countryCode.isEmpty())
            continue;
        const QString code = where->countryCode.toUpper();
        CountryTraffic& traffic = m_countries[code];
        if (traffic.code.isEmpty()) {
            traffic.code = code;
            traffic.name = where->country;
        }
        const QString key = QStringLiteral("%1:%2").arg(peer.ip).arg(peer.port);
        // A peer seen for the first time has a (0, 0) baseline, so all bytes it has already
        // exchanged count.
        const QPair<std::int64_t, std::int64_t> before = m_lastByPeer.value(key, {0, 0});
        traffic.downloaded += delta(peer.downloaded, before.first);
        traffic.uploaded += delta(peer.uploaded, before.second);
        m_lastByPeer.insert(key, {peer.downloaded, peer.uploaded});
        ++traffic.peersNow;
        traffic.ips.insert(peer.ip);
        // The rates are summed per country for this snapshot only. The peaks below are the highest
        // such sums, not the highest single-peer speed.
        QPair<std::int64_t, std::int64_t>& sum = rates[code];
        sum.first += peer.downSpeed;
        sum.second += peer.upSpeed;
    }
    for (auto it = rates.cbegin(); it != rates.cend(); ++it) {
        CountryTraffic& traffic = m_countries[it.key()];
        traffic.peakDown = std::max(traffic.peakDown, it.value().first);
        traffic.peakUp = std::max(traffic.peakUp, it.value().second);
    }
}

QList<CountryTraffic> CountryTracker::topSources() const
{
    return top(m_countries, &CountryTraffic::downloaded);
}

QList<CountryTraffic> CountryTracker::topLeechers() const
{
    return top(m_countries, &CountryTraffic::uploaded);
}

} // namespace hl
