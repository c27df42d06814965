// The program itself, launched as the desktop would: exit statuses and what
// it says on stderr.
#include "runner/launch_report.h"
#include "runner/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace hl;

namespace {

// A well-formed magnet link with a 40-hex-digit btih value, used wherever a launch needs an
// argument that is accepted.
const QString kMagnet = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");

// The outcome of waiting for a process. finished says whether it ended in time. exitCode stays -1
// until it is read. errors holds everything the process wrote to stderr.
struct Finished {
    bool finished = false;
    int exitCode = -1;
    QString errors;
};

// A private home for the launched program: settings, data, runtime folder.
class LaunchTest : public ::testing::Test {
protected:
    // Creates the per-user folders and a.torrent inside the temporary home. The run folder is set
    // to 0700, because a folder open to others makes the program run alone. The environment then
    // points every per-user location into the home and selects the offscreen platform. It also
    // points the session bus at a path that is never created and removes the display variables, so
    // the launched program cannot reach a real desktop, bus or running instance.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const char* name : {"run", "tmp", "config", "data", "cache", "state"})
            ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromLatin1(name)));
        ASSERT_EQ(::chmod(QFile::encodeName(at(QStringLiteral("run"))).constData(), 0700), 0);
        QFile torrent(at(QStringLiteral("a.torrent")));
        ASSERT_TRUE(torrent.open(QIODevice::WriteOnly));
        // Fixed content, so the file exists and is not empty for the program to accept as a
        // torrent file.
        torrent.write("d4:infod4:name1:xee");

        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), at(QStringLiteral("run")));
        env.insert(QStringLiteral("TMPDIR"), at(QStringLiteral("tmp")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), at(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), at(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), at(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), at(QStringLiteral("state")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + at(QStringLiteral("no-bus")));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }

    // Kills every launched process that is still running, waiting up to ten seconds each, so an
    // instance never outlives its test and its socket.
    void TearDown() override
    {
        for (auto& process : running) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->kill();
            process->waitForFinished(10000);
        }
    }

    // Paths are cleaned so that they compare equal to the paths the program prints or creates.
    QString at(const QString& name) const { return QDir::cleanPath(home.filePath(name)); }
    // The socket the first instance is expected to create under the runtime folder. Its existence
    // is taken as the sign that the instance listens.
    QString socketPath() const { return at(QStringLiteral("run/harborline.sock")); }

    // Starts the program with the prepared environment and with the home as working folder, so
    // relative arguments such as "a.torrent" resolve there. running owns the process, so the
    // returned reference stays valid until TearDown. A failed start is recorded as a test failure,
    // but the process is still returned.
    QProcess& start(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(home.path());
        process->start(QStringLiteral(HARBORLINE_PROGRAM), arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        running.push_back(std::move(process));
        return *running.back();
    }

    // The first instance, once it listens for later launches.
    QProcess& startInstance(const QStringList& arguments = {})
    {
        QProcess& first = start(arguments);
        // Waits up to a minute for the socket to appear, and stops early if the process has
        // already ended. In that case the next check fails and prints what it wrote to stderr.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QFile::exists(socketPath()) || first.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
        return first;
    }

    // qWaitFor keeps the event loop running while it polls. Exit code and stderr are read even
    // after a time-out, so callers check finished before relying on them.
    static Finished waitForEnd(QProcess& process, int timeoutMs = 60000)
    {
        Finished out;
        out.finished = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
        out.exitCode = process.exitCode();
        out.errors = QString::fromLocal8Bit(process.readAllStandardError());
        return out;
    }

    // A later launch run to its end.
    Finished launch(const QStringList& arguments) { return waitForEnd(start(arguments)); }

    // Asks the process to end with terminate and then waits. The tests expect 0 or the refusal
    // status afterwards, so the instance has to shut down on its own when asked.
    static Finished stop(QProcess& instance)
    {
        instance.terminate();
        return waitForEnd(instance);
    }

    // Serves this thread until the process has said text on stderr.
    static bool saysOnStderr(QProcess& process, QString& seen, const QString& text)
    {
        // Collects stderr in seen across polls, because readAllStandardError drains what it
        // returns. The wait ends early if the process exits. The final contains check tells a real
        // match apart from a time-out or an exit.
        return QTest::qWaitFor(
            [&] {
                seen += QString::fromLocal8Bit(process.readAllStandardError());
                return seen.contains(text) || process.state() == QProcess::NotRunning;
            },
            60000) &&
               seen.contains(text);
    }

    QTemporaryDir home;
    QProcessEnvironment env;
    // Owns every process started by start, so TearDown can end them all.
    std::vector<std::unique_ptr<QProcess>> running;
};

// Opens count connections to the socket and sends nothing on them, so each one occupies a place at
// the instance until the instance drops it. The connections stay open for as long as the returned
// vector lives.
std::vector<std::unique_ptr<QLocalSocket>> silentClients(const QString& socketPath, int count)
{
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < count; ++i) {
        auto client = std::make_unique<QLocalSocket>();
        client->connectToServer(socketPath);
        EXPECT_TRUE(client->waitForConnected(5000));
        clients.push_back(std::move(client));
    }
    return clients;
}

} // namespace

// One first instance receives four later launches in turn. Each must end with 0 when every
// argument is accepted, or kExitArgumentsRefused when any is refused, and it must name every
// refused argument on stderr.
TEST_F(LaunchTest, LaterLaunchesHandOverAndSayWhatWasRefused)
{
    QProcess& first = startInstance();

    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        QStringList errors;
    };
    // huge has 20 + 70 × 1024 = 71700 characters, beyond the 65536 named in the expected message.
    // The upper-case scheme shows that only the length causes the refusal.
    const QString huge = QStringLiteral("MAGNET:?xt=urn:btih:") + QString(70 * 1024, QLatin1Char('f'));
    const QList<Case> cases{
        {"a file and links in any case", {QStringLiteral("a.torrent"), kMagnet, kMagnet.toUpper()}, 0, {}},
        {"nothing: the window comes back", {}, 0, {}},
        {"a link beyond the limit", {huge}, kExitArgumentsRefused, {QStringLiteral("longer than 65536 characters")}},
        {"junk beside a good link",
         {QStringLiteral("junk"), kMagnet, QStringLiteral("missing.torrent")},
         kExitArgumentsRefused,
         {QStringLiteral("cannot open “junk”: not a .torrent file or magnet link"),
          QStringLiteral("cannot open “missing.torrent”: no such file")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Finished done = launch(c.arguments);
        ASSERT_TRUE(done.finished);
        EXPECT_EQ(done.exitCode, c.exitCode) << done.errors.toStdString();
        for (const QString& error : c.errors)
            EXPECT_TRUE(done.errors.contains(error)) << done.errors.toStdString();
        // A launch with no refusals must print no line with the "Harborline:" prefix that refusal
        // lines carry.
        if (c.errors.isEmpty()) {
            EXPECT_FALSE(done.errors.contains(QStringLiteral("Harborline:"))) << done.errors.toStdString();
        }
        // A huge argument is never echoed in full.
        EXPECT_LT(done.errors.size(), 1000);
    }

    // The later launches' refusals must not change the first instance's own exit status.
    const Finished stopped = stop(first);
    EXPECT_TRUE(stopped.finished);
    EXPECT_EQ(stopped.exitCode, 0) << stopped.errors.toStdString();
}

TEST_F(LaunchTest, SlowClientsHoldingEverySlotDelayALaunchOrMakeItFailWithAReason)
{
    QProcess& first = startInstance();
    {
        // The instance drops them after its time-out; the launch waits longer.
        const auto held = silentClients(socketPath(), InstanceServer::kMaxConnections);
        // Even with every connection slot held, this launch must still hand over and exit 0 once
        // the silent clients are dropped.
        const Finished done = launch({kMagnet});
        ASSERT_TRUE(done.finished);
        EXPECT_EQ(done.exitCode, 0) << done.errors.toStdString();
    }
    {
        // With every waiting place taken too, the launch says it failed.
        const auto held =
            silentClients(socketPath(), InstanceServer::kMaxConnections + InstanceServer::kMaxWaiting);
        const Finished done = launch({kMagnet});
        ASSERT_TRUE(done.finished);
        // A failed handover has its own exit status, and the error text gives a reason after the
        // prefix.
        EXPECT_EQ(done.exitCode, kExitHandoverFailed);
        EXPECT_TRUE(done.errors.contains(QStringLiteral("could not hand over to the running instance: ")))
            << done.errors.toStdString();
    }
    EXPECT_EQ(stop(first).exitCode, 0);
}

// The first instance refuses "junk" and keeps running with the accepted magnet link. The refusal
// shows on stderr at once, but the refusal status comes only as its exit code at the end.
TEST_F(LaunchTest, TheFirstInstanceReportsItsOwnRefusalsAndEndsWithAnErrorStatus)
{
    QProcess& first = startInstance({QStringLiteral("junk"), kMagnet});
    QString errors;
    EXPECT_TRUE(saysOnStderr(first, errors, QStringLiteral("cannot open “junk”"))) << errors.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    const Finished stopped = stop(first);
    EXPECT_TRUE(stopped.finished);
    EXPECT_EQ(stopped.exitCode, kExitArgumentsRefused);
}

TEST_F(LaunchTest, WithoutAPrivateFolderTheLaunchRunsAloneAndTellsNobody)
{
    // No runtime folder, and someone else has made the fallback folder
    // usable by everyone and listens in it.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // The fallback folder is built here as tmp/harborline-<effective uid> under TMPDIR. It is made
    // 0777 and has a listening server, so the launch must neither connect to it nor use it.
    const QString folder = at(QStringLiteral("tmp/harborline-%1").arg(::geteuid()));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    QLocalServer intruder;
    ASSERT_TRUE(intruder.listen(QDir(folder).filePath(QStringLiteral("harborline.sock"))));

    QProcess& alone = start({kMagnet});
    QString errors;
    // Stderr must say that the program runs on its own and name the folder's 0777 mode.
    EXPECT_TRUE(saysOnStderr(alone, errors, QStringLiteral("running on its own"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("0777"))) << errors.toStdString();
    EXPECT_EQ(alone.state(), QProcess::Running);
    // A short pause gives any connection attempt time to arrive before the test checks that the
    // intruder saw none.
    QTest::qWait(100);
    EXPECT_FALSE(intruder.hasPendingConnections());

    const Finished stopped = stop(alone);
    EXPECT_TRUE(stopped.finished);
    EXPECT_EQ(stopped.exitCode, 0) << stopped.errors.toStdString();
    EXPECT_FALSE(intruder.hasPendingConnections());
}

// With xcb selected and no DISPLAY or WAYLAND_DISPLAY, opening a window would fail. Help and
// version must therefore answer without one, exit 0, and start no instance. "-v" beside a magnet
// link still prints only the version.
TEST_F(LaunchTest, HelpAndVersionAnswerOnStdoutWithoutADisplayOrAnInstance)
{
    // No display at all: asking for text must not need one.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    struct Case {
        QStringList arguments;
        QString says;
    };
    const QList<Case> cases{
        {{QStringLiteral("--version")}, QStringLiteral("Harborline " HARBORLINE_VERSION "\n")},
        {{QStringLiteral("-v"), kMagnet}, QStringLiteral("Harborline " HARBORLINE_VERSION "\n")},
        {{QStringLiteral("--help")}, QStringLiteral("--skip-dialog")},
        {{QStringLiteral("-h")}, QStringLiteral("--save-path <folder>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        QProcess& process = start(c.arguments);
        const Finished done = waitForEnd(process);
        ASSERT_TRUE(done.finished);
        EXPECT_EQ(done.exitCode, 0) << done.errors.toStdString();
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        // An expected text ending in a newline is the whole output and is compared exactly.
        // Otherwise it is a fragment of the help text that must appear in it.
        if (c.says.endsWith(QLatin1Char('\n')))
            EXPECT_EQ(out, c.says);
        else
            EXPECT_TRUE(out.contains(c.says)) << out.toStdString();
    }
    EXPECT_FALSE(QFile::exists(socketPath())) << "no instance was started";
}

TEST_F(LaunchTest, ABadCommandLineIsRefusedWithoutADisplay)
{
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The unknown option is rejected while the command line is parsed, before any display or
    // instance is needed.
    QProcess& process = start({QStringLiteral("--turbo"), kMagnet});
    const Finished done = waitForEnd(process);
    ASSERT_TRUE(done.finished);
    EXPECT_EQ(done.exitCode, kExitArgumentsRefused) << done.errors.toStdString();
    EXPECT_TRUE(done.errors.contains(QStringLiteral("Unknown option 'turbo'."))) << done.errors.toStdString();
    EXPECT_FALSE(QFile::exists(socketPath())) << "no instance was started";
}

// With an instance running, a later launch refuses a bad option, a relative save path or a missing
// save folder itself, with kExitArgumentsRefused. Each case ends with its own message.
TEST_F(LaunchTest, ABadCommandLineIsRefusedBeforeAnyHandOver)
{
    QProcess& first = startInstance();
    struct Case {
        QStringList arguments;
        QString says;
    };
    const QList<Case> cases{
        {{QStringLiteral("--turbo"), kMagnet}, QStringLiteral("Unknown option 'turbo'.")},
        {{QStringLiteral("--save-path"), QStringLiteral("data"), kMagnet},
         QStringLiteral("--save-path “data”: not an absolute path")},
        {{QStringLiteral("--save-path"), QStringLiteral("/nonexistent/harborline"), kMagnet},
         QStringLiteral("--save-path “/nonexistent/harborline”: no such folder")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const Finished done = launch(c.arguments);
        ASSERT_TRUE(done.finished);
        EXPECT_EQ(done.exitCode, kExitArgumentsRefused);
        EXPECT_TRUE(done.errors.contains(c.says)) << done.errors.toStdString();
    }
    // "--" keeps a file named like an option a file; the later launch with
    // choices hands over and leaves.
    QFile odd(at(QStringLiteral("--paused.torrent")));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    odd.write("d4:infod4:name1:xee");
    odd.close();
    // home.path() is absolute and exists, so the save path passes. The name after "--" is taken as
    // a torrent file relative to the working folder. The launch exits 0 and the first instance
    // keeps running.
    const Finished handed = launch({QStringLiteral("--minimized"), QStringLiteral("--skip-dialog"),
                                    QStringLiteral("--save-path"), home.path(), QStringLiteral("--"),
                                    QStringLiteral("--paused.torrent")});
    ASSERT_TRUE(handed.finished);
    EXPECT_EQ(handed.exitCode, 0) << handed.errors.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(stop(first).exitCode, 0);
}
