/*
 * Text helpers for the relay's HTTP handling: they parse the head a browser sends, read header
 * values, split and join host:port authorities, and build the head passed on to the target or the
 * upstream proxy. Upstream responses are read only for their status code and a printable first
 * line. All text is Latin-1, one character per byte on the wire.
 */
#include "net/http_head.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace hl {

namespace {

bool hasControlCharacters(const QString& line)
{
    for (const QChar c : line) {
        // Tab may appear inside a value; every other C0 control and DEL refuses the line, so a
        // lone CR or LF cannot get into a rebuilt head.
        if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

} // namespace

HttpHeadParse parseRequestHead(const QByteArray& head)
{
    HttpHeadParse result;
    QString text = QString::fromLatin1(head);
    // Removing the trailing CRLF pairs, including the empty line that ends the head, keeps the
    // split from yielding empty last lines. A head ending lines with a bare LF stays one line full
    // of control characters and is refused.
    while (text.endsWith(QStringLiteral("\r\n")))
        text.chop(2);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Several spaces may separate the parts, but "GET /a b HTTP/1.1" has four parts and is
    // refused.
    const QStringList parts = lines.value(0).split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 3 || hasControlCharacters(lines.value(0))) {
        result.error = QCoreApplication::translate("LocalWebProxy", "Bad request line");
        return result;
    }
    HttpRequestHead request;
    request.method = parts[0].toUpper();
    request.target = parts[1];
    request.version = parts[2];
    if (!request.version.startsWith(QStringLiteral("HTTP/"))) {
        result.error = QCoreApplication::translate("LocalWebProxy", "Bad request line");
        return result;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const qsizetype colon = line.indexOf(u':');
        // The name must be non-empty with no space or tab before the colon, so "Host : x" is
        // refused.
        if (colon <= 0 || line.left(colon).contains(u' ') || line.left(colon).contains(u'\t') ||
            hasControlCharacters(line)) {
            result.error = QCoreApplication::translate("LocalWebProxy", "Bad header line");
            return result;
        }
        request.headerLines.append(line);
    }
    result.head = std::move(request);
    return result;
}

std::optional<QString> headerValue(const QStringList& headerLines, const QString& name)
{
    for (const QString& line : headerLines) {
        const qsizetype colon = line.indexOf(u':');
        // The first matching line wins; later duplicates are never read.
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

HostPort splitAuthority(const QString& authority, quint16 defaultPort)
{
    HostPort result;
    result.port = defaultPort;
    QString portText;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0) {
            // An unclosed bracket gives the rest as the host, with the default port.
            result.host = authority.mid(1);
            return result;
        }
        result.host = authority.mid(1, close - 1);
        if (authority.mid(close + 1).startsWith(u':'))
            portText = authority.mid(close + 2);
    } else {
        const qsizetype colon = authority.lastIndexOf(u':');
        if (colon < 0) {
            result.host = authority;
            return result;
        }
        result.host = authority.left(colon);
        portText = authority.mid(colon + 1);
    }
    bool ok = false;
    // An empty, non-numeric or out-of-range port keeps the default, so "example.com:" and
    // "example.com:0" both give defaultPort.
    const uint port = portText.toUInt(&ok);
    if (ok && port >= 1 && port <= 65535)
        result.port = quint16(port);
    return result;
}

QString joinAuthority(const QString& host, quint16 port)
{
    return host.contains(u':') ? QStringLiteral("[%1]:%2").arg(host).arg(port)
                               : QStringLiteral("%1:%2").arg(host).arg(port);
}

QStringList forwardedHeaderLines(const QStringList& headerLines)
{
    // Anchored at the line start and ended by the colon, so only these exact names match; a header
    // such as "Connection-Id:" is kept.
    static const QRegularExpression hopByHop(
        QStringLiteral("^(proxy-connection|connection|keep-alive|proxy-authorization)\\s*:"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList forwarded;
    for (const QString& line : headerLines) {
        if (!line.isEmpty() && !hopByHop.match(line).hasMatch())
            forwarded.append(line);
    }
    // Always the last line; the plain-http upstream path in negotiate inserts its
    // Proxy-Authorization just before it.
    forwarded.append(QStringLiteral("Connection: close"));
    return forwarded;
}

QString originFormTarget(const QUrl& url)
{
    QString target = url.path(QUrl::FullyEncoded);
    if (target.isEmpty())
        target = QStringLiteral("/");
    if (url.hasQuery())
        target += u'?' + url.query(QUrl::FullyEncoded);
    return target;
}

QByteArray buildRequestHead(const QString& requestLine, const QStringList& headerLines)
{
    QByteArray head = requestLine.toLatin1() + "\r\n";
    for (const QString& line : headerLines)
        head += line.toLatin1() + "\r\n";
    head += "\r\n";
    return head;
}

int responseStatus(const QByteArray& head)
{
    const qsizetype end = head.indexOf("\r\n");
    // simplified() collapses runs of spaces, so "HTTP/1.1  200 OK" still gives 200; a head without
    // CRLF is read as a single line.
    const QList<QByteArray> parts = head.left(end < 0 ? head.size() : end).simplified().split(' ');
    if (parts.size() < 2)
        return 0;
    bool ok = false;
    const int status = parts[1].toInt(&ok);
    return ok ? status : 0;
}

QString responseFirstLine(const QByteArray& head)
{
    const qsizetype end = head.indexOf("\r\n");
    QString line = QString::fromLatin1(head.left(end < 0 ? head.size() : end).left(120));
    for (QChar& c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u' ';
    }
    return line.trimmed();
}

} // namespace hl
