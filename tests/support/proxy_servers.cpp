#include "support/proxy_servers.h"

#include "support/port_wait.h"

#include <QFile>
#include <QFileInfo>

namespace hl::test {

namespace {

const QString kDante = QStringLiteral("/usr/sbin/danted");
const QString kTinyproxy = QStringLiteral("/usr/bin/tinyproxy");

const QString kUnshare = QStringLiteral("/usr/bin/unshare");
const QString kOpenssl = QStringLiteral("/usr/bin/openssl");

QString danteConfig(int port, const QString& logPath, bool login)
{
    const QString method = login ? QStringLiteral("username") : QStringLiteral("none");
    return QStringLiteral("logoutput: %1\n"
                          "internal: 127.0.0.1 port = %2\n"
                          "external: 127.0.0.1\n"
                          "socksmethod: %3\n"
                          "clientmethod: none\n"
                          "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  log: connect disconnect\n}\n"
                          "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  command: connect\n"
                          "  socksmethod: %3\n  log: connect disconnect error\n}\n")
        .arg(logPath)
        .arg(port)
        .arg(method);
}

// A SHA-512 crypt hash of the password, as a shadow file holds it.
QString shadowHash(const QString& password)
{
    QProcess openssl;
    // -stdin makes openssl read the password from standard input; closing the write channel below
    // gives it end of input so it can print the hash and exit. Any failure yields an empty string.
    openssl.start(kOpenssl, {QStringLiteral("passwd"), QStringLiteral("-6"), QStringLiteral("-stdin")});
    if (!openssl.waitForStarted(5000))
        return {};
    openssl.write(password.toUtf8() + "\n");
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished(5000) || openssl.exitCode() != 0)
        return {};
    return QString::fromUtf8(openssl.readAllStandardOutput()).trimmed();
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The passwd and shadow files Dante sees in login mode: the system's users
// (it still needs its own) and the test user.
bool writeLoginFiles(const QTemporaryDir& dir, const QString& user, const QString& password)
{
    const QString hash = shadowHash(password);
    QFile systemPasswd(QStringLiteral("/etc/passwd"));
    if (hash.isEmpty() || !systemPasswd.open(QIODevice::ReadOnly))
        return false;
    // The copied system users come first, and a trailing newline is ensured so the test user's
    // line does not join the last one.
    QByteArray passwd = systemPasswd.readAll();
    if (!passwd.endsWith('\n'))
        passwd += '\n';
    passwd += QStringLiteral("%1:x:54321:54321::/nonexistent:/usr/sbin/nologin\n").arg(user).toUtf8();
    const QByteArray shadow = QStringLiteral("%1:%2:19000:0:99999:7:::\n").arg(user, hash).toUtf8();
    return writeFile(dir.filePath(QStringLiteral("passwd")), passwd) &&
           writeFile(dir.filePath(QStringLiteral("shadow")), shadow);
}

// No User line: in a user namespace the proxy cannot drop to another user.
QString tinyproxyConfig(int port, const QString& logPath, const QString& user, const QString& password)
{
    QString config = QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nLogFile \"%2\"\nLogLevel Connect\n"
                                    "MaxClients 50\nAllow 127.0.0.1\n")
                         .arg(port)
                         .arg(logPath);
    if (!user.isEmpty())
        config += QStringLiteral("BasicAuth %1 %2\n").arg(user, password);
    return config;
}

} // namespace

bool ProxyServer::available(Kind kind)
{
    return QFileInfo::exists(kind == Kind::socks5 ? kDante : kTinyproxy);
}

ProxyServer::ProxyServer(Kind kind, int port, const QString& user, const QString& password) : m_port(port)
{
    // Each early return leaves m_running false, which callers see through running().
    if (!available(kind) || !m_dir.isValid())
        return;
    const QString logPath = m_dir.filePath(QStringLiteral("proxy.log"));
    const QString configPath = m_dir.filePath(QStringLiteral("proxy.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly))
        return;
    const bool login = !user.isEmpty();
    config.write((kind == Kind::socks5 ? danteConfig(port, logPath, login)
                                       : tinyproxyConfig(port, logPath, user, password))
                     .toUtf8());
    config.close();

    if (kind == Kind::socks5 && login) {
        if (!writeLoginFiles(m_dir, user, password))
            return;
        // Mounts made in the new namespace are private to it and vanish with Dante.
        m_process.setProgram(kUnshare);
        // The second sh becomes $0 of the script, so the passwd path, shadow path, Dante binary
        // and config path arrive as $1 to $4; exec lets Dante take over the shell's process, so
        // the QProcess handle stops Dante itself.
        m_process.setArguments({QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("mount --bind \"$1\" /etc/passwd && mount --bind \"$2\" /etc/shadow && "
                                               "exec \"$3\" -f \"$4\" -N 1"),
                                QStringLiteral("sh"), m_dir.filePath(QStringLiteral("passwd")),
                                m_dir.filePath(QStringLiteral("shadow")), kDante, configPath});
    } else if (kind == Kind::socks5) {
        m_process.setProgram(kDante);
        m_process.setArguments({QStringLiteral("-f"), configPath, QStringLiteral("-N"), QStringLiteral("1")});
    } else {
        m_process.setProgram(kTinyproxy);
        // -d keeps tinyproxy in the foreground, so it stays the child process QProcess watches.
        m_process.setArguments({QStringLiteral("-d"), QStringLiteral("-c"), configPath});
    }
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return;
    // A started process is not enough: the server counts as running only once a TCP connect to its
    // port succeeds within the default wait.
    m_running = waitUntilListening(port);
}

ProxyServer::~ProxyServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // A polite stop gets 3 s before the process is killed.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString ProxyServer::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("proxy.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace hl::test
