/*
 * Serves the "harborline/engine" channel from a worker thread. registerWith gives the messenger a
 * handler whose context object lives on that thread, and Worker::handle routes each call from
 * there. Desktop method names are forwarded to the DesktopServices made on the registering thread.
 * "createTorrent" is hashed on a separate pool that shares a progress table with "createProgress".
 * The remaining methods are looked up in a name-to-function table, and any errors they throw
 * become error answers. The engine session is created with the worker and moved to its thread; on
 * destruction it is shut down and deleted on that same thread before the thread stops.
 */
#include "plugin/harborline_engine_plugin.h"

#include "engine/channel_decode.h"
#include "plugin/desktop/desktop_services.h"
#include "plugin/policy/peer_policy.h"
#include "plugin/session/engine_error.h"
#include "plugin/session/engine_session.h"
#include "plugin/session/torrent_commands.h"
#include "plugin/session/torrent_creator.h"

#include <QHash>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <optional>

namespace hl {

namespace {

const QString kChannel = QStringLiteral("harborline/engine");

using Handler = std::function<ChannelValue(const ChannelMap&)>;

// Turns drained events into channel maps, keeping their order.
ChannelList eventList(const QList<EngineEvent>& events)
{
    ChannelList out;
    out.reserve(static_cast<std::size_t>(events.size()));
    for (const EngineEvent& e : events)
        out.emplace_back(e.toMap());
    return out;
}

} // namespace

// Members are destroyed in reverse order after the destructor body, so the desktop services go
// first and then the creation pool, whose destructor waits for running hashing jobs.
struct HarborlineEnginePlugin::Worker {
    QThread thread;
    QObject context;
    // A raw pointer so that it can be deleted on the worker thread in the destructor; commands
    // keeps a reference to it.
    EngineSession* session;
    TorrentCommands commands;
    QHash<QString, Handler> handlers;
    QPointer<DesktopServices> desktop;
    // Shared with the hashing jobs, which may outlive the worker.
    std::shared_ptr<CreateProgressTable> creations = std::make_shared<CreateProgressTable>();
    // Hashing runs for minutes; on the global pool it would hold back the
    // app's own short jobs (the settings store's file reads and writes).
    QThreadPool creationPool;
    // Set in registerWith; desktop points at it and becomes null when it is destroyed.
    std::unique_ptr<DesktopServices> ownedDesktop;

    // session is declared before commands, so it exists before commands binds to it.
    explicit Worker(EnginePluginOptions options)
        : session(new EngineSession(std::move(options))), commands(*session)
    {
        thread.setObjectName(QStringLiteral("harborline-engine"));
        // At least two hashing jobs can run together, even on a one-core machine.
        creationPool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        // Both objects move before the thread starts, so every call delivered through context runs
        // on the worker thread, where the session now lives.
        context.moveToThread(&thread);
        session->moveToThread(&thread);
        buildHandlers();
        thread.start();
    }

    ~Worker()
    {
        // The session belongs to the worker thread: close it there.
        QMetaObject::invokeMethod(&context, [this] {
            // A throwing shutdown must not skip the delete and the thread stop that follow.
            try {
                session->shutdown();
            } catch (...) {
            }
            delete session;
            session = nullptr;
        }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    EngineSession& started()
    {
        // The "not_started" engine error is answered by handle() with that code.
        if (!session->running())
            throw EngineError(QStringLiteral("not_started"), QStringLiteral("the engine is not started"));
        return *session;
    }

    void bind(const char* method, ChannelValue (TorrentCommands::*fn)(const ChannelMap&))
    {
        // Wraps a TorrentCommands member so that it is called on this worker's commands; binding
        // the same name again replaces the entry.
        handlers.insert(QString::fromLatin1(method), [this, fn](const ChannelMap& args) { return (commands.*fn)(args); });
    }

    void buildHandlers()
    {
        using decode::map;
        using decode::text;
        handlers.insert(QStringLiteral("isAvailable"), [](const ChannelMap&) { return ChannelValue(true); });
        handlers.insert(QStringLiteral("start"), [this](const ChannelMap& args) {
            session->start(EngineSettings::fromMap(map(args, u"settings")), text(args, u"stateDir"));
            return ChannelValue();
        });
        handlers.insert(QStringLiteral("applySettings"), [this](const ChannelMap& args) {
            session->applySettings(EngineSettings::fromMap(map(args, u"settings")));
            return ChannelValue();
        });
        handlers.insert(QStringLiteral("shutdown"), [this](const ChannelMap&) {
            session->shutdown();
            return ChannelValue();
        });
        handlers.insert(QStringLiteral("getTorrents"), [this](const ChannelMap&) {
            // Before start the answer is an empty list rather than an error.
            if (!session->running())
                return ChannelValue(ChannelList{});
            // The answer is the cache; the update refreshes it for the next poll.
            session->session().post_torrent_updates(EngineSession::kCacheFlags);
            return ChannelValue(session->cache().list());
        });
        handlers.insert(QStringLiteral("getStats"), [this](const ChannelMap&) {
            // Stats are answered even when the engine is stopped, from what was last recorded.
            if (session->running())
                session->session().post_session_stats();
            return ChannelValue(session->stats().toMap());
        });
        handlers.insert(QStringLiteral("drainEvents"), [this](const ChannelMap&) {
            return ChannelValue(eventList(session->events().drain()));
        });
        handlers.insert(QStringLiteral("inspectTorrentFile"), [](const ChannelMap& args) {
            return TorrentCommands::inspectTorrentFile(args);
        });
        handlers.insert(QStringLiteral("drainPeerIps"), [this](const ChannelMap&) {
            ChannelList out;
            for (const QString& ip : session->policy().drainPeerIps())
                out.emplace_back(ip);
            return ChannelValue(std::move(out));
        });
        handlers.insert(QStringLiteral("setPeerBlocks"), [this](const ChannelMap& args) {
            std::map<lt::address, int> verdicts;
            // Keys that do not parse as addresses are skipped, and each verdict keeps only its low
            // three bits, so 13 becomes 5; the fallback value is 0.
            for (const auto& [key, value] : map(args, u"verdicts")) {
                lt::address address;
                if (parseAddress(key, address))
                    verdicts[address] = static_cast<int>(decode::integerValue(value, 0) & 7);
            }
            session->setPeerBlocks(verdicts);
            return ChannelValue();
        });
        handlers.insert(QStringLiteral("createProgress"), [this](const ChannelMap& args) {
            return ChannelValue(creations->progress(text(args, u"outputPath")).toMap());
        });

        bind("addTorrentFile", &TorrentCommands::addTorrentFile);
        bind("addMagnet", &TorrentCommands::addMagnet);
        bind("remove", &TorrentCommands::remove);
        bind("pause", &TorrentCommands::pause);
        bind("resume", &TorrentCommands::resume);
        bind("forceStart", &TorrentCommands::forceStart);
        bind("recheck", &TorrentCommands::recheck);
        bind("reannounce", &TorrentCommands::reannounce);
        bind("scrape", &TorrentCommands::scrape);
        bind("scrapeUnfinished", &TorrentCommands::scrapeUnfinished);
        bind("setLimits", &TorrentCommands::setLimits);
        bind("setFilePriorities", &TorrentCommands::setFilePriorities);
        bind("setSequential", &TorrentCommands::setSequential);
        bind("moveStorage", &TorrentCommands::moveStorage);
        bind("addTrackers", &TorrentCommands::addTrackers);
        bind("queue", &TorrentCommands::queue);
        bind("getDetails", &TorrentCommands::getDetails);
    }

    // Hashing can take minutes: it runs on the pool and answers when done,
    // while the worker keeps serving other calls, "createProgress" among them.
    void createTorrent(const ChannelMap& args, std::shared_ptr<MethodResponder> responder)
    {
        CreateTorrentOptions options = CreateTorrentOptions::fromMap(args);
        // Active from the request on, so a progress read never sees a gap.
        creations->begin(options.outputPath);
        // The job captures the progress table, not this worker, and answers the responder itself
        // from a pool thread.
        creationPool.start([options = std::move(options), responder = std::move(responder),
                                              table = creations] {
            const QString& key = options.outputPath;
            // Progress is recorded under the output path, the same key that createProgress reads.
            auto report = [&](std::int64_t done, std::int64_t total) { table->report(key, done, total); };
            std::optional<QString> written;
            QString code;
            QString message;
            try {
                written = createTorrentFile(options, report);
            } catch (const EngineError& e) {
                code = e.code();
                message = e.message();
            } catch (const std::exception& e) {
                code = QStringLiteral("create_failed");
                message = QString::fromUtf8(e.what());
            }
            // The entry ends on both success and failure, before the answer goes out.
            table->end(key);
            if (written)
                responder->success(*written);
            else
                responder->error(code, message);
        });
    }

    void handle(const MethodCall& call, std::shared_ptr<MethodResponder> responder)
    {
        // Desktop names are tested first, so a name also present in the handler table would never
        // reach the table.
        if (DesktopServices::handles(call.method)) {
            QPointer<DesktopServices> target = desktop;
            if (!target) {
                responder->error(QStringLiteral("unavailable"), QStringLiteral("desktop services are not available"));
                return;
            }
            // The target is checked again on its own thread, because it can be destroyed while the
            // call waits in the queue; in that case the call does nothing.
            QMetaObject::invokeMethod(target.data(), [target, call, responder] {
                if (target)
                    target->handle(call, responder);
            }, Qt::QueuedConnection);
            return;
        }
        const ChannelMap& args = call.arguments.toMap();
        // createTorrent is not in the table, because it answers later, from the pool.
        if (call.method == QLatin1String("createTorrent")) {
            createTorrent(args, std::move(responder));
            return;
        }
        auto it = handlers.constFind(call.method);
        if (it == handlers.cend()) {
            responder->notImplemented();
            return;
        }
        // Engine errors keep their own code; any other standard exception becomes "engine_failure"
        // with its text.
        try {
            responder->success((*it)(args));
        } catch (const EngineError& e) {
            responder->error(e.code(), e.message());
        } catch (const std::exception& e) {
            responder->error(QStringLiteral("engine_failure"), QString::fromUtf8(e.what()));
        }
    }
};

HarborlineEnginePlugin::HarborlineEnginePlugin(EnginePluginOptions options)
    : m_worker(std::make_unique<Worker>(std::move(options)))
{
}

HarborlineEnginePlugin::~HarborlineEnginePlugin() = default;

// The desktop services are made here; until then handle() answers desktop methods with
// "unavailable".
void HarborlineEnginePlugin::registerWith(const PluginRegistrar& registrar)
{
    // Desktop services belong to the GUI thread, which is the one registering.
    m_worker->ownedDesktop = std::make_unique<DesktopServices>(registrar.messenger());
    m_worker->desktop = m_worker->ownedDesktop.get();
    Worker* worker = m_worker.get();
    // The handler's context is the worker's context object, which lives on the worker thread.
    registrar.messenger().setHandler(kChannel, &worker->context,
                                     [worker](const MethodCall& call, std::shared_ptr<MethodResponder> responder) {
                                         worker->handle(call, std::move(responder));
                                     });
}

void HarborlineEnginePlugin::queueOpenRequest(const QString& kind, const QString& text)
{
    // Empty text is ignored. Any kind other than "magnet" is queued as a file to open, and
    // drainEvents hands it out.
    if (text.isEmpty())
        return;
    const bool magnet = kind == QLatin1String("magnet");
    m_worker->session->events().push(magnet ? QStringLiteral("open_magnet") : QStringLiteral("open_file"), {}, {}, text);
}

} // namespace hl
