// Real remote-control clients (Debian's transmission-remote and
// python3-transmissionrpc) driving the torrent controller over the real
// engine plug-in through the HTTP server, with a local seed on loopback.
#include "remote/rpc_http_server.h"
#include "remote/transmission_rpc.h"
#include "services/settings_store.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"
#include "support/coro.h"
#include "swarm_support.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::test;
using namespace std::chrono_literals;

namespace {

// Fixed listen port for the engine; because discovery is off, the seed dials this port itself.
constexpr int kEnginePort = 44200;
constexpr int kSeedPort = 44201;
// The seed has its own loopback address and port, apart from the engine.
const QString kSeedAddress = QStringLiteral("127.0.0.2");
// Slow enough that the download is still under way while it is stopped and
// started; lifted before the download is watched to its end.
constexpr int kSeedRate = 256 * 1024;
// 6 MiB (6,291,456 bytes). With the 64 KiB pieces chosen in SetUp this is 96 pieces, roughly 24 s
// at the seed's 256 KiB/s, so the stop and start happen before it completes.
constexpr std::int64_t kFilmSize = 6 << 20;
// 300 KiB (307,200 bytes): a second, smaller torrent that must survive the film's removal with its
// data.
constexpr std::int64_t kNotesSize = 300 * 1024;
const QString kUser = QStringLiteral("harbor");
const QString kPassword = QStringLiteral("s3cret pass:word");
const QString kRemoteClient = QStringLiteral("/usr/bin/transmission-remote");

// Result of one client run. exitCode stays -1 when the program never started or did not exit
// normally; output holds stdout and stderr merged.
struct ClientRun {
    int exitCode = -1;
    QString output;
};

// Runs a client program to its end while the event loop keeps serving the
// requests it makes; no proxy from the environment stands in between.
ClientRun runClient(const QString& program, const QStringList& arguments)
{
    // Proxy variables are removed so loopback requests go straight to the server. TR_AUTH is
    // removed so the client has only the login given on its command line.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                             "TR_AUTH"})
        environment.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    ClientRun run;
    // Ten seconds to start; on failure the run keeps exit code -1 and empty output.
    if (!process.waitForStarted(10000))
        return run;
    // Polling instead of waitForFinished keeps the event loop turning, so the in-process HTTP
    // server can answer the client. A blocking wait would stall both until the timeout. After 30 s
    // the client is killed.
    if (!pollUntil([&process] { return process.state() == QProcess::NotRunning; }, 30s)) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.output = QString::fromUtf8(process.readAll());
    // A crash or kill reports -1 rather than whatever exit code the process left behind.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// The row of `transmission-remote -l` that names the torrent, empty when none does.
QString listRow(const QString& list, const QString& name)
{
    // The name is the last column of a list row, so matching the trimmed line's end skips the
    // header and the sum line. The first matching row wins.
    for (const QString& line : list.split(QLatin1Char('\n')))
        if (line.trimmed().endsWith(name))
            return line;
    return {};
}

// The id a list row starts with (an error marks it with a star), -1 without one.
int rowId(const QString& row)
{
    // Leading digits, an optional star, then whitespace: "  3*  ..." gives 3, while the header or
    // the "Sum:" line gives -1.
    static const QRegularExpression id(QStringLiteral("^\\s*(\\d+)\\*?\\s"));
    const QRegularExpressionMatch match = id.match(row);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Each test gets a fresh temporary folder, a throttled seed holding both torrents, a started
// controller saving into "down", and an RPC server with a login on a free local port.
class RpcDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Fixed generator seeds make the content repeatable. The film uses 64 KiB pieces, so it is
        // split into many pieces.
        writeContent(dir.filePath("seed/harbor-film.bin"), kFilmSize, 21);
        film = makeTorrent(dir.filePath("seed/harbor-film.bin"), dir.filePath("film.torrent"), {}, 64 * 1024);
        writeContent(dir.filePath("seed/harbor-notes.txt"), kNotesSize, 22);
        notes = makeTorrent(dir.filePath("seed/harbor-notes.txt"), dir.filePath("notes.torrent"));
        // The seed is throttled from the start; the film test later lifts the cap through this
        // session.
        seed = std::make_unique<TestPeer>(kSeedAddress, kSeedPort, kSeedRate);
        filmSeed = seed->addSeed(film, dir.filePath("seed"));
        notesSeed = seed->addSeed(notes, dir.filePath("seed"));

        store = openTestStore(dir.filePath("app"));
        AppSettings prefs = loopbackPrefs(dir.filePath("down"), kEnginePort);
        // A short refresh interval lets the list output catch state changes quickly while the test
        // polls.
        prefs.refreshIntervalMs = 250;
        settings = std::make_unique<SettingsController>(*store, prefs);
        torrents = std::make_unique<TorrentController>(harness.engine(), *settings, *store);
        await(torrents->init());
        ASSERT_TRUE(torrents->started());

        rpc = std::make_unique<TransmissionRpc>(*torrents, *settings);
        // The handler captures a raw pointer. TearDown resets the server before rpc, so the
        // handler never outlives its target.
        TransmissionRpc* methods = rpc.get();
        server = std::make_unique<RpcHttpServer>(
            [methods](QByteArray body) { return methods->handle(std::move(body)); });
        RpcServerConfig config;
        config.address = QHostAddress::LocalHost;
        // Port 0 lets the system pick a free port; the tests read it back with serverPort().
        config.port = 0;
        config.username = kUser;
        config.password = kPassword;
        // start answers nullopt on success and an error otherwise.
        ASSERT_EQ(server->start(config), std::nullopt);
    }

    void TearDown() override
    {
        // The server goes first, so no request can reach rpc or the controller while they are torn
        // down.
        server.reset();
        rpc.reset();
        // torrents is null when SetUp stopped at an earlier assertion.
        if (torrents) {
            torrents->dispose();
            // Dispose first, then wait up to 10 s for pending work and settings writes before the
            // engine shuts down.
            pollUntil([&] { return !torrents->busy() && !store->writer().isWriting(); }, 10s);
            await(torrents->shutdown());
        }
        torrents.reset();
    }

    // transmission-remote against the server with the login; fails the test
    // unless it ends well.
    QString remote(QStringList arguments)
    {
        // The items are prepended in reverse, so the final order is address, --auth,
        // user:password, then the caller's arguments.
        arguments.prepend(kUser + QLatin1Char(':') + kPassword);
        arguments.prepend(QStringLiteral("--auth"));
        arguments.prepend(QStringLiteral("127.0.0.1:%1").arg(server->serverPort()));
        const ClientRun run = runClient(kRemoteClient, arguments);
        // mid(3) drops the three leading items, so a failure message shows the command but not the
        // login.
        EXPECT_EQ(run.exitCode, 0) << arguments.mid(3).join(QLatin1Char(' ')).toStdString() << "\n"
                                   << run.output.toStdString();
        return run.output;
    }

    // Lists until the row of the torrent satisfies the condition; answers the last row.
    QString waitForRow(const QString& name, const std::function<bool(const QString&)>& condition,
                       std::chrono::milliseconds deadline = 20s)
    {
        QString row;
        // Each poll starts a new client process that lists every torrent. The last row is returned
        // even on timeout, so callers check it again.
        pollUntil([&] {
            row = listRow(remote({QStringLiteral("-l")}), name);
            return condition(row);
        }, deadline);
        return row;
    }

    QString magnetOf(const lt::torrent_info& ti, const QString& name) const
    {
        // The magnet carries only the v1 hash and a percent-encoded display name. It names no
        // peer, so the seed has to connect to the engine itself.
        return QStringLiteral("magnet:?xt=urn:btih:%1&dn=%2")
            .arg(hashOf(ti), QString::fromUtf8(QUrl::toPercentEncoding(name)));
    }

    // Declared first, so it exists before harness is built from one of its paths, and it is
    // destroyed last, after every object that uses its files.
    QTemporaryDir dir;
    std::shared_ptr<lt::torrent_info> film;
    std::shared_ptr<lt::torrent_info> notes;
    std::unique_ptr<TestPeer> seed;
    lt::torrent_handle filmSeed;
    lt::torrent_handle notesSeed;
    // The engine keeps its state in a folder the test never reads.
    EngineHarness harness{dir.filePath("unused")};
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<SettingsController> settings;
    std::unique_ptr<TorrentController> torrents;
    std::unique_ptr<TransmissionRpc> rpc;
    std::unique_ptr<RpcHttpServer> server;
};

TEST_F(RpcDownloadTest, TransmissionRemoteDrivesADownloadFromAddToRemoval)
{
    if (!QFileInfo(kRemoteClient).isExecutable())
        GTEST_SKIP() << "transmission-remote is not installed";
    const QString filmHash = hashOf(*film);
    const QString notesHash = hashOf(*notes);

    // Without the login the client is turned away.
    const ClientRun refused = runClient(kRemoteClient, {QStringLiteral("127.0.0.1:%1").arg(server->serverPort()),
                                                        QStringLiteral("-l")});
    // Without --auth, the client must fail and echo the server's demand for a login.
    EXPECT_NE(refused.exitCode, 0) << refused.output.toStdString();
    EXPECT_TRUE(refused.output.contains(QStringLiteral("A username and password are needed.")))
        << refused.output.toStdString();

    // A .torrent (sent as its content) and a magnet link.
    EXPECT_TRUE(remote({QStringLiteral("-a"), dir.filePath("film.torrent")}).contains(QStringLiteral("success")));
    EXPECT_TRUE(remote({QStringLiteral("-a"), magnetOf(*notes, QStringLiteral("harbor-notes.txt"))})
                    .contains(QStringLiteral("success")));
    // The .torrent was added with no folder, so it must land in the default save path.
    ASSERT_TRUE(pollUntil([&] { return torrents->byHash(filmHash) && torrents->byHash(notesHash); }, 10s));
    EXPECT_EQ(torrents->byHash(filmHash)->savePath, dir.filePath("down"));

    QString list;
    // Keep listing until both rows appear, holding the last output for the failure message.
    ASSERT_TRUE(pollUntil([&] {
        list = remote({QStringLiteral("-l")});
        return !listRow(list, QStringLiteral("harbor-film.bin")).isEmpty()
               && !listRow(list, QStringLiteral("harbor-notes.txt")).isEmpty();
    }, 10s)) << list.toStdString();
    // Later commands select the film by its RPC id, e.g. "-t 1", rather than by hash.
    const int filmId = rowId(listRow(list, QStringLiteral("harbor-film.bin")));
    const int notesId = rowId(listRow(list, QStringLiteral("harbor-notes.txt")));
    ASSERT_GT(filmId, 0) << list.toStdString();
    ASSERT_GT(notesId, 0) << list.toStdString();
    EXPECT_NE(filmId, notesId);
    const QString filmSelector = QString::number(filmId);

    // Discovery is off and the magnet names no peer, so the seed dials the engine's fixed port for
    // both torrents.
    seed->connect(filmSeed, kEnginePort);
    seed->connect(notesSeed, kEnginePort);
    const QString downloading = waitForRow(QStringLiteral("harbor-film.bin"), [](const QString& row) {
        return row.contains(QStringLiteral("Downloading")) || row.contains(QStringLiteral("Up & Down"));
    });
    // Because the seed is throttled, the film is not yet complete when first seen downloading, so
    // stop and start act on a live transfer.
    EXPECT_FALSE(downloading.contains(QStringLiteral("100%"))) << downloading.toStdString();

    // Per-torrent limits reach the engine, and the client reads them back.
    remote({QStringLiteral("-t"), filmSelector, QStringLiteral("-d"), QStringLiteral("300"), QStringLiteral("-u"),
            QStringLiteral("40")});
    // The client gives limits in KB/s and the engine holds bytes per second, so 300 becomes
    // 307,200 and 40 becomes 40,960.
    EXPECT_TRUE(harness.waitForTorrent(filmHash, [](const TorrentStatus& s) {
        return s.downloadLimit == 300 * 1024 && s.uploadLimit == 40 * 1024;
    }, 10s));
    // The info view shows the limits back in client units, along with the full hash.
    const QString info = remote({QStringLiteral("-t"), filmSelector, QStringLiteral("-i")});
    EXPECT_TRUE(info.contains(QStringLiteral("Download Limit: 300"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Upload Limit: 40"))) << info.toStdString();
    EXPECT_TRUE(info.contains(filmHash)) << info.toStdString();

    // Stopped, then started again.
    remote({QStringLiteral("-t"), filmSelector, QStringLiteral("-S")});
    // Stopping shows as Stopped in the list and as paused in the engine.
    const QString stopped = waitForRow(QStringLiteral("harbor-film.bin"),
                                       [](const QString& row) { return row.contains(QStringLiteral("Stopped")); });
    EXPECT_TRUE(stopped.contains(QStringLiteral("Stopped"))) << stopped.toStdString();
    EXPECT_TRUE(harness.waitForTorrent(filmHash, [](const TorrentStatus& s) { return s.paused; }, 10s));

    // -D and -U lift both limits and -s starts the torrent again; the engine then reports 0 for
    // unlimited.
    remote({QStringLiteral("-t"), filmSelector, QStringLiteral("-D"), QStringLiteral("-U"), QStringLiteral("-s")});
    EXPECT_TRUE(harness.waitForTorrent(filmHash, [](const TorrentStatus& s) {
        return !s.paused && s.downloadLimit == 0 && s.uploadLimit == 0;
    }, 10s));
    // The seed's own upload cap is removed as well, so the rest arrives within the deadlines
    // below.
    lt::settings_pack unthrottled;
    unthrottled.set_int(lt::settings_pack::upload_rate_limit, 0);
    seed->session().apply_settings(unthrottled);
    // Pausing the film dropped its peer connections, so the seed dials the engine again for it.
    seed->connect(filmSeed, kEnginePort);

    // Both finish; the client shows them done and the bytes match the seed's.
    for (const QString& name : {QStringLiteral("harbor-film.bin"), QStringLiteral("harbor-notes.txt")}) {
        // Up to 30 s for each torrent to show 100% and Done.
        const QString done = waitForRow(name, [](const QString& row) {
            return row.contains(QStringLiteral("100%")) && row.contains(QStringLiteral("Done"));
        }, 30s);
        EXPECT_TRUE(done.contains(QStringLiteral("100%")) && done.contains(QStringLiteral("Done")))
            << name.toStdString() << ": " << done.toStdString();
    }
    // A byte-for-byte comparison with the seed's files shows the data arrived intact.
    EXPECT_EQ(fileBytes(dir.filePath("down/harbor-film.bin")), fileBytes(dir.filePath("seed/harbor-film.bin")));
    EXPECT_EQ(fileBytes(dir.filePath("down/harbor-notes.txt")), fileBytes(dir.filePath("seed/harbor-notes.txt")));

    // Removed with its data: the file goes, the other torrent and its file stay.
    remote({QStringLiteral("-t"), filmSelector, QStringLiteral("--remove-and-delete")});
    // Removal is checked on disk, in the controller and in the client's list; the notes torrent
    // and its file must stay.
    EXPECT_TRUE(pollUntil([&] { return !QFileInfo::exists(dir.filePath("down/harbor-film.bin")); }, 10s));
    EXPECT_TRUE(pollUntil([&] { return torrents->byHash(filmHash) == nullptr; }, 10s));
    list = remote({QStringLiteral("-l")});
    EXPECT_TRUE(listRow(list, QStringLiteral("harbor-film.bin")).isEmpty()) << list.toStdString();
    EXPECT_FALSE(listRow(list, QStringLiteral("harbor-notes.txt")).isEmpty()) << list.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("down/harbor-notes.txt")));
}

// The python module as a second client: the session, the list and an added magnet.
TEST_F(RpcDownloadTest, PythonTransmissionRpcReadsTheSessionAndAddsAMagnet)
{
    QString python;
    // Tries the system interpreter, then whatever python3 is on PATH, and keeps the first one that
    // can import the module.
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")})
        if (runClient(candidate, {QStringLiteral("-c"), QStringLiteral("import transmissionrpc")}).exitCode == 0) {
            python = candidate;
            break;
        }
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with the transmissionrpc module is not installed";

    const QString filmHash = hashOf(*film);
    const QString notesHash = hashOf(*notes);
    // The film is added straight through the controller, so the script finds one torrent before it
    // adds the magnet.
    AddRequest request;
    request.savePath = dir.filePath("down");
    // Adding answers the torrent's hash on success.
    ASSERT_EQ(await(torrents->addTorrentFile(dir.filePath("film.torrent"), request)), std::optional(filmHash));

    // Prints key=value lines for the session, for each torrent and for the added magnet. It then
    // polls up to 40 × 0.25 s = 10 s until the magnet is listed with a name.
    const QString script = QStringLiteral(R"(
import sys, time, transmissionrpc
port, user, password, magnet = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
client = transmissionrpc.Client('127.0.0.1', port=port, user=user, password=password, timeout=20)
session = client.get_session()
print('version=' + session.version)
print('rpc_version=%d' % session.rpc_version)
print('download_dir=' + session.download_dir)
for torrent in client.get_torrents():
    print('torrent=%s|%s|%d|%s' % (torrent.hashString, torrent.name, torrent.totalSize, torrent.downloadDir))
added = client.add_torrent(magnet)
print('added=' + added.hashString)
for attempt in range(40):
    listed = dict((t.hashString, t.name) for t in client.get_torrents())
    if listed.get(added.hashString):
        break
    time.sleep(0.25)
print('listed=%d|%s' % (len(listed), listed.get(added.hashString)))
)");
    // The arguments after -c and the script reach it as sys.argv[1..4]: port, user, password and
    // magnet.
    const ClientRun run =
        runClient(python, {QStringLiteral("-c"), script, QString::number(server->serverPort()), kUser, kPassword,
                           magnetOf(*notes, QStringLiteral("harbor-notes.txt"))});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Empty lines are dropped, so each expected line is compared whole.
    const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("rpc_version=17"))) << run.output.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("download_dir=") + dir.filePath("down"))) << run.output.toStdString();
    // The version line must carry the application's name.
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return line.startsWith(QStringLiteral("version=")) && line.contains(QStringLiteral("Harborline"));
    })) << run.output.toStdString();
    // The film line is hash|name|total size|folder, with the size printed as 6291456.
    EXPECT_TRUE(lines.contains(QStringLiteral("torrent=%1|harbor-film.bin|%2|%3")
                                   .arg(filmHash)
                                   .arg(kFilmSize)
                                   .arg(dir.filePath("down"))))
        << run.output.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("added=") + notesHash)) << run.output.toStdString();
    // listed=2 means both the film and the magnet, with the magnet shown by its name.
    EXPECT_TRUE(lines.contains(QStringLiteral("listed=2|harbor-notes.txt"))) << run.output.toStdString();
    // The magnet added over RPC with no folder also goes to the default save path.
    ASSERT_NE(torrents->byHash(notesHash), nullptr);
    EXPECT_EQ(torrents->byHash(notesHash)->savePath, dir.filePath("down"));
}

} // namespace
