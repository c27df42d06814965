/*
 * Tests where the single-instance socket goes and how both ends refuse an unsafe location.
 * locateInstanceSocket is given a runtime folder and a temp folder: a private runtime folder holds
 * the socket, otherwise a harborline-<euid> folder under temp is used. That fallback is refused
 * when the group or everyone can reach it, when it is a symbolic link or when another user owns
 * it. A full hand-over between InstanceServer and handOver runs over the chosen path, with the
 * client on a second thread. The last test checks privateFolderProblem's messages directly.
 */
#include "runner/instance_folder.h"
#include "runner/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace hl;

namespace {

// A uid other than the test's own, used with chown to give a folder away.
constexpr uid_t kNobody = 65534;

unsigned modeOf(const QString& path)
{
    // lstat reads a symbolic link's own mode rather than its target's. The 07777 mask keeps the
    // permission bits plus setuid, setgid and sticky. 0 means the path could not be read.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

bool makeFolder(const QString& path, unsigned mode)
{
    // chmod after mkpath sets the exact mode, which mkpath alone would leave to the umask.
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A hand-over run from another thread while this one serves.
HandoverResult handOverWhileServing(const QString& socketPath, const QStringList& arguments)
{
    HandoverResult result;
    std::atomic<bool> done{false};
    // handOver blocks, so it runs on another thread while qWaitFor turns this thread's event loop,
    // which the server living here needs in order to accept and read. done is atomic because it
    // crosses threads, and result is read only after join.
    std::thread launch([&] {
        result = handOver(socketPath, instance_message::encode(arguments), 3000);
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
    launch.join();
    return result;
}

class InstanceFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }

    // The expected fallback path: "harborline-" followed by the effective uid, inside temp.
    QString fallbackFolder() const { return temp.filePath(QStringLiteral("harborline-%1").arg(::geteuid())); }

    QTemporaryDir temp;
};

} // namespace

TEST_F(InstanceFolderTest, APrivateRuntimeFolderHoldsTheSocket)
{
    QTemporaryDir runtime; // made with mode 0700
    ASSERT_TRUE(runtime.isValid());
    const InstanceSocketLocation location = locateInstanceSocket(runtime.path(), temp.path());
    ASSERT_TRUE(location.isUsable()) << location.problem.toStdString();
    EXPECT_EQ(location.socketPath, QDir(runtime.path()).filePath(QStringLiteral("harborline.sock")));
    EXPECT_TRUE(location.warning.isEmpty());
    // When the runtime folder is private, no fallback folder is created.
    EXPECT_FALSE(QFileInfo::exists(fallbackFolder()));
}

TEST_F(InstanceFolderTest, WithoutARuntimeFolderTheAppMakesItsOwnPrivateOneAndItWorks)
{
    // Under umask 0277 a folder made with 0777 would get 0500, so expecting 0700 under both masks
    // shows the mode does not come from the umask.
    for (const mode_t umask : {mode_t{022}, mode_t{0277}}) {
        SCOPED_TRACE(umask);
        // The folder is removed each round so every pass creates it afresh.
        QDir(fallbackFolder()).removeRecursively();
        const mode_t previous = ::umask(umask);
        const InstanceSocketLocation location = locateInstanceSocket(QString(), temp.path());
        ::umask(previous);
        ASSERT_TRUE(location.isUsable()) << location.problem.toStdString();
        EXPECT_EQ(location.socketPath, QDir(fallbackFolder()).filePath(QStringLiteral("harborline.sock")));
        EXPECT_EQ(modeOf(fallbackFolder()), 0700u);

        InstanceServer server(location.socketPath);
        ASSERT_EQ(server.listen(), InstanceServer::ListenResult::listening) << server.errorString().toStdString();
        QStringList received;
        QObject::connect(&server, &InstanceServer::activated,
                         [&](const instance_message::Handover& handover) { received = handover.arguments; });
        // A real hand-over through the chosen path shows the folder works, not only that it was
        // found.
        const HandoverResult result = handOverWhileServing(location.socketPath, {QStringLiteral("magnet:?x")});
        EXPECT_EQ(result.status, HandoverResult::Status::handedOver) << result.reason.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 5000));
        EXPECT_EQ(received, QStringList({QStringLiteral("magnet:?x")}));
    }
    // A second launch finds the folder as the first left it.
    EXPECT_TRUE(locateInstanceSocket(QString(), temp.path()).isUsable());
}

TEST_F(InstanceFolderTest, ARuntimeFolderOthersCanUseIsPassedOverWithAWarning)
{
    const QString runtime = temp.filePath(QStringLiteral("run"));
    // Mode 0755 lets others list and enter the runtime folder, so the socket must go to the
    // fallback instead, with a warning that names the mode.
    ASSERT_TRUE(makeFolder(runtime, 0755));
    const InstanceSocketLocation location = locateInstanceSocket(runtime, temp.path());
    EXPECT_TRUE(location.warning.contains(QStringLiteral("0755"))) << location.warning.toStdString();
    ASSERT_TRUE(location.isUsable());
    EXPECT_TRUE(location.socketPath.startsWith(fallbackFolder() + QLatin1Char('/')));
}

// Someone else got to the fallback folder first: whatever they put there, no
// launch connects to it or listens in it, and their socket gets nothing.
TEST_F(InstanceFolderTest, AFallbackFolderSomeoneElseCouldUseIsRefused)
{
    const QString elsewhere = temp.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(makeFolder(elsewhere, 0700));
    struct Case {
        const char* name;
        std::function<bool(const QString& folder)> prepare;
        const char* problem;
        bool needsRoot;
    };
    const QList<Case> cases{
        {"open to everyone", [](const QString& folder) { return makeFolder(folder, 0777); }, "mode 0777", false},
        {"open to the group", [](const QString& folder) { return makeFolder(folder, 0770); }, "mode 0770", false},
        {"a link to a private folder",
         [&](const QString& folder) { return QFile::link(elsewhere, folder); }, "symbolic link", false},
        {"another user's",
         [](const QString& folder) {
             return makeFolder(folder, 0700) && ::chown(QFile::encodeName(folder).constData(), kNobody, kNobody) == 0;
         },
         "another user", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue; // only root can give a folder away
        const QString folder = fallbackFolder();
        // Clears a leftover link or folder from the previous case before this case prepares the
        // path.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(c.prepare(folder));

        // The other user's listener, there before us.
        const QString socketPath = QDir(folder).filePath(QStringLiteral("harborline.sock"));
        QLocalServer intruder;
        // Removes any stale socket file so the intruder's listen can succeed.
        QLocalServer::removeServer(socketPath);
        ASSERT_TRUE(intruder.listen(socketPath)) << intruder.errorString().toStdString();

        const InstanceSocketLocation location = locateInstanceSocket(QString(), temp.path());
        EXPECT_FALSE(location.isUsable());
        EXPECT_TRUE(location.problem.contains(QString::fromLatin1(c.problem))) << location.problem.toStdString();

        // Even told the path directly, neither end uses it.
        const HandoverResult result = handOverWhileServing(socketPath, {QStringLiteral("magnet:?secret")});
        // handOver checks the folder itself and refuses, naming the same problem
        // locateInstanceSocket found.
        EXPECT_EQ(result.status, HandoverResult::Status::failed);
        EXPECT_TRUE(result.reason.contains(QString::fromLatin1(c.problem))) << result.reason.toStdString();
        InstanceServer server(socketPath);
        EXPECT_EQ(server.listen(), InstanceServer::ListenResult::failed);
        EXPECT_FALSE(server.errorString().isEmpty());
        // Gives any connection attempt time to arrive. The intruder must have none pending and
        // still be listening, so its socket was neither used nor replaced.
        QTest::qWait(50);
        EXPECT_FALSE(intruder.hasPendingConnections());
        EXPECT_TRUE(intruder.isListening());
        intruder.close();
        QFile::remove(folder);
    }
}

TEST(PrivateFolderProblem, NamesWhatIsWrong)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString file = temp.filePath(QStringLiteral("file"));
    QFile(file).open(QIODevice::WriteOnly);
    // A fresh QTemporaryDir passes, while a file, a missing path and a relative path each fail
    // with their own words. With no folders given at all, no socket location is usable.
    EXPECT_TRUE(privateFolderProblem(temp.path()).isEmpty());
    EXPECT_TRUE(privateFolderProblem(file).contains(QStringLiteral("not a folder")));
    EXPECT_TRUE(privateFolderProblem(temp.filePath(QStringLiteral("missing"))).contains(QStringLiteral("cannot use")));
    EXPECT_TRUE(privateFolderProblem(QStringLiteral("relative")).contains(QStringLiteral("absolute")));
    EXPECT_FALSE(locateInstanceSocket(QString(), QString()).isUsable());
}
