#pragma once

#include "app/ui/geo/peer_group.h"
#include "app/ui/geo/world_map.h"
#include "engine/engine_models.h"
#include "models/geo_location.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace hl {

using PeerLocator = std::function<std::optional<GeoLocation>(const QString& ip)>;

// The peers with a known, non-local place, grouped by country (key: the
// country code, label: the country) or by city (key: "{code}|{place}",
// label: "{place}, {code}", where the place is the city or, without one,
// the country). Largest group first.
QList<PeerGroup> groupPeers(const QList<PeerEntry>& peers, MapLevel level, const PeerLocator& locate);

// How many peers the groups hold.
int locatedPeerCount(const QList<PeerGroup>& groups);

// Each country's share of the land tint: its largest group relative to the
// largest group of all (0 … 1).
QHash<QString, double> countryShares(const QList<PeerGroup>& groups);

// The first group with the key, or null.
const PeerGroup* findGroup(const QList<PeerGroup>& groups, const QString& key);

} // namespace hl
