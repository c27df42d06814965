/*
 * Covers four things: grouping peers into map groups by country or by city, the colours and
 * country shares derived from those groups, and the canvas hit test that picks the bubble under a
 * point. A locator callback turns each peer's IP into an optional location. Peers with no
 * location, or placed on the local network, are left out of every group and of the located count.
 */
#include "app/ui/geo/peer_grouping.h"
#include "app/ui/geo/peer_map_canvas.h"
#include "app/ui/geo/map_projection.h"

#include <gtest/gtest.h>

using namespace hl;

namespace {

// Only the IP and speeds vary; the port is fixed at one value.
PeerEntry peer(const QString& ip, std::int64_t down = 0, std::int64_t up = 0)
{
    PeerEntry p;
    p.ip = ip;
    p.port = 6881;
    p.downSpeed = down;
    p.upSpeed = up;
    return p;
}

GeoLocation place(const char* code, const char* country, const char* city, double lat, double lon)
{
    // Code, country and city come from UTF-8 literals; note that latitude comes before longitude
    // in this helper.
    return GeoLocation{QString::fromUtf8(code), QString::fromUtf8(country), QString::fromUtf8(city), lat, lon, false};
}

// Three peers in Paris, one in Lyon, one in a French place without a city,
// one on the local network and one not placed yet.
struct Scene {
    QList<PeerEntry> peers{peer("1.0.0.1", 100, 0), peer("1.0.0.2", 0, 50), peer("1.0.0.3"),
                           peer("1.0.0.4", 0, 300), peer("1.0.0.5"), peer("10.0.0.9", 999, 999),
                           peer("1.0.0.6", 999, 999)};
    QHash<QString, GeoLocation> places{
        {"1.0.0.1", place("FR", "France", "Paris", 48.0, 2.0)},
        {"1.0.0.2", place("FR", "France", "Paris", 49.0, 3.0)},
        {"1.0.0.3", place("FR", "France", "Paris", 50.0, 1.0)},
        {"1.0.0.4", place("FR", "France", "Lyon", 45.0, 5.0)},
        {"1.0.0.5", place("FR", "France", "", 46.0, 2.0)},
        {"10.0.0.9", GeoLocation::localNetwork()},
    };
    PeerLocator locate() const
    {
        // Unknown IPs yield nullopt, which the grouping treats as a peer not placed yet.
        return [this](const QString& ip) -> std::optional<GeoLocation> {
            const auto it = places.constFind(ip);
            return it == places.cend() ? std::nullopt : std::optional<GeoLocation>(*it);
        };
    }
};

TEST(PeerGrouping, GroupsByCountryOrCityLargestFirst)
{
    const Scene scene;
    struct Expected {
        QString key;
        QString label;
        int peers;
        double lat;
        double lon;
    };
    struct Case {
        MapLevel level;
        QList<Expected> groups;
    };
    // At country level, all five French coordinates are averaged: lat 238 / 5 = 47.6 and lon 13 /
    // 5 = 2.6. At city level, groups are keyed on code and city, and the city-less peer falls back
    // to the country name, giving FR|France.
    const QList<Case> cases{
        {MapLevel::Country, {{"FR", "France", 5, (48.0 + 49 + 50 + 45 + 46) / 5, (2.0 + 3 + 1 + 5 + 2) / 5}}},
        {MapLevel::City,
         {{"FR|Paris", "Paris, FR", 3, 49.0, 2.0}, {"FR|Lyon", "Lyon, FR", 1, 45.0, 5.0},
          {"FR|France", "France, FR", 1, 46.0, 2.0}}},
    };
    for (const Case& c : cases) {
        const QList<PeerGroup> groups = groupPeers(scene.peers, c.level, scene.locate());
        ASSERT_EQ(groups.size(), c.groups.size());
        // The two single-peer cities have no defined order between them.
        for (const Expected& e : c.groups) {
            const PeerGroup* g = findGroup(groups, e.key);
            ASSERT_NE(g, nullptr) << e.key.toStdString();
            EXPECT_EQ(g->label, e.label);
            EXPECT_EQ(g->countryCode, QStringLiteral("FR"));
            EXPECT_EQ(g->peers.size(), e.peers);
            EXPECT_DOUBLE_EQ(g->lat(), e.lat);
            EXPECT_DOUBLE_EQ(g->lon(), e.lon);
        }
        // Only the lead group's position is fixed: France with five peers, or Paris with three at
        // city level.
        EXPECT_EQ(groups.first().key, c.groups.first().key);
        EXPECT_EQ(locatedPeerCount(groups), 5);
        // France holds every located peer, so its share is 1.
        EXPECT_DOUBLE_EQ(countryShares(groups).value(QStringLiteral("FR")), 1.0);
    }
}

TEST(PeerGrouping, ColoursFollowTheDirectionOfTraffic)
{
    const Scene scene;
    const QList<PeerGroup> groups = groupPeers(scene.peers, MapLevel::City, scene.locate());
    struct Case {
        const char* key;
        QColor color;
    };
    // Paris: 100 down, 50 up → blue; Lyon: only up → orange; the city-less place idle → grey.
    for (const Case& c : {Case{"FR|Paris", QColor(0x2E, 0x7D, 0xD7)}, Case{"FR|Lyon", QColor(0xF2, 0x8C, 0x28)},
                          Case{"FR|France", QColor(0x9A, 0xA3, 0xAD)}})
        EXPECT_EQ(peerGroupColor(*findGroup(groups, QString::fromUtf8(c.key))), c.color) << c.key;
}

TEST(PeerGrouping, SharesAreRelativeToTheLargestGroupAndKeepEachCountrysLargest)
{
    QList<PeerEntry> peers;
    QHash<QString, GeoLocation> places;
    auto add = [&](const QString& ip, const GeoLocation& where) {
        peers.append(peer(ip));
        places.insert(ip, where);
    };
    for (int i = 0; i < 4; ++i)
        add(QStringLiteral("2.0.0.%1").arg(i), place("DE", "Germany", "Berlin", 52, 13));
    add(QStringLiteral("2.0.1.1"), place("DE", "Germany", "Bonn", 50, 7));
    add(QStringLiteral("2.0.2.1"), place("NL", "Netherlands", "Delft", 52, 4));
    // Every IP here is in the map, so value() never falls back to a default location.
    const auto locate = [&](const QString& ip) { return std::optional<GeoLocation>(places.value(ip)); };
    const QHash<QString, double> shares = countryShares(groupPeers(peers, MapLevel::City, locate));
    EXPECT_DOUBLE_EQ(shares.value(QStringLiteral("DE")), 1.0);
    // Each country's largest group is divided by the overall largest group. Germany gets 4 / 4 =
    // 1, not Bonn's 1 / 4, and the Netherlands gets 1 / 4 = 0.25.
    EXPECT_DOUBLE_EQ(shares.value(QStringLiteral("NL")), 0.25);
    // No groups produce no shares.
    EXPECT_TRUE(countryShares({}).isEmpty());
}

TEST(PeerMapHitTest, NearestBubbleWithinItsReachAtTheCurrentScale)
{
    const QSizeF map(1000, 400);
    PeerGroup big{QStringLiteral("AA"), QStringLiteral("A"), QStringLiteral("AA"), {}, 0, 0};
    for (int i = 0; i < 9; ++i)
        big.peers.append(peer(QStringLiteral("1.1.1.%1").arg(i)));
    PeerGroup small{QStringLiteral("BB"), QStringLiteral("B"), QStringLiteral("BB"), {peer("2.2.2.2")}, 0, 10};
    small.lonSum = 10;
    big.latSum = 0;
    const QList<PeerGroup> groups{big, small};
    // Group centres come from the same projection the canvas uses, at 1000 × 400.
    const QPointF a = MapProjection::project(map, 0, 0);
    const QPointF b = MapProjection::project(map, 10, 0);
    // Reach of the nine-peer group: 3 × 3.2 + 9 = 18.6 points; of the single one: 3.2 + 9 = 12.2.
    struct Case {
        QPointF point;
        double scale;
        QString expected;
    };
    // 18 points below AA's centre is inside its 18.6 reach, while 19 points is outside. The same
    // 18-point offset misses at scale 2. BB is hit 12 points below its centre, inside its 12.2
    // reach, and also one point left of its centre.
    const QList<Case> cases{
        {a + QPointF(0, 18), 1.0, QStringLiteral("AA")},
        {a + QPointF(0, 19), 1.0, QString()},
        {a + QPointF(0, 18), 2.0, QString()},
        {b + QPointF(0, 12), 1.0, QStringLiteral("BB")},
        {b - QPointF(1, 0), 1.0, QStringLiteral("BB")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeerMapCanvas::hitTest(c.point, groups, map, c.scale), c.expected)
            << c.point.x() << "," << c.point.y() << " at " << c.scale;
}

} // namespace
