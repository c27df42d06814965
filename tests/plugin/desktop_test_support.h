/*
 * Helpers shared by the desktop plug-in tests: a responder that keeps the first answer a handler
 * sends, a bounded event-loop wait, file helpers, an environment override undone on destruction,
 * and a private D-Bus daemon. PrivateBus uses writeFile for its config and blocks in waitUntil
 * until the daemon prints its address, so it must be built on a thread whose Qt event loop can
 * spin. Connections made through PrivateBus::connect are remembered by name and closed before the
 * daemon is killed.
 */
#pragma once

#include "channel/messenger.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>

namespace hl::test {

// Records the one answer a handler gives.
class RecordingResponder final : public MethodResponder {
public:
    // None means no answer has arrived yet; the other three match the three MethodResponder
    // callbacks one to one.
    enum class Kind { None, Success, Error, NotImplemented };

    void success(ChannelValue result) override { record(Kind::Success, std::move(result), {}, std::nullopt); }
    // The trailing ChannelValue is dropped; only the code and the optional message are kept.
    void error(QString code, std::optional<QString> message, ChannelValue) override
    {
        record(Kind::Error, {}, std::move(code), std::move(message));
    }
    void notImplemented() override { record(Kind::NotImplemented, {}, {}, std::nullopt); }

    bool answered() const
    {
        std::lock_guard lock(m_mutex);
        return m_kind != Kind::None;
    }
    Kind kind() const
    {
        std::lock_guard lock(m_mutex);
        return m_kind;
    }
    ChannelValue result() const
    {
        std::lock_guard lock(m_mutex);
        return m_result;
    }
    QString code() const
    {
        std::lock_guard lock(m_mutex);
        return m_code;
    }
    QString message() const
    {
        std::lock_guard lock(m_mutex);
        // An error sent without a message, and any success, read back as an empty string.
        return m_message.value_or(QString());
    }
    // Counts every call, including those after the first, so a test can check a handler answered
    // exactly once even though only the first answer is stored.
    int answerCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_answers;
    }

private:
    // Every getter and record take the same mutex, so a handler may answer from another thread
    // while the test polls. Only the first answer is kept: success followed by error leaves kind
    // Success and answerCount 2.
    void record(Kind kind, ChannelValue result, QString code, std::optional<QString> message)
    {
        std::lock_guard lock(m_mutex);
        ++m_answers;
        if (m_kind != Kind::None)
            return;
        m_kind = kind;
        m_result = std::move(result);
        m_code = std::move(code);
        m_message = std::move(message);
    }

    mutable std::mutex m_mutex;
    Kind m_kind = Kind::None;
    ChannelValue m_result;
    QString m_code;
    std::optional<QString> m_message;
    int m_answers = 0;
};

// Spins the event loop until the condition holds. The bound only keeps a
// broken build from hanging; no test depends on how long anything takes.
template <typename Condition>
bool waitUntil(Condition condition)
{
    // Returns false if the condition still fails after 30000 ms.
    return QTest::qWaitFor(condition, 30000);
}

inline void writeFile(const QString& path, const QByteArray& content, bool executable = false)
{
    // Missing parent folders are created first, so callers can write straight into a fresh
    // temporary tree.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT_TRUE in a void helper only returns from the helper; the failure and the path are
    // recorded, but the calling test keeps running.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    file.close();
    // The execute bits are added to the permissions the file already has, after it is closed.
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // Whether the variable existed is recorded, not just its value, so one that was set to an
    // empty value is restored as set rather than removed.
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// A private D-Bus daemon on a socket in a temporary folder, with no service
// activation, so nothing on the machine is started by a test's calls.
class PrivateBus {
public:
    // On any failure (no dbus-daemon on the search path, no temporary folder, a daemon that exits
    // or never prints) the address is empty and isRunning reports false, so callers can skip.
    PrivateBus()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty() || !m_dir.isValid())
            return;
        // The socket lives inside the temporary folder and goes away with it.
        m_address = QStringLiteral("unix:path=%1/bus").arg(m_dir.path());
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        // No service folders: a call to a missing name never starts a program.
        const QByteArray configText =
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>" +
            m_address.toUtf8() +
            "</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n";
        writeFile(config, configText);
        m_daemon.setProgram(program);
        m_daemon.setArguments({QStringLiteral("--config-file=%1").arg(config), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address")});
        // The daemon's stderr goes straight to the test output, leaving stdout readable for the
        // printed address.
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The wait ends on either a printed line or the process exiting, so the state is checked
        // again after it to tell the two apart.
        m_daemon.start();
        // The daemon prints its address once it listens.
        if (!m_daemon.waitForStarted() ||
            !waitUntil([this] { return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning; }) ||
            m_daemon.state() == QProcess::NotRunning)
            m_address.clear();
    }
    ~PrivateBus()
    {
        // Named connections are closed first, while the daemon is still there to hear them go.
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        if (m_daemon.state() != QProcess::NotRunning) {
            // waitForFinished reaps the process before the members, including the temporary folder
            // holding the socket and config, are destroyed.
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }

    bool isRunning() const { return !m_address.isEmpty(); }

    QDBusConnection connect(const QString& name)
    {
        // Each name is recorded so the destructor can disconnect it.
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QTemporaryDir m_dir;
    QString m_address;
    QProcess m_daemon;
    QStringList m_connections;
};

} // namespace hl::test
