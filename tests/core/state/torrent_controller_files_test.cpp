/*
 * Tests how the controller turns a per-torrent file order into per-file levels, using a scripted
 * engine. Moving files builds an order that is sent as levels and saved in file_order.json. Timed
 * checks re-rank files as they finish, and stored orders are replayed on start. Plain priority
 * changes bypass the order. Each test starts from one torrent with five 100-byte files, none of
 * them downloaded.
 */
#include "support/controller_fixture.h"

using namespace hl;
using namespace hl::test;

namespace {

// Forty-character torrent key, used both in the engine maps and as the key in file_order.json.
const QString kA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");

class TorrentControllerFiles : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        engine.list = {ScriptedEngine::torrent(kA, QStringLiteral("album"))};
        TorrentDetails d;
        for (int i = 0; i < 5; ++i)
            d.files.append(ScriptedEngine::file(i, 100, 0));
        engine.detailsByHash.insert(kA, d);
    }

    // Recorded engine calls as "setFileLevels <key> <levels>" strings, oldest first, with one
    // level per file index.
    QStringList levelCalls() const { return engine.callsTo(QStringLiteral("setFileLevels")); }
};

} // namespace

TEST_F(TorrentControllerFiles, MovingFilesSendsLevelsAndStoresTheOrder)
{
    TorrentController& c = started();
    test::await(c.moveFiles(kA, {3}, FileMove::bottom));
    test::await(c.moveFiles(kA, {1}, FileMove::bottom));
    // Ordered files get levels counting down from 7 by rank, and unordered files stay at 2, so
    // order [3, 1] gives file 3 level 7 and file 1 level 6.
    EXPECT_EQ(levelCalls(), (QStringList{"setFileLevels " + kA + " 2,2,2,7,2", "setFileLevels " + kA + " 2,6,2,7,2"}));
    // Ranks are 1-based positions in the order, and a file outside the order has no rank.
    EXPECT_EQ(c.fileRankOf(kA, 3), 1);
    EXPECT_EQ(c.fileRankOf(kA, 1), 2);
    EXPECT_FALSE(c.fileRankOf(kA, 0));
    EXPECT_EQ(readJson(QStringLiteral("file_order.json"))[kA.toStdString()]["order"], Json::parse("[3, 1]"));

    test::await(c.moveFiles(kA, {}, FileMove::top)); // nothing selected: nothing happens
    EXPECT_EQ(levelCalls().size(), 2);
}

TEST_F(TorrentControllerFiles, LevelsFollowCompletionEveryFiveSeconds)
{
    TorrentController& c = started();
    test::await(c.moveFiles(kA, {3}, FileMove::bottom));
    test::await(c.moveFiles(kA, {1}, FileMove::bottom));
    ASSERT_EQ(levelCalls().last(), "setFileLevels " + kA + " 2,6,2,7,2");
    engine.detailsByHash[kA].files[3].downloaded = 100;
    later(3); // first check of this run: notes the time, levels changed
    // Finished file 3 drops to 4, and file 1 becomes rank 1, so it rises to 7.
    EXPECT_EQ(levelCalls().last(), "setFileLevels " + kA + " 2,7,2,4,2");
    engine.detailsByHash[kA].files[1].downloaded = 100;
    later(3); // within 5 s of the last check
    EXPECT_EQ(levelCalls().last(), "setFileLevels " + kA + " 2,7,2,4,2");
    // This check comes six seconds after the first one, so the finished file 1 is now seen.
    later(3);
    EXPECT_EQ(levelCalls().last(), "setFileLevels " + kA + " 2,4,2,4,2");
    const qsizetype sent = levelCalls().size();
    later(6);
    EXPECT_EQ(levelCalls().size(), sent); // unchanged levels are not resent
}

TEST_F(TorrentControllerFiles, StoredOrdersAreResentAfterARestart)
{
    writeFile(QStringLiteral("file_order.json"),
              R"({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa": {"order": [4], "prio": {"0": 0}}})");
    TorrentController& c = started();
    // Order [4] gives file 4 level 7, and the stored prio entry skips file 0 with level 0.
    EXPECT_EQ(levelCalls(), QStringList{"setFileLevels " + kA + " 0,2,2,2,7"});
    TorrentFileEntry f = ScriptedEngine::file(0, 1, 0, FilePriority::normal);
    // The stored priority overrides the entry's own normal priority, while index 1 has nothing
    // stored.
    EXPECT_EQ(c.filePriorityOf(kA, f), FilePriority::skip);
    f.index = 1;
    EXPECT_EQ(c.filePriorityOf(kA, f), FilePriority::normal);
}

TEST_F(TorrentControllerFiles, PrioritiesWithoutAnOrderGoStraightToTheEngine)
{
    engine.detailsByHash[kA].files[2].priority = FilePriority::high;
    TorrentController& c = started();
    // Index 9 is outside the five files and changes nothing, yet the full list is still sent: high
    // shows as 7 and normal as 4.
    test::await(c.setFilePriority(kA, {9}, FilePriority::low));
    test::await(c.setFilePriority(kA, {0, 4}, FilePriority::skip));
    EXPECT_EQ(engine.callsTo(QStringLiteral("setFilePriorities")),
              (QStringList{"setFilePriorities " + kA + " 4,4,7,4,4", "setFilePriorities " + kA + " 0,4,7,4,0"}));
    EXPECT_FALSE(c.fileOrderFor(kA));
}

TEST_F(TorrentControllerFiles, SkippingEveryOrderedFileDeletesTheOrder)
{
    TorrentController& c = started();
    test::await(c.moveFiles(kA, {1, 2}, FileMove::top));
    test::await(c.setFilePriority(kA, {1}, FilePriority::skip));
    EXPECT_EQ(c.fileOrderFor(kA)->order, QList<std::int64_t>{2});
    // The skipped file leaves the order and gets level 0, so file 2 becomes rank 1.
    EXPECT_EQ(levelCalls().last(), "setFileLevels " + kA + " 2,0,7,2,2");
    test::await(c.setFilePriority(kA, {2}, FilePriority::skip));
    EXPECT_FALSE(c.fileOrderFor(kA));
    // The last levels still carry the priorities of the deleted order.
    EXPECT_EQ(levelCalls().last(), "setFileLevels " + kA + " 4,0,0,4,4");
    EXPECT_FALSE(readJson(QStringLiteral("file_order.json")).contains(kA.toStdString()));
}

TEST_F(TorrentControllerFiles, EngineFailuresBecomeNoticesAndKeepTheOrder)
{
    TorrentController& c = started();
    engine.failOn(QStringLiteral("details"), QStringLiteral("no metadata yet"));
    test::await(c.moveFiles(kA, {1}, FileMove::top));
    // A failed details read creates no order, and the error becomes a notice flagged true.
    EXPECT_FALSE(c.fileOrderFor(kA));
    EXPECT_EQ(notices.last(), (AppNotice{QStringLiteral("no metadata yet"), true}));
    engine.clearFailures();
    engine.failOn(QStringLiteral("setFileLevels"), QStringLiteral("invalid handle"));
    test::await(c.moveFiles(kA, {1}, FileMove::top));
    // The order is kept even though sending its levels failed.
    EXPECT_TRUE(c.fileOrderFor(kA));
    EXPECT_EQ(notices.last(), (AppNotice{QStringLiteral("invalid handle"), true}));
}
