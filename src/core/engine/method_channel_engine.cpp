/*
 * Implements the torrent engine interface as coroutines that invoke named methods on one method
 * channel and decode the replies into the engine records. Most methods go through call, which
 * turns a PlatformException into an EngineException. Methods that target one torrent go through
 * hashCall, which puts the hash first and merges any extra arguments after it. isAvailable,
 * snapshotWebView and setWebProxy invoke the channel directly so they can map errors to false or
 * nullopt. The only state kept between calls is the status cache used by decodeStatuses.
 */
#include "engine/method_channel_engine.h"

#include "channel/channel_errors.h"
#include "engine/channel_decode.h"

#include <algorithm>

namespace hl {

namespace {

// Takes head by value and sets each tail entry on that copy in tail's order. Callers pass their
// fixed keys (hash, path, uri) as head and option maps as tail.
ChannelMap mergedAfter(ChannelMap head, const ChannelMap& tail)
{
    for (const auto& [key, value] : tail)
        head.set(key, value);
    return head;
}

// A copy of textList in engine_models.cpp, whose version sits in an anonymous namespace and so is
// not visible here.
ChannelList textList(const QList<QString>& texts)
{
    ChannelList out;
    out.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& t : texts)
        out.emplace_back(t);
    return out;
}

// Skips any element that is not a map, so unlike recordList the result can be shorter than the
// reply. It is used for drainEvents.
template <typename Record>
QList<Record> mapElements(const ChannelValue& reply)
{
    QList<Record> out;
    const ChannelList& items = reply.toList();
    out.reserve(static_cast<qsizetype>(items.size()));
    for (const ChannelValue& item : items)
        if (item.isMap())
            out.append(Record::fromMap(item.toMap()));
    return out;
}

// Returns the reply text, or fallback for a null or any other non-text reply.
QString textOr(const ChannelValue& reply, const QString& fallback)
{
    return reply.isText() ? reply.toText() : fallback;
}

} // namespace

MethodChannelTorrentEngine::MethodChannelTorrentEngine(Messenger* messenger)
    : m_channel(QString::fromLatin1(kChannelName), messenger)
{
}

// Awaits inside try so that a PlatformException raised by the awaited call is rethrown as
// EngineException. The message is used when present, and the error code otherwise. Every method
// built on call therefore reports platform errors as EngineException.
QCoro::Task<ChannelValue> MethodChannelTorrentEngine::call(QString method, ChannelValue arguments)
{
    try {
        co_return co_await m_channel.invokeMethod(std::move(method), std::move(arguments));
    } catch (const PlatformException& e) {
        throw EngineException(e.message().value_or(e.code()));
    }
}

// Builds {hash} and merges extra after it. With an empty extra the engine receives just the hash,
// as in pause; remove sends {hash, deleteFiles}.
QCoro::Task<ChannelValue> MethodChannelTorrentEngine::hashCall(QString method, QString hash, ChannelMap extra)
{
    ChannelMap args{{QStringLiteral("hash"), std::move(hash)}};
    co_return co_await call(std::move(method), mergedAfter(std::move(args), extra));
}

// Answers false for a missing plugin, a platform error or a null reply, and throws only for a
// non-null reply that is not a boolean. It bypasses call so that those errors do not become
// EngineException.
QCoro::Task<bool> MethodChannelTorrentEngine::isAvailable()
{
    ChannelValue reply;
    try {
        reply = co_await m_channel.invokeMethod(QStringLiteral("isAvailable"));
    } catch (const MissingPluginException&) {
        co_return false;
    } catch (const PlatformException&) {
        co_return false;
    }
    if (reply.isNull())
        co_return false;
    if (!reply.isBool())
        throw EngineException(QStringLiteral("isAvailable answered %1 instead of a boolean").arg(reply.debugText()));
    co_return reply.toBool();
}

QCoro::Task<void> MethodChannelTorrentEngine::start(EngineSettings settings, QString stateDir)
{
    ChannelMap args{{QStringLiteral("stateDir"), std::move(stateDir)}, {QStringLiteral("settings"), settings.toMap()}};
    co_await call(QStringLiteral("start"), std::move(args));
}

QCoro::Task<void> MethodChannelTorrentEngine::applySettings(EngineSettings settings)
{
    ChannelMap args{{QStringLiteral("settings"), settings.toMap()}};
    co_await call(QStringLiteral("applySettings"), std::move(args));
}

QCoro::Task<void> MethodChannelTorrentEngine::shutdown()
{
    co_await call(QStringLiteral("shutdown"));
}

// Turns a getTorrents reply into statuses while reusing decodes from the previous reply. Each map
// element is looked up by identity() in the last cache, and if found, its earlier TorrentStatus is
// copied instead of decoding the map again. Non-map elements are skipped, so indexes refer to
// positions in statuses, not in the reply. Example: reply [A, 7, B] gives statuses [A, B] and
// indexByMap {A:0, B:1}. A later reply [B, C], where B has the same identity, copies the cached B
// and decodes only C.
QList<TorrentStatus> MethodChannelTorrentEngine::decodeStatuses(const ChannelValue& reply)
{
    auto next = std::make_shared<DecodedStatuses>();
    const ChannelList& items = reply.toList();
    next->maps.reserve(items.size());
    next->statuses.reserve(static_cast<qsizetype>(items.size()));
    next->indexByMap.reserve(static_cast<qsizetype>(items.size()));
    // Raw pointer into the old cache. It stays valid through the loop because m_lastStatuses owns
    // that cache until the assignment after the loop.
    const DecodedStatuses* previous = m_lastStatuses.get();
    for (const ChannelValue& item : items) {
        if (!item.isMap())
            continue;
        const void* identity = item.identity();
        const qsizetype known = previous ? previous->indexByMap.value(identity, -1) : -1;
        next->statuses.append(known >= 0 ? previous->statuses[known] : TorrentStatus::fromMap(item.toMap()));
        // Index of the status just appended. If one identity appears twice in a reply, the later
        // index wins.
        next->indexByMap.insert(identity, next->statuses.size() - 1);
        // Keeps each decoded reply item referenced for as long as this cache is current, so the
        // recorded identities belong to live values.
        next->maps.push_back(item);
    }
    m_lastStatuses = next;
    return next->statuses;
}

QCoro::Task<QList<TorrentStatus>> MethodChannelTorrentEngine::torrents()
{
    const ChannelValue reply = co_await call(QStringLiteral("getTorrents"));
    co_return decodeStatuses(reply);
}

QCoro::Task<SessionStats> MethodChannelTorrentEngine::stats()
{
    co_return SessionStats::fromMap((co_await call(QStringLiteral("getStats"))).toMap());
}

QCoro::Task<TorrentDetails> MethodChannelTorrentEngine::details(QString hash)
{
    co_return TorrentDetails::fromMap((co_await hashCall(QStringLiteral("getDetails"), std::move(hash))).toMap());
}

QCoro::Task<QList<EngineEvent>> MethodChannelTorrentEngine::drainEvents()
{
    co_return mapElements<EngineEvent>(co_await call(QStringLiteral("drainEvents")));
}

// Sends {path} followed by the option keys. It returns the reply text, or an empty string when the
// reply is not text.
QCoro::Task<QString> MethodChannelTorrentEngine::addTorrentFile(QString path, AddTorrentOptions options)
{
    ChannelMap args{{QStringLiteral("path"), std::move(path)}};
    const ChannelValue reply = co_await call(QStringLiteral("addTorrentFile"), mergedAfter(std::move(args), options.toMap()));
    co_return textOr(reply, QString());
}

QCoro::Task<QString> MethodChannelTorrentEngine::addMagnet(QString uri, AddTorrentOptions options)
{
    ChannelMap args{{QStringLiteral("uri"), std::move(uri)}};
    const ChannelValue reply = co_await call(QStringLiteral("addMagnet"), mergedAfter(std::move(args), options.toMap()));
    co_return textOr(reply, QString());
}

QCoro::Task<TorrentPreview> MethodChannelTorrentEngine::inspectTorrentFile(QString path)
{
    ChannelMap args{{QStringLiteral("path"), std::move(path)}};
    const ChannelValue reply = co_await call(QStringLiteral("inspectTorrentFile"), std::move(args));
    co_return TorrentPreview::fromMap(reply.toMap());
}

QCoro::Task<void> MethodChannelTorrentEngine::remove(QString hash, bool deleteFiles)
{
    ChannelMap args{{QStringLiteral("deleteFiles"), deleteFiles}};
    co_await hashCall(QStringLiteral("remove"), std::move(hash), std::move(args));
}

QCoro::Task<void> MethodChannelTorrentEngine::pause(QString hash)
{
    co_await hashCall(QStringLiteral("pause"), std::move(hash));
}

QCoro::Task<void> MethodChannelTorrentEngine::resume(QString hash)
{
    co_await hashCall(QStringLiteral("resume"), std::move(hash));
}

QCoro::Task<void> MethodChannelTorrentEngine::forceStart(QString hash)
{
    co_await hashCall(QStringLiteral("forceStart"), std::move(hash));
}

QCoro::Task<void> MethodChannelTorrentEngine::recheck(QString hash)
{
    co_await hashCall(QStringLiteral("recheck"), std::move(hash));
}

QCoro::Task<void> MethodChannelTorrentEngine::reannounce(QString hash)
{
    co_await hashCall(QStringLiteral("reannounce"), std::move(hash));
}

QCoro::Task<void> MethodChannelTorrentEngine::scrape(QString hash)
{
    co_await hashCall(QStringLiteral("scrape"), std::move(hash));
}

// A reply that is not an integer reads as 0 through integerValue's fallback.
QCoro::Task<std::int64_t> MethodChannelTorrentEngine::scrapeUnfinished()
{
    const ChannelValue reply = co_await call(QStringLiteral("scrapeUnfinished"));
    co_return decode::integerValue(reply, 0);
}

QCoro::Task<void> MethodChannelTorrentEngine::setLimits(QString hash, std::int64_t download, std::int64_t upload)
{
    ChannelMap args{{QStringLiteral("download"), download}, {QStringLiteral("upload"), upload}};
    co_await hashCall(QStringLiteral("setLimits"), std::move(hash), std::move(args));
}

QCoro::Task<void> MethodChannelTorrentEngine::setFilePriorities(QString hash, QList<FilePriority> priorities)
{
    ChannelList codes;
    codes.reserve(static_cast<std::size_t>(priorities.size()));
    for (FilePriority p : priorities)
        codes.emplace_back(file_priority::code(p));
    ChannelMap args{{QStringLiteral("priorities"), std::move(codes)}};
    co_await hashCall(QStringLiteral("setFilePriorities"), std::move(hash), std::move(args));
}

// Uses the same method and key as setFilePriorities but sends raw levels clamped to 0..7, so [-3,
// 5, 12] goes out as [0, 5, 7]. setFilePriorities can only send 0, 1, 4 or 7.
QCoro::Task<void> MethodChannelTorrentEngine::setFileLevels(QString hash, QList<int> levels)
{
    ChannelList clamped;
    clamped.reserve(static_cast<std::size_t>(levels.size()));
    for (int level : levels)
        clamped.emplace_back(std::clamp(level, 0, 7));
    ChannelMap args{{QStringLiteral("priorities"), std::move(clamped)}};
    co_await hashCall(QStringLiteral("setFilePriorities"), std::move(hash), std::move(args));
}

QCoro::Task<void> MethodChannelTorrentEngine::setSequential(QString hash, bool enabled)
{
    ChannelMap args{{QStringLiteral("enabled"), enabled}};
    co_await hashCall(QStringLiteral("setSequential"), std::move(hash), std::move(args));
}

QCoro::Task<void> MethodChannelTorrentEngine::moveStorage(QString hash, QString path)
{
    ChannelMap args{{QStringLiteral("path"), std::move(path)}};
    co_await hashCall(QStringLiteral("moveStorage"), std::move(hash), std::move(args));
}

QCoro::Task<void> MethodChannelTorrentEngine::addTrackers(QString hash, QList<QString> urls)
{
    ChannelMap args{{QStringLiteral("urls"), textList(urls)}};
    co_await hashCall(QStringLiteral("addTrackers"), std::move(hash), std::move(args));
}

QCoro::Task<void> MethodChannelTorrentEngine::queue(QString hash, QueueMove move)
{
    ChannelMap args{{QStringLiteral("where"), queue_move::name(move)}};
    co_await hashCall(QStringLiteral("queue"), std::move(hash), std::move(args));
}

// Returns the text reply, or options.outputPath itself when the reply is not text.
QCoro::Task<QString> MethodChannelTorrentEngine::createTorrent(CreateTorrentOptions options)
{
    const ChannelValue reply = co_await call(QStringLiteral("createTorrent"), options.toMap());
    co_return textOr(reply, options.outputPath);
}

QCoro::Task<CreateProgress> MethodChannelTorrentEngine::createProgress(QString outputPath)
{
    ChannelMap args{{QStringLiteral("outputPath"), std::move(outputPath)}};
    co_return CreateProgress::fromMap((co_await call(QStringLiteral("createProgress"), std::move(args))).toMap());
}

QCoro::Task<QString> MethodChannelTorrentEngine::defaultDownloadDir()
{
    co_return textOr(co_await call(QStringLiteral("defaultDownloadDir")), QString());
}

QCoro::Task<void> MethodChannelTorrentEngine::revealInFinder(QString path)
{
    ChannelMap args{{QStringLiteral("path"), std::move(path)}};
    co_await call(QStringLiteral("revealInFinder"), std::move(args));
}

QCoro::Task<void> MethodChannelTorrentEngine::openPath(QString path)
{
    ChannelMap args{{QStringLiteral("path"), std::move(path)}};
    co_await call(QStringLiteral("openPath"), std::move(args));
}

QCoro::Task<void> MethodChannelTorrentEngine::setBadge(QString label)
{
    ChannelMap args{{QStringLiteral("label"), std::move(label)}};
    co_await call(QStringLiteral("setBadge"), std::move(args));
}

QCoro::Task<void> MethodChannelTorrentEngine::updateTray(QList<QString> lines, QString tooltip)
{
    ChannelMap args{{QStringLiteral("tooltip"), std::move(tooltip)}, {QStringLiteral("lines"), textList(lines)}};
    co_await call(QStringLiteral("updateTray"), std::move(args));
}

QCoro::Task<void> MethodChannelTorrentEngine::setCloseToTray(bool enabled)
{
    ChannelMap args{{QStringLiteral("enabled"), enabled}};
    co_await call(QStringLiteral("setCloseToTray"), std::move(args));
}

QCoro::Task<DefaultHandlers> MethodChannelTorrentEngine::defaultHandlers()
{
    co_return DefaultHandlers::fromMap((co_await call(QStringLiteral("defaultHandlers"))).toMap());
}

QCoro::Task<DefaultHandlers> MethodChannelTorrentEngine::makeDefaultHandler(bool magnet)
{
    // The boolean picks the kind string. The reply to "setDefaultHandler" is decoded as the
    // resulting handler state.
    ChannelMap args{{QStringLiteral("kind"), magnet ? QStringLiteral("magnet") : QStringLiteral("torrent")}};
    const ChannelValue reply = co_await call(QStringLiteral("setDefaultHandler"), std::move(args));
    co_return DefaultHandlers::fromMap(reply.toMap());
}

// A platform error, a missing plugin, or a reply that is not bytes all yield nullopt rather than
// an exception.
QCoro::Task<std::optional<QByteArray>> MethodChannelTorrentEngine::snapshotWebView(std::int64_t width)
{
    ChannelValue reply;
    try {
        ChannelMap args{{QStringLiteral("width"), width}};
        reply = co_await m_channel.invokeMethod(QStringLiteral("snapshotWebView"), std::move(args));
    } catch (const PlatformException&) {
        co_return std::nullopt;
    } catch (const MissingPluginException&) {
        co_return std::nullopt;
    }
    if (!reply.isBytes())
        co_return std::nullopt;
    co_return reply.toBytes();
}

// A missing plugin, or any reply other than boolean true, gives false. A host of nullopt is sent
// as a null value.
QCoro::Task<bool> MethodChannelTorrentEngine::setWebProxy(std::optional<QString> host, std::int64_t port)
{
    ChannelValue reply;
    try {
        // A platform error is left as it is: the caller reports it.
        ChannelMap args{{QStringLiteral("host"), host ? ChannelValue(*host) : ChannelValue()}, {QStringLiteral("port"), port}};
        reply = co_await m_channel.invokeMethod(QStringLiteral("setWebProxy"), std::move(args));
    } catch (const MissingPluginException&) {
        co_return false;
    }
    co_return reply.isBool() && reply.toBool();
}

// Non-text entries in the reply are dropped.
QCoro::Task<QList<QString>> MethodChannelTorrentEngine::drainPeerIps()
{
    const ChannelValue reply = co_await call(QStringLiteral("drainPeerIps"));
    QList<QString> out;
    for (const ChannelValue& v : reply.toList())
        if (v.isText())
            out.append(v.toText());
    co_return out;
}

// QHash iteration order is unspecified, so the key order of the verdicts map varies from call to
// call, while each key keeps its int value.
QCoro::Task<void> MethodChannelTorrentEngine::setPeerBlocks(QHash<QString, int> verdicts)
{
    ChannelMap map;
    map.reserve(static_cast<std::size_t>(verdicts.size()));
    for (auto it = verdicts.cbegin(); it != verdicts.cend(); ++it)
        map.append(it.key(), it.value());
    ChannelMap args{{QStringLiteral("verdicts"), std::move(map)}};
    co_await call(QStringLiteral("setPeerBlocks"), std::move(args));
}

} // namespace hl
