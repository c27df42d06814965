#include "support/proxy_servers.h"

#include "support/port_wait.h"

#include <QFile>
#include <QFileInfo>

namespace hl::test {

namespace {

const QString kDante = QStringLiteral("/usr/sbin/danted");
const QString kTinyproxy = QStringLiteral("/usr/bin/tinyproxy");

QString danteConfig(int port, const QString& logPath)
{
    return QStringLiteral("logoutput: %1\n"
                          "internal: 127.0.0.1 port = %2\n"
                          "external: 127.0.0.1\n"
                          "socksmethod: none\n"
                          "clientmethod: none\n"
                          "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  log: connect disconnect\n}\n"
                          "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  command: connect\n  log: connect disconnect\n}\n")
        .arg(logPath)
        .arg(port);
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
    if (!available(kind) || !m_dir.isValid())
        return;
    const QString logPath = m_dir.filePath(QStringLiteral("proxy.log"));
    const QString configPath = m_dir.filePath(QStringLiteral("proxy.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write((kind == Kind::socks5 ? danteConfig(port, logPath) : tinyproxyConfig(port, logPath, user, password)).toUtf8());
    config.close();

    if (kind == Kind::socks5) {
        m_process.setProgram(kDante);
        m_process.setArguments({QStringLiteral("-f"), configPath, QStringLiteral("-N"), QStringLiteral("1")});
    } else {
        m_process.setProgram(kTinyproxy);
        m_process.setArguments({QStringLiteral("-d"), QStringLiteral("-c"), configPath});
    }
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return;
    m_running = waitUntilListening(port);
}

ProxyServer::~ProxyServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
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
