/*
 * Drives the torrent action methods of the remote-control protocol through the RPC fixture and
 * checks what reaches the scripted engine. Each case restarts the fixture with three torrents,
 * clears the engine's call log, sends one request, keeps only the logged calls whose first word is
 * a command of interest, and compares them in order with the expected list. The set-location and
 * torrent-set refusal tests send requests that must fail, then check that no storage move, limit
 * change or label change happened. Labels and the selection in the controller are read back to
 * show what a request did and did not touch.
 */
#include "rpc_fixture.h"

using namespace hl;
using namespace hl::test;

namespace {

// Adds nothing to RpcFixture; it only gives these tests their own suite name.
class RpcTorrentActions : public RpcFixture {};

} // namespace

TEST_F(RpcTorrentActions, CommandsReachTheEngineForExactlyTheNamedTorrents)
{
    struct Case {
        const char* method;
        const char* arguments;
        QStringList expected; // the engine's command calls, in order
    };
    const QString a = hashA();
    const QString b = hashB();
    const QString c = hashC();
    // Ids may be a list, a bare number or a hash string; an absent ids means every torrent, while
    // an empty list or an unknown id such as 99 means none. Queue moves come out in queue order,
    // not request order: moving [3, 2] up touches b then c, and moving [1, 2] down touches b then
    // a.
    const Case cases[] = {
        {"torrent-start", R"({"ids": [1]})", {"resume " + a}},
        {"torrent-start", R"({"ids": 3})", {"resume " + c}},
        {"torrent-start-now", R"({"ids": [2]})", {"forceStart " + b}},
        {"torrent-stop", R"({"ids": [1, 2]})", {"pause " + a, "pause " + b}},
        {"torrent-stop", R"({})", {"pause " + a, "pause " + b, "pause " + c}},
        {"torrent-verify", R"({"ids": ["cccccccccccccccccccccccccccccccccccccccc"]})", {"recheck " + c}},
        {"torrent-reannounce", R"({"ids": [1]})", {"reannounce " + a, "scrape " + a}},
        {"torrent-remove", R"({"ids": [2], "delete-local-data": true})", {"remove " + b + " true"}},
        {"torrent-remove", R"({"ids": [1]})", {"remove " + a + " false"}},
        {"torrent-start", R"({"ids": [99]})", {}},
        {"torrent-stop", R"({"ids": []})", {}},
        {"queue-move-top", R"({"ids": [2]})", {"queue " + b + " top"}},
        {"queue-move-up", R"({"ids": [3, 2]})", {"queue " + b + " up", "queue " + c + " up"}},
        {"queue-move-down", R"({"ids": [1, 2]})", {"queue " + b + " down", "queue " + a + " down"}},
        {"queue-move-bottom", R"({"ids": [1]})", {"queue " + a + " bottom"}},
        {"torrent-set-location", R"({"ids": [1], "location": "/srv/moved", "move": true})",
         {"moveStorage " + a + " /srv/moved"}},
    };
    // Only calls whose first word is one of these count, so any other call the engine logs while
    // handling the request does not disturb the comparison.
    const QStringList commands{"resume", "forceStart", "pause", "recheck", "reannounce", "scrape", "remove", "queue",
                               "moveStorage"};
    for (const Case& k : cases) {
        // Restarting for each case keeps a removal or queue move from one case out of the next.
        startWithThree();
        // Selecting C beforehand lets the check below show that a remote command does not change
        // the user's selection.
        controller->select({hashC()});
        // Clearing after the restart and the selection leaves only the calls made by this request
        // in the log.
        engine.clearCalls();
        ok(k.method, Json::parse(k.arguments));
        QStringList seen;
        // section(' ', 0, 0) is the call's first word, for example "pause" from "pause <hash>".
        for (const QString& call : std::as_const(engine.calls))
            if (commands.contains(call.section(QLatin1Char(' '), 0, 0)))
                seen.append(call);
        // The streamed method and arguments name the failing case in the test output.
        EXPECT_EQ(seen, k.expected) << k.method << " " << k.arguments;
        // The user's selection is left as it was (unless its torrent left the list).
        if (controller->byHash(hashC()) != nullptr)
            EXPECT_EQ(controller->selected(), QList<QString>{hashC()}) << k.method;
        settleWrites();
    }
}

TEST_F(RpcTorrentActions, SetLocationNeedsAnAbsoluteFolderAndAMove)
{
    // The first two locations are refused for being relative or containing "..", the next two for
    // lacking a true move flag, and the last for having no location at all.
    const char* cases[] = {
        R"({"ids": [1], "location": "relative/dir", "move": true})",
        R"({"ids": [1], "location": "/srv/../etc", "move": true})",
        R"({"ids": [1], "location": "/srv/elsewhere"})",
        R"({"ids": [1], "location": "/srv/elsewhere", "move": false})",
        R"({"ids": [1], "move": true})",
    };
    startWithThree();
    engine.clearCalls();
    for (const char* arguments : cases) {
        const Json reply = call("torrent-set-location", Json::parse(arguments));
        // Any result other than "success" counts as a refusal; the exact error text is not
        // checked.
        EXPECT_NE(reply.value("result", std::string()), "success") << arguments;
    }
    // One check after the loop covers every case, because the call log was cleared only once,
    // before the loop.
    EXPECT_EQ(engine.countOf(QStringLiteral("moveStorage")), 0);
}

TEST_F(RpcTorrentActions, TorrentSetChangesLabelsLimitsFilesAndLocation)
{
    struct Case {
        const char* arguments;
        QStringList expected; // engine calls of the kinds below
        std::optional<QString> labelOfA;
    };
    const QString a = hashA();
    const QString b = hashB();
    // Limits are given in KiB and reach the engine in bytes, download then upload: 100 becomes
    // 102400 and 20 becomes 20480, while the other side and a false Limited flag show as 0. Only
    // the first label is kept, so ["tv", "hd"] labels A "tv", and an empty list clears it. File
    // levels go out one per file: skipping file 0 and raising file 1 gives 0,7,4 with file 2 left
    // at 4, and an empty priority-low list sets all three files to 1.
    const Case cases[] = {
        {R"({"ids": [1], "labels": ["tv", "hd"]})", {}, QStringLiteral("tv")},
        {R"({"ids": [1], "labels": []})", {}, QString()},
        {R"({"ids": [1], "downloadLimit": 100, "downloadLimited": true})", {"setLimits " + a + " 102400 0"}, {}},
        {R"({"ids": [1, 2], "uploadLimit": 20})", {"setLimits " + a + " 0 20480", "setLimits " + b + " 0 20480"}, {}},
        {R"({"ids": [1], "downloadLimit": 100, "downloadLimited": false})", {"setLimits " + a + " 0 0"}, {}},
        {R"({"ids": [1], "files-unwanted": [0], "priority-high": [1]})", {"setFilePriorities " + a + " 0,7,4"}, {}},
        {R"({"ids": [1], "priority-low": []})", {"setFilePriorities " + a + " 1,1,1"}, {}},
        {R"({"ids": [1], "files-wanted": [2]})", {}, {}}, // already wanted: nothing to change
        {R"({"ids": [1], "location": "/srv/moved"})", {"moveStorage " + a + " /srv/moved"}, {}},
        {R"({"ids": [1], "queuePosition": 0, "seedRatioLimit": 2.0})", {}, {}}, // not kept here: taken as read
    };
    // setFileLevels is listed so that a call of that kind would also show up as unexpected.
    const QStringList kinds{"setLimits", "setFilePriorities", "setFileLevels", "moveStorage"};
    TorrentDetails details;
    // Three files of 100 bytes with nothing done yet; file() takes index, length and bytes
    // completed.
    details.files = {ScriptedEngine::file(0, 100, 0), ScriptedEngine::file(1, 100, 0), ScriptedEngine::file(2, 100, 0)};
    for (const Case& k : cases) {
        // Inserted again on every pass so each case starts from the same three files.
        engine.detailsByHash.insert(hashA(), details);
        startWithThree();
        // The "old" label lets a case that leaves labels alone be told apart from one that clears
        // them; await waits until the label is set before the request is sent.
        test::await(controller->setLabel(QStringLiteral("old"), QList<QString>{hashA()}));
        engine.clearCalls();
        ok("torrent-set", Json::parse(k.arguments));
        QStringList seen;
        for (const QString& call : std::as_const(engine.calls))
            if (kinds.contains(call.section(QLatin1Char(' '), 0, 0)))
                seen.append(call);
        EXPECT_EQ(seen, k.expected) << k.arguments;
        // A case with no labelOfA expects A to keep "old".
        EXPECT_EQ(controller->labelOf(hashA()), k.labelOfA.value_or(QStringLiteral("old"))) << k.arguments;
        settleWrites();
    }
}

TEST_F(RpcTorrentActions, TorrentSetRefusesBadArgumentsBeforeChangingAnything)
{
    // Each case after the first pairs valid labels with one bad argument: a negative limit, a
    // fractional file index, a relative location, or a string where a boolean belongs.
    const char* cases[] = {
        R"({"ids": [1], "labels": "tv"})",
        R"({"ids": [1], "labels": ["tv"], "downloadLimit": -1})",
        R"({"ids": [1], "labels": ["tv"], "files-wanted": [0.5]})",
        R"({"ids": [1], "labels": ["tv"], "location": "somewhere"})",
        R"({"ids": [1], "labels": ["tv"], "uploadLimited": "no"})",
    };
    startWithThree();
    engine.clearCalls();
    for (const char* arguments : cases) {
        const Json reply = call("torrent-set", Json::parse(arguments));
        EXPECT_NE(reply.value("result", std::string()), "success") << arguments;
    }
    // The label staying empty shows that the valid labels in these requests were not applied
    // before the bad argument was found.
    EXPECT_EQ(controller->labelOf(hashA()), QString());
    EXPECT_EQ(engine.countOf(QStringLiteral("setLimits")), 0);
    EXPECT_EQ(engine.countOf(QStringLiteral("moveStorage")), 0);
}
