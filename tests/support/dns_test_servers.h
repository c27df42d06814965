#pragma once

// DNS counterparts for the resolver's tests, all on 127.0.0.1: a real
// dnsmasq, a scripted UDP responder that can also spoof, and a small
// DNS-over-HTTPS server with a throw-away certificate.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QSslServer>
#include <QStringList>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace hl::test::dns {

// Bytes of a DNS message, built piece by piece.
QByteArray u16(int value);
QByteArray u32(std::uint32_t value);
QByteArray header(int id, int flags, int questions, int answers);
QByteArray name(const QByteArray& dotted); // uncompressed, ending in a zero byte
QByteArray pointer(int offset);            // a compression pointer
QByteArray question(const QByteArray& encodedName, int type);
QByteArray record(const QByteArray& encodedOwner, int type, std::uint32_t ttl, const QByteArray& data);
QByteArray ipv4(const char* address);
QByteArray ipv6(const char* address);

// The question a query asks (its name in lower case) and its type; type 0 when unreadable.
struct AskedQuestion {
    QByteArray name;
    int type = 0;
};
AskedQuestion askedIn(const QByteArray& query);

// An answer to `query` with its id and question, the given response code and
// one address record per address (owner compressed to the question's name).
QByteArray answerFor(const QByteArray& query, const QList<QHostAddress>& addresses, std::uint32_t ttl = 300,
                     int rcode = 0);

// dnsmasq on 127.0.0.1:port with only the records given (as "--host-record=…").
class Dnsmasq {
public:
    Dnsmasq(int port, const QStringList& recordOptions);
    ~Dnsmasq();
    Dnsmasq(const Dnsmasq&) = delete;
    Dnsmasq& operator=(const Dnsmasq&) = delete;

    static bool available();
    bool running() const { return m_running; }

private:
    QProcess m_process;
    bool m_running = false;
};

// A UDP DNS server whose answers a test scripts. Each datagram it sends goes
// from its own socket, or, when `spoofed`, from a second socket on another port.
class ScriptedDnsServer {
public:
    struct Datagram {
        QByteArray bytes;
        bool spoofed = false;
    };
    using Script = std::function<std::vector<Datagram>(const QByteArray& query)>;

    ScriptedDnsServer(int port, Script script);

    bool listening() const { return m_socket.state() == QAbstractSocket::BoundState; }
    const QList<QByteArray>& queries() const { return m_queries; }
    void setScript(Script script) { m_script = std::move(script); }

private:
    QUdpSocket m_socket;
    QUdpSocket m_spoofer;
    Script m_script;
    QList<QByteArray> m_queries;
};

// A DNS-over-HTTPS server on 127.0.0.1 with a self-signed certificate for
// 127.0.0.1 made by openssl. Each request is answered by the handler; a
// handler that answers an empty response keeps the connection open unanswered.
class DohTestServer {
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query, as sent
        QByteArray accept;
    };
    struct Response {
        int status = 200;
        QByteArray contentType = "application/dns-message";
        QByteArray body;
        bool silent = false; // never answer
    };
    using Handler = std::function<Response(const Request& request, const QByteArray& dnsQuery)>;

    DohTestServer(int port, Handler handler);
    ~DohTestServer();

    bool listening() const { return m_server.isListening(); }
    // The certificate a client must trust.
    const QSslCertificate& certificate() const { return m_certificate; }
    const QList<Request>& requests() const { return m_requests; }
    static bool available();

private:
    void serve(QSslSocket* socket);

    QTemporaryDir m_dir;
    QSslServer m_server;
    QSslCertificate m_certificate;
    Handler m_handler;
    QList<Request> m_requests;
};

} // namespace hl::test::dns
