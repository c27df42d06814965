#pragma once

#include "engine/engine_models.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>

namespace hl {

class GeoIpService;

// What one torrent exchanged with the peers of one country this run.
struct CountryTraffic {
    QString code;
    QString name;
    std::int64_t downloaded = 0;
    std::int64_t uploaded = 0;
    std::int64_t peakDown = 0; // the highest per-country sum of peer rates seen
    std::int64_t peakUp = 0;
    int peersNow = 0;
    QSet<QString> ips; // every address seen from the country
};

// Adds up one torrent's traffic by country from its successive peer lists.
// Kept per torrent for the whole run (not stored).
class CountryTracker {
public:
    static constexpr int kTopCount = 5;

    // The torrent's tracker, made on first use.
    static CountryTracker& of(const QString& infoHash);
    // Forgets every torrent's tracker (tests).
    static void resetAll();

    // Takes in a new peer list; the same list again changes nothing. Peers
    // that cannot be placed yet, or are on the local network, are left out.
    void update(const QList<PeerEntry>& peers, GeoIpService& geo);

    const QHash<QString, CountryTraffic>& countries() const { return m_countries; }
    // Countries with traffic, most first, at most five.
    QList<CountryTraffic> topSources() const;
    QList<CountryTraffic> topLeechers() const;

private:
    QHash<QString, CountryTraffic> m_countries;
    QHash<QString, QPair<std::int64_t, std::int64_t>> m_lastByPeer; // "{ip}:{port}" → (downloaded, uploaded)
    QList<PeerEntry> m_lastPeers;
    bool m_processed = false;
};

} // namespace hl
