#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace hl {

// The head of a request a browser sends to an HTTP proxy.
struct HttpRequestHead {
    QString method; // upper case
    QString target; // as sent: "host:port" for CONNECT, an absolute URL otherwise
    QString version;
    QStringList headerLines; // without the request line and the final empty line
};

struct HttpHeadParse {
    std::optional<HttpRequestHead> head;
    QString error; // set when head is empty
};

// Parses a head read up to and including its empty line (decoded as
// Latin-1). Refuses a request line without three parts, control characters
// and header lines without a name.
HttpHeadParse parseRequestHead(const QByteArray& head);

// The value of the first header of that name (case-insensitive), trimmed.
std::optional<QString> headerValue(const QStringList& headerLines, const QString& name);

struct HostPort {
    QString host; // without square brackets
    quint16 port = 0;
};

// "host:port", "[v6]:port" or a bare host; a missing or unreadable port
// gives defaultPort.
HostPort splitAuthority(const QString& authority, quint16 defaultPort);

// "host:port", with the host in square brackets when it is an IPv6 address.
QString joinAuthority(const QString& host, quint16 port);

// The header lines a relay passes on: everything but the hop-by-hop
// connection headers and the proxy's credential, then "Connection: close".
QStringList forwardedHeaderLines(const QStringList& headerLines);

// The path and query of a URL, as an origin server expects them.
QString originFormTarget(const QUrl& url);

// "{request line}\r\n{lines}\r\n...\r\n\r\n" in Latin-1.
QByteArray buildRequestHead(const QString& requestLine, const QStringList& headerLines);

// The status code of a response head, 0 when unreadable.
int responseStatus(const QByteArray& head);

// The first line of a response head, cut to a readable length and without
// control characters, for messages.
QString responseFirstLine(const QByteArray& head);

} // namespace hl
