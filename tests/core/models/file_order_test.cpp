/*
 * Checks FileOrder, a value that pairs a per-file priority override map (prio) with an ordered
 * list of file indices (order). levels() turns that value plus the live file list into one integer
 * per file. apply() returns a rearranged copy for a FileMove, and toJson/fromJson store the value.
 * The priority codes seen here are skip 0, low 1, normal 4 and high 7.
 */
#include "models/file_order.h"

#include <gtest/gtest.h>

using namespace hl;
using Json = nlohmann::ordered_json;

namespace {

// Defaults to 100 bytes, nothing downloaded and normal priority, so the file is incomplete unless
// a test changes it.
TorrentFileEntry file(std::int64_t index, std::int64_t size = 100, std::int64_t downloaded = 0,
                      FilePriority priority = FilePriority::normal)
{
    TorrentFileEntry f;
    f.index = index;
    f.size = size;
    f.downloaded = downloaded;
    f.priority = priority;
    return f;
}

QList<TorrentFileEntry> fiveNormalFiles()
{
    QList<TorrentFileEntry> files;
    for (int i = 0; i < 5; ++i)
        files.append(file(i));
    return files;
}

const QList<std::int64_t> kAll{0, 1, 2, 3, 4};

} // namespace

TEST(FileOrder, LevelsRankOrderedFilesAboveTheRest)
{
    FileOrder order{{}, {3, 1}};
    QList<TorrentFileEntry> files = fiveNormalFiles();
    // Unfinished ordered files rank from 7 downward in list order: file 3 gets 7 and file 1 gets
    // 6. Unordered files fall to 2. Once file 3 completes it leaves the ranking and drops to its
    // normal code 4, and file 1 takes 7.
    EXPECT_EQ(order.levels(files), (QList<int>{2, 6, 2, 7, 2}));
    files[3].downloaded = 100; // file 3 completes: file 1 moves up
    EXPECT_EQ(order.levels(files), (QList<int>{2, 7, 2, 4, 2}));
}

TEST(FileOrder, LevelsWithoutAnOrderAreThePriorityCodes)
{
    FileOrder order{{{1, FilePriority::high}, {2, FilePriority::skip}}, {}};
    QList<TorrentFileEntry> files = fiveNormalFiles();
    files[4].priority = FilePriority::low;
    // With an empty order, the prio map overrides a file's own priority (file 1 high, file 2
    // skip). Other files keep their own priority, such as file 4 set to low.
    EXPECT_EQ(order.levels(files), (QList<int>{4, 7, 0, 4, 1}));
}

TEST(FileOrder, ASkippedFileKeepsLevelZeroAndDoesNotCount)
{
    FileOrder order{{{0, FilePriority::skip}}, {0, 1, 2, 3, 4}};
    QList<TorrentFileEntry> files = fiveNormalFiles();
    files[4].size = 0; // empty files count as complete
    // File 0 is skipped, so it stays at 0 and the ranks start at file 1 with 7. File 4 has size 0,
    // counts as complete and gets its normal 4 instead of a rank.
    EXPECT_EQ(order.levels(files), (QList<int>{0, 7, 6, 5, 4}));
}

TEST(FileOrder, LevelsCoverGapsAndIgnoreAbsurdIndices)
{
    FileOrder order{{}, {}};
    const QList<TorrentFileEntry> files{file(0), file(3), file(-1), file(std::int64_t{1} << 40)};
    // One level comes back per entry, so a gap, a negative index and a huge index each just get
    // the normal code.
    EXPECT_EQ(order.levels(files), (QList<int>{4, 4, 4, 4}));
    EXPECT_TRUE(order.levels({}).isEmpty());
}

TEST(FileOrder, Moves)
{
    struct Case {
        const char* name;
        QList<std::int64_t> order;
        QMap<std::int64_t, FilePriority> prio;
        FileMove move;
        QList<std::int64_t> selected;
        QList<std::int64_t> expected;
    };
    const QMap<std::int64_t, FilePriority> none;
    const QMap<std::int64_t, FilePriority> skip2{{2, FilePriority::skip}};
    // apply() moves the selected indices as a block, either one place or to an end. Selected
    // indices not yet in the order are appended, 0 before 1 even though they were selected as {1,
    // 0}. Skipped files stay out, clear drops the selected ones, and indices that are not present
    // are ignored.
    const Case cases[] = {
        {"up swaps one place", {0, 1, 2, 3}, none, FileMove::up, {2}, {0, 2, 1, 3}},
        {"up moves a block", {0, 1, 2, 3}, none, FileMove::up, {2, 3}, {0, 2, 3, 1}},
        {"up at the top stays", {0, 1, 2}, none, FileMove::up, {0}, {0, 1, 2}},
        {"up appends new files", {3}, none, FileMove::up, {1, 0}, {3, 0, 1}},
        {"down swaps one place", {0, 1, 2, 3}, none, FileMove::down, {1}, {0, 2, 1, 3}},
        {"down moves a block", {0, 1, 2, 3}, none, FileMove::down, {0, 1}, {2, 0, 1, 3}},
        {"down on new files does nothing", {3}, none, FileMove::down, {1}, {3}},
        {"down on the last two leaves the order", {0, 1, 2, 3}, none, FileMove::down, {2, 3}, {0, 1}},
        {"top puts placed then new first", {0, 1, 2}, none, FileMove::top, {4, 2}, {2, 4, 0, 1}},
        {"bottom puts placed then new last", {0, 1, 2}, none, FileMove::bottom, {4, 0}, {1, 2, 0, 4}},
        {"skipped files are not ordered", {0}, skip2, FileMove::bottom, {2, 3}, {0, 3}},
        {"clear removes selected", {0, 1, 2}, none, FileMove::clear, {1, 4}, {0, 2}},
        {"clear removes skipped ones too", {0, 2, 1}, skip2, FileMove::clear, {2}, {0, 1}},
    };
    for (const Case& k : cases) {
        const FileOrder before{k.prio, k.order};
        const FileOrder after = before.apply(k.move, k.selected, kAll);
        EXPECT_EQ(after.order, k.expected) << k.name;
        EXPECT_EQ(after.prio, k.prio) << k.name;
        // apply() returns a new value, carries prio over untouched and leaves its source as it
        // was.
        EXPECT_EQ(before.order, k.order) << k.name << ": the original is unchanged";
    }
}

TEST(FileOrder, RankAndPriority)
{
    const FileOrder order{{{1, FilePriority::high}}, {3, 1}};
    // rankOf is one-based in list order and empty for an unordered index. priorityOf returns the
    // override when there is one, and the given fallback otherwise.
    EXPECT_EQ(order.rankOf(3), 1);
    EXPECT_EQ(order.rankOf(1), 2);
    EXPECT_FALSE(order.rankOf(0));
    EXPECT_EQ(order.priorityOf(1, FilePriority::low), FilePriority::high);
    EXPECT_EQ(order.priorityOf(2, FilePriority::low), FilePriority::low);
    EXPECT_FALSE(order.isEmpty());
    EXPECT_TRUE(FileOrder{}.isEmpty());
}

TEST(FileOrder, MoveLabels)
{
    QStringList labels;
    for (const FileMove m : file_move::values())
        labels.append(file_move::label(m));
    EXPECT_EQ(labels, (QStringList{"Move Up", "Move Down", "Move to Top", "Move to Bottom", "Remove from Order"}));
}

TEST(FileOrder, StoredFormRoundTripsAndReadsLeniently)
{
    const FileOrder order{{{0, FilePriority::skip}, {12, FilePriority::high}}, {12, 3}};
    const Json json = order.toJson();
    // Order is written before prio. Prio keys become strings, and its values become the numeric
    // codes.
    EXPECT_EQ(json.dump(), R"({"order":[12,3],"prio":{"0":0,"12":7}})");
    EXPECT_EQ(FileOrder::fromJson(json), order);

    struct Case {
        const char* text;
        QList<std::int64_t> order;
        QMap<std::int64_t, FilePriority> prio;
    };
    // Reading drops non-integer and repeated entries from order, truncates 3.9 to 3 and saturates
    // ±1e300 to the int64 limits. In prio it drops non-numeric keys and string values, and maps
    // the codes 5, -2 and 99 to normal, skip and high. Wrong container types or a non-object root
    // give an empty value.
    const Case cases[] = {
        {R"({"order": [1, "2", 3.9, null, 1], "prio": {"1": 5, "x": 7, "2": "7", "3": -2, "4": 99}})", {1, 3},
         {{1, FilePriority::normal}, {3, FilePriority::skip}, {4, FilePriority::high}}},
        {R"({"order": {"a": 1}, "prio": [1, 2]})", {}, {}},
        {R"({})", {}, {}},
        {R"([1, 2])", {}, {}},
        {R"({"order": [1e300, -1e300]})", {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}, {}},
    };
    for (const Case& k : cases) {
        const FileOrder read = FileOrder::fromJson(Json::parse(k.text));
        EXPECT_EQ(read.order, k.order) << k.text;
        EXPECT_EQ(read.prio, k.prio) << k.text;
    }
}
