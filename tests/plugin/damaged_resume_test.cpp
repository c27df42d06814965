#include "plugin/session/resume_salvage.h"
#include "swarm_support.h"
#include "support/coro.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::test;

namespace {

QString resumeFile(const QTemporaryDir& dir, const QString& hash)
{
    return dir.filePath("state/resume/" + hash + ".fastresume");
}

void overwrite(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

const EngineEvent* errorFor(const QList<EngineEvent>& events, const QString& hash)
{
    for (const EngineEvent& e : events)
        if (e.type == QLatin1String("error") && e.hash == hash)
            return &e;
    return nullptr;
}

} // namespace

TEST(BencodedLength, MeasuresCompleteValuesAndRefusesCutOnes)
{
    const struct {
        QByteArray bytes;
        qsizetype length;
    } cases[] = {
        {"i42e", 4},
        {"4:spam", 6},
        {"d3:cow3:moo4:spaml1:a1:bee", 26},
        {"d3:cow3:moo4:spaml1:a1:be", -1}, // the outer dictionary is cut off
        {"4:spa", -1},
        {"d3:cowi12", -1},
        {"x", -1},
        {"e", -1},
        {QByteArray(100, 'l') + QByteArray(100, 'e'), -1}, // deeper than allowed
    };
    for (const auto& c : cases)
        EXPECT_EQ(bencodedLength(c.bytes, 0), c.length) << c.bytes.toStdString();
}

// A resume file that cannot be read no longer makes its torrent vanish: the
// user hears which one and why, the file moves to "damaged", and when its
// info section survived the torrent is back, paused, with its files checked.
TEST(DamagedResume, IsReportedSetAsideAndRestoredFromWhatSurvived)
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("kept%1").arg(i);
        writeContent(dir.filePath("save/%1/data.bin").arg(name), 200 << 10, 70 + i);
        makeTorrent(dir.filePath("save/%1").arg(name), dir.filePath("%1.torrent").arg(name));
        files << dir.filePath("%1.torrent").arg(name);
    }
    const EngineSettings settings = EngineHarness::loopbackSettings(42901);
    QStringList hashes;
    {
        EngineHarness harness(dir.filePath("state"));
        harness.start(settings);
        for (const QString& file : files)
            hashes << await(harness.engine().addTorrentFile(file, into(dir.filePath("save"))));
        for (const QString& hash : hashes)
            ASSERT_TRUE(harness.waitForTorrent(hash, [](const TorrentStatus& s) { return s.progress >= 1.0; }));
        harness.shutdown();
    }
    // 0: cut short at the end (the info section survives), 1: garbage, 2: intact.
    const QByteArray whole = fileBytes(resumeFile(dir, hashes[0]));
    ASSERT_GT(whole.size(), 200);
    overwrite(resumeFile(dir, hashes[0]), whole.left(whole.size() - 40));
    const QByteArray garbage("this is not resume data");
    overwrite(resumeFile(dir, hashes[1]), garbage);

    EngineHarness again(dir.filePath("state"));
    again.start(settings);
    ASSERT_TRUE(pollUntil([&] { return errorFor(again.events(), hashes[0]) && errorFor(again.events(), hashes[1]); }));

    const EngineEvent* cut = errorFor(again.events(), hashes[0]);
    EXPECT_EQ(cut->name, QStringLiteral("kept0"));
    EXPECT_TRUE(cut->message.contains(QStringLiteral("restored paused"))) << cut->message.toStdString();
    EXPECT_TRUE(cut->message.contains(dir.filePath("state/damaged"))) << cut->message.toStdString();
    const EngineEvent* lost = errorFor(again.events(), hashes[1]);
    EXPECT_TRUE(lost->message.contains(QStringLiteral("Could not restore torrent ") + hashes[1])) << lost->message.toStdString();
    EXPECT_TRUE(lost->message.contains(dir.filePath("state/damaged"))) << lost->message.toStdString();

    // The damaged files are kept, byte for byte, out of the resume folder.
    EXPECT_EQ(fileBytes(dir.filePath("state/damaged/" + hashes[0] + ".fastresume")), whole.left(whole.size() - 40));
    EXPECT_EQ(fileBytes(dir.filePath("state/damaged/" + hashes[1] + ".fastresume")), garbage);
    EXPECT_FALSE(QFile::exists(resumeFile(dir, hashes[1])));

    // The cut one is back where it was, paused, and found complete on disk.
    ASSERT_TRUE(again.waitForTorrent(hashes[0], [](const TorrentStatus& s) {
        return s.paused && s.progress >= 1.0 && s.state != TorrentState::checking;
    }));
    EXPECT_EQ(QDir::cleanPath(again.torrent(hashes[0])->savePath), QDir::cleanPath(dir.filePath("save")));
    EXPECT_TRUE(again.waitForTorrent(hashes[2], [](const TorrentStatus& s) { return s.progress >= 1.0; }));
    EXPECT_FALSE(again.torrent(hashes[1]).has_value());
    EXPECT_EQ(await(again.engine().torrents()).size(), 2);
    EXPECT_FALSE(errorFor(again.events(), hashes[2]));
    again.shutdown();

    // The next start finds nothing damaged any more.
    EngineHarness third(dir.filePath("state"));
    third.start(settings);
    ASSERT_TRUE(pollUntil([&] { return await(third.engine().torrents()).size() == 2; }));
    EXPECT_EQ(third.countEvents(QStringLiteral("error"), {}), 0);
    third.shutdown();
}
