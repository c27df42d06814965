#include "services/settings_store.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"
#include "swarm_support.h"
#include "support/coro.h"

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::test;

namespace {

constexpr int kTorrents = 2000;
constexpr int kIncomplete = 40;

// Writes the engine's resume file for a small two-file torrent (no data on
// disk) and answers its info-hash.
QString writeResume(const QString& stateDir, const QString& saveDir, int i, bool complete)
{
    lt::file_storage fs;
    const std::string name = "restored" + std::to_string(i);
    fs.add_file(name + "/a.bin", 16 * 1024);
    fs.add_file(name + "/b.bin", 16 * 1024);
    lt::create_torrent ct(fs, 16 * 1024, lt::create_torrent::v1_only);
    for (int piece = 0; piece < 2; ++piece)
        ct.set_hash(lt::piece_index_t(piece), lt::sha1_hash("0123456789abcdefghij"));
    std::vector<char> bytes;
    lt::bencode(std::back_inserter(bytes), ct.generate());
    lt::add_torrent_params p;
    p.ti = std::make_shared<lt::torrent_info>(lt::span<char const>(bytes.data(), std::ptrdiff_t(bytes.size())), lt::from_span);
    p.save_path = saveDir.toStdString();
    p.flags = lt::torrent_flags::paused;
    // Complete ones need no file-order work in every policy step.
    if (complete)
        p.flags |= lt::torrent_flags::seed_mode;
    const QString hash = hashOf(*p.ti);
    std::vector<char> resume;
    lt::bencode(std::back_inserter(resume), lt::write_resume_data(p));
    QFile out(stateDir + "/resume/" + hash + ".fastresume");
    if (out.open(QIODevice::WriteOnly))
        out.write(resume.data(), qint64(resume.size()));
    return hash;
}

void writeJson(const QString& path, const Json& value)
{
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(value.dump(2)));
}

Json readJson(const QString& path)
{
    const QByteArray bytes = fileBytes(path);
    return bytes.isEmpty() ? Json() : Json::parse(bytes.toStdString(), nullptr, false);
}

} // namespace

// The native engine restores thousands of torrents with asynchronous adds, so
// the controller's first polls and policy steps see part of the list. No
// torrent may lose its seeding override or file order to that, nor one whose
// resume file turned out damaged.
TEST(RestoreState, ThousandsOfTorrentsKeepTheirOverridesAndFileOrdersThroughAPartialRestore)
{
    QTemporaryDir dir;
    const QString app = dir.filePath("app");
    const QString state = app + "/engine";
    ASSERT_TRUE(QDir().mkpath(state + "/resume"));
    QStringList hashes;
    Json overrides = Json::object();
    Json orders = Json::object();
    for (int i = 0; i < kTorrents; ++i) {
        const QString hash = writeResume(state, dir.filePath("save"), i, i >= kIncomplete);
        hashes << hash;
        overrides[hash.toStdString()] = Json{{"goal", 0}, {"ratio", 2.0}, {"hours", 24}, {"uploadKBs", 0}};
        orders[hash.toStdString()] = Json{{"order", {1, 0}}};
    }
    // One resume file damaged beyond repair: its torrent never shows up.
    const QString lost = hashes.last();
    {
        QFile f(state + "/resume/" + lost + ".fastresume");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("garbage");
    }
    writeJson(app + "/seed_overrides.json", overrides);
    writeJson(app + "/file_order.json", orders);

    EngineHarness harness(dir.filePath("unused"));
    std::unique_ptr<SettingsStore> store = openTestStore(app);
    SettingsController settings(*store, loopbackPrefs(dir.filePath("save"), 42921));
    QDateTime clock = QDateTime::currentDateTime();
    TorrentController controller(harness.engine(), settings, *store, [&clock] { return clock; });
    // Whatever the test's outcome, nothing may resume into the controller
    // after it is gone.
    const auto settle = qScopeGuard([&] {
        controller.dispose();
        pollUntil([&] { return !controller.busy() && !store->writer().isWriting(); });
    });
    QList<AppNotice> notices;
    QObject::connect(&controller, &TorrentController::notice, [&](const AppNotice& n) { notices.append(n); });
    await(controller.init());
    ASSERT_TRUE(controller.started());

    QElapsedTimer sinceStart;
    sinceStart.start();
    // Every poll runs a policy step: the clock moves past its pacing, but
    // only once the previous poll is done, so it never races ahead.
    const auto step = [&] {
        if (controller.busy())
            return;
        clock = clock.addSecs(3);
        await(controller.tick());
    };
    QList<qsizetype> seen;
    const bool restored = pollUntil([&] {
        step();
        seen.append(controller.torrents().size());
        return controller.torrents().size() == kTorrents - 1;
    }, std::chrono::seconds(120));
    ASSERT_TRUE(restored) << "listed " << controller.torrents().size();
    for (int i = 0; i < 3; ++i)
        step();
    RecordProperty("polls_until_restored", int(seen.size()));
    RecordProperty("restored_after_ms", int(sinceStart.elapsed()));
    RecordProperty("first_listed", int(seen.isEmpty() ? 0 : seen.first()));

    EXPECT_EQ(controller.seedOverrides().size(), kTorrents);
    for (const QString& hash : hashes)
        ASSERT_TRUE(controller.fileOrderFor(hash)) << hash.toStdString();
    EXPECT_TRUE(pollUntil([&] { return !store->writer().isWriting(); }));
    EXPECT_EQ(readJson(app + "/seed_overrides.json").size(), std::size_t(kTorrents));
    EXPECT_EQ(readJson(app + "/file_order.json").size(), std::size_t(kTorrents));
    EXPECT_TRUE(readJson(app + "/seed_overrides.json").contains(lost.toStdString()));

    bool toldAboutLost = false;
    for (const AppNotice& n : notices)
        toldAboutLost = toldAboutLost || (n.error && n.message.contains(lost));
    EXPECT_TRUE(toldAboutLost);

    RecordProperty("checked_after_ms", int(sinceStart.elapsed()));
    // Removing a torrent still forgets its state.
    ASSERT_TRUE(controller.byHash(hashes.first()));
    controller.select({hashes.first()});
    await(controller.remove(false));
    EXPECT_TRUE(pollUntil([&] {
        step();
        return !controller.seedOverrideFor(hashes.first()) && !controller.fileOrderFor(hashes.first());
    }, std::chrono::seconds(120))) << "listed " << controller.torrents().size() << ", still listed: " << (controller.byHash(hashes.first()) != nullptr)
        << ", last notice: " << (notices.isEmpty() ? std::string() : notices.last().message.toStdString());
    EXPECT_TRUE(pollUntil([&] {
        return !store->writer().isWriting()
            && !readJson(app + "/seed_overrides.json").contains(hashes.first().toStdString());
    }, std::chrono::seconds(120)));
    RecordProperty("removed_after_ms", int(sinceStart.elapsed()));
    await(controller.shutdown());
}
