// The torrent list at 10,000 torrents on the UI thread: applying one poll's
// list to the table (rebuild, re-sort, repaint), a header click and a row
// click, through a real torrent controller over the scripted engine.
#include "app/ui/torrent_list/torrent_list.h"
#include "services/credential_store.h"
#include "services/settings_store.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"
#include "support/scripted_engine.h"
#include "utils/wait_for.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

using namespace hl;

namespace {

constexpr int kTorrents = 10000;
// Rounds alternate between queue and name sort, so the 60 rounds give 30 samples to each update
// series and to each of the part measurements.
constexpr int kRounds = 60;

QString hashOf(int i)
{
    // Zero-padded lowercase hex of width 40. For example, 255 gives 38 zeros followed by "ff".
    // Each index keeps the same hash in every round.
    return QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
}

// Identity fields (hash, name, state, path, added time) depend only on i. Rates, seed counts and
// eta also depend on the round, so each poll changes values. Example: i=3, round=2 gives
// downloadRate (111+22)%5000 = 133 and eta (291+2)%100000 = 293. Both counts are -1 because 3 is
// divisible by 3.
TorrentStatus torrentAt(int i, int round)
{
    static const TorrentState states[] = {TorrentState::downloading, TorrentState::seeding, TorrentState::paused,
                                          TorrentState::queued, TorrentState::finished};
    TorrentStatus s = test::ScriptedEngine::torrent(
        hashOf(i), QStringLiteral("Torrent %1 %2").arg(i).arg(i % 7 == 0 ? "ubuntu" : "film"), states[i % 5]);
    s.savePath = QStringLiteral("/data/%1").arg(i % 13);
    s.downloadRate = (i * 37 + round * 11) % 5000;
    s.uploadRate = (i * 13 + round * 7) % 3000;
    // round/10 makes numComplete move only once every ten rounds, while every third torrent keeps
    // -1 throughout.
    s.numComplete = i % 3 == 0 ? -1 : (i + round / 10) % 400;
    s.numIncomplete = i % 3 == 0 ? -1 : i % 90;
    s.queuePosition = i % 11 == 0 ? -1 : i;
    s.eta = i % 4 == 0 ? -1 : (i * 97 + round) % 100000;
    s.addedTime = 1700000000 + i;
    s.ratio = 0.5;
    s.progress = (i % 100) / 100.0;
    return s;
}

QList<TorrentStatus> pollList(int round)
{
    QList<TorrentStatus> list;
    list.reserve(kTorrents);
    for (int i = 0; i < kTorrents; ++i)
        list.append(torrentAt(i, round));
    return list;
}

// CPU time of the UI thread: what the event loop actually spends, less
// sensitive than wall time to other work on a shared machine.
double threadCpuMs()
{
    timespec ts{};
    // The thread CPU clock counts only time this thread ran, not time spent blocked or
    // descheduled.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Samples {
    std::vector<double> cpu;
    std::vector<double> wall;
};

// Both clocks are sampled around the same work and both vectors get one entry per call, so cpu[k]
// and wall[k] always describe the same run.
void measure(Samples& samples, const std::function<void()>& work)
{
    QElapsedTimer timer;
    const double cpu = threadCpuMs();
    timer.start();
    work();
    samples.wall.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    samples.cpu.push_back(threadCpuMs() - cpu);
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // Nearest rank with rounding: index = p·(n−1) rounded. With n=30, p=0.5 gives 14.5+0.5 → index
    // 15. p=0.99 gives 29.21 → index 29, the maximum. `values` is a copy, so sorting it leaves the
    // caller's samples in order.
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

} // namespace

int main(int argc, char** argv)
{
    // Without a display the widgets render offscreen. A platform chosen in the environment is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    SettingsStoreOptions options;
    options.dir = dir.path();
    options.credentials = std::make_shared<MemoryCredentialStore>();
    std::unique_ptr<SettingsStore> store = hl::waitFor(SettingsStore::open(options));
    AppSettings settings;
    settings.defaultSavePath = dir.path();
    SettingsController settingsController(*store, settings);

    test::ScriptedEngine engine;
    engine.list = pollList(0);
    QDateTime now(QDate(2024, 3, 5), QTime(12, 0));
    // The controller gets its time from this lambda, so the bench sets the clock and moves it by 3
    // s per round.
    TorrentController controller(engine, settingsController, *store, [&now] { return now; });
    hl::waitFor(controller.init());

    TorrentList list(UiContext{&controller, &settingsController, nullptr});
    list.resize(1320, 700);
    list.show();
    // Lets the show and the first layout happen before the table and viewport sizes are used
    // below.
    QCoreApplication::processEvents();
    TorrentTable& table = *list.table();
    QWidget* body = table.viewport();

    // A selection spread over the list, and the view scrolled into the middle.
    QList<QString> someHashes;
    // Every 50th torrent is selected, giving 200 selected rows spread across the list.
    for (int i = 0; i < kTorrents; i += 50)
        someHashes.append(hashOf(i));
    controller.select(someHashes);
    table.verticalScrollBar()->setValue(table.verticalScrollBar()->maximum() / 2);
    body->repaint();

    // Polls: the controller's tick on its own, then the list taking the new
    // list (what it does on every change notification) and repainting.
    int notifications = 0;
    QObject::connect(&controller, &TorrentController::changed, [&notifications] { ++notifications; });
    // The list's own handler is detached so the tick is timed without a list rebuild. The rebuild
    // then runs only inside the measured update, once per round.
    QObject::disconnect(&controller, &TorrentController::changed, &list, nullptr);
    Samples ticks;
    Samples updates;
    Samples nameSortedUpdates;
    Samples visibleCopies;
    Samples setRows;
    Samples repaints;
    int paintedRows = 0;
    for (int round = 1; round <= kRounds; ++round) {
        engine.list = pollList(round);
        now = now.addSecs(3);
        measure(ticks, [&] { hl::waitFor(controller.tick()); });
        // Even rounds sort by queue and odd rounds by name. setSort is called only when the column
        // differs, so the sort switch itself happens outside the measured update.
        if (round % 2 == 0 && table.sortColumn() != QLatin1String("queue"))
            table.setSort(QStringLiteral("queue"), true);
        else if (round % 2 == 1 && table.sortColumn() != QLatin1String("name"))
            table.setSort(QStringLiteral("name"), true);
        measure(round % 2 == 0 ? updates : nameSortedUpdates, [&] {
            list.refresh();
            body->repaint();
        });
        paintedRows = table.lastPaintedRowCount();
        if (round % 2 == 0) {
            // The same update again, in its parts.
            QList<TorrentStatus> rows;
            measure(visibleCopies, [&] { rows = controller.visible(); });
            // rows is moved in, so the copy cost appears only in visibleCopies.
            measure(setRows, [&] { table.setRows(std::move(rows)); });
            measure(repaints, [&] { body->repaint(); });
        }
    }
    // Integer division. For example, 120 notifications over 60 rounds reports 2.
    const int notificationsPerTick = notifications / kRounds;
    // The normal change handler is restored before the header and row clicks, so those
    // measurements include the list reacting as it does in use.
    QObject::connect(&controller, &TorrentController::changed, &list, &TorrentList::refresh);
    table.setSort(QStringLiteral("queue"), true);
    list.refresh();

    // Header clicks over several kinds of column, each with its repaint.
    Samples sorts;
    const QStringList sortColumns{"name", "down", "status", "eta", "path", "seeds", "done", "queue"};
    for (int pass = 0; pass < 3; ++pass)
        for (const QString& id : sortColumns) {
            const QPoint at = table.headerSectionRect(table.columnIndex(id)).center();
            if (at.x() < 0 || at.x() >= table.header()->width())
                table.horizontalScrollBar()->setValue(std::max(0, at.x() + table.horizontalScrollBar()->value() - 100));
            const QPoint visible = table.headerSectionRect(table.columnIndex(id)).center();
            measure(sorts, [&] {
                QTest::mouseClick(table.header(), Qt::LeftButton, {}, visible);
                body->repaint();
            });
        }

    // Row clicks: Ctrl-clicks that keep two or more selected (controller
    // select, list rebuild, repaint), and plain clicks, which also start the
    // single torrent's details poll (immediate with the scripted engine).
    table.setSort(QStringLiteral("queue"), true);
    table.horizontalScrollBar()->setValue(0);
    Samples selects;
    Samples singleSelects;
    // Integer division drops a partly visible last row, so every click position below falls on a
    // fully shown row.
    const int rowsInView = body->height() / table.rowHeight();
    for (int i = 0; i < 20; ++i) {
        const QPoint row(200, (i % rowsInView) * table.rowHeight() + table.rowHeight() / 2);
        measure(singleSelects, [&] {
            QTest::mouseClick(body, Qt::LeftButton, {}, row);
            body->repaint();
        });
        // Three rows below the plain click, wrapping within the view, so the Ctrl-click hits a
        // different row and leaves two selected.
        const QPoint other(200, ((i + 3) % rowsInView) * table.rowHeight() + table.rowHeight() / 2);
        measure(selects, [&] {
            QTest::mouseClick(body, Qt::LeftButton, Qt::ControlModifier, other);
            body->repaint();
        });
    }

    // Prints the CPU-time percentile under the given name and the wall-time percentile under the
    // name with "_wall" added.
    const auto print = [](const char* name, const Samples& samples, double p = 0.5) {
        std::printf("%s: %.2f\n", name, percentile(samples.cpu, p));
        std::printf("%s_wall: %.2f\n", name, percentile(samples.wall, p));
    };
    std::printf("torrents: %d\n", kTorrents);
    std::printf("rounds: %d\n", kRounds);
    std::printf("rows_shown: %d\n", table.displayedRowCount());
    std::printf("rows_painted_per_frame: %d\n", paintedRows);
    std::printf("change_notifications_per_tick: %d\n", notificationsPerTick);
    print("tick_ms_p50", ticks);
    print("list_update_ms_p50", updates);
    print("list_update_ms_p99", updates, 0.99);
    print("list_update_name_sorted_ms_p50", nameSortedUpdates);
    print("list_visible_copy_ms_p50", visibleCopies);
    print("list_set_rows_ms_p50", setRows);
    print("list_repaint_ms_p50", repaints);
    print("sort_ms", sorts);
    print("sort_ms_max", sorts, 1.0);
    print("select_ms", selects);
    print("select_single_with_details_tick_ms", singleSelects);
    // dispose runs first, then shutdown is awaited before the stores and engine on the stack are
    // destroyed.
    controller.dispose();
    hl::waitFor(controller.shutdown());
    return 0;
}
