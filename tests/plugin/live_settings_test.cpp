/*
 * Exercises engine settings over real loopback swarms. Each test writes content and a torrent into
 * a temporary folder and starts an EngineHarness on loopback settings. TestPeer instances act as
 * remote seeds that dial the harness's listen port. Settings are either set before start or pushed
 * into the running session with applySettings. Results are read through the harness's waits on
 * torrent status or session stats. The proxy cases add a local tracker and proxy server, so the
 * engine must find and reach its seed through them, and the last test checks the per-torrent
 * connection limit conversion on its own.
 */
#include "plugin/session/lt_convert.h"
#include "swarm_support.h"
#include "support/coro.h"
#include "support/port_wait.h"
#include "support/proxy_servers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::test;
using namespace std::chrono_literals;

TEST(EngineLiveSettings, AFinishedDownloadMovesToTheCompletedFolder)
{
    QTemporaryDir dir;
    writeContent(dir.filePath("seed/clip.bin"), 1 << 20, 21);
    auto ti = makeTorrent(dir.filePath("seed/clip.bin"), dir.filePath("clip.torrent"));
    TestPeer seed(QStringLiteral("127.0.0.2"), 42401);
    auto seeded = seed.addSeed(ti, dir.filePath("seed"));

    EngineHarness harness(dir.filePath("state"));
    EngineSettings settings = EngineHarness::loopbackSettings(41401);
    // The completed folder is set before start, so right after the add the reported save path is
    // still the download folder, as the check below expects.
    settings.moveCompletedPath = dir.filePath("done");
    harness.start(settings);
    // await drives the engine's asynchronous add to completion and yields the hash string, whose
    // expected length is 40.
    const QString hash = await(harness.engine().addTorrentFile(dir.filePath("clip.torrent"), into(dir.filePath("down"))));
    ASSERT_EQ(hash.size(), 40);
    EXPECT_EQ(harness.torrent(hash)->savePath, QDir::cleanPath(dir.filePath("down")));
    // The seed dials the engine, so no tracker is needed; it connects only after the add, once the
    // torrent exists to accept it.
    seed.connect(seeded, 41401);

    // Finishing is not enough: the wait also needs the reported save path to equal the completed
    // folder, both sides passed through cleanPath so they compare in one form.
    ASSERT_TRUE(harness.waitForTorrent(hash, [&](const TorrentStatus& s) {
        return s.isFinished && QDir::cleanPath(s.savePath) == QDir::cleanPath(dir.filePath("done"));
    }));
    // The file's arrival is polled for separately, up to 10 seconds, rather than taken from the
    // status alone.
    ASSERT_TRUE(pollUntil([&] { return QFile::exists(dir.filePath("done/clip.bin")); }, 10s));
    EXPECT_EQ(fileBytes(dir.filePath("done/clip.bin")), fileBytes(dir.filePath("seed/clip.bin")));
    // The download folder must no longer hold the file: a copy would pass the byte comparison but
    // fail here.
    EXPECT_FALSE(QFile::exists(dir.filePath("down/clip.bin")));
}

TEST(EngineLiveSettings, ARunningSessionTakesANewListenPort)
{
    QTemporaryDir dir;
    EngineHarness harness(dir.filePath("state"));
    EngineSettings settings = EngineHarness::loopbackSettings(41411);
    harness.start(settings);
    // Waiting for the first port to be reported makes the change below act on a running session
    // rather than on startup.
    ASSERT_TRUE(harness.waitForStats([](const SessionStats& s) { return s.isListening && s.listenPort == 41411; }));

    // The same settings object is reused with only the port changed, so applySettings receives a
    // complete set.
    settings.listenPort = 41412;
    await(harness.engine().applySettings(settings));
    ASSERT_TRUE(harness.waitForStats([](const SessionStats& s) { return s.isListening && s.listenPort == 41412; }));
    // The stats reflect what the engine reports; waitUntilListening probes the port from outside,
    // with the helper's 5000 timeout.
    EXPECT_TRUE(waitUntilListening(41412, 5000));
}

// Three seeds offer themselves; a per-torrent limit of one applied to the
// running session keeps the torrent at one connection, and it still finishes.
TEST(EngineLiveSettings, APerTorrentConnectionLimitAppliesToARunningSession)
{
    QTemporaryDir dir;
    writeContent(dir.filePath("seed/big.bin"), 4 << 20, 5);
    auto ti = makeTorrent(dir.filePath("seed/big.bin"), dir.filePath("big.torrent"));

    EngineHarness harness(dir.filePath("state"));
    EngineSettings settings = EngineHarness::loopbackSettings(41421);
    harness.start(settings);
    // The limit goes in through applySettings after start, so this exercises the live path, not
    // the startup one.
    settings.maxConnectionsDownloading = 1;
    await(harness.engine().applySettings(settings));
    const QString hash = await(harness.engine().addTorrentFile(dir.filePath("big.torrent"), into(dir.filePath("down"))));
    // A torrent still checking turns connections away.
    ASSERT_TRUE(harness.waitForTorrent(hash, [](const TorrentStatus& s) { return s.state == TorrentState::downloading; }));

    std::vector<std::unique_ptr<TestPeer>> seeds;
    for (int i = 0; i < 3; ++i) {
        seeds.push_back(std::make_unique<TestPeer>(QStringLiteral("127.0.0.%1").arg(2 + i), 42421 + i, 512 * 1024));
        const lt::torrent_handle handle = seeds.back()->addSeed(ti, dir.filePath("seed"));
        // A torrent still being added ignores connection requests.
        ASSERT_TRUE(pollUntil([&] { return handle.status().is_seeding; }, 10s));
        seeds.back()->connect(handle, 41421);
    }
    // Keeps the largest peer count seen across every status the wait inspects, so a brief second
    // connection would lift it above 1.
    std::int64_t mostPeers = 0;
    const bool finished = harness.waitForTorrent(hash, [&](const TorrentStatus& s) {
        mostPeers = std::max(mostPeers, s.numPeers);
        return s.isFinished;
    }, 60s);
    ASSERT_TRUE(finished);
    EXPECT_EQ(mostPeers, 1);
}

// The peer proxy carries the connections the engine makes: the seed is
// found through the tracker and reached through the proxy.
struct ProxyCase {
    const char* name;
    ProxyServer::Kind kind;
    // Copied into settings.proxyType; the cases pair 1 with the SOCKS5 server and 2 with the HTTP
    // one.
    std::int64_t proxyType;
    // Passed both to the proxy server and to the engine; an empty user selects the kind without
    // login, as mapping_test's table shows.
    const char* user;
    const char* password;
    // The proxy's own port; the tracker, seed and engine take the next three, so cases must be at
    // least four apart (41430 and 41440 are).
    int port;
};

class EngineProxy : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(EngineProxy, CarriesTheConnectionToThePeer)
{
    const ProxyCase c = GetParam();
    // Skipped rather than failed when the tracker or proxy server is missing from the machine.
    if (!trackerAvailable() || !ProxyServer::available(c.kind))
        GTEST_SKIP() << "opentracker or the proxy server is not installed";
    ProxyServer proxy(c.kind, c.port, QString::fromUtf8(c.user), QString::fromUtf8(c.password));
    ASSERT_TRUE(proxy.running());

    QTemporaryDir dir;
    writeContent(dir.filePath("seed/doc.bin"), 1 << 20, 9);
    // The tracker listens on port + 1, so the engine learns the seed's address from the tracker.
    const QString announce = QStringLiteral("http://127.0.0.1:%1/announce").arg(c.port + 1);
    auto ti = makeTorrent(dir.filePath("seed/doc.bin"), dir.filePath("doc.torrent"), {announce});
    Tracker tracker(c.port + 1, {hashOf(*ti)});
    ASSERT_TRUE(tracker.running());
    const int seedPort = c.port + 2;
    TestPeer seed(QStringLiteral("127.0.0.2"), seedPort);
    // Unlike the other tests the seed never dials in; the engine must open the connection, and
    // that is what goes through the proxy.
    seed.addSeed(ti, dir.filePath("seed"));

    EngineHarness harness(dir.filePath("state"));
    EngineSettings settings = EngineHarness::loopbackSettings(c.port + 3);
    settings.proxyType = c.proxyType;
    settings.proxyHost = QStringLiteral("127.0.0.1");
    settings.proxyPort = c.port;
    settings.proxyUser = QString::fromUtf8(c.user);
    settings.proxyPass = QString::fromUtf8(c.password);
    harness.start(settings);
    const QString hash = await(harness.engine().addTorrentFile(dir.filePath("doc.torrent"), into(dir.filePath("down"))));

    // On timeout the proxy's log is printed to show how far the connection got.
    ASSERT_TRUE(harness.waitForTorrent(hash, [](const TorrentStatus& s) { return s.isFinished; }, 60s)) << proxy.log().toStdString();
    EXPECT_EQ(fileBytes(dir.filePath("down/doc.bin")), fileBytes(dir.filePath("seed/doc.bin")));
    // The test expects the SOCKS5 server to log the target as address.port and the HTTP server to
    // log a CONNECT to address:port. Finding the seed's address shows that the peer connection
    // went through the proxy, not only the tracker traffic.
    const QString seedAddress = c.kind == ProxyServer::Kind::socks5 ? QStringLiteral("127.0.0.2.%1").arg(seedPort)
                                                                     : QStringLiteral("CONNECT 127.0.0.2:%1").arg(seedPort);
    EXPECT_TRUE(proxy.log().contains(seedAddress)) << proxy.log().toStdString();
}

// The name field becomes the test suffix, e.g. CarriesTheConnectionToThePeer/Socks5.
INSTANTIATE_TEST_SUITE_P(Kinds, EngineProxy,
                         ::testing::Values(ProxyCase{"Socks5", ProxyServer::Kind::socks5, 1, "", "", 41430},
                                           ProxyCase{"HttpWithLogin", ProxyServer::Kind::http, 2, "alice", "s3cret", 41440}),
                         [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

TEST(TorrentConnectionLimit, OneBecomesTwoAndZeroMeansUnlimited)
{
    // Pairs of setting and expected limit: 0 and -5 give -1, 1 is raised to 2, 2 and 40 pass
    // through, and 2^40 is clamped to INT_MAX.
    const std::vector<std::pair<std::int64_t, int>> cases{{0, -1}, {-5, -1}, {1, 2}, {2, 2}, {40, 40}, {std::int64_t(1) << 40, std::numeric_limits<int>::max()}};
    for (const auto& [setting, expected] : cases)
        EXPECT_EQ(lt_convert::torrentConnectionLimit(setting), expected) << setting;
}
