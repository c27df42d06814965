/*
 * Drives the real engine plug-in, the GeoIP service, the blocking controller and the details panel
 * against two throttled seeds whose loopback addresses a location database written here places in
 * Germany and Japan. SetUp resets process-wide state, builds the torrent and database, starts the
 * seeds and wires settings changes into the GeoIP service. It then adds the torrent, has both
 * seeds connect and opens the Network tab. TearDown disposes blocking and GeoIP before the torrent
 * controller and waits for its writes. One test reads the map, list, board and globe; the other
 * blocks Japan through settings and follows the refusal, a reconnect and the unblock.
 */
#include "app/geo_setup.h"
#include "app/ui/details/details_panel.h"
#include "app/ui/details/network_tab.h"
#include "app/ui/geo/globe_view.h"
#include "app/ui/geo/location_list.h"
#include "app/ui/geo/peer_map_canvas.h"
#include "app/ui/geo/peer_map_view.h"
#include "app/ui/geo/traffic_board.h"
#include "app/ui/geo/world_data.h"
#include "services/geoip/geoip_service.h"
#include "services/settings_store.h"
#include "state/blocking_controller.h"
#include "state/country_traffic.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"
#include "support/coro.h"
#include "support/mmdb_writer.h"
#include "swarm_support.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::test;
using namespace std::chrono_literals;

namespace {

// Every peer gets its own port; the retry and leecher ports exist because later peers reuse the
// Japanese address.
constexpr int kEnginePort = 44140;
constexpr int kGermanPort = 44141;
constexpr int kJapanesePort = 44142;
constexpr int kJapaneseRetryPort = 44143;
constexpr int kJapaneseLeecherPort = 44144;
const QString kGermanPeer = QStringLiteral("127.0.0.2");
const QString kJapanesePeer = QStringLiteral("127.0.0.3");
// Slow enough that both seeds stay connected while the screens are read,
// the German one clearly ahead so the board's ranking is settled.
constexpr int kGermanRate = 240 * 1024;
// 245,760 against 61,440 bytes per second, so the German seed is four times faster.
constexpr int kJapaneseRate = 60 * 1024;
// 3 << 20 = 3,145,728 bytes; at both limits combined, about 300 KiB/s, the download takes around
// ten seconds until the seeds are unthrottled.
constexpr std::int64_t kContentSize = 3 << 20;

void unthrottle(TestPeer& peer)
{
    lt::settings_pack pack;
    // A limit of zero removes libtorrent's upload cap on that peer's session.
    pack.set_int(lt::settings_pack::upload_rate_limit, 0);
    peer.session().apply_settings(pack);
}

// The real engine plug-in downloading from two seeds on loopback addresses
// that a location database written here puts in Germany and Japan, with the
// controllers wired the way the app wires them and the details panel shown.
class GeoBlockingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These classes keep process-wide state; resetting it keeps one test's counters and view
        // choices out of the next.
        CountryTracker::resetAll();
        PeerMapView::resetChoices();
        GlobeView::forgetSavedViewPoint();
        ASSERT_TRUE(dir.isValid());

        writeContent(dir.filePath("seed/harbor-atlas.bin"), kContentSize, 15);
        ti = makeTorrent(dir.filePath("seed/harbor-atlas.bin"), dir.filePath("atlas.torrent"), {}, 64 * 1024);
        hash = hashOf(*ti);

        MmdbWriter writer;
        writer.insert(kGermanPeer, MmdbWriter::countryRecord(QStringLiteral("DE"), QStringLiteral("Germany")));
        writer.insert(kJapanesePeer, MmdbWriter::countryRecord(QStringLiteral("JP"), QStringLiteral("Japan")));
        ASSERT_TRUE(writer.writeTo(dir.filePath("peers.mmdb")));

        // The third argument sets the seed's upload limit, which unthrottle lifts later.
        german = std::make_unique<TestPeer>(kGermanPeer, kGermanPort, kGermanRate);
        germanSeed = german->addSeed(ti, dir.filePath("seed"));
        japanese = std::make_unique<TestPeer>(kJapanesePeer, kJapanesePort, kJapaneseRate);
        japaneseSeed = japanese->addSeed(ti, dir.filePath("seed"));

        store = openTestStore(dir.filePath("app"));
        AppSettings prefs = loopbackPrefs(dir.filePath("down"), kEnginePort);
        prefs.enableGeoIp = true;
        prefs.geoIpSource = 0; // the offline database
        prefs.geoIpDatabase = dir.filePath("peers.mmdb");
        prefs.enablePex = false; // the two seeds must not learn of each other
        prefs.refreshIntervalMs = 250;
        settings = std::make_unique<SettingsController>(*store, prefs);
        torrents = std::make_unique<TorrentController>(harness.engine(), *settings, *store);
        await(torrents->init());
        ASSERT_TRUE(torrents->started());

        GeoIpOptions geoOptions;
        // Needed because both seeds use 127.0.0.x addresses.
        geoOptions.locateLoopback = true;
        geo = std::make_unique<GeoIpService>(dir.filePath("app"), geoOptions);
        geo->setCountryPosition(countryPosition);
        // Applied once now and again on every settings change, so the service follows later
        // updates such as enabling blocking.
        geo_setup::apply(*geo, settings->settings());
        await(geo->load());
        // Confirms the offline database loaded without error, so later location failures are not
        // caused by the file.
        ASSERT_EQ(geo->sourceKind(), GeoSourceKind::offline);
        ASSERT_EQ(geo->sourceError(), QString());
        QObject::connect(settings.get(), &SettingsController::changed, geo.get(),
                         [this] { geo_setup::apply(*geo, settings->settings()); });
        BlockingOptions blockingOptions;
        // Short intervals let a settings change turn into verdicts within the tests' polling
        // bounds.
        blockingOptions.pollMs = 200;
        blockingOptions.debounceMs = 50;
        blocking = std::make_unique<BlockingController>(harness.engine(), *geo, *settings, blockingOptions);
        blocking->start();

        AddRequest request;
        request.savePath = dir.filePath("down");
        // The add must report the same hash the torrent file yields.
        ASSERT_EQ(await(torrents->addTorrentFile(dir.filePath("atlas.torrent"), request)), std::optional(hash));
        // Each seed dials the engine's listening port itself.
        german->connect(germanSeed, kEnginePort);
        japanese->connect(japaneseSeed, kEnginePort);

        // Only the torrent, settings, GeoIP and blocking services are supplied; the other slots
        // stay null.
        panel = std::make_unique<DetailsPanel>(UiContext{torrents.get(), settings.get(), nullptr, nullptr, nullptr,
                                                         nullptr, geo.get(), blocking.get()});
        panel->resize(1100, 560);
        panel->show();
        torrents->select({hash});
        // The Network tab shows peers from the selected torrent's details, so those must be loaded
        // first.
        ASSERT_TRUE(pollUntil([&] { return torrents->details() && torrents->details()->status.hash == hash; }, 10s));
        ASSERT_TRUE(panel->showTab(QStringLiteral("Network")));
        ASSERT_NE(map(), nullptr);
        // The world outline loads asynchronously; the map is used only once it finished without an
        // error text.
        ASSERT_TRUE(pollUntil([&] { return !map()->isLoadingWorld(); }, 10s));
        ASSERT_EQ(map()->worldErrorText(), QString());
    }

    void TearDown() override
    {
        // The panel goes first because it holds raw pointers into the controllers, and blocking
        // and GeoIP are disposed before the torrent controller shuts down.
        panel.reset();
        if (blocking)
            blocking->dispose();
        if (geo)
            geo->dispose();
        if (torrents) {
            torrents->dispose();
            // The poll result is ignored so teardown continues even if work never settles within
            // 10 s.
            pollUntil([&] { return !torrents->busy() && !store->writer().isWriting(); }, 10s);
            await(torrents->shutdown());
        }
        blocking.reset();
        geo.reset();
        torrents.reset();
    }

    // The map of the Network tab now shown (the panel makes a new page when
    // it rebuilds, so it is looked up each time).
    PeerMapView* map() const
    {
        auto* tab = qobject_cast<NetworkTab*>(panel->currentPage());
        return tab ? tab->map() : nullptr;
    }

    // The location list's rows as shown: title -> second line.
    QHash<QString, QString> listedRows() const
    {
        QHash<QString, QString> rows;
        PeerMapView* view = map();
        // With no map shown there are zero rows; rows are keyed by title, so two rows with the
        // same title would collapse into one.
        for (int row = 0; view && row < view->locationList()->rowCount(); ++row) {
            const QStringList lines = view->locationList()->rowText(row);
            rows.insert(lines.value(0), lines.value(1));
        }
        return rows;
    }
    QSet<QString> listedPlaces() const
    {
        const QList<QString> titles = listedRows().keys();
        return QSet<QString>(titles.begin(), titles.end());
    }

    QList<QString> peerAddresses() const
    {
        QList<QString> addresses;
        // Empty unless the details shown belong to this torrent.
        if (torrents->details() && torrents->details()->status.hash == hash)
            for (const PeerEntry& p : torrents->details()->peers)
                addresses.append(p.ip);
        return addresses;
    }

    bool finished() const
    {
        const TorrentStatus* status = torrents->byHash(hash);
        return status && status->isFinished;
    }

    QTemporaryDir dir;
    std::shared_ptr<lt::torrent_info> ti;
    QString hash;
    std::unique_ptr<TestPeer> german;
    std::unique_ptr<TestPeer> japanese;
    lt::torrent_handle germanSeed;
    lt::torrent_handle japaneseSeed;
    EngineHarness harness{dir.filePath("unused")};
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<SettingsController> settings;
    std::unique_ptr<TorrentController> torrents;
    std::unique_ptr<GeoIpService> geo;
    std::unique_ptr<BlockingController> blocking;
    std::unique_ptr<DetailsPanel> panel;
};

TEST_F(GeoBlockingTest, TheNetworkTabMapsTheSwarmOnTheMapTheGlobeAndTheBoard)
{
    // One row per country, each with its one seed delivering.
    const auto delivering = [](const QString& line) { return line.startsWith(QStringLiteral("1 peer  ↓ ")); };
    // Waits for both countries to be listed with one delivering peer each and for the summary to
    // count two connected and two located; on timeout it prints the summary and the rows.
    ASSERT_TRUE(pollUntil([&] {
        const QHash<QString, QString> rows = listedRows();
        return listedPlaces() == QSet<QString>{QStringLiteral("Germany"), QStringLiteral("Japan")}
               && delivering(rows.value(QStringLiteral("Germany"))) && delivering(rows.value(QStringLiteral("Japan")))
               && map()->summaryText() == QStringLiteral("2 connected · 2 located");
    }, 20s)) << map()->summaryText().toStdString() << " "
             << QStringList(listedRows().values()).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(map()->noticeText(), QString());
    QSet<QString> keys;
    for (const PeerGroup& group : map()->groups())
        keys.insert(group.key);
    // Groups are keyed by country code, not by name.
    EXPECT_EQ(keys, (QSet<QString>{QStringLiteral("DE"), QStringLiteral("JP")}));
    EXPECT_TRUE(map()->canvas()->isVisible());

    // Both countries have given data; the faster German seed leads the board.
    const CountryTracker& tracker = CountryTracker::of(hash);
    // The test expects topSources ranked by bytes downloaded, with the faster German seed first;
    // it also waits for Japan to have delivered something and for the board to show two entries.
    ASSERT_TRUE(pollUntil([&] {
        const QList<CountryTraffic> sources = tracker.topSources();
        return sources.size() == 2 && sources[0].code == QStringLiteral("DE") && sources[1].downloaded > 0
               && map()->trafficBoard()->entries(0).size() == 2;
    }, 20s));
    TrafficBoard* board = map()->trafficBoard();
    EXPECT_TRUE(board->isVisible());
    EXPECT_EQ(board->header(0)->toolTip(), QStringLiteral("Top sources"));
    const QList<CountryTraffic> sources = tracker.topSources();
    const QList<QLabel*> entries = board->entries(0);
    ASSERT_EQ(sources.size(), 2);
    ASSERT_EQ(entries.size(), 2);
    // Each board entry's tooltip must equal toolTipFor of the source at the same rank.
    for (int i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i]->toolTip(), TrafficBoard::toolTipFor(sources[i])) << i;
    EXPECT_TRUE(entries[0]->toolTip().startsWith(QStringLiteral("Germany\nDownloaded: ")));
    EXPECT_TRUE(entries[1]->toolTip().startsWith(QStringLiteral("Japan\nDownloaded: ")));
    EXPECT_GE(sources[0].downloaded, sources[1].downloaded);

    // Switching to the globe hides the flat canvas; the globe is checked for null before use.
    QTest::mouseClick(map()->modeButton(MapMode::Globe), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(map()->globe(), nullptr);
    EXPECT_TRUE(map()->globe()->isVisible());
    EXPECT_FALSE(map()->canvas()->isVisible());
    // The globe must be fed the same two groups and two connections the canvas had.
    ASSERT_TRUE(pollUntil([&] {
        return map()->globe() && map()->globe()->inputs().groups.size() == 2
               && map()->globe()->inputs().connected == 2;
    }, 10s));

    // Lifting both limits lets the download finish within the wait, after which the file must
    // match the seed byte for byte.
    unthrottle(*german);
    unthrottle(*japanese);
    ASSERT_TRUE(pollUntil([&] { return finished(); }, 30s));
    EXPECT_EQ(fileBytes(dir.filePath("down/harbor-atlas.bin")), fileBytes(dir.filePath("seed/harbor-atlas.bin")));
}

TEST_F(GeoBlockingTest, BlockingACountryRefusesItsPeerAndCountsItWhileTheOtherFinishes)
{
    // Waits until the blocking controller has seen both addresses and the Japanese seed has sent
    // payload, so the later block cuts an active transfer.
    ASSERT_TRUE(pollUntil([&] {
        const QList<QString> seen = blocking->seenAddresses();
        return seen.contains(kGermanPeer) && seen.contains(kJapanesePeer)
               && japaneseSeed.status().total_payload_upload > 0;
    }, 20s));
    EXPECT_TRUE(blocking->sentVerdicts().isEmpty()) << "nothing is blocked before a country is checked";
    EXPECT_FALSE(finished());

    // What the blocking page sets when Japan is checked under "Block entirely".
    AppSettings next = settings->settings();
    next.blockingEnabled = true;
    next.blockAllCountries = {QStringLiteral("JP")};
    // The settings update alone triggers the blocking controller, as the page's change would.
    await(settings->update(next));
    ASSERT_TRUE(blocking->active());
    // Exactly one verdict, for the Japanese address; the German address gets none.
    const QHash<QString, int> verdicts{{kJapanesePeer, 1}};
    ASSERT_TRUE(pollUntil([&] { return blocking->sentVerdicts() == verdicts; }, 10s));
    EXPECT_EQ(blocking->fullyBlocked(), 1);

    // The engine closes the connection and counts it; the app's statistics show it.
    ASSERT_TRUE(pollUntil([&] {
        return !peerAddresses().contains(kJapanesePeer) && torrents->stats().blockedDropped >= 1;
    }, 15s)) << peerAddresses().join(QLatin1Char(' ')).toStdString();
    // One address is on the engine's block list while the block lasts.
    EXPECT_EQ(torrents->stats().blockedAddresses, 1);
    EXPECT_TRUE(peerAddresses().contains(kGermanPeer));
    ASSERT_TRUE(pollUntil([&] { return listedPlaces() == QSet<QString>{QStringLiteral("Germany")}; }, 10s));
    EXPECT_FALSE(finished()) << "the block landed while the download was under way";

    // It cannot come back: a new attempt from there is refused and counted too.
    japanese.reset();
    // The refusal counter is sampled before the new Japanese peer, on another port, tries again;
    // it must rise above this value.
    const std::int64_t refusedBefore = torrents->stats().blockedDropped;
    auto japaneseRetry = std::make_unique<TestPeer>(kJapanesePeer, kJapaneseRetryPort);
    lt::torrent_handle retrySeed = japaneseRetry->addSeed(ti, dir.filePath("seed"));
    japaneseRetry->connect(retrySeed, kEnginePort);
    ASSERT_TRUE(pollUntil([&] { return torrents->stats().blockedDropped > refusedBefore; }, 15s));
    EXPECT_FALSE(peerAddresses().contains(kJapanesePeer));

    // The German seed alone finishes the download; the unthrottled seed in
    // Japan gives nothing.
    unthrottle(*german);
    ASSERT_TRUE(pollUntil([&] { return finished(); }, 30s));
    EXPECT_EQ(fileBytes(dir.filePath("down/harbor-atlas.bin")), fileBytes(dir.filePath("seed/harbor-atlas.bin")));
    // Zero payload from the retry seed shows it never delivered data.
    EXPECT_EQ(retrySeed.status().total_payload_upload, 0);
    japaneseRetry.reset(); // one connection per address: it must not stand in the leecher's way

    // Unchecked again, the same address is let in: a leecher there now gets
    // the whole file from the engine.
    AppSettings cleared = settings->settings();
    // Blocking stays enabled, but with the country list empty there is nothing to block.
    cleared.blockAllCountries.clear();
    await(settings->update(cleared));
    // Both the verdict map and the engine's blocked-address count must reach empty before the
    // leecher dials, or it could still be refused.
    ASSERT_TRUE(pollUntil([&] { return blocking->sentVerdicts().isEmpty(); }, 10s));
    ASSERT_TRUE(pollUntil([&] { return torrents->stats().blockedAddresses == 0; }, 10s));
    TestPeer japaneseLeecher(kJapanesePeer, kJapaneseLeecherPort);
    lt::torrent_handle leecher = japaneseLeecher.addLeecher(ti, dir.filePath("japan"));
    japaneseLeecher.connect(leecher, kEnginePort);
    // A seeding leecher holds every piece; its file is then compared with the original.
    ASSERT_TRUE(pollUntil([&] { return leecher.status().is_seeding; }, 30s));
    EXPECT_EQ(fileBytes(dir.filePath("japan/harbor-atlas.bin")), fileBytes(dir.filePath("seed/harbor-atlas.bin")));
}

} // namespace
