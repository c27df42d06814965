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
#include <utility>
#include <vector>

using namespace hl;

namespace {

// Each poll's wire list holds this many status maps. hashOf turns each index into its own 40-digit
// hex hash.
constexpr int kTorrents = 10000;
// Each scenario measures this many polls. With 200 samples, percentile's p99 index is 0.99 * 199 +
// 0.5 = 197.51, truncated to 197, which is the third-largest value.
constexpr int kRounds = 200;

// CPU time of the app's thread: what the event loop actually spends, less
// sensitive than wall time to other work on a shared machine.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Converts seconds and nanoseconds into milliseconds. For example, 2 s plus 500,000 ns gives
    // 2000.5. Only this thread's CPU counts, so time the thread spends blocked or waiting adds
    // nothing.
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Passes every call to the engine underneath and adds up the thread CPU time
// spent answering the list and the statistics (decoding, and the native
// side's work when it runs on this thread), so that the controller's own
// share of a tick can be told apart.
class MeteredEngine final : public TorrentEngine {
public:
    // Holds the wrapped engine by reference, so that engine must outlive this wrapper.
    explicit MeteredEngine(TorrentEngine& inner) : m_inner(inner) {}

    // Grows across calls. PollFigures::measure sets it to zero before each tick, so afterwards it
    // holds only that tick's torrents() and stats() time.
    double spentMs = 0;

    QString name() const override { return m_inner.name(); }
    bool isNative() const override { return m_inner.isNative(); }

    QCoro::Task<void> start(EngineSettings settings, QString stateDir) override
    {
        co_await m_inner.start(std::move(settings), std::move(stateDir));
    }
    QCoro::Task<void> applySettings(EngineSettings settings) override
    {
        co_await m_inner.applySettings(std::move(settings));
    }
    QCoro::Task<void> shutdown() override { co_await m_inner.shutdown(); }

    // The clock is read before the call and after the coroutine resumes. If it resumes on this
    // thread, any other work the thread did while suspended is counted as well.
    QCoro::Task<QList<TorrentStatus>> torrents() override
    {
        const double start = threadCpuMs();
        QList<TorrentStatus> list = co_await m_inner.torrents();
        spentMs += threadCpuMs() - start;
        co_return list;
    }
    // Metered the same way as torrents(). The two together make up the engine_cpu_ms figure.
    QCoro::Task<SessionStats> stats() override
    {
        const double start = threadCpuMs();
        SessionStats answer = co_await m_inner.stats();
        spentMs += threadCpuMs() - start;
        co_return answer;
    }
    // This call and all the ones after it return the inner engine's task unchanged and are not
    // metered. Any time a tick spends in them therefore counts toward controllerCpuMs.
    QCoro::Task<TorrentDetails> details(QString hash) override { return m_inner.details(std::move(hash)); }
    QCoro::Task<QList<EngineEvent>> drainEvents() override { return m_inner.drainEvents(); }

    QCoro::Task<QString> addTorrentFile(QString path, AddTorrentOptions options) override
    {
        return m_inner.addTorrentFile(std::move(path), std::move(options));
    }
    QCoro::Task<QString> addMagnet(QString uri, AddTorrentOptions options) override
    {
        return m_inner.addMagnet(std::move(uri), std::move(options));
    }
    QCoro::Task<TorrentPreview> inspectTorrentFile(QString path) override
    {
        return m_inner.inspectTorrentFile(std::move(path));
    }
    QCoro::Task<void> remove(QString hash, bool deleteFiles) override
    {
        return m_inner.remove(std::move(hash), deleteFiles);
    }
    QCoro::Task<void> pause(QString hash) override { return m_inner.pause(std::move(hash)); }
    QCoro::Task<void> resume(QString hash) override { return m_inner.resume(std::move(hash)); }
    QCoro::Task<void> forceStart(QString hash) override { return m_inner.forceStart(std::move(hash)); }
    QCoro::Task<void> recheck(QString hash) override { return m_inner.recheck(std::move(hash)); }
    QCoro::Task<void> reannounce(QString hash) override { return m_inner.reannounce(std::move(hash)); }
    QCoro::Task<void> scrape(QString hash) override { return m_inner.scrape(std::move(hash)); }
    QCoro::Task<std::int64_t> scrapeUnfinished() override { return m_inner.scrapeUnfinished(); }
    QCoro::Task<void> setLimits(QString hash, std::int64_t download, std::int64_t upload) override
    {
        return m_inner.setLimits(std::move(hash), download, upload);
    }
    QCoro::Task<void> setFilePriorities(QString hash, QList<FilePriority> priorities) override
    {
        return m_inner.setFilePriorities(std::move(hash), std::move(priorities));
    }
    QCoro::Task<void> setFileLevels(QString hash, QList<int> levels) override
    {
        return m_inner.setFileLevels(std::move(hash), std::move(levels));
    }
    QCoro::Task<void> setSequential(QString hash, bool enabled) override
    {
        return m_inner.setSequential(std::move(hash), enabled);
    }
    QCoro::Task<void> moveStorage(QString hash, QString path) override
    {
        return m_inner.moveStorage(std::move(hash), std::move(path));
    }
    QCoro::Task<void> addTrackers(QString hash, QList<QString> urls) override
    {
        return m_inner.addTrackers(std::move(hash), std::move(urls));
    }
    QCoro::Task<void> queue(QString hash, QueueMove move) override { return m_inner.queue(std::move(hash), move); }
    QCoro::Task<QString> createTorrent(CreateTorrentOptions options) override
    {
        return m_inner.createTorrent(std::move(options));
    }
    QCoro::Task<QString> defaultDownloadDir() override { return m_inner.defaultDownloadDir(); }
    QCoro::Task<void> revealInFinder(QString path) override { return m_inner.revealInFinder(std::move(path)); }
    QCoro::Task<void> openPath(QString path) override { return m_inner.openPath(std::move(path)); }
    QCoro::Task<void> setBadge(QString label) override { return m_inner.setBadge(std::move(label)); }
    QCoro::Task<void> updateTray(QList<QString> lines, QString tooltip) override
    {
        return m_inner.updateTray(std::move(lines), std::move(tooltip));
    }
    QCoro::Task<void> setCloseToTray(bool enabled) override { return m_inner.setCloseToTray(enabled); }
    QCoro::Task<DefaultHandlers> defaultHandlers() override { return m_inner.defaultHandlers(); }
    QCoro::Task<DefaultHandlers> makeDefaultHandler(bool magnet) override
    {
        return m_inner.makeDefaultHandler(magnet);
    }
    QCoro::Task<std::optional<QByteArray>> snapshotWebView(std::int64_t width) override
    {
        return m_inner.snapshotWebView(width);
    }
    QCoro::Task<bool> setWebProxy(std::optional<QString> host, std::int64_t port) override
    {
        return m_inner.setWebProxy(std::move(host), port);
    }
    QCoro::Task<QList<QString>> drainPeerIps() override { return m_inner.drainPeerIps(); }
    QCoro::Task<void> setPeerBlocks(QHash<QString, int> verdicts) override
    {
        return m_inner.setPeerBlocks(std::move(verdicts));
    }

private:
    // Not owned. In main it is a ScriptedEngine or a MethodChannelTorrentEngine declared before
    // this wrapper.
    TorrentEngine& m_inner;
};

QString hashOf(int i)
{
    // Pads the index to 40 lowercase hex digits with leading zeros. For example, 255 becomes 38
    // zeros followed by "ff". Every index gets a distinct hash, and the same one in every round.
    return QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
}

ChannelValue statusMap(int i, int round)
{
    // Cycled by i % 5. For example, i = 7 gives index 2, which is paused.
    static const TorrentState states[] = {TorrentState::downloading, TorrentState::seeding, TorrentState::paused,
                                          TorrentState::queued, TorrentState::finished};
    // "%1" takes the index and "%2" the word, so i = 14 gives "Torrent 14 ubuntu". Every seventh
    // torrent carries the word that main's search looks for.
    TorrentStatus s = test::ScriptedEngine::torrent(
        hashOf(i), QStringLiteral("Torrent %1 %2").arg(i).arg(i % 7 == 0 ? "ubuntu" : "film"), states[i % 5]);
    // Both rates depend on the round, so each poll carries new values. For example, i = 1 in round
    // 2 gives a download rate of (37 + 22) % 5000 = 59.
    s.downloadRate = (i * 37 + round * 11) % 5000;
    s.uploadRate = (i * 13 + round * 7) % 3000;
    // A third of the torrents report no swarm counts after the first poll
    // (as paused ones do), so the cached counts fill them in.
    const bool unknown = i % 3 == 0 && round > 0;
    // round / 10 is integer division, so the known counts shift only every ten rounds. For
    // example, i = 4 gives 4 in rounds 0 to 9 and 5 in rounds 10 to 19.
    s.numComplete = unknown ? -1 : (i + round / 10) % 400;
    s.numIncomplete = unknown ? -1 : i % 90;
    s.queuePosition = i;
    s.ratio = 0.5;
    // Returned in map form, as the channel delivers it, so the controller has to decode every
    // entry.
    return ChannelValue(s.toMap());
}

ChannelList wireList(int round)
{
    ChannelList list;
    // Reserved up front because the loop always appends exactly kTorrents entries.
    list.reserve(kTorrents);
    for (int i = 0; i < kTorrents; ++i)
        list.push_back(statusMap(i, round));
    return list;
}

// A native side that keeps each torrent's status map until the torrent
// changes, as the plug-in's status cache does; `churn` of the torrents change
// between polls.
struct ChurningPlugin {
    // Passed to setHandler as the handler's context object. It lives exactly as long as the
    // struct.
    QObject context;
    // The reply to every getTorrents call. advance() replaces entries in place, so each untouched
    // entry stays the same value from one poll to the next.
    ChannelList current;
    int round = 0;

    explicit ChurningPlugin(Messenger& messenger) : current(wireList(0))
    {
        // Only getTorrents gets data. Every other method on this channel, stats included, is
        // answered with an empty success.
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
        // churn 0.05 gives 1 / 0.05 = 20, so one torrent in twenty is rebuilt: 500 of the 10,000.
        // A churn above 1 would truncate to 0, and the max raises it to 1, so every torrent is
        // rebuilt.
        const int step = std::max(1, static_cast<int>(1.0 / churn));
        // The offset round % step rotates which torrents change. With step 20, round 1 rebuilds 1,
        // 21, 41 and so on, and round 20 rebuilds 0, 20, 40. Every torrent is therefore rebuilt
        // once every 20 rounds.
        for (int i = round % step; i < kTorrents; i += step)
            current[static_cast<std::size_t>(i)] = statusMap(i, round);
    }
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // The rank is rounded to the nearest index. For 200 values and p = 0.9, 0.9 * 199 + 0.5 =
    // 179.6, which picks index 179 of the sorted copy. The min keeps p = 1 within the last index.
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// One scenario's figures per poll: a tick followed by the list's visible()
// read, as the home page does on every change.
struct PollFigures {
    std::vector<double> wallMs;
    // All samples are in milliseconds, one per poll. Each series gets exactly kRounds entries in
    // main.
    std::vector<double> cpuMs;        // the whole poll on the app's thread
    std::vector<double> engineCpuMs;  // answering the list and the statistics
    // The thread's total for the poll minus engine_cpu_ms. This includes the visible() read, which
    // visibleMs also reports on its own.
    std::vector<double> controllerCpuMs; // the rest: the controller's own work
    std::vector<double> visibleMs;
    // The row count from the most recent poll only. It is overwritten each time measure runs.
    qsizetype shown = 0;

    void measure(TorrentController& controller, MeteredEngine& engine)
    {
        // Cleared so that the engine figure below covers this tick alone.
        engine.spentMs = 0;
        QElapsedTimer timer;
        const double cpuStart = threadCpuMs();
        timer.start();
        // waitFor returns only once the tick has finished, so the wall time includes any waiting
        // inside it.
        hl::waitFor(controller.tick());
        // Splits the poll's CPU: everything after this point is the visible() read that the home
        // page makes after each change.
        const double visibleStart = threadCpuMs();
        shown = controller.visible().size();
        const double cpuEnd = threadCpuMs();
        wallMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        cpuMs.push_back(cpuEnd - cpuStart);
        engineCpuMs.push_back(engine.spentMs);
        // Whatever CPU in the poll was not spent answering torrents() or stats().
        controllerCpuMs.push_back(cpuEnd - cpuStart - engine.spentMs);
        visibleMs.push_back(cpuEnd - visibleStart);
    }

    static void print(const char* prefix, const char* name, const std::vector<double>& values)
    {
        // Prints lines such as "churn5_tick_ms_p90: " followed by the value, for p50, p90 and p99.
        for (const auto& [label, p] : {std::pair{"p50", 0.5}, std::pair{"p90", 0.9}, std::pair{"p99", 0.99}})
            std::printf("%s%s_%s: %.2f\n", prefix, name, label, percentile(values, p));
    }

    void print(const char* prefix) const
    {
        // Cast because qsizetype's width differs between platforms while %lld needs a long long.
        std::printf("%svisible_rows: %lld\n", prefix, static_cast<long long>(shown));
        print(prefix, "controller_cpu_ms", controllerCpuMs);
        print(prefix, "engine_cpu_ms", engineCpuMs);
        print(prefix, "tick_cpu_ms", cpuMs);
        print(prefix, "tick_ms", wallMs);
        print(prefix, "visible_cpu_ms", visibleMs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // waitFor and the coroutine-based engines and controllers all run on this application's event
    // loop.
    QCoreApplication app(argc, argv);
    // Holds both the settings store and the default save path. It is removed when main returns,
    // after both controllers have shut down.
    QTemporaryDir dir;
    SettingsStoreOptions options;
    options.dir = dir.path();
    options.credentials = std::make_shared<MemoryCredentialStore>();
    // Blocks until the store has opened. Both controllers below share it, along with
    // settingsController.
    std::unique_ptr<SettingsStore> store = hl::waitFor(SettingsStore::open(options));

    AppSettings settings;
    settings.defaultSavePath = dir.path();
    settings.seedGoal = 1; // ratio 2.0: checked for every complete torrent, reached by none
    // Turning on the download schedule, without pausing outside its window, gives each poll's
    // policy step the schedule to evaluate while leaving the torrents running.
    settings.dlScheduleEnabled = true;
    settings.dlSchedulePauseOutside = false;
    SettingsController settingsController(*store, settings);

    std::printf("torrents: %d\n", kTorrents);
    std::printf("rounds: %d\n", kRounds);

    // Every torrent changes between polls, decoded afresh from its wire form.
    test::ScriptedEngine engine;
    // Set before init() so the controller's first load already sees all 10,000 torrents.
    engine.wireList = wireList(0);
    MeteredEngine meteredEngine(engine);
    QDateTime now(QDate(2024, 3, 5), QTime(12, 0));
    // The clock lambda captures now by reference. Advancing now in the loop therefore moves the
    // controller's clock, and now must outlive both controllers.
    TorrentController controller(meteredEngine, settingsController, *store, [&now] { return now; });
    hl::waitFor(controller.init());

    QList<QString> someHashes;
    // Every tenth index, which is 1,000 hashes, gets the selection and then the label.
    for (int i = 0; i < kTorrents; i += 10)
        someHashes.append(hashOf(i));
    controller.select(someHashes);
    hl::waitFor(controller.setLabel(QStringLiteral("linux")));
    controller.setCategory(TorrentCategory::downloading);
    // Category and search are set once, before measuring, so every poll's visible() read filters
    // 10,000 rows down to the downloading torrents that match "ubuntu".
    controller.setSearch(QStringLiteral("ubuntu"));

    PollFigures all;
    for (int round = 1; round <= kRounds; ++round) {
        // Every round builds a fresh list with new rates, so all 10,000 statuses differ from the
        // previous poll.
        engine.wireList = wireList(round);
        // Cleared every round so the scripted engine's record of calls does not build up over the
        // 200 polls.
        engine.calls.clear();
        // Three seconds per poll at a fixed clock, instead of real time, so every run sees the
        // same sequence of instants.
        now = now.addSecs(3); // every poll runs the policy step
        all.measure(controller, meteredEngine);
    }
    all.print("");
    controller.dispose();
    // The first controller is disposed of and shut down before the second one is built on the same
    // store and settings controller.
    hl::waitFor(controller.shutdown());

    // The same poll through the real channel engine, with 5% of the torrents
    // changing between polls (a large library is mostly idle).
    Messenger messenger;
    ChurningPlugin plugin(messenger);
    // Talks to the plug-in only through the messenger, so every poll pays for encoding and
    // decoding on the channel.
    MethodChannelTorrentEngine channelEngine(&messenger);
    MeteredEngine meteredChannel(channelEngine);
    TorrentController channelController(meteredChannel, settingsController, *store, [&now] { return now; });
    hl::waitFor(channelController.init());
    // No selection or label here. Only category and search are applied, as they were before.
    channelController.setCategory(TorrentCategory::downloading);
    channelController.setSearch(QStringLiteral("ubuntu"));
    PollFigures churn;
    for (int round = 1; round <= kRounds; ++round) {
        // Called before each poll, so each tick sees 500 rebuilt maps and 9,500 unchanged ones.
        plugin.advance(0.05);
        now = now.addSecs(3);
        churn.measure(channelController, meteredChannel);
    }
    // The "churn5_" prefix keeps this scenario's lines apart from the first one's unprefixed
    // lines.
    churn.print("churn5_");
    channelController.dispose();
    hl::waitFor(channelController.shutdown());
    return 0;
}
