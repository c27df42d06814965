/*
 * Shared helpers for the plug-in tests: repeatable file content, torrents built from it, a
 * standalone libtorrent session acting as a peer on its own loopback address, and a harness that
 * runs the engine plug-in behind a messenger. Waits go through pollUntil, which keeps the Qt event
 * loop turning so in-process servers and asynchronous calls can progress, and the harness blocks
 * on await. Because every discovery method is switched off, tests usually write content, make a
 * torrent, seed it from a TestPeer, and then connect that peer to the engine's port.
 */
#include "swarm_support.h"

#include "support/coro.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/ip_filter.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_flags.hpp>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThread>

#include <iterator>
#include <random>

namespace hl::test {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // Returns an empty array on open failure, which cannot be told apart from an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

AddTorrentOptions into(const QString& folder)
{
    AddTorrentOptions o;
    o.savePath = folder;
    return o;
}

// The condition is checked first, so one that is already true returns at once without processing
// events. Otherwise each round runs pending events for up to 20 ms and then sleeps 20 ms. It
// answers false once the deadline passes with the condition still false.
bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    QDeadlineTimer timer(deadline);
    while (!condition()) {
        if (timer.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

void writeContent(const QString& path, std::int64_t size, unsigned seed)
{
    // Parent folders are created. On open failure nothing is written and the caller is not told.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // The same seed gives the same bytes. Each 64 KiB block is refilled with 8,192 fresh 64-bit
    // words and the last write is cut to size: 307,200 bytes, for example, is four full blocks
    // plus 45,056 bytes.
    std::mt19937_64 random(seed);
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (std::int64_t written = 0; written < size;) {
        auto* words = reinterpret_cast<std::uint64_t*>(block.data());
        for (int i = 0; i < block.size() / 8; ++i)
            words[i] = random();
        const qint64 n = std::min<std::int64_t>(block.size(), size - written);
        file.write(block.constData(), n);
        written += n;
    }
}

std::shared_ptr<lt::torrent_info> makeTorrent(const QString& contentPath, const QString& torrentPath,
                                              const QStringList& trackers, int pieceSize)
{
    lt::file_storage fs;
    const QFileInfo info(contentPath);
    lt::add_files(fs, info.absoluteFilePath().toStdString());
    // v1 only, so the info hash is a single SHA-1 that hashOf can read.
    lt::create_torrent ct(fs, pieceSize, lt::create_torrent::v1_only);
    for (const QString& t : trackers)
        ct.add_tracker(t.toStdString());
    // Piece hashing reads the content from its parent folder, the root that add_files was relative
    // to.
    lt::set_piece_hashes(ct, info.absolutePath().toStdString());
    std::vector<char> bytes;
    lt::bencode(std::back_inserter(bytes), ct.generate());
    QFile out(torrentPath);
    if (out.open(QIODevice::WriteOnly))
        out.write(bytes.data(), qint64(bytes.size()));
    out.close();
    // Parsed from the same bytes written to disk, so its hash matches the file.
    return std::make_shared<lt::torrent_info>(lt::span<char const>(bytes.data(), std::ptrdiff_t(bytes.size())), lt::from_span);
}

TestPeer::TestPeer(const QString& address, int port, int uploadLimit, int downloadLimit)
    : m_address(address), m_port(port)
{
    lt::settings_pack pack;
    const std::string a = address.toStdString();
    // Listening and outgoing connections are both bound to the peer's address, so the engine sees
    // it at that address.
    pack.set_str(lt::settings_pack::listen_interfaces, a + ":" + std::to_string(port));
    pack.set_str(lt::settings_pack::outgoing_interfaces, a);
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    // uTP is off in both directions, leaving TCP only, to match the engine's tcpOnly option.
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    pack.set_bool(lt::settings_pack::enable_incoming_utp, false);
    pack.set_int(lt::settings_pack::upload_rate_limit, uploadLimit);
    pack.set_int(lt::settings_pack::download_rate_limit, downloadLimit);
    // No alerts are collected.
    pack.set_int(lt::settings_pack::alert_mask, 0);
    pack.set_str(lt::settings_pack::user_agent, "harborline-test-peer");
    m_session = std::make_unique<lt::session>(pack);
    // Loopback peers are "local" to libtorrent and skip rate limits unless
    // every address is put in the global class.
    if (uploadLimit > 0 || downloadLimit > 0) {
        lt::ip_filter classes;
        // One rule over the whole IPv4 range puts every peer in the global class, given as a
        // bitmask of class ids.
        classes.add_rule(lt::make_address("0.0.0.0"), lt::make_address("255.255.255.255"), 1 << static_cast<std::uint32_t>(lt::session::global_peer_class_id));
        m_session->set_peer_class_filter(classes);
    }
}

TestPeer::~TestPeer() = default;

lt::torrent_handle TestPeer::add(const std::shared_ptr<lt::torrent_info>& ti, const QString& folder, bool seed)
{
    lt::add_torrent_params p;
    p.ti = ti;
    p.save_path = folder.toStdString();
    // Neither auto-managed nor paused, so the torrent starts at once.
    p.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    if (seed)
        p.flags |= lt::torrent_flags::seed_mode;
    return m_session->add_torrent(std::move(p));
}

lt::torrent_handle TestPeer::addSeed(const std::shared_ptr<lt::torrent_info>& ti, const QString& folder)
{
    return add(ti, folder, true);
}

lt::torrent_handle TestPeer::addLeecher(const std::shared_ptr<lt::torrent_info>& ti, const QString& folder)
{
    return add(ti, folder, false);
}

void TestPeer::connect(const lt::torrent_handle& torrent, int port, const QString& address)
{
    // The peer dials out to the given endpoint, because discovery is off.
    torrent.connect_peer(lt::tcp::endpoint(lt::make_address(address.toStdString()), std::uint16_t(port)));
}

QString hashOf(const lt::torrent_info& ti)
{
    // The 20-byte v1 hash as 40 lowercase hex characters.
    return QString::fromLatin1(QByteArray(ti.info_hashes().v1.data(), 20).toHex());
}

// The engine reaches the plug-in only through the messenger, on which the registry registers it.
EngineHarness::EngineHarness(QString stateDir)
    : m_stateDir(std::move(stateDir)), m_messenger(std::make_unique<Messenger>()),
      m_registry(std::make_unique<PluginRegistry>(*m_messenger)),
      m_engine(std::make_unique<MethodChannelTorrentEngine>(m_messenger.get()))
{
    EnginePluginOptions options;
    options.bindAddress = QStringLiteral("127.0.0.1");
    options.tcpOnly = true;
    m_registry->registerPlugin(QStringLiteral("HarborlineEnginePlugin"), std::make_unique<HarborlineEnginePlugin>(options));
}

EngineHarness::~EngineHarness()
{
    // The engine is released before the registry that holds the plug-in it talks to.
    m_engine.reset();
    m_registry.reset();
}

EngineSettings EngineHarness::loopbackSettings(int port)
{
    EngineSettings s;
    s.listenPort = port;
    s.enableDht = false;
    s.enableLsd = false;
    s.enableUpnp = false;
    s.enableNatpmp = false;
    return s;
}

void EngineHarness::start(const EngineSettings& settings)
{
    await(m_engine->start(settings, m_stateDir));
}

void EngineHarness::shutdown()
{
    await(m_engine->shutdown());
}

std::optional<TorrentStatus> EngineHarness::torrent(const QString& hash)
{
    // Searches the engine's full list in order; nullopt when the hash is absent.
    for (const TorrentStatus& s : await(m_engine->torrents()))
        if (s.hash == hash)
            return s;
    return std::nullopt;
}

bool EngineHarness::waitForTorrent(const QString& hash, const std::function<bool(const TorrentStatus&)>& condition,
                                   std::chrono::milliseconds deadline)
{
    // Reads a fresh status each round, so a torrent that is not yet added keeps the wait going.
    return pollUntil([&] {
        const auto s = torrent(hash);
        return s && condition(*s);
    }, deadline);
}

bool EngineHarness::waitForStats(const std::function<bool(const SessionStats&)>& condition, std::chrono::milliseconds deadline)
{
    return pollUntil([&] { return condition(await(m_engine->stats())); }, deadline);
}

const QList<EngineEvent>& EngineHarness::events()
{
    // Drained events are appended, so the list keeps every event seen since construction.
    m_events.append(await(m_engine->drainEvents()));
    return m_events;
}

int EngineHarness::countEvents(const QString& type, const QString& hash)
{
    int n = 0;
    for (const EngineEvent& e : events())
        if (e.type == type && (hash.isEmpty() || e.hash == hash))
            ++n;
    return n;
}

std::unique_ptr<SettingsStore> openTestStore(const QString& folder)
{
    SettingsStoreOptions options;
    options.dir = folder;
    // Credentials stay in memory.
    options.credentials = std::make_shared<MemoryCredentialStore>();
    return await(SettingsStore::open(options));
}

AppSettings loopbackPrefs(const QString& savePath, int port)
{
    AppSettings prefs;
    prefs.defaultSavePath = savePath;
    prefs.listenPort = port;
    // A fixed port with discovery and GeoIP off, so peers must be connected explicitly.
    prefs.randomizePort = false;
    prefs.enableDht = false;
    prefs.enableLsd = false;
    prefs.enableUpnp = false;
    prefs.enableNatpmp = false;
    prefs.enableGeoIp = false;
    return prefs;
}

} // namespace hl::test
