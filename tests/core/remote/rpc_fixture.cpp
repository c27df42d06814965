/*
 * Implements RpcFixture's helpers. One helper starts three fixed torrents on the scripted engine,
 * and another builds a TransmissionRpc over the started controller with a clock that reads
 * clockNow. The request helpers are layered: call builds the JSON, post runs it through
 * rpc->handle and parses the reply, ok checks for success and returns the arguments, and idsOf
 * asks torrent-get for ids alone.
 */
#include "rpc_fixture.h"

namespace hl::test {

const QString& RpcFixture::hashA()
{
    static const QString hash = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    return hash;
}

const QString& RpcFixture::hashB()
{
    static const QString hash = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    return hash;
}

const QString& RpcFixture::hashC()
{
    static const QString hash = QStringLiteral("cccccccccccccccccccccccccccccccccccccccc");
    return hash;
}

void RpcFixture::startWithThree(AppSettings initial)
{
    // rpc is reset before started() runs, so no TransmissionRpc from an earlier start is left over
    // the controller being restarted.
    rpc.reset();
    engine.list = {ScriptedEngine::torrent(hashA(), QStringLiteral("alpha")),
                   ScriptedEngine::torrent(hashB(), QStringLiteral("beta"), TorrentState::seeding),
                   ScriptedEngine::torrent(hashC(), QStringLiteral("gamma"), TorrentState::paused)};
    // Queue positions 0, 1 and 2 follow list order.
    for (int i = 0; i < engine.list.size(); ++i)
        engine.list[i].queuePosition = i;
    started(std::move(initial));
    startRpc();
}

void RpcFixture::startRpc()
{
    // The lambda reads clockNow on each call, so tests can move time after construction.
    rpc = std::make_unique<TransmissionRpc>(*controller, *settings, [this] { return clockNow; });
}

RpcFixture::Json RpcFixture::post(const QByteArray& body)
{
    const QByteArray reply = test::await(rpc->handle(body));
    // Parsing without exceptions: bad JSON gives a discarded value, which the next check reports
    // along with the raw reply.
    const Json parsed = Json::parse(reply.toStdString(), nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << reply.toStdString();
    EXPECT_TRUE(parsed.contains("result")) << reply.toStdString();
    return parsed;
}

RpcFixture::Json RpcFixture::call(const std::string& method, const Json& arguments, std::optional<int> tag)
{
    Json request{{"method", method}, {"arguments", arguments}};
    // The header gives tag a default of 7; passing nullopt leaves tag out of the request.
    if (tag)
        request["tag"] = *tag;
    return post(QByteArray::fromStdString(request.dump()));
}

RpcFixture::Json RpcFixture::ok(const std::string& method, const Json& arguments)
{
    const Json reply = call(method, arguments);
    EXPECT_EQ(reply.value("result", std::string()), "success") << method << " " << arguments.dump();
    // Gives an empty object when the reply has no arguments, so callers can read fields without
    // checking.
    return reply.value("arguments", Json::object());
}

std::vector<std::int64_t> RpcFixture::idsOf(Json arguments)
{
    // Any fields the caller passed are replaced by id alone; other arguments, such as ids, pass
    // through unchanged.
    arguments["fields"] = Json::array({"id"});
    const Json answer = ok("torrent-get", arguments);
    std::vector<std::int64_t> out;
    for (const Json& torrent : answer.value("torrents", Json::array()))
        out.push_back(torrent.value("id", std::int64_t(-1)));
    return out;
}

} // namespace hl::test
