/*
 * Dispatches Transmission-style JSON requests. handle parses the body, checks its shape, looks the
 * method up by name in kMethods, runs it with the shared RpcContext, and wraps the result or error
 * in a reply object that is serialized back to bytes. Each failure, from unparsable JSON to an
 * exception thrown by a method, becomes a reply whose "result" holds the error text instead of
 * propagating. Replies from methods flagged large are serialized on a QtConcurrent worker thread.
 */
#include "remote/transmission_rpc.h"

#include "remote/rpc_context.h"
#include "remote/rpc_session.h"
#include "remote/rpc_torrent_actions.h"
#include "remote/rpc_torrent_add.h"
#include "remote/rpc_torrent_get.h"
#include "remote/rpc_torrent_set.h"
#include "state/error_text.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <string_view>

namespace hl {

namespace {

using rpc::Json;

struct MethodEntry {
    std::string_view name;
    rpc::RpcMethod run;
    // Its answer can hold every torrent: it is written out off the event
    // loop's thread.
    bool large = false;
};

// findMethod scans this list in order and needs an exact, case-sensitive name match. The
// alphabetical order is not relied on.
const std::array kMethods{
    MethodEntry{"free-space", rpc::freeSpace},
    MethodEntry{"queue-move-bottom", rpc::queueMoveBottom},
    MethodEntry{"queue-move-down", rpc::queueMoveDown},
    MethodEntry{"queue-move-top", rpc::queueMoveTop},
    MethodEntry{"queue-move-up", rpc::queueMoveUp},
    MethodEntry{"session-get", rpc::sessionGet},
    MethodEntry{"session-set", rpc::sessionSet},
    MethodEntry{"session-stats", rpc::sessionStats},
    MethodEntry{"torrent-add", rpc::torrentAdd},
    MethodEntry{"torrent-get", rpc::torrentGet, true},
    MethodEntry{"torrent-reannounce", rpc::torrentReannounce},
    MethodEntry{"torrent-remove", rpc::torrentRemove},
    MethodEntry{"torrent-set", rpc::torrentSet},
    MethodEntry{"torrent-set-location", rpc::torrentSetLocation},
    MethodEntry{"torrent-start", rpc::torrentStart},
    MethodEntry{"torrent-start-now", rpc::torrentStartNow},
    MethodEntry{"torrent-stop", rpc::torrentStop},
    MethodEntry{"torrent-verify", rpc::torrentVerify},
};

const MethodEntry* findMethod(std::string_view name)
{
    for (const MethodEntry& entry : kMethods)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// An indent of -1 gives compact output, and ensure_ascii false passes UTF-8 through instead of
// escaping it.
QByteArray serialize(const Json& reply)
{
    // Text from a client may not be valid UTF-8; it is replaced, not refused.
    const std::string text = reply.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The tag is echoed only when the request had a numeric one.
Json reply(const std::string& result, Json arguments, const std::optional<Json>& tag)
{
    Json out = Json::object();
    // Room for every key up front: growing the object would copy the
    // arguments (its keys are const), and they can list every torrent.
    out.get_ref<Json::object_t&>().reserve(3);
    out["arguments"] = std::move(arguments);
    out["result"] = result;
    if (tag)
        out["tag"] = *tag;
    return out;
}

std::string failureText(const QString& message)
{
    return message.toStdString();
}

} // namespace

TransmissionRpc::TransmissionRpc(TorrentController& torrents, SettingsController& settings, Clock clock,
                                 QObject* parent)
    : QObject(parent), m_context(std::make_shared<rpc::RpcContext>(torrents, settings, std::move(clock)))
{
    m_context->observe();
}

TransmissionRpc::~TransmissionRpc() = default;

QCoro::Task<QByteArray> TransmissionRpc::handle(QByteArray body)
{
    // Held for the whole request: the server may go away before it is answered.
    const std::shared_ptr<rpc::RpcContext> context = m_context;

    // With exceptions turned off, invalid JSON yields a discarded value instead of throwing.
    const Json request = Json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (request.is_discarded() || !request.is_object())
        co_return serialize(reply(
            failureText(QCoreApplication::translate("TransmissionRpc", "The request is not a JSON object.")),
            Json::object(), std::nullopt));

    std::optional<Json> tag;
    // A tag that is not a number is ignored, and the reply then carries no tag.
    if (const auto it = request.find("tag"); it != request.end() && it->is_number())
        tag = *it;

    const auto method = request.find("method");
    if (method == request.end() || !method->is_string())
        co_return serialize(reply(
            failureText(QCoreApplication::translate("TransmissionRpc", "The request names no method.")),
            Json::object(), tag));
    // An unknown method gets the fixed text "method name not recognized", which is not translated.
    const MethodEntry* entry = findMethod(method->get_ref<const std::string&>());
    if (entry == nullptr)
        co_return serialize(reply("method name not recognized", Json::object(), tag));

    Json arguments = Json::object();
    // Absent or null arguments count as an empty object; any other non-object is refused.
    if (const auto it = request.find("arguments"); it != request.end() && !it->is_null()) {
        if (!it->is_object())
            co_return serialize(reply(failureText(QCoreApplication::translate(
                                          "TransmissionRpc", "The request's arguments are not an object.")),
                                      Json::object(), tag));
        arguments = *it;
    }

    Json answer;
    // RpcError carries its own message; any other exception is answered with the text from
    // errorText().
    try {
        Json result = co_await entry->run(context, std::move(arguments));
        answer = reply("success", std::move(result), tag);
    } catch (const rpc::RpcError& error) {
        answer = reply(failureText(error.message()), Json::object(), tag);
    } catch (...) {
        answer = reply(failureText(errorText()), Json::object(), tag);
    }
    if (!entry->large)
        co_return serialize(answer);
    // The answer is moved into the lambda, so the large JSON is both serialized and destroyed on
    // the worker thread.
    auto write = [owned = std::move(answer)]() mutable {
        QByteArray text = serialize(owned);
        owned = Json(); // freed here rather than on the event loop's thread
        return text;
    };
    // Named local: GCC 12 destroys temporaries of a co_await operand twice.
    QFuture<QByteArray> writing = QtConcurrent::run(std::move(write));
    QByteArray text = co_await writing;
    co_return text;
}

} // namespace hl
