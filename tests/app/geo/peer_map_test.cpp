/*
 * Tests the peer map view end to end against a GeoIP service whose lookups come from a scripted
 * source and whose clock is a fixture field. The fixture puts IPs into `places`, and the source
 * answers each batch from that table. Each test then calls `showView`, passes peers to `setPeers`,
 * and runs `answerAll` to drain the queued lookups before asserting on notices, groups, list rows,
 * the hover card, zoom, the traffic board and the globe. Level, mode and country tracker state
 * outlive a single view, so `SetUp` clears them before every test.
 */
#include "app/ui/actions/hl_actions.h"
#include "app/ui/geo/globe_view.h"
#include "app/ui/geo/hover_card.h"
#include "app/ui/geo/location_list.h"
#include "app/ui/geo/peer_map_canvas.h"
#include "app/ui/geo/peer_map_view.h"
#include "app/ui/geo/peer_map_zoom_controls.h"
#include "app/ui/geo/traffic_board.h"
#include "core/geo/scripted_geo_source.h"
#include "services/geoip/geoip_service.h"
#include "state/country_traffic.h"
#include "support/controller_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace hl;

namespace {

// Builds a peer with a fixed port and client name, so only the address and the two speeds vary
// between tests.
PeerEntry peer(const QString& ip, std::int64_t down = 0, std::int64_t up = 0)
{
    PeerEntry p;
    p.ip = ip;
    p.port = 6881;
    p.client = QStringLiteral("Client");
    p.downSpeed = down;
    p.upSpeed = up;
    return p;
}

// Owns a GeoIP service that never starts its own timers, so batches run only when `answerAll` asks
// for them.
class PeerMapTest : public test::ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        // The chosen level and mode carry over from one view to the next, as the second view in
        // the country-to-city test shows, so they are reset here to keep tests independent.
        PeerMapView::resetChoices();
        CountryTracker::resetAll();
        GeoIpOptions options;
        options.startTimers = false;
        // The service and the scripted source read time through this lambda, so moving `geoNow`
        // forward is the only way time passes for them.
        options.clock = [this] { return geoNow; };
        geo = std::make_unique<GeoIpService>(geoDir.path(), options);
        source = std::make_shared<test::ScriptedGeoSource>(options.clock);
        // Answers every address in a batch; an address missing from `places` gets `std::nullopt`,
        // which leaves that peer connected but not located.
        source->batchScript = [this](const QList<QString>& ips) {
            GeoBatchAnswer answer;
            answer.outcome = GeoBatchAnswer::Outcome::answered;
            for (const QString& ip : ips)
                answer.places.append({ip, places.contains(ip) ? std::optional(places.value(ip)) : std::nullopt});
            return answer;
        };
        source->selfAnswer.outcome = GeoSelfAnswer::Outcome::located;
        // The self location is set because the flow test asserts `selfLocation()` before it
        // expects the flow to run.
        source->selfAnswer.location = GeoLocation{"PT", "Portugal", "Lisbon", 38.7, -9.1, false};
        geo->useSource(source);
    }

    void TearDown() override
    {
        // The view goes first because its `UiContext` holds the raw `geo.get()` pointer, and the
        // service is disposed only after that.
        view.reset();
        // Clears any opener a test installed, since such a lambda can capture locals of a test
        // that has already ended.
        HlActions::setPreferencesOpener({});
        geo->dispose();
        ControllerFixture::TearDown();
    }

    PeerMapView& showView(bool enabled = true)
    {
        AppSettings s = baseSettings();
        s.enableGeoIp = enabled;
        make(s);
        view = std::make_unique<PeerMapView>(UiContext{controller.get(), settings.get(), nullptr, nullptr, nullptr,
                                                       nullptr, geo.get(), nullptr},
                                             QStringLiteral("aa"));
        view->resize(1100, 700);
        view->show();
        // Waits up to ten seconds for the world shapes to load, so assertions on the map never run
        // against an empty canvas.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isLoadingWorld(); }, 10000));
        QApplication::processEvents();
        return *view;
    }

    // Answers every queued lookup and lets the view redraw.
    void answerAll()
    {
        // Each pass moves the injected clock forward two seconds and then awaits one batch run;
        // the cap of 100 passes stops the loop if the pending queue never drains.
        for (int i = 0; i < 100 && !geo->pending().isEmpty(); ++i) {
            geoNow = geoNow.addSecs(2);
            test::await(geo->runBatchIfDue());
        }
        QApplication::processEvents();
    }

    // n peers spread over the given number of cities, two countries apart.
    QList<PeerEntry> crowd(int peers, int cities)
    {
        QList<PeerEntry> list;
        for (int i = 0; i < peers; ++i) {
            const QString ip = QStringLiteral("5.%1.%2.1").arg(i / 250).arg(i % 250);
            const int city = i % cities;
            // Odd cities fall in Germany and even ones in France, and each city index up to 499
            // gets its own coordinate: city 251 sits at latitude -50 + 1×2.5 = -47.5 and longitude
            // -170 + 5×34 = 0.
            places.insert(ip, GeoLocation{city % 2 ? "DE" : "FR", city % 2 ? "Germany" : "France",
                                          QStringLiteral("City %1").arg(city), -50.0 + (city % 50) * 2.5,
                                          -170.0 + (city / 50) * 34.0, false});
            // Speeds cycle through 0, 1000 and 2000 down and 0 to 2800 up, so the groups carry
            // different traffic.
            list.append(peer(ip, (i % 3) * 1000, (i % 5) * 700));
        }
        return list;
    }

    // Three peers share the Paris point, so at city level they collapse into a single group.
    void placeParisAndLyon()
    {
        places.insert("1.0.0.1", GeoLocation{"FR", "France", "Paris", 48.85, 2.35, false});
        places.insert("1.0.0.2", GeoLocation{"FR", "France", "Paris", 48.85, 2.35, false});
        places.insert("1.0.0.3", GeoLocation{"FR", "France", "Paris", 48.85, 2.35, false});
        places.insert("1.0.0.4", GeoLocation{"FR", "France", "Lyon", 45.76, 4.84, false});
        places.insert("2.0.0.1", GeoLocation{"JP", "Japan", "Tokyo", 35.7, 139.7, false});
    }
    QList<PeerEntry> parisAndLyon() const
    {
        // France sums to 3000+1000 = 4000 B/s down, shown as 3.9 kB/s since 4000/1024 ≈ 3.91, and
        // 200+500 = 700 B/s up; Japan carries only 10 B/s down.
        return {peer("1.0.0.1", 3000), peer("1.0.0.2", 1000, 200), peer("1.0.0.3"), peer("1.0.0.4", 0, 500),
                peer("2.0.0.1", 10)};
    }

    // A fixed start time keeps every clock-driven step repeatable.
    QDateTime geoNow{QDate(2024, 3, 5), QTime(12, 0)};
    QTemporaryDir geoDir;
    std::unique_ptr<GeoIpService> geo;
    std::shared_ptr<test::ScriptedGeoSource> source;
    QHash<QString, GeoLocation> places;
    std::unique_ptr<PeerMapView> view;
};

TEST_F(PeerMapTest, OffShowsTheNoticeWhoseButtonOpensUiSettings)
{
    // Stays empty unless the notice button reaches the injected opener, and then records the page
    // it asked for.
    std::optional<int> openedPage;
    HlActions::setPreferencesOpener([&](UiContext, int page) -> QCoro::Task<void> {
        openedPage = page;
        co_return;
    });
    PeerMapView& map = showView(false);
    EXPECT_TRUE(map.isOffNoticeShown());
    EXPECT_FALSE(geo->enabled());
    ASSERT_TRUE(map.openPreferencesButton()->isVisible());
    EXPECT_EQ(map.openPreferencesButton()->text(), QStringLiteral("Open Preferences"));
    QTest::mouseClick(map.openPreferencesButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(openedPage, 1);
    EXPECT_FALSE(map.isFlowRunning());

    // Turning the setting on while the view is open must hide the notice and enable the service
    // without building a new view.
    update([](AppSettings& s) { s.enableGeoIp = true; });
    QApplication::processEvents();
    EXPECT_FALSE(map.isOffNoticeShown());
    EXPECT_TRUE(geo->enabled());
}

TEST_F(PeerMapTest, NoticesForNoPeersThenLocatingThenTheGroups)
{
    placeParisAndLyon();
    PeerMapView& map = showView();
    EXPECT_EQ(map.noticeText(), QStringLiteral("No connected peers right now"));
    EXPECT_EQ(map.locationList()->emptyText(), QStringLiteral("No locations yet"));

    QList<PeerEntry> peers = parisAndLyon();
    // This address is left out of `places`, so it counts as connected but never as located: 6
    // connected and 5 located.
    peers.append(peer("9.9.9.9")); // the source cannot place it
    map.setPeers(peers);
    // Before any batch runs, the view has peers but no places for them, so it shows the locating
    // notice rather than the empty one.
    EXPECT_EQ(map.noticeText(), QStringLiteral("Locating peers…"));
    EXPECT_EQ(map.summaryText(), QStringLiteral("6 connected · 0 located"));

    answerAll();
    EXPECT_EQ(map.noticeText(), QString());
    EXPECT_EQ(map.summaryText(), QStringLiteral("6 connected · 5 located"));
    ASSERT_EQ(map.groups().size(), 2);
    EXPECT_EQ(map.groups()[0].label, QStringLiteral("France"));
    EXPECT_EQ(map.locationList()->rowText(0),
              (QStringList{"France", QStringLiteral("4 peers  ↓ 3.9 kB/s  ↑ 700 B/s")}));
    EXPECT_EQ(map.locationList()->rowText(1), (QStringList{"Japan", QStringLiteral("1 peer  ↓ 10 B/s")}));
}

TEST_F(PeerMapTest, CountryToCityRegroupsClearsTheHighlightAndHoldsForTheRun)
{
    placeParisAndLyon();
    PeerMapView& map = showView();
    map.setPeers(parisAndLyon());
    answerAll();
    // A country key is highlighted first so the test can show that changing the level clears it.
    map.setHighlighted(QStringLiteral("FR"));
    QTest::mouseClick(map.levelButton(MapLevel::City), Qt::LeftButton);
    EXPECT_EQ(map.highlighted(), QString());
    QStringList labels;
    for (const PeerGroup& g : map.groups())
        labels.append(QStringLiteral("%1 (%2)").arg(g.label).arg(g.peers.size()));
    EXPECT_EQ(labels.first(), QStringLiteral("Paris, FR (3)"));
    EXPECT_TRUE(labels.contains(QStringLiteral("Lyon, FR (1)")));

    // A second view built after the click must start at city level, because the level choice is
    // shared rather than kept per view.
    PeerMapView other(UiContext{controller.get(), settings.get(), nullptr, nullptr, nullptr, nullptr, geo.get(), nullptr},
                      QStringLiteral("bb"));
    EXPECT_TRUE(other.levelButton(MapLevel::City)->isChecked());
    EXPECT_EQ(PeerMapView::level(), MapLevel::City);
}

TEST_F(PeerMapTest, HoveringAListRowHighlightsItsBubbleAndShowsTheCard)
{
    placeParisAndLyon();
    PeerMapView& map = showView();
    map.setPeers(parisAndLyon());
    answerAll();
    ASSERT_EQ(map.locationList()->rowCount(), 2);
    // Row 1 is Japan, since France sorts first by peer count.
    QTest::mouseMove(map.locationList()->rowsWidget(), map.locationList()->rowCentre(1));
    QApplication::processEvents();
    EXPECT_EQ(map.highlighted(), QStringLiteral("JP"));
    EXPECT_EQ(map.canvas()->highlighted(), QStringLiteral("JP"));
    ASSERT_TRUE(map.hoverCard()->isVisible());
    const QStringList lines = map.hoverCard()->lines();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("  Japan")));
    // The card lists every direction even when one is zero, unlike the list row, which leaves out
    // the empty upload.
    EXPECT_EQ(lines[1], QStringLiteral("1 peer · ↓ 10 B/s · ↑ 0 B/s"));
    EXPECT_EQ(lines[2], QStringLiteral("2.0.0.1  Client ↓10 B/s"));

    // The ring around the highlighted bubble is drawn in the group's colour.
    const QImage image = map.canvas()->grab().toImage();
    const QPointF centre = map.canvas()->screenPoint(139.7, 35.7);
    // For this bubble the offset above its centre works out to 3.2 + 5 + 4 = 12.2 pixels, and the
    // y coordinate is rounded with `lround` before sampling.
    const double ring = std::sqrt(1.0) * 3.2 + 5 + 4;
    const QColor onRing = image.pixelColor(QPoint(int(centre.x()), int(std::lround(centre.y() - ring))));
    // Only the blue channel is checked, with a tolerance of 40 against 0xD7, so small antialiasing
    // shifts still pass.
    EXPECT_LT(std::abs(onRing.blue() - 0xD7), 40) << onRing.name().toStdString();

    // Pointing at the map over nothing clears it.
    QTest::mouseMove(map.canvas(), QPoint(5, 5));
    EXPECT_EQ(map.highlighted(), QString());
}

TEST_F(PeerMapTest, TheBoardShowsTheCountryTrackersRankings)
{
    placeParisAndLyon();
    PeerMapView& map = showView();
    QList<PeerEntry> peers = parisAndLyon();
    map.setPeers(peers);
    answerAll();
    for (PeerEntry& p : peers) {
        // Tracker totals grow only from byte counters, so each peer is credited with ten seconds
        // of its speed and then handed to the view again.
        p.downloaded += p.downSpeed * 10;
        p.uploaded += p.upSpeed * 10;
    }
    map.setPeers(peers);
    // The tracker is looked up by the same key the view was built with ("aa"), which ties the
    // board to that view's history.
    const CountryTracker& tracker = CountryTracker::of(QStringLiteral("aa"));
    const QList<CountryTraffic> sources = tracker.topSources();
    const QList<CountryTraffic> leechers = tracker.topLeechers();
    ASSERT_FALSE(sources.isEmpty());
    TrafficBoard* board = map.trafficBoard();
    EXPECT_TRUE(board->isVisible());
    for (int column = 0; column < 2; ++column) {
        const QList<CountryTraffic>& ranking = column == 0 ? sources : leechers;
        const QList<QLabel*> entries = board->entries(column);
        // An empty ranking still shows a single dash entry, so the column never collapses.
        if (ranking.isEmpty()) {
            ASSERT_EQ(entries.size(), 1);
            EXPECT_EQ(entries[0]->text(), QStringLiteral("–"));
            continue;
        }
        ASSERT_EQ(entries.size(), ranking.size());
        for (int i = 0; i < ranking.size(); ++i)
            EXPECT_EQ(entries[i]->toolTip(), TrafficBoard::toolTipFor(ranking[i]));
    }
    EXPECT_EQ(board->header(0)->toolTip(), QStringLiteral("Top sources"));
    EXPECT_EQ(board->header(1)->toolTip(), QStringLiteral("Top leechers"));

    // Worked tooltip: 2048 bytes reads 2.0 kB, 1536 B/s reads 1.5 kB/s, and the single seen
    // address gives "1 peer seen".
    CountryTraffic one{"FR", "France", 2048, 0, 1536, 0, 2, {"1.0.0.1"}};
    EXPECT_EQ(TrafficBoard::toolTipFor(one),
              QStringLiteral("France\nDownloaded: 2.0 kB\nUploaded: 0 B\nMax speed: ↓ 1.5 kB/s · ↑ 0 B/s\n"
                             "Connections: 2 now · 1 peer seen"));
}

TEST_F(PeerMapTest, ZoomingFocusingAndTheScaleText)
{
    placeParisAndLyon();
    PeerMapView& map = showView();
    map.setPeers(parisAndLyon());
    answerAll();
    PeerMapCanvas* canvas = map.canvas();
    EXPECT_EQ(map.zoomControls()->shownScale(), QStringLiteral("1.0×"));
    EXPECT_FALSE(map.zoomControls()->zoomOutButton()->isEnabled());

    struct Case {
        double from;
        double factor;
        double expected;
    };
    // These expectations imply the zoom is clamped between 1 and 14: 10×1.6 = 16 settles at 14,
    // 1.2×0.625 = 0.75 settles at 1, and 2×1.6 = 3.2 is left alone.
    for (const Case c : {Case{10, 1.6, 14}, Case{1.2, 0.625, 1}, Case{2, 1.6, 3.2}}) {
        canvas->animateTo(QTransform::fromScale(c.from, c.from));
        canvas->finishAnimation();
        canvas->zoomBy(c.factor);
        canvas->finishAnimation();
        EXPECT_NEAR(canvas->scale(), c.expected, 1e-9) << c.from;
        // Reaching the lower bound must also drop any pan, leaving the identity transform.
        if (c.expected == 1) {
            EXPECT_TRUE(canvas->viewTransform().isIdentity());
        }
    }
    canvas->animateTo(QTransform::fromScale(12, 12));
    canvas->finishAnimation();
    EXPECT_EQ(map.zoomControls()->shownScale(), QStringLiteral("12×"));

    // Focusing raises the scale to 3.5 from 1 but keeps 6 as it is, and in both cases it centres
    // the group and highlights it.
    for (const Case c : {Case{1, 0, 3.5}, Case{6, 0, 6}}) {
        canvas->animateTo(QTransform::fromScale(c.from, c.from));
        canvas->finishAnimation();
        map.focusGroup(QStringLiteral("JP"));
        canvas->finishAnimation();
        EXPECT_NEAR(canvas->scale(), c.expected, 1e-9);
        const QPointF at = canvas->screenPoint(139.7, 35.7);
        EXPECT_NEAR(at.x(), canvas->width() / 2.0, 1e-6);
        EXPECT_NEAR(at.y(), canvas->height() / 2.0, 1e-6);
        EXPECT_EQ(map.highlighted(), QStringLiteral("JP"));
    }
    // Resetting both clears the transform and removes the highlight that focusing set.
    QTest::mouseClick(map.resetZoomButton(), Qt::LeftButton);
    canvas->finishAnimation();
    EXPECT_TRUE(canvas->viewTransform().isIdentity());
    EXPECT_EQ(map.highlighted(), QString());

    canvas->setFocus();
    // The equals key zooms in by the same 1.6 step as `zoomBy`, and the zero key goes back to
    // scale 1.
    QTest::keyClick(canvas, Qt::Key_Equal);
    canvas->finishAnimation();
    EXPECT_NEAR(canvas->scale(), 1.6, 1e-9);
    QTest::keyClick(canvas, Qt::Key_0);
    canvas->finishAnimation();
    EXPECT_NEAR(canvas->scale(), 1.0, 1e-9);
}

TEST_F(PeerMapTest, TheFlowRunsOnlyWhileTheMapIsShown)
{
    placeParisAndLyon();
    PeerMapView& map = showView();
    map.setPeers(parisAndLyon());
    answerAll();
    ASSERT_TRUE(geo->selfLocation());
    EXPECT_TRUE(map.isFlowRunning());
    // Hiding the view must stop the flow and showing it again must restart it, with no new peers
    // in between.
    map.hide();
    EXPECT_FALSE(map.isFlowRunning());
    map.show();
    EXPECT_TRUE(map.isFlowRunning());
}

TEST_F(PeerMapTest, TheThreeDSwitchShowsTheGlobe)
{
    // Clears the globe's saved view point so an earlier test cannot change the starting camera.
    GlobeView::forgetSavedViewPoint();
    placeParisAndLyon();
    PeerMapView& map = showView();
    map.setPeers(parisAndLyon());
    answerAll();
    // The globe is built only on the first switch to globe mode, so it is null until then.
    EXPECT_EQ(map.globe(), nullptr);
    EXPECT_EQ(map.modeButton(MapMode::Globe)->toolTip(), QStringLiteral("Globe"));
    QTest::mouseClick(map.modeButton(MapMode::Globe), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(map.globe(), nullptr);
    EXPECT_TRUE(map.globe()->isVisible());
    EXPECT_FALSE(map.canvas()->isVisible());
    EXPECT_EQ(map.globe()->inputs().groups.size(), 2);
    // Five peers were located, and that count is what the globe receives as its connected input.
    EXPECT_EQ(map.globe()->inputs().connected, 5);
    EXPECT_EQ(PeerMapView::mode(), MapMode::Globe);

    QTest::mouseClick(map.modeButton(MapMode::Flat), Qt::LeftButton);
    EXPECT_FALSE(map.globe()->isVisible());
    EXPECT_TRUE(map.canvas()->isVisible());
}

TEST_F(PeerMapTest, RendersFiveHundredGroupsOfAThousandPeers)
{
    // With 1000 peers over 500 cities, every city group holds two peers, split between Germany and
    // France.
    const QList<PeerEntry> peers = crowd(1000, 500);
    PeerMapView& map = showView();
    map.setLevel(MapLevel::City);
    map.setPeers(peers);
    answerAll();
    ASSERT_EQ(map.groups().size(), 500);
    EXPECT_EQ(map.summaryText(), QStringLiteral("1000 connected · 1000 located"));
    EXPECT_EQ(map.locationList()->rowCount(), 500);
    // A highlight is set so the grab also covers drawing the ring in a crowded scene.
    map.setHighlighted(map.groups()[42].key);
    const QImage image = map.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Something other than the sea is drawn where the first group sits.
    const QPointF centre = map.canvas()->screenPoint(map.groups()[0].lon(), map.groups()[0].lat());
    const QImage canvas = map.canvas()->grab().toImage();
    // The colour compared is what the map shows with nothing on it; any other pixel there shows
    // the first group was drawn.
    EXPECT_NE(canvas.pixelColor(centre.toPoint()), QColor(0xF3, 0xF6, 0xF9));
}

} // namespace
