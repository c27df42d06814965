#include "runner/app_delegate.h"
#include "runner/instance_message.h"
#include "runner/main_window.h"
#include "runner/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace hl;

namespace {

class RecordingSink final : public OpenRequestSink {
public:
    explicit RecordingSink(QList<OpenArgument>& seen) : m_seen(seen) {}
    void open(const OpenArgument& argument) override { m_seen.append(argument); }

private:
    QList<OpenArgument>& m_seen;
};

// Runs a later launch's hand-over on its own thread (it blocks, as it does
// before that launch has an event loop) while this thread serves.
bool forwardFromAnotherLaunch(const QString& serverName, const QStringList& arguments)
{
    std::atomic<int> result{-1};
    std::thread launch([&] { result = forwardToRunningInstance(serverName, arguments, 5000) ? 1 : 0; });
    const bool done = QTest::qWaitFor([&] { return result.load() >= 0; }, 20000);
    launch.join();
    return done && result.load() == 1;
}

// A socket file left behind by a process that died without closing it.
bool leaveStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        serverName = dir.filePath(QStringLiteral("instance"));
        QFile torrent(dir.filePath(QStringLiteral("a.torrent")));
        ASSERT_TRUE(torrent.open(QIODevice::WriteOnly));
        torrent.write("d4:infod4:name1:xee");
    }

    QTemporaryDir dir;
    QString serverName;
};

} // namespace

TEST_F(SingleInstanceTest, WithoutARunningInstanceNothingIsForwarded)
{
    EXPECT_FALSE(forwardToRunningInstance(serverName, {QStringLiteral("magnet:?x")}, 2000));
}

TEST_F(SingleInstanceTest, ALaterLaunchHandsOverItsFilesAndLinksAndShowsTheWindow)
{
    InstanceServer server(serverName);
    ASSERT_TRUE(server.listen());
    const QString settingsPath = dir.filePath(QStringLiteral("defaults.conf"));
    MainWindow window([settingsPath] { return std::make_unique<QSettings>(settingsPath, QSettings::IniFormat); });
    AppDelegate delegate(window);
    QList<OpenArgument> seen;
    delegate.openRequests().setSink(std::make_unique<RecordingSink>(seen));
    delegate.attach(server);
    ASSERT_FALSE(window.isVisible());

    // The later launch runs in another folder and parses its own arguments.
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
    const QStringList given{QStringLiteral("a.torrent"), QStringLiteral("junk"), magnet,
                            QStringLiteral("missing.torrent"), QStringLiteral("--flag")};
    const QStringList sent = openArgumentTexts(parseOpenArguments(given, dir.path()));
    ASSERT_TRUE(forwardFromAnotherLaunch(serverName, sent));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 5000));
    EXPECT_EQ(seen, QList<OpenArgument>({{OpenArgument::Kind::torrentFile, QDir::cleanPath(dir.filePath(QStringLiteral("a.torrent")))},
                                         {OpenArgument::Kind::magnet, magnet}}));
    EXPECT_TRUE(window.isVisible());

    // A launch with nothing to open still brings the window back.
    window.hide();
    ASSERT_TRUE(forwardFromAnotherLaunch(serverName, {}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 5000));
    EXPECT_EQ(seen.size(), 2);
}

TEST_F(SingleInstanceTest, TheRunningInstanceChecksWhatItIsHandedAgain)
{
    InstanceServer server(serverName);
    ASSERT_TRUE(server.listen());
    const QString settingsPath = dir.filePath(QStringLiteral("defaults.conf"));
    MainWindow window([settingsPath] { return std::make_unique<QSettings>(settingsPath, QSettings::IniFormat); });
    AppDelegate delegate(window);
    QList<OpenArgument> seen;
    delegate.openRequests().setSink(std::make_unique<RecordingSink>(seen));
    delegate.attach(server);
    QSignalSpy activated(&server, &InstanceServer::activated);

    // Relative paths mean nothing in this process; junk is dropped here too.
    const QString absolute = QDir::cleanPath(dir.filePath(QStringLiteral("a.torrent")));
    ASSERT_TRUE(forwardFromAnotherLaunch(
        serverName, {QStringLiteral("a.torrent"), QStringLiteral("/etc/passwd"), absolute, QStringLiteral("x")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activated.count() == 1; }, 5000));
    EXPECT_EQ(seen, QList<OpenArgument>({{OpenArgument::Kind::torrentFile, absolute}}));
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedInstanceIsTakenOver)
{
    ASSERT_TRUE(leaveStaleSocket(serverName));
    EXPECT_FALSE(forwardToRunningInstance(serverName, {}, 2000));
    InstanceServer server(serverName);
    ASSERT_TRUE(server.listen());
    QSignalSpy activated(&server, &InstanceServer::activated);
    ASSERT_TRUE(forwardFromAnotherLaunch(serverName, {QStringLiteral("magnet:?x")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activated.count() == 1; }, 5000));
    EXPECT_EQ(activated.first().first().toStringList(), QStringList({QStringLiteral("magnet:?x")}));
}

TEST_F(SingleInstanceTest, ALiveInstanceIsNotReplaced)
{
    InstanceServer first(serverName);
    ASSERT_TRUE(first.listen());
    QSignalSpy activated(&first, &InstanceServer::activated);
    InstanceServer second(serverName);
    EXPECT_FALSE(second.listen());
    ASSERT_TRUE(forwardFromAnotherLaunch(serverName, {QStringLiteral("magnet:?x")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count() == 1; }, 5000));
}

TEST_F(SingleInstanceTest, TheSocketGoesWithTheInstance)
{
    {
        InstanceServer server(serverName);
        ASSERT_TRUE(server.listen());
        EXPECT_TRUE(QFile::exists(server.fullServerName()));
    }
    EXPECT_FALSE(QFile::exists(serverName));
    InstanceServer next(serverName);
    EXPECT_TRUE(next.listen());
}

TEST_F(SingleInstanceTest, GarbageFromAClientIsDropped)
{
    InstanceServer server(serverName);
    ASSERT_TRUE(server.listen());
    QSignalSpy activated(&server, &InstanceServer::activated);
    const QList<QByteArray> messages{
        QByteArray("GET / HTTP/1.1\r\n\r\n"),
        QByteArray("HLv1\xff\xff\xff\xff", 8),
    };
    for (const QByteArray& message : messages) {
        SCOPED_TRACE(message.toStdString());
        QLocalSocket client;
        client.connectToServer(serverName);
        ASSERT_TRUE(client.waitForConnected(2000));
        client.write(message);
        client.flush();
        // The server hangs up on it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; }, 5000));
    }
    // A proper message still gets through afterwards.
    ASSERT_TRUE(forwardFromAnotherLaunch(serverName, {QStringLiteral("magnet:?y")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activated.count() == 1; }, 5000));
    EXPECT_EQ(activated.first().first().toStringList(), QStringList({QStringLiteral("magnet:?y")}));
}

TEST(InstanceServerName, IsPerUserInTheRuntimeFolder)
{
    const QString name = defaultInstanceServerName();
    EXPECT_TRUE(name.endsWith(QStringLiteral("harborline-%1").arg(::getuid())));
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty()) {
        EXPECT_EQ(name, QDir(runtimeDir).filePath(QStringLiteral("harborline-%1").arg(::getuid())));
    }
}

TEST(InstanceMessage, RoundTripsInAnyChunking)
{
    const QStringList arguments{QStringLiteral("/tmp/ä b.torrent"), QStringLiteral("magnet:?xt=1&dn=ü"), QString()};
    const QByteArray message = instance_message::encode(arguments);
    for (const qsizetype chunk : {qsizetype{1}, qsizetype{3}, message.size()}) {
        SCOPED_TRACE(chunk);
        instance_message::Reader reader;
        instance_message::Reader::Status status = instance_message::Reader::Status::incomplete;
        for (qsizetype at = 0; at < message.size(); at += chunk) {
            ASSERT_EQ(status, instance_message::Reader::Status::incomplete);
            status = reader.append(message.mid(at, chunk));
        }
        ASSERT_EQ(status, instance_message::Reader::Status::complete);
        EXPECT_EQ(reader.arguments(), arguments);
    }
}

TEST(InstanceMessage, BadOrOversizedMessagesAreRefused)
{
    using Status = instance_message::Reader::Status;
    const QByteArray valid = instance_message::encode({QStringLiteral("a")});
    QByteArray tooMany("HLv1");
    QByteArray manyPayload;
    for (int i = 0; i <= instance_message::kMaxArguments; ++i)
        manyPayload += "x";
    manyPayload.replace("x", QByteArray("x\0", 2));
    const quint32 manyLength = qToBigEndian(static_cast<quint32>(manyPayload.size()));
    tooMany.append(reinterpret_cast<const char*>(&manyLength), 4);
    tooMany += manyPayload;
    struct Case {
        const char* name;
        QByteArray bytes;
        Status expected;
    };
    const QList<Case> cases{
        {"wrong magic", QByteArray("XLv1") + valid.mid(4), Status::invalid},
        {"length beyond the limit", QByteArray("HLv1\x7f\xff\xff\xff", 8), Status::invalid},
        {"bytes after the message", valid + "x", Status::invalid},
        {"argument not ended", QByteArray("HLv1\x00\x00\x00\x01" "a", 9), Status::invalid},
        {"too many arguments", tooMany, Status::invalid},
        {"header only", valid.left(6), Status::incomplete},
        {"empty list", instance_message::encode({}), Status::complete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instance_message::Reader reader;
        EXPECT_EQ(reader.append(c.bytes), c.expected);
    }

    // The sender leaves out what does not fit rather than exceed the limit.
    const QString big(instance_message::kMaxPayloadBytes / 2, QLatin1Char('m'));
    instance_message::Reader reader;
    ASSERT_EQ(reader.append(instance_message::encode({big, big, QStringLiteral("small")})), Status::complete);
    EXPECT_EQ(reader.arguments(), QStringList({big, QStringLiteral("small")}));
}
