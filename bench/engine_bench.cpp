// Measures the native engine through the channel as the app uses it:
// a 1 GiB loopback download against the same transfer between two bare
// libtorrent sessions, and the poll round trip with 10,000 torrents.
// Run inside a private network namespace: it listens on 127.0.0.x.
#include "channel/plugin_registry.h"
#include "engine/method_channel_engine.h"
#include "plugin/harborline_engine_plugin.h"
#include "utils/wait_for.h"

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/ip_filter.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_info.hpp>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <random>

using namespace hl;

namespace {

// The 1 GiB payload used in both the bare-session transfer and the plug-in transfer.
constexpr std::int64_t kTransferBytes = std::int64_t(1) << 30;
constexpr int kPollTorrents = 10'000;
// Polls measured. With 200 samples, percentile's p99 falls on index 197.
constexpr int kPolls = 200;

// Fills the file with seeded random data in 1 MiB blocks. If the file cannot be opened it returns
// without writing, and write results are not checked.
void writeRandom(const QString& path, std::int64_t size, unsigned seed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    std::mt19937_64 random(seed);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (std::int64_t done = 0; done < size; done += block.size()) {
        auto* words = reinterpret_cast<std::uint64_t*>(block.data());
        for (int i = 0; i < block.size() / 8; ++i)
            words[i] = random();
        file.write(block.constData(), std::min<std::int64_t>(block.size(), size - done));
    }
}

std::vector<char> torrentBytes(const QString& path, int pieceSize)
{
    lt::file_storage fs;
    // add_files records the file relative to its parent folder. That is why the piece hashes below
    // read from the parent folder.
    lt::add_files(fs, QFileInfo(path).absoluteFilePath().toStdString());
    // A v1-only torrent with the given piece size. The 1 GiB payload at 1 MiB pieces has 1024
    // pieces; the 16 KiB files at 16 KiB pieces have one each.
    lt::create_torrent ct(fs, pieceSize, lt::create_torrent::v1_only);
    lt::set_piece_hashes(ct, QFileInfo(path).absolutePath().toStdString());
    std::vector<char> bytes;
    // The bencoded bytes go to payload.torrent for the plug-in, and are also parsed straight into
    // the torrent_info shared by the bare sessions.
    lt::bencode(std::back_inserter(bytes), ct.generate());
    return bytes;
}

void writeBytes(const QString& path, const std::vector<char>& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes.data(), qint64(bytes.size()));
}

std::unique_ptr<lt::session> bareSession(const char* address, int port)
{
    lt::settings_pack p;
    // Listening on and sending from one loopback address gives each session its own address, so
    // the two sessions are told apart.
    p.set_str(lt::settings_pack::listen_interfaces, std::string(address) + ":" + std::to_string(port));
    p.set_str(lt::settings_pack::outgoing_interfaces, address);
    // Turns off peer discovery and uTP, so peers meet only through connect_peer, over TCP.
    for (auto key : {lt::settings_pack::enable_dht, lt::settings_pack::enable_lsd, lt::settings_pack::enable_upnp,
                     lt::settings_pack::enable_natpmp, lt::settings_pack::enable_outgoing_utp, lt::settings_pack::enable_incoming_utp})
        p.set_bool(key, false);
    // A mask of 0 turns alerts off, so no alerts pile up in a session whose alerts are never read.
    p.set_int(lt::settings_pack::alert_mask, 0);
    return std::make_unique<lt::session>(p);
}

lt::torrent_handle addTo(lt::session& s, const std::shared_ptr<lt::torrent_info>& ti, const QString& folder, bool seed)
{
    lt::add_torrent_params p;
    p.ti = ti;
    p.save_path = folder.toStdString();
    // Clearing auto_managed and paused starts the torrent as soon as it is added.
    p.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    if (seed)
        p.flags |= lt::torrent_flags::seed_mode;
    return s.add_torrent(std::move(p));
}

// Based on milliseconds. For example, 1 GiB in 2000 ms is 1024 MiB over 2 s, which is 512 MiB/s.
// An elapsed time of zero gives 0.
double mibps(std::int64_t bytes, qint64 ms) { return ms > 0 ? (double(bytes) / (1 << 20)) / (double(ms) / 1000.0) : 0.0; }

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

double percentile(std::vector<double> v, double p)
{
    // An empty sample gives 0.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Rounded to the nearest rank, as in the controller benchmark. p = 0.5 over 20 values gives
    // index 9.5 + 0.5 = 10.
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    // Each processEvents call may wait up to ms for events. The loop stops once at least ms have
    // passed.
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

EngineSettings benchSettings(int port)
{
    EngineSettings s;
    s.listenPort = port;
    // Discovery is off for the plug-in too, so only the connections the benchmark makes take
    // place.
    s.enableDht = s.enableLsd = s.enableUpnp = s.enableNatpmp = false;
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets QApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString base = QDir::tempPath();
    // /dev/shm is used when it exists, so the 1 GiB payload and its copies stay in memory and the
    // disk does not limit the transfer rate.
    QTemporaryDir dir(QFileInfo::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/hl-bench-XXXXXX") : base + QStringLiteral("/hl-bench-XXXXXX"));
    if (!dir.isValid())
        return 1;

    writeRandom(dir.filePath("seed/payload.bin"), kTransferBytes, 42);
    const std::vector<char> bytes = torrentBytes(dir.filePath("seed/payload.bin"), 1 << 20);
    writeBytes(dir.filePath("payload.torrent"), bytes);
    // Parsed from the same bytes as payload.torrent, so the bare sessions and the plug-in share
    // one info hash.
    auto ti = std::make_shared<lt::torrent_info>(lt::span<char const>(bytes.data(), std::ptrdiff_t(bytes.size())), lt::from_span);

    // The library's own limit: two bare sessions.
    {
        auto seed = bareSession("127.0.0.2", 45001);
        auto leech = bareSession("127.0.0.3", 45002);
        // The seeder reads the payload in place from "seed". The leecher writes its copy to
        // "bare".
        auto seeding = addTo(*seed, ti, dir.filePath("seed"), true);
        auto leeching = addTo(*leech, ti, dir.filePath("bare"), false);
        QElapsedTimer t;
        t.start();
        // The seeder dials the leecher's listening address. Timing starts just before that.
        seeding.connect_peer(lt::tcp::endpoint(lt::make_address("127.0.0.3"), 45002));
        // Checked every 20 ms with no time limit. The sessions are destroyed when this block ends.
        while (!leeching.status().is_finished)
            QThread::msleep(20);
        std::printf("library_limit_MiBps: %.1f\n", mibps(kTransferBytes, t.elapsed()));
        std::fflush(stdout);
    }
    // The bare copy is deleted so the folder in memory holds only one copy of the payload during
    // the next transfer.
    QDir(dir.filePath("bare")).removeRecursively();

    Messenger messenger;
    PluginRegistry registry(messenger);
    EnginePluginOptions options;
    options.bindAddress = QStringLiteral("127.0.0.1");
    options.tcpOnly = true;
    registry.registerPlugin(QStringLiteral("HarborlineEnginePlugin"), std::make_unique<HarborlineEnginePlugin>(options));
    MethodChannelTorrentEngine engine(&messenger);

    // The same transfer into the plug-in, watched through the channel.
    {
        // The plug-in engine listens on 45100, which is where the seeder connects below.
        hl::waitFor(engine.start(benchSettings(45100), dir.filePath("state-transfer")));
        auto seed = bareSession("127.0.0.2", 45003);
        auto seeding = addTo(*seed, ti, dir.filePath("seed"), true);
        AddTorrentOptions o;
        o.savePath = dir.filePath("plugin");
        // Waits for the plug-in to return the torrent's hash, which is used to pick it out of each
        // poll.
        const QString hash = hl::waitFor(engine.addTorrentFile(dir.filePath("payload.torrent"), o));
        QElapsedTimer t;
        t.start();
        seeding.connect_peer(lt::tcp::endpoint(lt::make_address("127.0.0.1"), 45100));
        bool done = false;
        // Gives up after 600,000 ms, which is ten minutes. loopback_MiBps then prints 0.
        while (!done && t.elapsed() < 600'000) {
            // Each check is a full torrents() poll through the channel, the same way the app
            // observes progress.
            for (const TorrentStatus& s : hl::waitFor(engine.torrents()))
                if (s.hash == hash && s.isFinished)
                    done = true;
            if (!done)
                pump(20);
        }
        std::printf("loopback_MiBps: %.1f\n", done ? mibps(kTransferBytes, t.elapsed()) : 0.0);
        std::fflush(stdout);
        // Deleting the files as well frees the gigabyte before the poll test starts.
        hl::waitFor(engine.remove(hash, true));
        hl::waitFor(engine.shutdown());
    }
    // The seed folder is removed only now, because the second seeder read from it.
    QDir(dir.filePath("seed")).removeRecursively();

    // 10,000 small paused torrents, then the app's poll.
    {
        // A fresh start on another port and state folder, so nothing from the transfer carries
        // over.
        hl::waitFor(engine.start(benchSettings(45101), dir.filePath("state-poll")));
        QDir().mkpath(dir.filePath("many"));
        AddTorrentOptions o;
        o.savePath = dir.filePath("many-data");
        // Added paused, so 10,000 torrents do not try to announce or connect.
        o.startPaused = true;
        QElapsedTimer adding;
        adding.start();
        for (int i = 0; i < kPollTorrents; ++i) {
            const QString content = dir.filePath("many/t%1.bin").arg(i);
            // Each 16 KiB file gets its own seed, 1000 + i, so all 10,000 torrents have different
            // hashes.
            writeRandom(content, 16 * 1024, unsigned(1000 + i));
            const QString file = dir.filePath("many/t%1.torrent").arg(i);
            writeBytes(file, torrentBytes(content, 16 * 1024));
            hl::waitFor(engine.addTorrentFile(file, o));
        }
        // Covers writing and hashing each file as well as adding it.
        std::printf("add_10k_s: %.1f\n", double(adding.elapsed()) / 1000.0);
        // Two seconds of event handling, so work left over from the adds does not fall into the
        // first polls.
        pump(2000);
        std::vector<double> wall;
        std::vector<double> busy;
        std::int64_t seen = 0;
        for (int i = 0; i < kPolls; ++i) {
            QElapsedTimer t;
            t.start();
            const double cpu0 = threadCpuMs();
            const auto list = hl::waitFor(engine.torrents());
            const auto stats = hl::waitFor(engine.stats());
            // busy counts only this thread's CPU for the two calls. wall also includes waiting for
            // the plug-in's reply.
            busy.push_back(threadCpuMs() - cpu0);
            wall.push_back(double(t.nsecsElapsed()) / 1e6);
            // Overwritten on every poll, so the printed count is from the last poll.
            seen = std::max<std::int64_t>(list.size(), stats.numTorrents);
            pump(10);
        }
        // The share of the app-loop time that is decoding the 10,000 status maps.
        std::vector<double> decode;
        for (int i = 0; i < 20; ++i) {
            // A raw getTorrents call on the channel. Only the decoding after it is timed, apart
            // from the channel round trip.
            const ChannelValue reply = hl::waitFor(messenger.invoke(QStringLiteral("harborline/engine"), MethodCall{QStringLiteral("getTorrents"), {}}));
            const double cpu0 = threadCpuMs();
            QList<TorrentStatus> decoded;
            for (const ChannelValue& item : reply.toList())
                if (item.isMap())
                    decoded.append(TorrentStatus::fromMap(item.toMap()));
            decode.push_back(threadCpuMs() - cpu0);
        }
        std::printf("decode_ms: %.2f\n", percentile(decode, 0.5));
        std::printf("poll_torrents: %lld\n", static_cast<long long>(seen));
        std::printf("poll_ms_p50: %.2f\n", percentile(wall, 0.5));
        std::printf("poll_ms_p99: %.2f\n", percentile(wall, 0.99));
        std::printf("app_loop_ms: %.2f\n", percentile(busy, 0.5));
        std::printf("app_loop_ms_p99: %.2f\n", percentile(busy, 0.99));
        QElapsedTimer closing;
        closing.start();
        hl::waitFor(engine.shutdown());
        // Measures how long shutdown takes with 10,000 torrents still loaded.
        std::printf("shutdown_10k_s: %.1f\n", double(closing.elapsed()) / 1000.0);
    }
    return 0;
}
