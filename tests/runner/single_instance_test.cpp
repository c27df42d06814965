/*
 * Tests the single-instance handover. A later launch's handOver connects to the InstanceServer's
 * local socket, sends an instance_message-encoded message and gets a HandoverResult. On the
 * running side, the AppDelegate attached to the server checks the arguments again, passes accepted
 * ones to its router's sink, and turns refusals into notices. Other tests cover the server's
 * limits (kMaxConnections served, kMaxWaiting queued, silent clients dropped after
 * kMessageTimeoutMs), taking over a stale socket, and the message Reader's format rules and size
 * limits.
 */
#include "app/harborline_app.h"
#include "app/startup.h"
#include "app/ui/home/notice_host.h"
#include "channel/messenger.h"
#include "runner/app_delegate.h"
#include "runner/argument_refusals.h"
#include "runner/instance_message.h"
#include "runner/main_window.h"
#include "runner/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "support/coro.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace hl;

namespace {

// Records the arguments and notices the delegate passes on and ignores the choices.
class RecordingSink final : public OpenRequestSink {
public:
    RecordingSink(QList<OpenArgument>& seen, QList<AppNotice>& notices) : m_seen(seen), m_notices(notices) {}
    void open(const OpenArgument& argument, const OpenChoices&) override { m_seen.append(argument); }
    void notify(const AppNotice& notice) override { m_notices.append(notice); }

private:
    QList<OpenArgument>& m_seen;
    QList<AppNotice>& m_notices;
};

// Runs a later launch's hand-over on its own thread (it blocks, as it does
// before that launch has an event loop) while this thread serves.
class AnotherLaunch {
public:
    // The thread starts in the member initializer. m_thread is declared after m_result and m_done,
    // so both exist before the thread writes them.
    AnotherLaunch(const QString& socketPath, const QByteArray& message, int timeoutMs = kHandoverTimeoutMs)
        : m_thread([this, socketPath, message, timeoutMs] {
              m_result = handOver(socketPath, message, timeoutMs);
              m_done = true;
          })
    {
    }
    ~AnotherLaunch()
    {
        // Joining here keeps the thread from outliving the object when a test never calls result.
        if (m_thread.joinable())
            m_thread.join();
    }

    bool isDone() const { return m_done; }
    // Serves this thread's events until the launch is done.
    HandoverResult result()
    {
        // qWaitFor keeps this thread's event loop running, so the server that lives here can
        // answer the blocked launch.
        EXPECT_TRUE(QTest::qWaitFor([this] { return isDone(); }, 30000));
        if (m_thread.joinable())
            m_thread.join();
        return m_result;
    }

private:
    HandoverResult m_result;
    // Written by the launch thread and read by this one, so it is atomic.
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

HandoverResult handOverFromAnotherLaunch(const QString& socketPath, const QByteArray& message,
                                         int timeoutMs = kHandoverTimeoutMs)
{
    AnotherLaunch launch(socketPath, message, timeoutMs);
    return launch.result();
}

// A socket file left behind by a process that died without closing it.
bool leaveStaleSocket(const QString& path)
{
    // Binds a Unix socket without listening and closes it, which leaves a socket file that no one
    // accepts on. It returns false if any step fails.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // The path must leave room for the terminating zero byte that the zero-initialized address
    // already holds.
    if (encoded.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

// Connections that say nothing, as a stuck or hostile client would.
std::vector<std::unique_ptr<QLocalSocket>> silentClients(const QString& socketPath, int count)
{
    // Each client connects and is left silent. Since the server runs on this thread, the wait
    // pumps events so that each connection is accepted before the next one.
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < count; ++i) {
        auto client = std::make_unique<QLocalSocket>();
        client->connectToServer(socketPath);
        // The server runs on this thread: let it accept as they come.
        EXPECT_TRUE(QTest::qWaitFor([&] { return client->state() == QLocalSocket::ConnectedState; }, 2000));
        clients.push_back(std::move(client));
    }
    // Let the server take them all before anything else arrives.
    QTest::qWait(300);
    return clients;
}

bool allDisconnected(const std::vector<std::unique_ptr<QLocalSocket>>& clients)
{
    // True only once every client has been disconnected by the server or aborted.
    return std::all_of(clients.begin(), clients.end(),
                       [](const auto& client) { return client->state() == QLocalSocket::UnconnectedState; });
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The socket path lies in the temporary directory. a.torrent is written there so that
        // parsing relative to this directory finds a real file.
        socketPath = dir.filePath(QStringLiteral("instance"));
        QFile torrent(dir.filePath(QStringLiteral("a.torrent")));
        ASSERT_TRUE(torrent.open(QIODevice::WriteOnly));
        torrent.write("d4:infod4:name1:xee");
    }

    // The running instance's side: server, window and delegate with a sink
    // that records what it is given.
    void startInstance()
    {
        // The server must be listening before the delegate is attached. The activated connection
        // records every handover the server accepts, separately from what the delegate passes to
        // the sink.
        server = std::make_unique<InstanceServer>(socketPath);
        ASSERT_EQ(server->listen(), InstanceServer::ListenResult::listening);
        const QString settingsPath = dir.filePath(QStringLiteral("defaults.conf"));
        window = std::make_unique<MainWindow>(
            [settingsPath] { return std::make_unique<QSettings>(settingsPath, QSettings::IniFormat); });
        delegate = std::make_unique<AppDelegate>(*window);
        delegate->openRequests().setSink(std::make_unique<RecordingSink>(seen, notices));
        delegate->attach(*server);
        QObject::connect(server.get(), &InstanceServer::activated,
                         [this](const instance_message::Handover& handover) { handovers.append(handover); });
    }

    // Cleaned so it compares equal to the absolute paths that parsing produces.
    QString inDir(const QString& name) const { return QDir::cleanPath(dir.filePath(name)); }

    QTemporaryDir dir;
    QString socketPath;
    std::unique_ptr<InstanceServer> server;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<AppDelegate> delegate;
    QList<OpenArgument> seen;
    QList<AppNotice> notices;
    QList<instance_message::Handover> handovers;
};

} // namespace

TEST_F(SingleInstanceTest, WithoutARunningInstanceThisLaunchMayBecomeIt)
{
    // With no server, and then with a stale socket file, the launch is told there is no instance,
    // so it may become the instance itself.
    EXPECT_EQ(handOver(socketPath, instance_message::encode({QStringLiteral("magnet:?x")}), 2000).status,
              HandoverResult::Status::noInstance);
    ASSERT_TRUE(leaveStaleSocket(socketPath));
    EXPECT_EQ(handOver(socketPath, instance_message::encode({}), 2000).status, HandoverResult::Status::noInstance);
}

TEST_F(SingleInstanceTest, ALaterLaunchHandsOverItsFilesAndLinksGetsItsAnswerAndShowsTheWindow)
{
    startInstance();
    ASSERT_FALSE(window->isVisible());

    // The later launch runs in another folder and parses its own arguments.
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
    const QStringList given{QStringLiteral("a.torrent"), QStringLiteral("junk"), QStringLiteral("MAGNET:?xt=1"),
                            QStringLiteral("missing.torrent"), magnet};
    // Worked example: of the five arguments, a.torrent becomes an absolute path, MAGNET:?xt=1 is
    // accepted in lower case, and the full magnet is accepted. That gives three accepted; junk and
    // missing.torrent are refused.
    const ParsedOpenArguments parsed = parseOpenArguments(given, dir.path());
    const QByteArray message = instance_message::encode(openArgumentTexts(parsed.accepted), parsed.refused);
    const HandoverResult result = handOverFromAnotherLaunch(socketPath, message);
    ASSERT_EQ(result.status, HandoverResult::Status::handedOver) << result.reason.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3; }, 5000));
    EXPECT_EQ(seen, QList<OpenArgument>({{OpenArgument::Kind::torrentFile, inDir(QStringLiteral("a.torrent"))},
                                         {OpenArgument::Kind::magnet, QStringLiteral("magnet:?xt=1")},
                                         {OpenArgument::Kind::magnet, magnet}}));
    // What the launch refused reaches the window as one notice naming the first.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first(), refusalNotice(parsed.refused, 2));
    EXPECT_TRUE(notices.first().message.contains(QStringLiteral("“junk”")));
    EXPECT_TRUE(window->isVisible());

    // A launch with nothing to open still brings the window back.
    window->hide();
    // Even an empty message counts as a handover and brings the window back, adding no arguments
    // and no notice.
    ASSERT_EQ(handOverFromAnotherLaunch(socketPath, instance_message::encode({})).status,
              HandoverResult::Status::handedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 5000));
    EXPECT_EQ(seen.size(), 3);
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(SingleInstanceTest, TheRunningInstanceChecksWhatItIsHandedAgainAndTellsWhatItRefused)
{
    startInstance();
    // Relative paths mean nothing in this process; junk is refused here too.
    const QString absolute = inDir(QStringLiteral("a.torrent"));
    // Worked example: a.torrent is relative, and /etc/passwd and x are refused as well. Only the
    // absolute path is opened, and the single notice counts 3 items and names the first.
    ASSERT_EQ(handOverFromAnotherLaunch(socketPath,
                                        instance_message::encode({QStringLiteral("a.torrent"),
                                                                  QStringLiteral("/etc/passwd"), absolute,
                                                                  QStringLiteral("x")}))
                  .status,
              HandoverResult::Status::handedOver);
    // The test waits on the recorded handover rather than on seen, because most of these arguments
    // never reach the sink.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handovers.size() == 1; }, 5000));
    EXPECT_EQ(seen, QList<OpenArgument>({{OpenArgument::Kind::torrentFile, absolute}}));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().message,
              QStringLiteral("Could not open 3 items, among them “a.torrent”: a relative path."));
}

TEST_F(SingleInstanceTest, AHugeRefusedLinkIsNamedShortened)
{
    startInstance();
    // The 70 KiB link is over the 65536-character limit. The refusal names it by a shortened form
    // that keeps its start, and the whole message stays under 200 characters.
    const QString huge = QStringLiteral("MAGNET:?xt=urn:btih:") + QString(70 * 1024, QLatin1Char('f'));
    const ParsedOpenArguments parsed = parseOpenArguments({huge}, dir.path());
    ASSERT_EQ(parsed.refused.size(), 1);
    ASSERT_EQ(handOverFromAnotherLaunch(socketPath, instance_message::encode({}, parsed.refused)).status,
              HandoverResult::Status::handedOver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.size() == 1; }, 5000));
    const QString message = notices.first().message;
    EXPECT_TRUE(notices.first().error);
    EXPECT_TRUE(message.contains(QStringLiteral("longer than 65536 characters"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("MAGNET:?xt=urn:btih:ff"))) << message.toStdString();
    EXPECT_LT(message.size(), 200);
    EXPECT_TRUE(seen.isEmpty());
}

// The whole path in the running app: socket, delegate, the controller's
// notice stream and the window's floating notice.
TEST_F(SingleInstanceTest, TheRunningWindowShowsWhatALaterLaunchRefused)
{
    // Starts the whole app over a temporary app folder with credentials held in memory, then wires
    // the real controller in as the sink.
    QTemporaryDir appFolder;
    ASSERT_TRUE(appFolder.isValid());
    Messenger messenger;
    StartupOptions options;
    options.store.dir = appFolder.path();
    options.store.credentials = std::make_shared<MemoryCredentialStore>();
    options.messenger = &messenger;
    std::unique_ptr<HarborlineApp> root = test::await(startUp(options));

    InstanceServer instance(socketPath);
    ASSERT_EQ(instance.listen(), InstanceServer::ListenResult::listening);
    const QString settingsPath = dir.filePath(QStringLiteral("defaults.conf"));
    MainWindow appWindow([settingsPath] { return std::make_unique<QSettings>(settingsPath, QSettings::IniFormat); });
    appWindow.setContent(root.get());
    AppDelegate appDelegate(appWindow);
    appDelegate.attach(instance);
    appDelegate.openRequests().setSink(std::make_unique<ControllerOpenRequestSink>(root->torrentController()));

    // The TAIL suffix checks that the shortened name keeps the end of the link in the window's
    // notice.
    const QString huge =
        QStringLiteral("magnet:?xt=urn:btih:") + QString(70 * 1024, QLatin1Char('e')) + QStringLiteral("TAIL");
    const ParsedOpenArguments parsed = parseOpenArguments({huge, QStringLiteral("junk")}, dir.path());
    ASSERT_EQ(handOverFromAnotherLaunch(socketPath, instance_message::encode({}, parsed.refused)).status,
              HandoverResult::Status::handedOver);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return root->notices()->text().contains(QStringLiteral("Could not open")); }, 5000));
    const QString shown = root->notices()->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("2 items"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("TAIL"))) << shown.toStdString();
    EXPECT_LT(shown.size(), 300);
    EXPECT_TRUE(root->notices()->isError());

    // root is declared before appWindow, so the window is destroyed first. Taking root out of its
    // Qt parent leaves its deletion to the unique_ptr alone.
    test::await(root->shutdown());
    root->setParent(nullptr);
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedInstanceIsTakenOver)
{
    // A listen over the stale file succeeds, and handovers reach the new server.
    ASSERT_TRUE(leaveStaleSocket(socketPath));
    startInstance();
    ASSERT_EQ(handOverFromAnotherLaunch(socketPath, instance_message::encode({QStringLiteral("magnet:?x")})).status,
              HandoverResult::Status::handedOver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handovers.size() == 1; }, 5000));
    EXPECT_EQ(handovers.first().arguments, QStringList({QStringLiteral("magnet:?x")}));
}

TEST_F(SingleInstanceTest, ALiveInstanceIsNotReplaced)
{
    startInstance();
    InstanceServer second(socketPath);
    // A second server on a live socket reports taken, and the first keeps serving.
    EXPECT_EQ(second.listen(), InstanceServer::ListenResult::taken);
    ASSERT_EQ(handOverFromAnotherLaunch(socketPath, instance_message::encode({QStringLiteral("magnet:?x")})).status,
              HandoverResult::Status::handedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return handovers.size() == 1; }, 5000));
}

TEST_F(SingleInstanceTest, TheSocketGoesWithTheInstance)
{
    {
        // Destroying the server removes its socket file, so the next server listens without a
        // takeover.
        InstanceServer server(socketPath);
        ASSERT_EQ(server.listen(), InstanceServer::ListenResult::listening);
        EXPECT_TRUE(QFile::exists(socketPath));
    }
    EXPECT_FALSE(QFile::exists(socketPath));
    InstanceServer next(socketPath);
    EXPECT_EQ(next.listen(), InstanceServer::ListenResult::listening);
}

TEST_F(SingleInstanceTest, GarbageFromAClientIsDroppedAndSuchALaunchIsToldSo)
{
    startInstance();
    // The cases are text in another protocol, a header with an oversized length, and a message in
    // the earlier format. Each must fail with a reason and never become a handover.
    const QList<QByteArray> messages{
        QByteArray("GET / HTTP/1.1\r\n\r\n"),
        QByteArray("HLv2\xff\xff\xff\xff", 8),
        QByteArray("HLv1\x00\x00\x00\x02" "a\0", 10),
    };
    for (const QByteArray& message : messages) {
        SCOPED_TRACE(message.toStdString());
        const HandoverResult result = handOverFromAnotherLaunch(socketPath, message);
        EXPECT_EQ(result.status, HandoverResult::Status::failed);
        EXPECT_FALSE(result.reason.isEmpty());
    }
    EXPECT_TRUE(handovers.isEmpty());
    // A proper message still gets through afterwards.
    ASSERT_EQ(handOverFromAnotherLaunch(socketPath, instance_message::encode({QStringLiteral("magnet:?y")})).status,
              HandoverResult::Status::handedOver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handovers.size() == 1; }, 5000));
    EXPECT_EQ(handovers.first().arguments, QStringList({QStringLiteral("magnet:?y")}));
}

TEST_F(SingleInstanceTest, SilentClientsAreDroppedAfterTheTimeOut)
{
    startInstance();
    // One silent client is still connected at half the time-out and is dropped within five times
    // the time-out.
    const auto clients = silentClients(socketPath, 1);
    // Well within the time-out a quiet client is still served...
    QTest::qWait(InstanceServer::kMessageTimeoutMs / 2);
    EXPECT_EQ(clients.front()->state(), QLocalSocket::ConnectedState);
    // ...then dropped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return allDisconnected(clients); }, 5 * InstanceServer::kMessageTimeoutMs));
}

TEST_F(SingleInstanceTest, SlowClientsHoldingEverySlotOnlyDelayAHandover)
{
    startInstance();
    // The silent clients take every serving slot, so this launch waits in the queue until they
    // time out. A quarter of the time-out in, it has no answer yet.
    const auto clients = silentClients(socketPath, InstanceServer::kMaxConnections);
    AnotherLaunch launch(socketPath, instance_message::encode({QStringLiteral("magnet:?late")}));
    // No slot frees before the silent ones time out, so no answer yet.
    QTest::qWait(InstanceServer::kMessageTimeoutMs / 4);
    EXPECT_FALSE(launch.isDone());
    const HandoverResult result = launch.result();
    ASSERT_EQ(result.status, HandoverResult::Status::handedOver) << result.reason.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return handovers.size() == 1; }, 5000));
    EXPECT_EQ(handovers.first().arguments, QStringList({QStringLiteral("magnet:?late")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return allDisconnected(clients); }, 5000));
}

TEST_F(SingleInstanceTest, WithEveryPlaceTakenAHandoverFailsWithAReason)
{
    startInstance();
    // Serving slots and the waiting queue are both full, so the next launch fails at once with a
    // reason.
    auto clients = silentClients(socketPath, InstanceServer::kMaxConnections + InstanceServer::kMaxWaiting);
    const HandoverResult refused =
        handOverFromAnotherLaunch(socketPath, instance_message::encode({QStringLiteral("magnet:?x")}));
    EXPECT_EQ(refused.status, HandoverResult::Status::failed);
    EXPECT_FALSE(refused.reason.isEmpty());

    // Once the quiet clients are gone the instance answers again.
    for (auto& client : clients)
        client->abort();
    ASSERT_EQ(handOverFromAnotherLaunch(socketPath, instance_message::encode({QStringLiteral("magnet:?z")})).status,
              HandoverResult::Status::handedOver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handovers.isEmpty(); }, 5000));
    // The extra wait lets any late handover arrive, so the single recorded one proves the refused
    // launch was never acted on.
    QTest::qWait(200);
    ASSERT_EQ(handovers.size(), 1);
    EXPECT_EQ(handovers.first().arguments, QStringList({QStringLiteral("magnet:?z")}));
}

TEST_F(SingleInstanceTest, ALaunchThatGaveUpWaitingIsNotActedOnLater)
{
    startInstance();
    const auto clients = silentClients(socketPath, InstanceServer::kMaxConnections);
    const HandoverResult impatient =
        handOverFromAnotherLaunch(socketPath, instance_message::encode({QStringLiteral("magnet:?gave-up")}), 300);
    EXPECT_EQ(impatient.status, HandoverResult::Status::failed);
    EXPECT_TRUE(impatient.reason.contains(QStringLiteral("did not answer"))) << impatient.reason.toStdString();

    // Its turn comes once the quiet clients are dropped; by then it has told
    // its user it failed, so its message is not opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return allDisconnected(clients); }, 5 * InstanceServer::kMessageTimeoutMs));
    ASSERT_EQ(handOverFromAnotherLaunch(socketPath, instance_message::encode({QStringLiteral("magnet:?next")})).status,
              HandoverResult::Status::handedOver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handovers.isEmpty(); }, 5000));
    QTest::qWait(200);
    ASSERT_EQ(handovers.size(), 1);
    EXPECT_EQ(handovers.first().arguments, QStringList({QStringLiteral("magnet:?next")}));
}

TEST(InstanceMessage, RoundTripsInAnyChunking)
{
    // The arguments include non-ASCII text and an empty string. The refusals exceed
    // kMaxListedRefusals by three, and the first one has its reason changed.
    const QStringList arguments{QStringLiteral("/tmp/ä b.torrent"), QStringLiteral("magnet:?xt=1&dn=ü"), QString()};
    QList<RefusedArgument> refused;
    for (int i = 0; i < instance_message::kMaxListedRefusals + 3; ++i)
        refused.append({RefusalReason::noSuchFile, QStringLiteral("gone%1.torrent").arg(i)});
    refused.first() = {RefusalReason::tooLong, QStringLiteral("magnet:?…ü")};
    const QByteArray message = instance_message::encode(arguments, refused);
    // Chunks of 1 byte, 3 bytes and the whole message must all decode the same way. The status
    // stays incomplete until the last chunk.
    for (const qsizetype chunk : {qsizetype{1}, qsizetype{3}, message.size()}) {
        SCOPED_TRACE(chunk);
        instance_message::Reader reader;
        instance_message::Reader::Status status = instance_message::Reader::Status::incomplete;
        for (qsizetype at = 0; at < message.size(); at += chunk) {
            ASSERT_EQ(status, instance_message::Reader::Status::incomplete);
            status = reader.append(message.mid(at, chunk));
        }
        ASSERT_EQ(status, instance_message::Reader::Status::complete);
        // Only the first kMaxListedRefusals refusals are listed, while refusedCount keeps the full
        // total of kMaxListedRefusals+3.
        EXPECT_EQ(reader.handover(), (instance_message::Handover{arguments,
                                                                 refused.first(instance_message::kMaxListedRefusals),
                                                                 instance_message::kMaxListedRefusals + 3}));
    }
}

TEST(InstanceMessage, WhatDoesNotFitIsRefusedAsTooManyNeverLeftOut)
{
    // Worked example: each big argument takes a third of kMaxPayloadBytes, so two of them fit. The
    // third, with its framing, does not, so it is refused as tooMany under its shown form. The
    // small one after it is refused too, which keeps the sent arguments a leading run.
    const QString big(instance_message::kMaxPayloadBytes / 3, QLatin1Char('m'));
    QStringList arguments{big, big, big, QStringLiteral("small")};
    QList<RefusedArgument> refused{{RefusalReason::notTorrentOrMagnet, QStringLiteral("junk")}};
    instance_message::fitToMessage(arguments, refused);
    EXPECT_EQ(arguments, QStringList({big, big}));
    ASSERT_EQ(refused.size(), 3);
    EXPECT_EQ(refused[1], (RefusedArgument{RefusalReason::tooMany, shownArgument(big)}));
    EXPECT_EQ(refused[2], (RefusedArgument{RefusalReason::tooMany, QStringLiteral("small")}));

    QStringList many;
    // encode caps the list itself: the reader gets the first kMaxArguments arguments and a count
    // of 5 refused, the first of which is the next magnet.
    for (int i = 0; i < instance_message::kMaxArguments + 5; ++i)
        many.append(QStringLiteral("magnet:?%1").arg(i));
    instance_message::Reader reader;
    ASSERT_EQ(reader.append(instance_message::encode(many)), instance_message::Reader::Status::complete);
    EXPECT_EQ(reader.handover().arguments, many.first(instance_message::kMaxArguments));
    EXPECT_EQ(reader.handover().refusedCount, 5);
    EXPECT_EQ(reader.handover().refused.first(),
              (RefusedArgument{RefusalReason::tooMany, many[instance_message::kMaxArguments]}));
}

TEST(InstanceMessage, BadOrOversizedMessagesAreRefused)
{
    using Status = instance_message::Reader::Status;
    // Frames a raw payload with the HLv2 magic and a four-byte big-endian length, so each case can
    // test the payload's rules alone.
    const auto message = [](const QByteArray& payload) {
        QByteArray bytes("HLv2");
        char length[4];
        qToBigEndian(static_cast<quint32>(payload.size()), length);
        bytes.append(length, 4);
        return bytes + payload;
    };
    QByteArray tooMany;
    // The loop runs from 0 through kMaxArguments inclusive, which gives one entry more than
    // allowed.
    for (int i = 0; i <= instance_message::kMaxArguments; ++i)
        tooMany += QByteArray("ox\0", 3);
    QByteArray eightRefused;
    // Holds exactly kMaxListedRefusals refusal entries, the full listed amount.
    for (int i = 0; i < instance_message::kMaxListedRefusals; ++i)
        eightRefused += QByteArray("rnx\0", 4);
    const QByteArray valid = instance_message::encode({QStringLiteral("a")});
    struct Case {
        const char* name;
        QByteArray bytes;
        Status expected;
    };
    // A count is valid only after a full refusal list, must be a non-zero number, and must come
    // last. The first 6 bytes cut the length short, so the reader waits for more. An encoded empty
    // list is complete.
    const QList<Case> cases{
        {"wrong magic", QByteArray("XLv2") + valid.mid(4), Status::invalid},
        {"the earlier format", QByteArray("HLv1") + valid.mid(4), Status::invalid},
        {"length beyond the limit", QByteArray("HLv2\x7f\xff\xff\xff", 8), Status::invalid},
        {"bytes after the message", valid + "x", Status::invalid},
        {"entry not ended", message(QByteArray("oa")), Status::invalid},
        {"empty entry", message(QByteArray("\0", 1)), Status::invalid},
        {"unknown kind", message(QByteArray("xa\0", 3)), Status::invalid},
        {"unknown reason", message(QByteArray("r?a\0", 4)), Status::invalid},
        {"refusal without a reason", message(QByteArray("r\0", 2)), Status::invalid},
        {"too many arguments", message(tooMany), Status::invalid},
        {"too many listed refusals", message(eightRefused + QByteArray("rnx\0", 4)), Status::invalid},
        {"a count before the list is full", message(QByteArray("rnx\0+3\0", 7)), Status::invalid},
        {"a count that is no number", message(eightRefused + QByteArray("+x\0", 3)), Status::invalid},
        {"a count that is zero", message(eightRefused + QByteArray("+0\0", 3)), Status::invalid},
        {"entries after the count", message(eightRefused + QByteArray("+3\0oa\0", 6)), Status::invalid},
        {"a full list and a count", message(eightRefused + QByteArray("+3\0", 3)), Status::complete},
        {"header only", valid.left(6), Status::incomplete},
        {"empty", instance_message::encode({}), Status::complete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instance_message::Reader reader;
        EXPECT_EQ(reader.append(c.bytes), c.expected);
    }
}
