/*
 * Tests the Network tab of the details panel, which shows the selected torrent's peers on a map
 * grouped by where they are located. The fixture builds a geo service with its timers off, a clock
 * it moves by hand, and a scripted source that places every address it is asked about in "NL".
 * Lookups therefore finish only when answerAll drives the batches. showPanelWithGeography is
 * called after the torrents are added and hands the service to the panel through the UI context.
 * The second test builds the panel without that service and checks that peers are counted but none
 * are located.
 */
#include "app/ui/details/network_tab.h"
#include "app/ui/geo/peer_map_view.h"
#include "core/geo/scripted_geo_source.h"
#include "details_fixture.h"
#include "services/geoip/geoip_service.h"

#include <QTemporaryDir>

namespace hl::test {
namespace {

class NetworkTabTest : public DetailsFixture {
protected:
    void SetUp() override
    {
        DetailsFixture::SetUp();
        // PeerMapView keeps these choices across instances, so they are reset before each test to
        // keep one test's choices out of the next.
        PeerMapView::resetChoices();
        GeoIpOptions options;
        // With timers off, a batch runs only when runBatchIfDue is called; the clock reads geoNow,
        // which answerAll moves forward.
        options.startTimers = false;
        options.clock = [this] { return geoNow; };
        geo = std::make_unique<GeoIpService>(geoDir.path(), options);
        auto source = std::make_shared<ScriptedGeoSource>(options.clock);
        // Every address in a batch gets the same country, so all peers of a torrent fall into one
        // group.
        source->batchScript = [](const QList<QString>& ips) { return ScriptedGeoSource::placeAll(ips, "NL"); };
        geo->useSource(source);
    }

    void TearDown() override
    {
        // The panel holds a raw pointer to the geo service, so the panel is destroyed before the
        // service is disposed.
        panel.reset();
        geo->dispose();
        DetailsFixture::TearDown();
    }

    void showPanelWithGeography()
    {
        started();
        panel = std::make_unique<DetailsPanel>(
            UiContext{controller.get(), settings.get(), nullptr, nullptr, nullptr, nullptr, geo.get(), nullptr});
        panel->setClock([this] { return clockNow; });
        panel->resize(1100, 500);
        panel->show();
        QApplication::processEvents();
    }

    void answerAll()
    {
        // Each round moves the geo clock on 2 seconds so a batch becomes due. Rounds stop once
        // nothing is pending, and the cap of 20 ends the loop even if the queue never empties.
        for (int i = 0; i < 20 && !geo->pending().isEmpty(); ++i) {
            geoNow = geoNow.addSecs(2);
            await(geo->runBatchIfDue());
        }
        QApplication::processEvents();
    }

    QDateTime geoNow{QDate(2024, 3, 5), QTime(12, 0)};
    QTemporaryDir geoDir;
    std::unique_ptr<GeoIpService> geo;
};

TEST_F(NetworkTabTest, ShowsTheMapOfTheSelectedTorrentsPeers)
{
    TorrentDetails& d = addTorrent(1);
    for (int i = 1; i <= 3; ++i) {
        PeerEntry p;
        p.ip = QStringLiteral("3.0.0.%1").arg(i);
        p.port = 6881;
        p.downSpeed = 100 * i;
        d.peers.append(p);
    }
    addTorrent(2);
    showPanelWithGeography();
    // Network is the seventh tab, at index 6.
    EXPECT_EQ(panel->tabBar()->tabText(6), QStringLiteral("Network"));

    select({1});
    auto* tab = page<NetworkTab>(QStringLiteral("Network"));
    ASSERT_NE(tab, nullptr);
    PeerMapView* map = tab->map();
    // The world map loads in the background; peers can be placed only after it has finished, so
    // the test waits up to 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !map->isLoadingWorld(); }, 10000));
    answerAll();
    ASSERT_TRUE(pollUntil([&] { return !map->groups().isEmpty(); }));
    // The three peers all placed in "NL" form a single group of three.
    EXPECT_EQ(map->groups().first().key, QStringLiteral("NL"));
    EXPECT_EQ(map->groups().first().peers.size(), 3);
    EXPECT_EQ(map->summaryText(), QStringLiteral("3 connected · 3 located"));

    // Another torrent gets a map of its own.
    select({2});
    // Selecting torrent 2 keeps the Network tab current, but its page is a separate NetworkTab
    // bound to torrent 2's hash, and that torrent has no peers.
    auto* other = qobject_cast<NetworkTab*>(panel->currentPage());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->hash(), hashOf(2));
    EXPECT_TRUE(other->map()->groups().isEmpty());
    EXPECT_EQ(other->map()->noticeText(), QStringLiteral("No connected peers right now"));

    select({1, 2});
    // With two torrents selected, no page is shown and the panel shows its empty text.
    EXPECT_EQ(panel->currentPage(), nullptr);
    EXPECT_EQ(panel->emptyText(), QStringLiteral("Select a single torrent to see its details"));
}

TEST_F(NetworkTabTest, WithoutGeographyTheMapSaysSo)
{
    TorrentDetails& d = addTorrent(1);
    PeerEntry p;
    p.ip = QStringLiteral("3.0.0.1");
    d.peers.append(p);
    // Uses the fixture's showPanel rather than showPanelWithGeography, so this panel is never
    // given the geo service built in SetUp.
    showPanel();
    select({1});
    auto* tab = page<NetworkTab>(QStringLiteral("Network"));
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->map()->groups().isEmpty());
    // The one peer counts as connected, but nothing locates it.
    EXPECT_EQ(tab->map()->summaryText(), QStringLiteral("1 connected · 0 located"));
}

} // namespace
} // namespace hl::test
