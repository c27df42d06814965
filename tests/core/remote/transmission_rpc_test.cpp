/*
 * Drives the Transmission-style RPC methods of the fixture's rpc object with JSON bodies and
 * checks both the replies and what they cause. Each test starts the fixture with three torrents,
 * sends requests through post, ok or call, and reads the effects off the scripted engine's
 * recorded calls, its applied settings, or the settings store. Bad requests must come back with a
 * non-success result that echoes a numeric tag. session-get and session-stats must report the
 * configured and counted values, session-set must apply a whole request or change nothing, and
 * free-space answers only for an absolute folder.
 */
#include "rpc_fixture.h"

#include "remote/rpc_session.h"

using namespace hl;
using namespace hl::test;

namespace {

class TransmissionRpcTest : public RpcFixture {};

} // namespace

TEST_F(TransmissionRpcTest, BadRequestsGetAnErrorResultWithTheirTag)
{
    struct Case {
        const char* body;
        std::optional<int> tag; // echoed when the request carries a numeric one
        const char* result;     // empty: any error text
    };
    // Each case breaks one thing: no JSON, a non-object, a missing or non-string method, an
    // unknown method, or arguments of the wrong shape or value for a known method; a tag given as
    // text is not echoed.
    const Case cases[] = {
        {"not json at all", std::nullopt, ""},
        {"[1, 2, 3]", std::nullopt, ""},
        {"", std::nullopt, ""},
        {R"({"tag": 5})", 5, ""},
        {R"({"method": 7, "tag": 6})", 6, ""},
        {R"({"method": "no-such-method", "tag": 8})", 8, "method name not recognized"},
        {R"({"method": "no-such-method", "tag": "text"})", std::nullopt, "method name not recognized"},
        {R"({"method": "session-get", "arguments": [1], "tag": 9})", 9, ""},
        {R"({"method": "torrent-get", "arguments": {"fields": "name"}, "tag": 10})", 10, ""},
        {R"({"method": "torrent-get", "arguments": {}, "tag": 11})", 11, ""},
        {R"({"method": "torrent-get", "arguments": {"fields": ["id"], "format": "csv"}, "tag": 12})", 12, ""},
        {R"({"method": "torrent-start", "arguments": {"ids": true}, "tag": 13})", 13, ""},
        {R"({"method": "torrent-start", "arguments": {"ids": [{"x": 1}]}, "tag": 14})", 14, ""},
        {R"({"method": "torrent-start", "arguments": {"ids": "not-a-hash"}, "tag": 15})", 15, ""},
        {R"({"method": "session-set", "arguments": {"peer-port": "x"}, "tag": 16})", 16, ""},
        {R"({"method": "torrent-set", "arguments": {"files-wanted": [-1]}, "tag": 17})", 17, ""},
        {R"({"method": "torrent-remove", "arguments": {"delete-local-data": "yes"}, "tag": 18})", 18, ""},
        {R"({"method": "free-space", "arguments": {}, "tag": 19})", 19, ""},
    };
    startWithThree();
    // Calls made while starting are cleared, so the counts at the end see only what these requests
    // caused.
    engine.clearCalls();
    for (const Case& k : cases) {
        const Json reply = post(QByteArray(k.body));
        // A reply without a result reads as success here, so a missing result fails the next
        // check.
        const std::string result = reply.value("result", std::string("success"));
        EXPECT_NE(result, "success") << k.body;
        EXPECT_FALSE(result.empty()) << k.body;
        // An empty expected text accepts any message; a non-empty one must match exactly.
        if (*k.result != '\0') {
            EXPECT_EQ(result, k.result) << k.body;
        }
        if (k.tag) {
            EXPECT_EQ(reply.value("tag", -1), *k.tag) << k.body;
        } else {
            // A tag that is absent or not numeric must leave the key out of the reply altogether.
            EXPECT_FALSE(reply.contains("tag")) << k.body;
        }
    }
    // None of them reached a torrent.
    for (const char* command : {"resume", "remove", "setFilePriorities", "applySettings"})
        EXPECT_EQ(engine.countOf(QString::fromLatin1(command)), 0) << command;
}

TEST_F(TransmissionRpcTest, SessionGetAnswersWhatClientsReadAtConnect)
{
    AppSettings s = baseSettings();
    s.downloadLimitKBs = 300;
    s.uploadLimitKBs = 0;
    s.listenPort = 51413;
    startWithThree(s);

    const Json all = ok("session-get");
    // Version 17 with minimum 14 is what the test requires clients to see at connect.
    EXPECT_EQ(all.value("rpc-version", 0), 17);
    EXPECT_EQ(all.value("rpc-version-minimum", 0), 14);
    EXPECT_EQ(all.value("version", std::string()), rpc::rpcVersionText().toStdString());
    // rfind at position 0 is a prefix test: the version text must begin with this exact string.
    EXPECT_EQ(all.value("version", std::string()).rfind("4.0.6 (Harborline ", 0), 0u);
    EXPECT_EQ(all.value("download-dir", std::string()), "/downloads");
    // A limit of 300 reports as enabled while an upload limit of 0 reports as disabled, so 0
    // stands for no limit.
    EXPECT_EQ(all.value("speed-limit-down", -1), 300);
    EXPECT_TRUE(all.value("speed-limit-down-enabled", false));
    EXPECT_EQ(all.value("speed-limit-up", -1), 0);
    EXPECT_FALSE(all.value("speed-limit-up-enabled", true));
    EXPECT_EQ(all.value("peer-port", 0), 51413);
    EXPECT_FALSE(all.value("alt-speed-enabled", true));
    EXPECT_TRUE(all.contains("alt-speed-down"));
    EXPECT_TRUE(all.contains("download-dir-free-space"));
    EXPECT_EQ(all["units"].value("speed-bytes", 0), 1024);

    const Json some = ok("session-get", Json{{"fields", {"version", "rpc-version", "not-a-field"}}});
    // The unknown field is dropped without error, leaving exactly the two known ones.
    EXPECT_EQ(some.size(), 2u);
    EXPECT_EQ(some.value("rpc-version", 0), 17);
    EXPECT_TRUE(some.contains("version"));
}

TEST_F(TransmissionRpcTest, SessionSetChangesTheSettingsLikeThePreferences)
{
    struct Case {
        const char* arguments;
        std::function<bool(const AppSettings&)> holds;
        const char* what;
    };
    // The two download cases differ only in the enabled flag: false stores 0 whatever the value,
    // and a key with no matching setting leaves everything equal to baseSettings.
    const Case cases[] = {
        {R"({"download-dir": "/srv/incoming"})",
         [](const AppSettings& s) { return s.defaultSavePath == QStringLiteral("/srv/incoming"); }, "folder"},
        {R"({"speed-limit-down": 250, "speed-limit-down-enabled": true})",
         [](const AppSettings& s) { return s.downloadLimitKBs == 250; }, "download limit on"},
        {R"({"speed-limit-down": 250, "speed-limit-down-enabled": false})",
         [](const AppSettings& s) { return s.downloadLimitKBs == 0; }, "download limit off"},
        {R"({"speed-limit-up": 40})", [](const AppSettings& s) { return s.uploadLimitKBs == 40; }, "upload value"},
        {R"({"peer-port": 7001})", [](const AppSettings& s) { return s.listenPort == 7001; }, "port"},
        {R"({"start-added-torrents": false})", [](const AppSettings& s) { return !s.startOnAdd; }, "start added"},
        {R"({"alt-speed-enabled": true})", [](const AppSettings& s) { return s == baseSettings(); }, "ignored key"},
    };
    for (const Case& k : cases) {
        startWithThree();
        ok("session-set", Json::parse(k.arguments));
        EXPECT_TRUE(k.holds(settings->settings())) << k.what;
        settleWrites();
    }
    // The engine hears of the new port, as after the preferences' Apply.
    ASSERT_FALSE(engine.appliedSettings.isEmpty());
    bool portApplied = false;
    // Any applied settings carrying port 7001 will do; the other entries come from the other
    // cases.
    for (const EngineSettings& applied : engine.appliedSettings)
        portApplied = portApplied || applied.listenPort == 7001;
    EXPECT_TRUE(portApplied);
}

TEST_F(TransmissionRpcTest, SessionSetRefusesBadValuesAndChangesNothing)
{
    // Refused: a relative folder, one with .. or . parts, an empty one, ports 0, 70000 and 99999,
    // a negative limit, and a string where a number or boolean belongs; a valid key beside a bad
    // one does not rescue the request.
    const char* cases[] = {
        R"({"download-dir": "relative/folder"})",
        R"({"download-dir": "/srv/../etc"})",
        R"({"download-dir": "/srv/./x", "speed-limit-down": 10})",
        R"({"download-dir": ""})",
        R"({"peer-port": 0})",
        R"({"peer-port": 70000})",
        R"({"speed-limit-down": -5})",
        R"({"speed-limit-up": "fast"})",
        R"({"speed-limit-down-enabled": "yes"})",
        R"({"speed-limit-up": 10, "peer-port": 99999})",
    };
    startWithThree();
    const AppSettings before = settings->settings();
    for (const char* arguments : cases) {
        const Json reply = call("session-set", Json::parse(arguments));
        EXPECT_NE(reply.value("result", std::string()), "success") << arguments;
        // Even the valid parts of a mixed request must leave the settings as they were.
        EXPECT_EQ(settings->settings(), before) << arguments;
    }
}

TEST_F(TransmissionRpcTest, SessionStatsCountsTorrentsAndRates)
{
    engine.sessionStats.downloadRate = 5000;
    engine.sessionStats.uploadRate = 700;
    engine.sessionStats.totalDownload = 123456;
    startWithThree();
    const Json stats = ok("session-stats");
    // Three torrents with one paused come from startWithThree; the rates and byte count come
    // straight from the engine's session figures.
    EXPECT_EQ(stats.value("torrentCount", -1), 3);
    EXPECT_EQ(stats.value("pausedTorrentCount", -1), 1);
    EXPECT_EQ(stats.value("downloadSpeed", -1), 5000);
    EXPECT_EQ(stats.value("uploadSpeed", -1), 700);
    EXPECT_EQ(stats["current-stats"].value("downloadedBytes", -1), 123456);
    EXPECT_TRUE(stats.contains("cumulative-stats"));
}

TEST_F(TransmissionRpcTest, FreeSpaceAnswersForAnAbsoluteFolderOnly)
{
    startWithThree();
    const QString folder = dir.path();
    const Json answer = ok("free-space", Json{{"path", folder.toStdString()}});
    EXPECT_EQ(answer.value("path", std::string()), folder.toStdString());
    EXPECT_GT(answer.value("size-bytes", std::int64_t(-1)), 0);
    // total_size must be at least size-bytes, the free space.
    EXPECT_GE(answer.value("total_size", std::int64_t(-1)), answer.value("size-bytes", std::int64_t(0)));

    // A relative path, one with a .. part and an empty one are all refused.
    for (const char* path : {"relative", "/tmp/../etc", ""}) {
        const Json reply = call("free-space", Json{{"path", path}});
        EXPECT_NE(reply.value("result", std::string()), "success") << path;
    }
}
