// One torrent-controller poll at 10,000 torrents: decoding the engine's list,
// the swarm cache, the speed histories, the policy step and the list's
// filtered view with a search and a category.
#include "channel/messenger.h"
#include "engine/method_channel_engine.h"
#include "services/credential_store.h"
#include "services/settings_store.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"
#include "support/scripted_engine.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace hl;

namespace {

constexpr int kTorrents = 10000;
constexpr int kRounds = 200;

QString hashOf(int i)
{
    return QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
}

ChannelValue statusMap(int i, int round)
{
    static const TorrentState states[] = {TorrentState::downloading, TorrentState::seeding, TorrentState::paused,
                                          TorrentState::queued, TorrentState::finished};
    TorrentStatus s = test::ScriptedEngine::torrent(
        hashOf(i), QStringLiteral("Torrent %1 %2").arg(i).arg(i % 7 == 0 ? "ubuntu" : "film"), states[i % 5]);
    s.downloadRate = (i * 37 + round * 11) % 5000;
    s.uploadRate = (i * 13 + round * 7) % 3000;
    s.numComplete = i % 3 == 0 ? -1 : (i + round / 10) % 400;
    s.numIncomplete = i % 3 == 0 ? -1 : i % 90;
    s.queuePosition = i;
    s.ratio = 0.5;
    return ChannelValue(s.toMap());
}

ChannelList wireList(int round)
{
    ChannelList list;
    list.reserve(kTorrents);
    for (int i = 0; i < kTorrents; ++i)
        list.push_back(statusMap(i, round));
    return list;
}

// A native side that keeps each torrent's status map until the torrent
// changes, as the plug-in's status cache does; `churn` of the torrents change
// between polls.
struct ChurningPlugin {
    QObject context;
    ChannelList current;
    int round = 0;

    explicit ChurningPlugin(Messenger& messenger) : current(wireList(0))
    {
        messenger.setHandler(QStringLiteral("harborline/engine"), &context,
                             [this](const MethodCall& call, std::shared_ptr<MethodResponder> r) {
                                 if (call.method == QLatin1String("getTorrents"))
                                     r->success(current);
                                 else
                                     r->success();
                             });
    }

    void advance(double churn)
    {
        ++round;
        const int step = std::max(1, static_cast<int>(1.0 / churn));
        for (int i = round % step; i < kTorrents; i += step)
            current[static_cast<std::size_t>(i)] = statusMap(i, round);
    }
};

// CPU time of the app's thread: what the event loop actually spends, less
// sensitive than wall time to other work on a shared machine.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SettingsStoreOptions options;
    options.dir = dir.path();
    options.credentials = std::make_shared<MemoryCredentialStore>();
    std::unique_ptr<SettingsStore> store = hl::waitFor(SettingsStore::open(options));

    AppSettings settings;
    settings.defaultSavePath = dir.path();
    settings.seedGoal = 1; // ratio 2.0: checked for every complete torrent, reached by none
    settings.dlScheduleEnabled = true;
    settings.dlSchedulePauseOutside = false;
    SettingsController settingsController(*store, settings);

    test::ScriptedEngine engine;
    engine.wireList = wireList(0);
    QDateTime now(QDate(2024, 3, 5), QTime(12, 0));
    TorrentController controller(engine, settingsController, *store, [&now] { return now; });
    hl::waitFor(controller.init());

    QList<QString> someHashes;
    for (int i = 0; i < kTorrents; i += 10)
        someHashes.append(hashOf(i));
    controller.select(someHashes);
    hl::waitFor(controller.setLabel(QStringLiteral("linux")));
    controller.setCategory(TorrentCategory::downloading);
    controller.setSearch(QStringLiteral("ubuntu"));

    std::vector<double> ticks;
    std::vector<double> tickCpu;
    std::vector<double> visibleTimes;
    qsizetype shown = 0;
    for (int round = 1; round <= kRounds; ++round) {
        engine.wireList = wireList(round);
        engine.calls.clear();
        now = now.addSecs(3); // every poll runs the policy step
        QElapsedTimer timer;
        const double cpuStart = threadCpuMs();
        timer.start();
        hl::waitFor(controller.tick());
        const double tickMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        shown = controller.visible().size();
        const double visibleMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        ticks.push_back(tickMs + visibleMs);
        tickCpu.push_back(threadCpuMs() - cpuStart);
        visibleTimes.push_back(visibleMs);
    }

    // The share of the engine side alone: decoding the list from its wire form.
    std::vector<double> decodes;
    for (int round = 0; round < 20; ++round) {
        QElapsedTimer timer;
        timer.start();
        const QList<TorrentStatus> decoded = hl::waitFor(engine.torrents());
        decodes.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }

    std::printf("torrents: %d\n", kTorrents);
    std::printf("rounds: %d\n", kRounds);
    std::printf("visible_rows: %lld\n", static_cast<long long>(shown));
    std::printf("tick_ms_p50: %.2f\n", percentile(ticks, 0.5));
    std::printf("tick_ms_p99: %.2f\n", percentile(ticks, 0.99));
    std::printf("tick_cpu_ms_p50: %.2f\n", percentile(tickCpu, 0.5));
    std::printf("tick_cpu_ms_p99: %.2f\n", percentile(tickCpu, 0.99));
    std::printf("visible_ms_p50: %.2f\n", percentile(visibleTimes, 0.5));
    std::printf("decode_ms_p50: %.2f\n", percentile(decodes, 0.5));
    controller.dispose();
    hl::waitFor(controller.shutdown());

    // The same poll through the real channel engine, with 5% of the torrents
    // changing between polls (a large library is mostly idle).
    Messenger messenger;
    ChurningPlugin plugin(messenger);
    MethodChannelTorrentEngine channelEngine(&messenger);
    TorrentController channelController(channelEngine, settingsController, *store, [&now] { return now; });
    hl::waitFor(channelController.init());
    channelController.setCategory(TorrentCategory::downloading);
    channelController.setSearch(QStringLiteral("ubuntu"));
    std::vector<double> churnTicks;
    std::vector<double> churnCpu;
    for (int round = 1; round <= kRounds; ++round) {
        plugin.advance(0.05);
        now = now.addSecs(3);
        QElapsedTimer timer;
        const double cpuStart = threadCpuMs();
        timer.start();
        hl::waitFor(channelController.tick());
        shown = channelController.visible().size();
        churnTicks.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        churnCpu.push_back(threadCpuMs() - cpuStart);
    }
    std::printf("channel_tick_ms_p50_churn5: %.2f\n", percentile(churnTicks, 0.5));
    std::printf("channel_tick_ms_p99_churn5: %.2f\n", percentile(churnTicks, 0.99));
    std::printf("channel_tick_cpu_ms_p50_churn5: %.2f\n", percentile(churnCpu, 0.5));
    channelController.dispose();
    hl::waitFor(channelController.shutdown());
    return 0;
}
