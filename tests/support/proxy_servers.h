#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace hl::test {

// A proxy server from the system's packages on 127.0.0.1, logging every
// connection it carries; stopped on destruction.
class ProxyServer {
public:
    enum class Kind { socks5, http };

    // Dante for SOCKS5, tinyproxy for HTTP CONNECT; with a user given, Dante
    // asks for that login (RFC 1929) and tinyproxy for Basic authentication.
    // Dante checks logins against the system's password files, so in login
    // mode it runs in a mount namespace of its own where a made-up passwd
    // and shadow file (holding the user) are mounted over the real ones.
    ProxyServer(Kind kind, int port, const QString& user = {}, const QString& password = {});
    ~ProxyServer();
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    static bool available(Kind kind);
    bool running() const { return m_running; }
    int port() const { return m_port; }
    // Everything the server logged so far.
    QString log() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port;
    bool m_running = false;
};

} // namespace hl::test
