/*
 * Tests MethodChannelTorrentEngine, which turns each TorrentEngine operation into one method call
 * on the "harborline/engine" channel of a Messenger and decodes the reply. A RecordingPlugin
 * registered on the same Messenger records each call and answers with a scripted reply, an error,
 * or a not-implemented response. The fixture connects the plugin and the engine through one shared
 * messenger. Each operation is awaited with test::await before the recorded call is checked. The
 * tests fix the method names and argument key order, how argument values are encoded, how replies
 * of each shape are decoded, and how platform errors and a missing handler become exceptions or
 * fallback results.
 */
#include "channel/channel_errors.h"
#include "engine/method_channel_engine.h"
#include "support/coro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace hl;

namespace {

// Stands in for the native plug-in: records every call and answers with a
// scripted reply, error or nothing.
class RecordingPlugin {
public:
    // One recorded call: the method name and the arguments exactly as the handler received them.
    struct Call {
        QString method;
        ChannelValue arguments;
    };

    // The handler answers in a fixed order of precedence: a set errorCode wins over
    // notImplemented, which wins over the scripted reply.
    explicit RecordingPlugin(Messenger& messenger)
    {
        messenger.setHandler(QStringLiteral("harborline/engine"), &m_context,
                             [this](const MethodCall& call, std::shared_ptr<MethodResponder> responder) {
                                 calls.push_back({call.method, call.arguments});
                                 if (errorCode) {
                                     responder->error(*errorCode, errorMessage);
                                 } else if (notImplemented) {
                                     responder->notImplemented();
                                 } else {
                                     responder->success(reply);
                                 }
                             });
    }

    // Appended on every call; tests clear it before each operation so that only that operation's
    // calls are counted.
    std::vector<Call> calls;
    // Sent as the success value whenever no error code is set and notImplemented is false; it
    // starts as a null value.
    ChannelValue reply;
    std::optional<QString> errorCode;
    // When reset, the error carries only its code, which the engine then uses as the exception
    // message.
    std::optional<QString> errorMessage;
    bool notImplemented = false;

private:
    QObject m_context;
};

// Member order matters: the messenger is declared first, so it exists before the plugin and the
// engine are built from it and is destroyed after them.
struct Fixture : ::testing::Test {
    Messenger messenger;
    RecordingPlugin plugin{messenger};
    MethodChannelTorrentEngine engine{&messenger};

    // Records a test failure when the call count is not exactly one, but still returns the most
    // recent call.
    const RecordingPlugin::Call& only() const
    {
        EXPECT_EQ(plugin.calls.size(), 1u);
        return plugin.calls.back();
    }
};

// Returns the map's keys in their stored order, so comparisons check key order as well as the set
// of keys.
std::vector<QString> keysOf(const ChannelValue& v)
{
    return v.toMap().keys();
}

std::vector<QString> keys(std::initializer_list<const char*> names)
{
    std::vector<QString> out;
    for (const char* n : names)
        out.push_back(QString::fromLatin1(n));
    return out;
}

// Uses non-default values; skip and high encode to the codes 0 and 7, as checked in
// ArgumentValuesAreSentAsGiven.
AddTorrentOptions sampleOptions()
{
    AddTorrentOptions o;
    o.savePath = QStringLiteral("/data");
    o.startPaused = true;
    o.sequential = false;
    o.filePriorities = {FilePriority::skip, FilePriority::high};
    return o;
}

// run wraps every operation as Task<void>. Operations that return a value are awaited inside a
// coroutine lambda so that their result is discarded.
struct ProtocolCase {
    const char* name;
    std::function<QCoro::Task<void>(TorrentEngine&)> run;
    const char* method;
    std::vector<QString> argumentKeys; // empty: no argument map at all
};

} // namespace

using EngineProtocol = Fixture;

// Several operations use a different wire name: torrents sends getTorrents, stats sends getStats,
// details sends getDetails, setFileLevels sends setFilePriorities and makeDefaultHandler sends
// setDefaultHandler. Operations without parameters send a null argument, not an empty map.
TEST_F(EngineProtocol, EveryOperationSendsItsMethodAndKeysInOrder)
{
    const std::vector<ProtocolCase> cases = {
        {"start", [](TorrentEngine& e) { return e.start(EngineSettings{}, QStringLiteral("/state")); }, "start", keys({"stateDir", "settings"})},
        {"applySettings", [](TorrentEngine& e) { return e.applySettings(EngineSettings{}); }, "applySettings", keys({"settings"})},
        {"shutdown", [](TorrentEngine& e) { return e.shutdown(); }, "shutdown", {}},
        {"torrents", [](TorrentEngine& e) -> QCoro::Task<void> { co_await e.torrents(); }, "getTorrents", {}},
        {"stats", [](TorrentEngine& e) -> QCoro::Task<void> { co_await e.stats(); }, "getStats", {}},
        {"details", [](TorrentEngine& e) -> QCoro::Task<void> { co_await e.details(QStringLiteral("h")); }, "getDetails", keys({"hash"})},
        {"drainEvents", [](TorrentEngine& e) -> QCoro::Task<void> { co_await e.drainEvents(); }, "drainEvents", {}},
        {"addTorrentFile", [](TorrentEngine& e) -> QCoro::Task<void> { co_await e.addTorrentFile(QStringLiteral("/a.torrent"), sampleOptions()); },
         "addTorrentFile", keys({"path", "savePath", "startPaused", "sequential", "filePriorities"})},
        {"addMagnet", [](TorrentEngine& e) -> QCoro::Task<void> { co_await e.addMagnet(QStringLiteral("magnet:?xt"), sampleOptions()); },
         "addMagnet", keys({"uri", "savePath", "startPaused", "sequential", "filePriorities"})},
        {"inspectTorrentFile", [](TorrentEngine& e) -> QCoro::Task<void> { co_await e.inspectTorrentFile(QStringLiteral("/a.torrent")); },
         "inspectTorrentFile", keys({"path"})},
        {"remove", [](TorrentEngine& e) { return e.remove(QStringLiteral("h"), true); }, "remove", keys({"hash", "deleteFiles"})},
        {"pause", [](TorrentEngine& e) { return e.pause(QStringLiteral("h")); }, "pause", keys({"hash"})},
        {"resume", [](TorrentEngine& e) { return e.resume(QStringLiteral("h")); }, "resume", keys({"hash"})},
        {"forceStart", [](TorrentEngine& e) { return e.forceStart(QStringLiteral("h")); }, "forceStart", keys({"hash"})},
        {"recheck", [](TorrentEngine& e) { return e.recheck(QStringLiteral("h")); }, "recheck", keys({"hash"})},
        {"reannounce", [](TorrentEngine& e) { return e.reannounce(QStringLiteral("h")); }, "reannounce", keys({"hash"})},
        {"scrape", [](TorrentEngine& e) { return e.scrape(QStringLiteral("h")); }, "scrape", keys({"hash"})},
        {"scrapeUnfinished", [](TorrentEngine& e) -> QCoro::Task<void> { co_await e.scrapeUnfinished(); }, "scrapeUnfinished", {}},
        {"setLimits", [](TorrentEngine& e) { return e.setLimits(QStringLiteral("h"), 1, 2); }, "setLimits", keys({"hash", "download", "upload"})},
        {"setFilePriorities", [](TorrentEngine& e) { return e.setFilePriorities(QStringLiteral("h"), {FilePriority::low}); },
         "setFilePriorities", keys({"hash", "priorities"})},
        {"setFileLevels", [](TorrentEngine& e) { return e.setFileLevels(QStringLiteral("h"), {3}); }, "setFilePriorities", keys({"hash", "priorities"})},
        {"setSequential", [](TorrentEngine& e) { return e.setSequential(QStringLiteral("h"), true); }, "setSequential", keys({"hash", "enabled"})},
        {"moveStorage", [](TorrentEngine& e) { return e.moveStorage(QStringLiteral("h"), QStringLiteral("/b")); }, "moveStorage", keys({"hash", "path"})},
        {"addTrackers", [](TorrentEngine& e) { return e.addTrackers(QStringLiteral("h"), {QStringLiteral("udp://t")}); }, "addTrackers", keys({"hash", "urls"})},
        {"queue", [](TorrentEngine& e) { return e.queue(QStringLiteral("h"), QueueMove::top); }, "queue", keys({"hash", "where"})},
        {"createTorrent", [](TorrentEngine& e) -> QCoro::Task<void> {
             // Even default options send all seven keys.
             CreateTorrentOptions options;
             co_await e.createTorrent(options);
         },
         "createTorrent", keys({"sourcePath", "outputPath", "trackers", "webSeeds", "comment", "isPrivate", "pieceSize"})},
        {"defaultDownloadDir", [](TorrentEngine& e) -> QCoro::Task<void> { co_await e.defaultDownloadDir(); }, "defaultDownloadDir", {}},
        {"revealInFinder", [](TorrentEngine& e) { return e.revealInFinder(QStringLiteral("/x")); }, "revealInFinder", keys({"path"})},
        {"openPath", [](TorrentEngine& e) { return e.openPath(QStringLiteral("/x")); }, "openPath", keys({"path"})},
        {"setBadge", [](TorrentEngine& e) { return e.setBadge(QStringLiteral("3")); }, "setBadge", keys({"label"})},
        {"updateTray", [](TorrentEngine& e) { return e.updateTray({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("t")); },
         "updateTray", keys({"tooltip", "lines"})},
        {"setCloseToTray", [](TorrentEngine& e) { return e.setCloseToTray(false); }, "setCloseToTray", keys({"enabled"})},
        {"defaultHandlers", [](TorrentEngine& e) -> QCoro::Task<void> { co_await e.defaultHandlers(); }, "defaultHandlers", {}},
        {"makeDefaultHandler", [](TorrentEngine& e) -> QCoro::Task<void> { co_await e.makeDefaultHandler(true); }, "setDefaultHandler", keys({"kind"})},
        {"snapshotWebView", [](TorrentEngine& e) -> QCoro::Task<void> { co_await e.snapshotWebView(640); }, "snapshotWebView", keys({"width"})},
        {"setWebProxy", [](TorrentEngine& e) -> QCoro::Task<void> { co_await e.setWebProxy(QStringLiteral("127.0.0.1"), 8080); },
         "setWebProxy", keys({"host", "port"})},
        {"drainPeerIps", [](TorrentEngine& e) -> QCoro::Task<void> { co_await e.drainPeerIps(); }, "drainPeerIps", {}},
        {"setPeerBlocks", [](TorrentEngine& e) { return e.setPeerBlocks({{QStringLiteral("1.2.3.4"), 1}}); }, "setPeerBlocks", keys({"verdicts"})},
    };
    for (const ProtocolCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing before each case lets the next assertion require that each operation makes
        // exactly one call.
        plugin.calls.clear();
        test::await(c.run(engine));
        ASSERT_EQ(plugin.calls.size(), 1u);
        EXPECT_EQ(plugin.calls[0].method, QString::fromLatin1(c.method));
        // An empty expected key list means the arguments must be null; an empty map would fail
        // this check.
        if (c.argumentKeys.empty()) {
            EXPECT_TRUE(plugin.calls[0].arguments.isNull()) << plugin.calls[0].arguments.debugText().toStdString();
        } else {
            EXPECT_EQ(keysOf(plugin.calls[0].arguments), c.argumentKeys);
        }
    }
}

// Values are checked one operation at a time, clearing the recorded calls before each so that
// only() sees a single call.
TEST_F(EngineProtocol, ArgumentValuesAreSentAsGiven)
{
    test::await(engine.addMagnet(QStringLiteral("magnet:?xt=urn:btih:abc"), sampleOptions()));
    const ChannelMap& add = only().arguments.toMap();
    EXPECT_EQ(add.value(u"uri").toText(), QStringLiteral("magnet:?xt=urn:btih:abc"));
    EXPECT_EQ(add.value(u"savePath").toText(), QStringLiteral("/data"));
    EXPECT_TRUE(add.value(u"startPaused").toBool());
    EXPECT_EQ(add.value(u"filePriorities"), ChannelValue(ChannelList{0, 7}));

    plugin.calls.clear();
    test::await(engine.remove(QStringLiteral("abc"), false));
    EXPECT_EQ(only().arguments, ChannelValue(ChannelMap{{QStringLiteral("hash"), QStringLiteral("abc")}, {QStringLiteral("deleteFiles"), false}}));

    plugin.calls.clear();
    // The four priorities encode to 0, 1, 4 and 7, the same codes the records use.
    test::await(engine.setFilePriorities(QStringLiteral("h"), {FilePriority::skip, FilePriority::low, FilePriority::normal, FilePriority::high}));
    EXPECT_EQ(only().arguments.toMap().value(u"priorities"), ChannelValue(ChannelList{0, 1, 4, 7}));

    plugin.calls.clear();
    // A missing host is sent as an explicit null under "host"; the key is present, not omitted.
    test::await(engine.setWebProxy(std::nullopt, 0));
    EXPECT_TRUE(only().arguments.toMap().value(u"host").isNull());
    EXPECT_TRUE(only().arguments.toMap().contains(u"host"));

    plugin.calls.clear();
    // false selects the "torrent" kind for the handler request.
    test::await(engine.makeDefaultHandler(false));
    EXPECT_EQ(only().arguments.toMap().value(u"kind").toText(), QStringLiteral("torrent"));

    plugin.calls.clear();
    // Tray lines are sent as a text list in their given order, with non-ASCII text unchanged.
    test::await(engine.updateTray({QStringLiteral("↓ 1 kB/s"), QStringLiteral("2 active")}, QStringLiteral("Harborline")));
    EXPECT_EQ(only().arguments.toMap().value(u"lines"), ChannelValue(ChannelList{QStringLiteral("↓ 1 kB/s"), QStringLiteral("2 active")}));
}

// setFileLevels only clamps each level into 0–7: 9 becomes 7, -2 becomes 0, and 5 stays 5 rather
// than being mapped to a priority bucket.
TEST_F(EngineProtocol, FileLevelsAreClampedIntoTheEngineRange)
{
    test::await(engine.setFileLevels(QStringLiteral("h"), {9, -2, 5}));
    EXPECT_EQ(only().arguments.toMap().value(u"priorities"), ChannelValue(ChannelList{7, 0, 5}));
}

// Each queue move is sent as its lowercase name under "where".
TEST_F(EngineProtocol, QueueMovesAreSentByName)
{
    const std::vector<std::pair<QueueMove, QString>> moves = {
        {QueueMove::up, QStringLiteral("up")}, {QueueMove::down, QStringLiteral("down")},
        {QueueMove::top, QStringLiteral("top")}, {QueueMove::bottom, QStringLiteral("bottom")}};
    for (const auto& [move, name] : moves) {
        plugin.calls.clear();
        test::await(engine.queue(QStringLiteral("h"), move));
        EXPECT_EQ(only().arguments.toMap().value(u"where").toText(), name);
    }
}

// The settings argument equals s.toMap() exactly, so all 26 keys are sent, including the ones left
// at their defaults.
TEST_F(EngineProtocol, StartSendsTheFullSettingsMap)
{
    EngineSettings s;
    s.listenPort = 7000;
    s.proxyHost = QStringLiteral("proxy");
    test::await(engine.start(s, QStringLiteral("/state")));
    const ChannelMap& args = only().arguments.toMap();
    EXPECT_EQ(args.value(u"stateDir").toText(), QStringLiteral("/state"));
    EXPECT_EQ(args.value(u"settings"), ChannelValue(s.toMap()));
    EXPECT_EQ(args.value(u"settings").toMap().size(), 26u);
}

// Top-level list replies drop elements of the wrong kind: torrents and events keep only maps, and
// peer IPs keep only text. This differs from the lists nested in TorrentDetails, which keep their
// length.
TEST_F(EngineProtocol, ListRepliesSkipElementsThatAreNotMaps)
{
    TorrentStatus status;
    status.hash = QStringLiteral("abc");
    // Only the first element is a map; 5, "x" and null are dropped, leaving one torrent.
    plugin.reply = ChannelList{status.toMap(), 5, QStringLiteral("x"), ChannelValue()};
    const QList<TorrentStatus> torrents = test::await(engine.torrents());
    ASSERT_EQ(torrents.size(), 1);
    EXPECT_EQ(torrents[0].hash, QStringLiteral("abc"));

    plugin.reply = ChannelList{ChannelMap{{QStringLiteral("type"), QStringLiteral("added")}}, true};
    const QList<EngineEvent> events = test::await(engine.drainEvents());
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].type, QStringLiteral("added"));

    plugin.reply = ChannelList{QStringLiteral("1.2.3.4"), 7, ChannelMap{}, QStringLiteral("::1")};
    EXPECT_EQ(test::await(engine.drainPeerIps()), (QList<QString>{QStringLiteral("1.2.3.4"), QStringLiteral("::1")}));
}

// Wrong-shaped replies (null, an integer, text and an empty list) fall back to default results.
// Each group of checks is skipped for the reply shape it would actually accept.
TEST_F(EngineProtocol, MissingOrWrongRepliesTakeTheirDefaults)
{
    for (const ChannelValue& wrong : {ChannelValue(), ChannelValue(3), ChannelValue(QStringLiteral("x")), ChannelValue(ChannelList{})}) {
        SCOPED_TRACE(wrong.debugText().toStdString());
        plugin.reply = wrong;
        // The list checks run only for non-list replies.
        if (!wrong.isList()) {
            EXPECT_TRUE(test::await(engine.torrents()).isEmpty());
            EXPECT_TRUE(test::await(engine.drainEvents()).isEmpty());
            EXPECT_TRUE(test::await(engine.drainPeerIps()).isEmpty());
        }
        EXPECT_EQ(test::await(engine.stats()), SessionStats{});
        EXPECT_EQ(test::await(engine.details(QStringLiteral("h"))), TorrentDetails{});
        EXPECT_EQ(test::await(engine.inspectTorrentFile(QStringLiteral("/x"))), TorrentPreview{});
        EXPECT_EQ(test::await(engine.defaultHandlers()), DefaultHandlers{});
        EXPECT_EQ(test::await(engine.makeDefaultHandler(true)), DefaultHandlers{});
        if (!wrong.isText()) {
            EXPECT_EQ(test::await(engine.addTorrentFile(QStringLiteral("/a"), {})), QString());
            EXPECT_EQ(test::await(engine.addMagnet(QStringLiteral("m"), {})), QString());
            EXPECT_EQ(test::await(engine.defaultDownloadDir()), QString());
        }
        EXPECT_FALSE(test::await(engine.setWebProxy(QStringLiteral("h"), 1)));
        EXPECT_FALSE(test::await(engine.snapshotWebView(640)).has_value());
        // An integer reply is a valid count for scrapeUnfinished, so this check is skipped for it.
        if (!wrong.isInt()) {
            EXPECT_EQ(test::await(engine.scrapeUnfinished()), 0);
        }
    }
}

// A text reply is returned as the written path; a null reply falls back to the outputPath from the
// request.
TEST_F(EngineProtocol, CreateTorrentAnswersTheWrittenPathOrTheRequestedOne)
{
    CreateTorrentOptions options;
    options.outputPath = QStringLiteral("/out/a.torrent");
    plugin.reply = ChannelValue();
    EXPECT_EQ(test::await(engine.createTorrent(options)), QStringLiteral("/out/a.torrent"));
    plugin.reply = QStringLiteral("/out/b.torrent");
    EXPECT_EQ(test::await(engine.createTorrent(options)), QStringLiteral("/out/b.torrent"));
}

// Traced decodes: text becomes the added hash, 12 becomes the count, and 12.9 truncates to 12. A
// byte array is returned as the snapshot and true as the proxy result. The handler map follows the
// boolean-only rule, so the text "true" leaves torrent false.
TEST_F(EngineProtocol, RepliesOfTheRightShapeAreDecoded)
{
    plugin.reply = QStringLiteral("0123abcd");
    EXPECT_EQ(test::await(engine.addMagnet(QStringLiteral("m"), {})), QStringLiteral("0123abcd"));
    plugin.reply = 12;
    EXPECT_EQ(test::await(engine.scrapeUnfinished()), 12);
    plugin.reply = 12.9;
    EXPECT_EQ(test::await(engine.scrapeUnfinished()), 12);
    plugin.reply = QByteArray("\xff\xd8jpeg");
    EXPECT_EQ(test::await(engine.snapshotWebView(640)), std::optional<QByteArray>(QByteArray("\xff\xd8jpeg")));
    plugin.reply = true;
    EXPECT_TRUE(test::await(engine.setWebProxy(QStringLiteral("127.0.0.1"), 1)));
    plugin.reply = ChannelMap{{QStringLiteral("magnet"), true}, {QStringLiteral("torrent"), QStringLiteral("true")},
                              {QStringLiteral("magnetApp"), QStringLiteral("Harborline")}};
    const DefaultHandlers handlers = test::await(engine.defaultHandlers());
    EXPECT_TRUE(handlers.magnet);
    EXPECT_FALSE(handlers.torrent);
    EXPECT_EQ(handlers.magnetApp, QStringLiteral("Harborline"));
}

// Both calls throw EngineException; its message is the platform error's message when one is
// present, and otherwise the error code.
TEST_F(EngineProtocol, PlatformErrorsBecomeEngineExceptionsWithMessageElseCode)
{
    plugin.errorCode = QStringLiteral("ADD_FAILED");
    plugin.errorMessage = QStringLiteral("not a torrent file");
    try {
        test::await(engine.addTorrentFile(QStringLiteral("/x"), {}));
        FAIL();
    } catch (const EngineException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("not a torrent file"));
    }
    // With no message, the pause call also fails, so the error answer applies to every method, not
    // just adds.
    plugin.errorMessage.reset();
    try {
        test::await(engine.pause(QStringLiteral("h")));
        FAIL();
    } catch (const EngineException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ADD_FAILED"));
    }
}

// A not-implemented answer propagates from stats as MissingPluginException. snapshotWebView turns
// it into no value and setWebProxy into false.
TEST_F(EngineProtocol, AMissingPluginPassesThroughUnchanged)
{
    plugin.notImplemented = true;
    EXPECT_THROW(test::await(engine.stats()), MissingPluginException);
    EXPECT_FALSE(test::await(engine.snapshotWebView(640)).has_value());
    EXPECT_FALSE(test::await(engine.setWebProxy(QStringLiteral("h"), 1)));
}

// A platform error from setWebProxy propagates unchanged as PlatformException, while
// snapshotWebView still returns no value.
TEST_F(EngineProtocol, WebProxyPlatformErrorPropagatesAsItIs)
{
    plugin.errorCode = QStringLiteral("NO_ROUTE");
    plugin.errorMessage = QStringLiteral("cannot route");
    EXPECT_THROW(test::await(engine.setWebProxy(QStringLiteral("h"), 1)), PlatformException);
    EXPECT_FALSE(test::await(engine.snapshotWebView(640)).has_value());
}

// isAvailable is true only for a boolean true reply; false, null and a platform error all give
// false. The call is sent with null arguments, and a text reply throws.
TEST_F(EngineProtocol, AvailabilityFollowsTheReply)
{
    plugin.reply = true;
    EXPECT_TRUE(test::await(engine.isAvailable()));
    plugin.reply = false;
    EXPECT_FALSE(test::await(engine.isAvailable()));
    plugin.reply = ChannelValue();
    EXPECT_FALSE(test::await(engine.isAvailable()));
    EXPECT_TRUE(plugin.calls.back().arguments.isNull());
    plugin.errorCode = QStringLiteral("E");
    EXPECT_FALSE(test::await(engine.isAvailable()));
    plugin.errorCode.reset();
    plugin.reply = QStringLiteral("yes");
    EXPECT_THROW(test::await(engine.isAvailable()), std::exception);
}

// With no handler registered at all, isAvailable returns false instead of throwing. The name and
// isNative value do not depend on any reply.
TEST(EngineAvailability, NoPluginRegisteredMeansUnavailable)
{
    Messenger empty;
    MethodChannelTorrentEngine engine(&empty);
    EXPECT_FALSE(test::await(engine.isAvailable()));
    EXPECT_EQ(engine.name(), QStringLiteral("libtorrent 2.0 (native)"));
    EXPECT_TRUE(engine.isNative());
}

// Each reply is decoded on its own. A reused map decodes to the same record, results follow the
// reply's order, non-map elements are dropped, and a torrent missing from a later reply is not
// kept.
TEST_F(EngineProtocol, StatusMapsSentAgainUnchangedDecodeToTheSameRecords)
{
    TorrentStatus a;
    a.hash = QStringLiteral("aaaa");
    a.downloadRate = 10;
    TorrentStatus b;
    b.hash = QStringLiteral("bbbb");
    const ChannelValue mapA(a.toMap());
    plugin.reply = ChannelList{mapA, ChannelValue(b.toMap())};
    EXPECT_EQ(test::await(engine.torrents()), (QList<TorrentStatus>{a, b}));

    // The native side keeps a's map and sends a fresh one for b; the order changes too.
    TorrentStatus b2 = b;
    b2.downloadRate = 99;
    b2.state = TorrentState::seeding;
    // The 7 between the maps is dropped, so the result is b2 followed by a.
    plugin.reply = ChannelList{ChannelValue(b2.toMap()), 7, mapA};
    EXPECT_EQ(test::await(engine.torrents()), (QList<TorrentStatus>{b2, a}));

    // A torrent that left the list is not answered from memory.
    plugin.reply = ChannelList{ChannelValue(b2.toMap())};
    EXPECT_EQ(test::await(engine.torrents()), QList<TorrentStatus>{b2});
    // A null reply yields an empty list, not the previous result.
    plugin.reply = ChannelValue();
    EXPECT_TRUE(test::await(engine.torrents()).isEmpty());
    plugin.reply = ChannelList{mapA};
    EXPECT_EQ(test::await(engine.torrents()), QList<TorrentStatus>{a});
}
