/*
 * Implements a fake TorrentEngine: each engine call first writes a text line into calls through
 * record(), which also throws any failure scripted with failOn(), and then answers from the public
 * scripted fields. With simulateCommands set, the add, remove, pause, resume, forceStart and
 * setLimits commands edit list through find(), so a later torrents() or details() reflects them.
 * createTorrent and setPeerBlocks can be held on a ScriptGate until the test releases it.
 */
#include "support/scripted_engine.h"

#include "services/web_view_host.h"

#include <QCoroSignal>
#include <QFile>

#include <utility>

namespace hl::test {

TorrentStatus ScriptedEngine::torrent(const QString& hash, const QString& name, TorrentState state)
{
    // Example: a downloading torrent gets 250 of 1000 bytes and progress 0.25; seeding or finished
    // ones get 1000 and 1.0, and only seeding sets isSeeding.
    TorrentStatus s;
    s.hash = hash;
    s.name = name;
    s.savePath = QStringLiteral("/downloads");
    s.state = state;
    s.totalSize = 1000;
    s.totalWanted = 1000;
    const bool complete = state == TorrentState::seeding || state == TorrentState::finished;
    s.totalDone = complete ? 1000 : 250;
    s.totalWantedDone = s.totalDone;
    s.progress = complete ? 1.0 : 0.25;
    s.isFinished = complete;
    s.isSeeding = state == TorrentState::seeding;
    // Paused and finished both mark the torrent as stopped by hand: paused and not auto-managed.
    if (state == TorrentState::paused || state == TorrentState::finished) {
        s.paused = true;
        s.autoManaged = false;
    }
    return s;
}

TorrentFileEntry ScriptedEngine::file(std::int64_t index, std::int64_t size, std::int64_t downloaded,
                                      FilePriority priority)
{
    TorrentFileEntry f;
    f.index = index;
    // Index 3 gives the path file3.bin.
    f.path = QStringLiteral("file%1.bin").arg(index);
    f.size = size;
    f.downloaded = downloaded;
    f.priority = priority;
    return f;
}

void ScriptedEngine::failOn(const QString& method, const QString& message, const QString& hash)
{
    // Failures are never consumed: a scripted failure keeps throwing on every matching call until
    // clearFailures().
    m_failures.append(Failure{method, hash, message});
}

QStringList ScriptedEngine::callsTo(const QString& method) const
{
    QStringList out;
    for (const QString& call : calls)
        if (call == method || call.startsWith(method + QLatin1Char(' ')))
            out.append(call);
    return out;
}

void ScriptedEngine::record(const QString& method, const QString& hash, const QString& rest)
{
    QString line = method;
    if (!hash.isEmpty())
        line += QLatin1Char(' ') + hash;
    if (!rest.isEmpty())
        line += QLatin1Char(' ') + rest;
    // The line is recorded before any throw, so a failed call still shows in calls. A failure with
    // an empty hash matches every call of the method; one with a hash matches only calls recorded
    // with that hash.
    calls.append(line);
    for (const Failure& f : std::as_const(m_failures))
        if (f.method == method && (f.hash.isEmpty() || f.hash == hash))
            throw EngineException(f.message);
}

TorrentStatus* ScriptedEngine::find(const QString& hash)
{
    // Returns a pointer into list, valid only until list is changed.
    for (TorrentStatus& s : list)
        if (s.hash == hash)
            return &s;
    return nullptr;
}

QCoro::Task<void> ScriptedEngine::start(EngineSettings settings, QString stateDir)
{
    record(QStringLiteral("start"));
    startedWith = settings;
    startedStateDir = stateDir;
    co_return;
}

QCoro::Task<void> ScriptedEngine::applySettings(EngineSettings settings)
{
    record(QStringLiteral("applySettings"));
    appliedSettings.append(settings);
    co_return;
}

QCoro::Task<void> ScriptedEngine::shutdown()
{
    record(QStringLiteral("shutdown"));
    co_return;
}

QCoro::Task<QList<TorrentStatus>> ScriptedEngine::torrents()
{
    record(QStringLiteral("torrents"));
    // wireList goes through TorrentStatus::fromMap on each call, so decoding is exercised;
    // otherwise the caller gets a copy of list.
    if (wireList) {
        QList<TorrentStatus> decoded;
        decoded.reserve(static_cast<qsizetype>(wireList->size()));
        for (const ChannelValue& value : *wireList)
            decoded.append(TorrentStatus::fromMap(value.toMap()));
        co_return decoded;
    }
    co_return QList<TorrentStatus>(list);
}

QCoro::Task<SessionStats> ScriptedEngine::stats()
{
    record(QStringLiteral("stats"));
    co_return SessionStats(sessionStats);
}

QCoro::Task<TorrentDetails> ScriptedEngine::details(QString hash)
{
    record(QStringLiteral("details"), hash);
    const auto it = detailsByHash.constFind(hash);
    // An unknown hash throws like a missing torrent; a known one has its status replaced by the
    // list entry, so commands applied to list show up in the details.
    if (it == detailsByHash.cend())
        throw EngineException(QStringLiteral("torrent not found: ") + hash);
    TorrentDetails d = *it;
    if (const TorrentStatus* s = find(hash))
        d.status = *s;
    co_return d;
}

QCoro::Task<QList<EngineEvent>> ScriptedEngine::drainEvents()
{
    record(QStringLiteral("drainEvents"));
    QList<EngineEvent> out;
    // Swapping hands over the queued events and leaves events empty, so each event is drained
    // once.
    out.swap(events);
    co_return out;
}

QCoro::Task<QString> ScriptedEngine::addTorrentFile(QString path, AddTorrentOptions options)
{
    record(QStringLiteral("addTorrentFile"), {}, path);
    lastAddOptions = options;
    QFile added(path);
    // The file is read at call time; an unreadable path leaves an empty array.
    lastAddedFileContent = added.open(QIODevice::ReadOnly) ? added.readAll() : QByteArray();
    // The new torrent is named after the last path segment, e.g. /tmp/x/a.torrent gives a.torrent,
    // and is not added again if addAnswer is already listed. addAnswer is returned either way.
    if (simulateCommands && !find(addAnswer))
        list.append(torrent(addAnswer, path.section(QLatin1Char('/'), -1)));
    co_return QString(addAnswer);
}

QCoro::Task<QString> ScriptedEngine::addMagnet(QString uri, AddTorrentOptions options)
{
    record(QStringLiteral("addMagnet"), {}, uri);
    lastAddOptions = options;
    // Same rule as addTorrentFile, with the fixed name magnet.
    if (simulateCommands && !find(addAnswer))
        list.append(torrent(addAnswer, QStringLiteral("magnet")));
    co_return QString(addAnswer);
}

QCoro::Task<TorrentPreview> ScriptedEngine::inspectTorrentFile(QString path)
{
    record(QStringLiteral("inspectTorrentFile"), {}, path);
    co_return TorrentPreview{};
}

QCoro::Task<void> ScriptedEngine::remove(QString hash, bool deleteFiles)
{
    record(QStringLiteral("remove"), hash, deleteFiles ? QStringLiteral("true") : QStringLiteral("false"));
    if (simulateCommands)
        list.removeIf([&](const TorrentStatus& s) { return s.hash == hash; });
    co_return;
}

QCoro::Task<void> ScriptedEngine::pause(QString hash)
{
    record(QStringLiteral("pause"), hash);
    // pause, resume and forceStart set paused, autoManaged and forced as a trio: pause gives
    // true/false/false, resume false/true/false, forceStart false/false/true. A hash missing from
    // list is recorded but changes nothing.
    if (TorrentStatus* s = find(hash); s && simulateCommands) {
        s->paused = true;
        s->autoManaged = false;
        s->forced = false;
    }
    co_return;
}

QCoro::Task<void> ScriptedEngine::resume(QString hash)
{
    record(QStringLiteral("resume"), hash);
    if (TorrentStatus* s = find(hash); s && simulateCommands) {
        s->paused = false;
        s->autoManaged = true;
        s->forced = false;
    }
    co_return;
}

QCoro::Task<void> ScriptedEngine::forceStart(QString hash)
{
    record(QStringLiteral("forceStart"), hash);
    if (TorrentStatus* s = find(hash); s && simulateCommands) {
        s->paused = false;
        s->autoManaged = false;
        s->forced = true;
    }
    co_return;
}

QCoro::Task<void> ScriptedEngine::recheck(QString hash)
{
    record(QStringLiteral("recheck"), hash);
    co_return;
}

QCoro::Task<void> ScriptedEngine::reannounce(QString hash)
{
    record(QStringLiteral("reannounce"), hash);
    co_return;
}

QCoro::Task<void> ScriptedEngine::scrape(QString hash)
{
    record(QStringLiteral("scrape"), hash);
    co_return;
}

QCoro::Task<std::int64_t> ScriptedEngine::scrapeUnfinished()
{
    record(QStringLiteral("scrapeUnfinished"));
    co_return 0;
}

QCoro::Task<void> ScriptedEngine::setLimits(QString hash, std::int64_t download, std::int64_t upload)
{
    record(QStringLiteral("setLimits"), hash, QStringLiteral("%1 %2").arg(download).arg(upload));
    if (TorrentStatus* s = find(hash); s && simulateCommands) {
        s->downloadLimit = download;
        s->uploadLimit = upload;
    }
    co_return;
}

QCoro::Task<void> ScriptedEngine::setFilePriorities(QString hash, QList<FilePriority> priorities)
{
    QStringList codes;
    for (const FilePriority p : priorities)
        codes.append(QString::number(file_priority::code(p)));
    record(QStringLiteral("setFilePriorities"), hash, codes.join(QLatin1Char(',')));
    prioritiesSent.insert(hash, priorities);
    co_return;
}

QCoro::Task<void> ScriptedEngine::setFileLevels(QString hash, QList<int> levels)
{
    QStringList codes;
    for (const int level : levels)
        codes.append(QString::number(level));
    record(QStringLiteral("setFileLevels"), hash, codes.join(QLatin1Char(',')));
    // levelsSent likewise keeps only the latest list per hash.
    levelsSent.insert(hash, levels);
    co_return;
}

QCoro::Task<void> ScriptedEngine::setSequential(QString hash, bool enabled)
{
    record(QStringLiteral("setSequential"), hash, enabled ? QStringLiteral("true") : QStringLiteral("false"));
    co_return;
}

QCoro::Task<void> ScriptedEngine::moveStorage(QString hash, QString path)
{
    record(QStringLiteral("moveStorage"), hash, path);
    co_return;
}

QCoro::Task<void> ScriptedEngine::addTrackers(QString hash, QList<QString> urls)
{
    record(QStringLiteral("addTrackers"), hash, QStringList(urls).join(QLatin1Char(',')));
    co_return;
}

QCoro::Task<void> ScriptedEngine::queue(QString hash, QueueMove move)
{
    record(QStringLiteral("queue"), hash, queue_move::name(move));
    co_return;
}

QCoro::Task<QString> ScriptedEngine::createTorrent(CreateTorrentOptions options)
{
    // lastCreate is set before the wait, so a test can inspect the options while the call is held.
    lastCreate = options;
    if (holdCreate) {
        // The local copy of the shared pointer keeps the gate object alive for the whole
        // suspension. Only calls already waiting resume on releaseCreate(); a release emitted
        // before the wait starts is not remembered.
        const std::shared_ptr<ScriptGate> gate = m_gate;
        co_await qCoro(gate.get(), &ScriptGate::released);
    }
    // Recorded only after the release, so a held call is absent from calls and a scripted failure
    // throws only once it goes on.
    record(QStringLiteral("createTorrent"), {}, options.sourcePath);
    co_return QString(createAnswer);
}

QCoro::Task<CreateProgress> ScriptedEngine::createProgress(QString outputPath)
{
    record(QStringLiteral("createProgress"), {}, outputPath);
    // An unknown path yields a default-constructed CreateProgress.
    co_return createProgressByPath.value(outputPath);
}

QCoro::Task<QString> ScriptedEngine::defaultDownloadDir()
{
    record(QStringLiteral("defaultDownloadDir"));
    co_return QString(downloadDir);
}

QCoro::Task<void> ScriptedEngine::revealInFinder(QString path)
{
    record(QStringLiteral("revealInFinder"), {}, path);
    co_return;
}

QCoro::Task<void> ScriptedEngine::openPath(QString path)
{
    record(QStringLiteral("openPath"), {}, path);
    co_return;
}

QCoro::Task<void> ScriptedEngine::setBadge(QString label)
{
    record(QStringLiteral("setBadge"), {}, label);
    co_return;
}

QCoro::Task<void> ScriptedEngine::updateTray(QList<QString> lines, QString tooltip)
{
    record(QStringLiteral("updateTray"));
    trayUpdates.append(TrayUpdate{lines, tooltip});
    co_return;
}

QCoro::Task<void> ScriptedEngine::setCloseToTray(bool enabled)
{
    record(QStringLiteral("setCloseToTray"));
    closeToTraySent.append(enabled);
    co_return;
}

QCoro::Task<DefaultHandlers> ScriptedEngine::defaultHandlers()
{
    record(QStringLiteral("defaultHandlers"));
    co_return DefaultHandlers{};
}

QCoro::Task<DefaultHandlers> ScriptedEngine::makeDefaultHandler(bool magnet)
{
    record(QStringLiteral("makeDefaultHandler"));
    co_return DefaultHandlers{};
}

QCoro::Task<std::optional<QByteArray>> ScriptedEngine::snapshotWebView(std::int64_t width)
{
    record(QStringLiteral("snapshotWebView"));
    // With webViewsFromHost set but no host registered, the answer is still no snapshot.
    if (WebViewHost* host = webViewsFromHost ? web_view_host::current() : nullptr)
        co_return co_await host->snapshot(width);
    co_return std::nullopt;
}

QCoro::Task<bool> ScriptedEngine::setWebProxy(std::optional<QString> host, std::int64_t port)
{
    record(QStringLiteral("setWebProxy"));
    // Without a host setWebProxy likewise answers true.
    if (WebViewHost* views = webViewsFromHost ? web_view_host::current() : nullptr)
        co_return views->setProxy(std::move(host), port);
    co_return true;
}

QCoro::Task<QList<QString>> ScriptedEngine::drainPeerIps()
{
    record(QStringLiteral("drainPeerIps"));
    // std::exchange returns the queued addresses and empties peerIps in one step.
    co_return std::exchange(peerIps, {});
}

QCoro::Task<void> ScriptedEngine::setPeerBlocks(QHash<QString, int> verdicts)
{
    record(QStringLiteral("setPeerBlocks"));
    // record() runs before the wait, so a failure scripted beforehand throws without waiting, and
    // the call appears in calls even while it is held.
    if (holdPeerBlocks) {
        const std::shared_ptr<ScriptGate> gate = m_blocksGate;
        co_await qCoro(gate.get(), &ScriptGate::released);
    }
    // Checked again after the wait: a failure set meanwhile fails this call.
    for (const Failure& f : std::as_const(m_failures))
        if (f.method == QLatin1String("setPeerBlocks"))
            throw EngineException(f.message);
    // The check after the wait matches on method alone, ignoring any scripted hash. The verdicts
    // of a call that throws are not stored.
    peerBlocksReceived.append(verdicts);
}

} // namespace hl::test
