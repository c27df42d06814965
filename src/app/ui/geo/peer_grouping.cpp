/*
 * Turns located peers into map groups and derives the land-tint shares and lookups from them.
 * groupPeers calls the locator once per peer, files each peer into a group by key and sorts the
 * groups largest first; the other functions read those groups.
 */
#include "app/ui/geo/peer_grouping.h"

#include <algorithm>

namespace hl {

QList<PeerGroup> groupPeers(const QList<PeerEntry>& peers, MapLevel level, const PeerLocator& locate)
{
    QList<PeerGroup> groups;
    QHash<QString, qsizetype> indexByKey;
    for (const PeerEntry& peer : peers) {
        const std::optional<GeoLocation> place = locate(peer.ip);
        // Peers without a place, or whose place is marked local, are left off the map.
        if (!place || place->isLocal)
            continue;
        const QString where = place->city.isEmpty() ? place->country : place->city;
        QString key;
        QString label;
        if (level == MapLevel::Country) {
            key = place->countryCode;
            label = place->country;
        } else {
            key = place->countryCode + QLatin1Char('|') + where;
            label = where + QStringLiteral(", ") + place->countryCode;
        }
        auto found = indexByKey.constFind(key);
        if (found == indexByKey.cend()) {
            // The index map gives each key its position in groups, fixed by where the key was
            // first seen.
            found = indexByKey.insert(key, groups.size());
            groups.append(PeerGroup{key, label, place->countryCode, {}, 0.0, 0.0});
        }
        PeerGroup& group = groups[*found];
        group.peers.append(peer);
        group.latSum += place->lat;
        // Coordinates are summed so PeerGroup::lat() and lon() can give the mean.
        group.lonSum += place->lon;
    }
    // The stable sort keeps first-seen order among groups of equal size.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const PeerGroup& a, const PeerGroup& b) { return a.peers.size() > b.peers.size(); });
    return groups;
}

int locatedPeerCount(const QList<PeerGroup>& groups)
{
    int count = 0;
    for (const PeerGroup& group : groups)
        count += int(group.peers.size());
    return count;
}

QHash<QString, double> countryShares(const QList<PeerGroup>& groups)
{
    // Starting at 1 keeps the divisor from being zero.
    qsizetype largest = 1;
    for (const PeerGroup& group : groups)
        largest = std::max(largest, group.peers.size());
    QHash<QString, double> shares;
    for (const PeerGroup& group : groups) {
        const double share = double(group.peers.size()) / double(largest);
        double& current = shares[group.countryCode];
        // At city level several groups share a country, and the largest wins: with 10 as the
        // overall largest, cities of 4 and 2 give that country 0.4.
        current = std::max(current, share);
    }
    return shares;
}

const PeerGroup* findGroup(const QList<PeerGroup>& groups, const QString& key)
{
    if (key.isEmpty())
        return nullptr;
    for (const PeerGroup& group : groups)
        if (group.key == key)
            return &group;
    return nullptr;
}

} // namespace hl
