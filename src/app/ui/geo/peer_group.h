#pragma once

#include "engine/engine_models.h"

#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>

namespace hl {

// The peers of one country (or one city) on the peer map: one bubble.
struct PeerGroup {
    QString key;   // the country code, or "{code}|{place}" for a city
    QString label; // what the user reads
    QString countryCode;
    QList<PeerEntry> peers;
    double latSum = 0.0;
    double lonSum = 0.0;

    double lat() const { return peers.isEmpty() ? 0.0 : latSum / double(peers.size()); }
    double lon() const { return peers.isEmpty() ? 0.0 : lonSum / double(peers.size()); }
    std::int64_t down() const;
    std::int64_t up() const;
};

// Grey when idle, orange when uploading to the group more than downloading
// from it, else blue.
QColor peerGroupColor(const PeerGroup& group);

} // namespace hl
