#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace hl::test {

// opentracker on 127.0.0.1 for HTTP and UDP on the same port, stopped on
// destruction. Debian builds it with a whitelist: it serves only the given
// info-hashes (others get a bencoded failure reply).
class Tracker {
public:
    Tracker(int port, const QStringList& infoHashes);
    ~Tracker();
    bool running() const { return m_running; }
    int port() const { return m_port; }
    QString announceUrl() const;
    QString udpAnnounceUrl() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port;
    bool m_running = false;
};

bool trackerAvailable();

} // namespace hl::test
