/*
 * Tests the torrent-get method: how its ids argument chooses torrents, how ids stay tied to
 * hashes, what recently-active reports, and how each field is computed. Most tests start the
 * fixture with three torrents, while the status and eta tests also call rpc::rpcStatus and
 * rpc::rpcEta directly on hand-built TorrentStatus values. Tests that change engine.list or
 * advance clockNow call tick() before the next request. The field test reads one torrent with a
 * scripted label, files and trackers, and the last two tests check table format and a 3000-torrent
 * answer.
 */
#include "rpc_fixture.h"

#include "remote/rpc_torrent_fields.h"

using namespace hl;
using namespace hl::test;

namespace {

class RpcTorrentGet : public RpcFixture {};

using Ids = std::vector<std::int64_t>;

} // namespace

TEST_F(RpcTorrentGet, EveryIdsFormPicksTheNamedTorrents)
{
    struct Case {
        const char* ids; // JSON, or empty for no "ids"
        Ids expected;
    };
    // Ids come back sorted and without repeats, so [3, 1, 3] gives {1, 3}. Hash strings match in
    // either letter case, a single number or hash needs no list, and unknown hashes or ids such as
    // 99 and 42 are dropped without error; an empty list selects none, unlike a missing ids.
    const Case cases[] = {
        {"", {1, 2, 3}},
        {"2", {2}},
        {"[1, 3]", {1, 3}},
        {"[3, 1, 3]", {1, 3}},
        {R"(["bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"])", {2}},
        {R"(["BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", 3])", {2, 3}},
        {R"("cccccccccccccccccccccccccccccccccccccccc")", {3}},
        {R"([1, "dddddddddddddddddddddddddddddddddddddddd", 99])", {1}},
        {"[]", {}},
        {"42", {}},
    };
    startWithThree();
    for (const Case& k : cases) {
        Json arguments = Json::object();
        // An empty ids text means the key is left out entirely.
        if (*k.ids != '\0')
            arguments["ids"] = Json::parse(k.ids);
        EXPECT_EQ(idsOf(arguments), k.expected) << k.ids;
    }
}

TEST_F(RpcTorrentGet, IdsStayTheSameAfterARemovalAndAreNeverReused)
{
    startWithThree();
    ASSERT_EQ(idsOf(Json::object()), (Ids{1, 2, 3}));

    engine.list.removeAt(1); // beta leaves
    tick();
    // Alpha and gamma keep ids 1 and 3; nothing is renumbered.
    EXPECT_EQ(idsOf(Json::object()), (Ids{1, 3}));

    engine.list.append(ScriptedEngine::torrent(QStringLiteral("dddddddddddddddddddddddddddddddddddddddd"),
                                               QStringLiteral("delta")));
    tick();
    // The newcomer takes 4 rather than the freed 2.
    EXPECT_EQ(idsOf(Json::object()), (Ids{1, 3, 4}));
    EXPECT_EQ(idsOf(Json{{"ids", 2}}), Ids{});

    // Added again, it is known by its old number.
    engine.list.append(ScriptedEngine::torrent(hashB(), QStringLiteral("beta")));
    tick();
    // Beta's hash still maps to 2, so ids follow the hash and not the position in the list.
    EXPECT_EQ(idsOf(Json{{"ids", 2}}), Ids{2});
}

TEST_F(RpcTorrentGet, RecentlyActiveNamesChangedTorrentsAndRecentRemovals)
{
    startWithThree();
    // Everything is new at first sight.
    EXPECT_EQ(idsOf(Json{{"ids", "recently-active"}}), (Ids{1, 2, 3}));

    // After 120 seconds with no change, nothing counts as active and nothing as removed.
    clockNow = clockNow.addSecs(120);
    tick();
    Json quiet = ok("torrent-get", Json{{"ids", "recently-active"}, {"fields", {"id"}}});
    EXPECT_TRUE(quiet["torrents"].empty());
    EXPECT_TRUE(quiet["removed"].empty());

    engine.list[0].totalWantedDone = 600; // alpha moves on
    engine.list[1].uploadRate = 2048;     // beta is uploading
    engine.list.removeAt(2);              // gamma is removed
    // Progress, a non-zero upload rate and a removal each make a torrent show up: alpha and beta
    // under torrents, gamma's id 3 under removed.
    tick();
    const Json active = ok("torrent-get", Json{{"ids", "recently-active"}, {"fields", {"id"}}});
    Ids ids;
    for (const Json& t : active["torrents"])
        ids.push_back(t.value("id", 0));
    EXPECT_EQ(ids, (Ids{1, 2}));
    EXPECT_EQ(active["removed"], Json::array({3}));

    // A minute later the removal is old news and only the uploading beta is active.
    clockNow = clockNow.addSecs(90);
    // Ninety seconds after the change, alpha's progress is no longer recent, beta still uploads at
    // 2048, and gamma's removal has dropped out.
    tick();
    const Json later = ok("torrent-get", Json{{"ids", "recently-active"}, {"fields", {"id"}}});
    EXPECT_EQ(later["torrents"], Json::parse(R"([{"id": 2}])"));
    EXPECT_TRUE(later["removed"].empty()) << later.dump();
}

TEST_F(RpcTorrentGet, StatesMapToTheProtocolsStatusCodes)
{
    struct Case {
        TorrentState state;
        bool paused;
        bool autoManaged;
        bool finished;
        rpc::RpcStatus expected;
    };
    using S = TorrentState;
    using R = rpc::RpcStatus;
    // Paused without auto-management is stopped whatever the state says; paused with it means
    // waiting, for a check or for download or seed according to isFinished. An error is stopped
    // even when auto-managed.
    const Case cases[] = {
        {S::paused, true, false, false, R::stopped},
        {S::error, false, true, false, R::stopped},
        {S::checking, true, true, false, R::checkWait},
        {S::checking, false, true, false, R::check},
        {S::queued, true, true, false, R::downloadWait},
        {S::queued, true, true, true, R::seedWait},
        {S::downloading, false, true, false, R::download},
        {S::metadata, false, true, false, R::download},
        {S::downloading, false, false, false, R::download}, // started regardless of the queue
        {S::seeding, false, true, true, R::seed},
        {S::finished, false, true, true, R::seed},
        {S::finished, true, false, true, R::stopped},
        {S::downloading, true, false, false, R::stopped}, // paused before the state caught up
        {S::downloading, true, true, false, R::downloadWait},
    };
    for (const Case& k : cases) {
        TorrentStatus s = ScriptedEngine::torrent(hashA(), QStringLiteral("x"), k.state);
        s.paused = k.paused;
        s.autoManaged = k.autoManaged;
        s.isFinished = k.finished;
        EXPECT_EQ(rpc::rpcStatus(s), k.expected)
            << torrent_state::name(k.state).toStdString() << " paused " << k.paused << " auto " << k.autoManaged;
    }

    // And through the protocol: downloading, seeding, stopped.
    startWithThree();
    const Json answer = ok("torrent-get", Json{{"fields", {"status"}}});
    // The three fixture torrents answer 4, 6 and 0, the protocol's numbers for download, seed and
    // stopped.
    EXPECT_EQ(answer["torrents"], Json::parse(R"([{"status": 4}, {"status": 6}, {"status": 0}])"));
}

TEST_F(RpcTorrentGet, EtaTellsUnknownFromNotApplicable)
{
    struct Case {
        TorrentState state;
        std::int64_t eta;
        std::int64_t expected;
    };
    // A downloading torrent with an unknown eta of -1 answers -2, while a seeding or paused one
    // answers -1 even when, as with 300, the engine has an estimate.
    const Case cases[] = {
        {TorrentState::downloading, 120, 120},
        {TorrentState::downloading, -1, -2},
        {TorrentState::seeding, -1, -1},
        {TorrentState::paused, 300, -1},
    };
    for (const Case& k : cases) {
        TorrentStatus s = ScriptedEngine::torrent(hashA(), QStringLiteral("x"), k.state);
        s.eta = k.eta;
        EXPECT_EQ(rpc::rpcEta(s), k.expected) << torrent_state::name(k.state).toStdString();
    }
}

TEST_F(RpcTorrentGet, FieldsComeFromTheStatusTheLabelAndTheDetails)
{
    // A single torrent, so the answer's one row can be checked field by field.
    engine.list = {ScriptedEngine::torrent(hashA(), QStringLiteral("alpha"))};
    TorrentStatus& a = engine.list[0];
    a.savePath = QStringLiteral("/srv/alpha");
    a.downloadRate = 4096;
    a.uploadRate = 1024;
    a.eta = 90;
    a.numPeers = 5;
    a.ratio = 0.5;
    a.addedTime = 1700000000;
    a.downloadLimit = 100 * 1024;
    a.queuePosition = 0;
    TorrentDetails details;
    // 600 bytes with 150 done at high priority, and 400 with 100 done but skipped: 1000 bytes in
    // all with 250 done, matching totalSize 1000, percentDone 0.25 and leftUntilDone 750 below.
    details.files = {ScriptedEngine::file(0, 600, 150, FilePriority::high),
                     ScriptedEngine::file(1, 400, 100, FilePriority::skip)};
    TrackerEntry tracker;
    tracker.url = QStringLiteral("http://127.0.0.1:6969/announce");
    tracker.status = QStringLiteral("working");
    tracker.seeds = 4;
    tracker.peers = 9;
    TrackerEntry dht;
    // Given the same working status as the real tracker, so only its URL can keep it out of
    // trackerStats.
    dht.url = QStringLiteral("[DHT]");
    dht.status = QStringLiteral("working");
    details.trackers = {tracker, dht};
    engine.detailsByHash.insert(hashA(), details);
    started();
    startRpc();
    test::await(controller->setLabel(QStringLiteral("linux"), QList<QString>{hashA()}));

    const Json fields = Json::array({"id", "name", "hashString", "status", "totalSize", "percentDone", "rateDownload",
                                     "rateUpload", "eta", "uploadRatio", "downloadDir", "error", "errorString",
                                     "peersConnected", "addedDate", "labels", "queuePosition", "isFinished",
                                     "leftUntilDone", "sizeWhenDone", "downloadLimit", "downloadLimited", "files",
                                     "fileStats", "trackerStats", "no-such-field"});
    const Json answer = ok("torrent-get", Json{{"fields", fields}});
    ASSERT_EQ(answer["torrents"].size(), 1u);
    const Json t = answer["torrents"][0];
    EXPECT_EQ(t.size(), fields.size() - 1); // the unknown name is left out
    EXPECT_EQ(t.value("id", 0), 1);
    EXPECT_EQ(t.value("name", std::string()), "alpha");
    EXPECT_EQ(t.value("hashString", std::string()), hashA().toStdString());
    EXPECT_EQ(t.value("status", -1), 4);
    EXPECT_EQ(t.value("totalSize", 0), 1000);
    EXPECT_DOUBLE_EQ(t.value("percentDone", -1.0), 0.25);
    EXPECT_EQ(t.value("rateDownload", 0), 4096);
    EXPECT_EQ(t.value("rateUpload", 0), 1024);
    EXPECT_EQ(t.value("eta", 0), 90);
    EXPECT_DOUBLE_EQ(t.value("uploadRatio", -1.0), 0.5);
    EXPECT_EQ(t.value("downloadDir", std::string()), "/srv/alpha");
    EXPECT_EQ(t.value("error", -1), 0);
    EXPECT_EQ(t.value("errorString", std::string("x")), "");
    EXPECT_EQ(t.value("peersConnected", 0), 5);
    EXPECT_EQ(t.value("addedDate", 0), 1700000000);
    EXPECT_EQ(t["labels"], Json::array({"linux"}));
    EXPECT_EQ(t.value("queuePosition", -1), 0);
    EXPECT_FALSE(t.value("isFinished", true));
    EXPECT_EQ(t.value("leftUntilDone", 0), 750);
    EXPECT_EQ(t.value("sizeWhenDone", 0), 1000);
    // 100 * 1024 bytes per second answers as 100, and a non-zero limit makes downloadLimited true.
    EXPECT_EQ(t.value("downloadLimit", 0), 100);
    EXPECT_TRUE(t.value("downloadLimited", false));
    EXPECT_EQ(t["files"], Json::parse(R"([{"bytesCompleted": 150, "length": 600, "name": "file0.bin"},
                                          {"bytesCompleted": 100, "length": 400, "name": "file1.bin"}])"));
    // High priority answers as 1, and the skipped file as wanted false with priority 0.
    EXPECT_EQ(t["fileStats"], Json::parse(R"([{"bytesCompleted": 150, "wanted": true, "priority": 1},
                                              {"bytesCompleted": 100, "wanted": false, "priority": 0}])"));
    ASSERT_EQ(t["trackerStats"].size(), 1u); // peer sources are not trackers
    EXPECT_EQ(t["trackerStats"][0].value("announce", std::string()), "http://127.0.0.1:6969/announce");
    // host is the URL's host alone, without scheme, port or path.
    EXPECT_EQ(t["trackerStats"][0].value("host", std::string()), "127.0.0.1");
    EXPECT_EQ(t["trackerStats"][0].value("seederCount", 0), 4);
    EXPECT_EQ(t["trackerStats"][0].value("leecherCount", 0), 9);
    EXPECT_TRUE(t["trackerStats"][0].value("lastAnnounceSucceeded", false));
    // Reading details for a remote client leaves the details panel's alone.
    EXPECT_FALSE(controller->details());
}

TEST_F(RpcTorrentGet, TableFormatAnswersAHeaderRowThenOneRowPerTorrent)
{
    startWithThree();
    // Table format answers with arrays instead of objects: the first holds the requested field
    // names in request order, and each later one holds a torrent's values in that order.
    const Json answer = ok("torrent-get", Json{{"fields", {"id", "name"}}, {"format", "table"}});
    EXPECT_EQ(answer["torrents"], Json::parse(R"([["id", "name"], [1, "alpha"], [2, "beta"], [3, "gamma"]])"));
}

TEST_F(RpcTorrentGet, ALargeListIsAnsweredWhole)
{
    QList<TorrentStatus> many;
    // Each hash is i in hex, zero-padded to 40 characters, so all 3000 are distinct.
    for (int i = 0; i < 3000; ++i)
        many.append(ScriptedEngine::torrent(QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0')),
                                            QStringLiteral("torrent %1").arg(i)));
    engine.list = many;
    started();
    startRpc();
    const Json fields = Json::array({"id", "name", "status", "percentDone", "rateDownload", "rateUpload", "eta",
                                     "totalSize", "uploadRatio", "queuePosition"});
    const Json answer = ok("torrent-get", Json{{"fields", fields}});
    ASSERT_EQ(answer["torrents"].size(), 3000u);
    // Stepping by 997 samples indexes 0, 997, 1994 and 2991, spread across the list.
    for (std::size_t i = 0; i < 3000; i += 997) {
        // Ids follow list order, so index i has id i + 1.
        EXPECT_EQ(answer["torrents"][i].value("id", 0), static_cast<int>(i) + 1);
        EXPECT_EQ(answer["torrents"][i].value("name", std::string()), "torrent " + std::to_string(i));
        EXPECT_EQ(answer["torrents"][i].size(), fields.size());
    }
}
