#include "support/opentracker.h"

#include "support/port_wait.h"

#include <QFile>
#include <QFileInfo>

namespace hl::test {

bool trackerAvailable()
{
    // Availability is only whether the binary exists at this fixed path.
    return QFileInfo::exists(QStringLiteral("/usr/bin/opentracker"));
}

Tracker::Tracker(int port, const QStringList& infoHashes) : m_port(port)
{
    if (!trackerAvailable() || !m_dir.isValid())
        return;
    // opentracker drops to "nobody" and chroots into its folder: keep
    // everything it reads there, readable by all.
    QFile whitelist(m_dir.filePath(QStringLiteral("whitelist.txt")));
    if (!whitelist.open(QIODevice::WriteOnly))
        return;
    // One hash per line, ending in a newline.
    whitelist.write(infoHashes.join(QLatin1Char('\n')).toLatin1() + "\n");
    whitelist.close();
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    // Everyone gets read and search rights on the folder, so the process still reaches the
    // whitelist after dropping privileges.
    QFile::setPermissions(m_dir.path(), readable | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    QFile::setPermissions(whitelist.fileName(), readable | QFile::WriteOwner);
    m_process.setProgram(QStringLiteral("/usr/bin/opentracker"));
    m_process.setWorkingDirectory(m_dir.path());
    // The same port goes to -p and -P, as both announce URLs use it.
    m_process.setArguments({QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                            QStringLiteral("-P"), QString::number(port), QStringLiteral("-d"), m_dir.path(),
                            QStringLiteral("-w"), QStringLiteral("whitelist.txt")});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return;
    m_running = waitUntilListening(port);
}

Tracker::~Tracker()
{
    // Terminate first, then kill if it has not exited within 3 s.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString Tracker::announceUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/announce").arg(m_port);
}

QString Tracker::udpAnnounceUrl() const
{
    return QStringLiteral("udp://127.0.0.1:%1/announce").arg(m_port);
}

} // namespace hl::test
