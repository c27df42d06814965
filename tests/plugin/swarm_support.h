#pragma once

#include "channel/plugin_registry.h"
#include "engine/engine_models.h"
#include "engine/method_channel_engine.h"
#include "models/app_settings.h"
#include "services/settings_store.h"
#include "plugin/harborline_engine_plugin.h"
#include "support/opentracker.h"

#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace hl::test {

// Runs the event loop until the condition holds or the deadline passes;
// answers whether it held.
bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(30));

// The whole content of a file, empty when it cannot be read.
QByteArray fileBytes(const QString& path);
// Add options that only name the save folder.
AddTorrentOptions into(const QString& folder);

// A file of the given size with reproducible pseudo-random content.
void writeContent(const QString& path, std::int64_t size, unsigned seed = 1);
// A v1 .torrent for a file or folder, written next to nothing else; answers its info.
std::shared_ptr<lt::torrent_info> makeTorrent(const QString& contentPath, const QString& torrentPath,
                                              const QStringList& trackers = {}, int pieceSize = 16 * 1024);

// A plain libtorrent session playing the other peer, bound to its own
// loopback address, TCP only, no DHT/LSD/UPnP/NAT-PMP.
class TestPeer {
public:
    TestPeer(const QString& address, int port, int uploadLimit = 0, int downloadLimit = 0);
    ~TestPeer();

    lt::torrent_handle addSeed(const std::shared_ptr<lt::torrent_info>& ti, const QString& folder);
    lt::torrent_handle addLeecher(const std::shared_ptr<lt::torrent_info>& ti, const QString& folder);
    // Connects the torrent to another peer (the plug-in) at 127.0.0.1:port.
    void connect(const lt::torrent_handle& torrent, int port, const QString& address = QStringLiteral("127.0.0.1"));
    lt::torrent_status status(const lt::torrent_handle& torrent) const { return torrent.status(); }
    lt::session& session() { return *m_session; }
    const QString& address() const { return m_address; }
    int port() const { return m_port; }

private:
    lt::torrent_handle add(const std::shared_ptr<lt::torrent_info>& ti, const QString& folder, bool seed);

    QString m_address;
    int m_port;
    std::unique_ptr<lt::session> m_session;
};

QString hashOf(const lt::torrent_info& ti);

// A store in `folder` with secrets in memory, for a controller over the plug-in.
std::unique_ptr<SettingsStore> openTestStore(const QString& folder);
// App settings for a controller on loopback: a fixed port, no DHT, LSD,
// UPnP, NAT-PMP or GeoIP.
AppSettings loopbackPrefs(const QString& savePath, int port);

// The plug-in as the app reaches it: registered on its own messenger and
// driven through the channel engine.
class EngineHarness {
public:
    explicit EngineHarness(QString stateDir);
    ~EngineHarness();

    static EngineSettings loopbackSettings(int port);

    MethodChannelTorrentEngine& engine() { return *m_engine; }
    void start(const EngineSettings& settings);
    void shutdown();

    std::optional<TorrentStatus> torrent(const QString& hash);
    // Polls getTorrents until the torrent satisfies the condition.
    bool waitForTorrent(const QString& hash, const std::function<bool(const TorrentStatus&)>& condition,
                        std::chrono::milliseconds deadline = std::chrono::seconds(30));
    bool waitForStats(const std::function<bool(const SessionStats&)>& condition,
                      std::chrono::milliseconds deadline = std::chrono::seconds(30));
    // Drains events into the harness's log and answers the whole log.
    const QList<EngineEvent>& events();
    int countEvents(const QString& type, const QString& hash);

private:
    QString m_stateDir;
    std::unique_ptr<Messenger> m_messenger;
    std::unique_ptr<PluginRegistry> m_registry;
    std::unique_ptr<MethodChannelTorrentEngine> m_engine;
    QList<EngineEvent> m_events;
};

} // namespace hl::test
