/*
 * Turns the server text the user typed into a target for DNS queries: an address and port for
 * plain DNS, or an https URL for DNS-over-HTTPS. Both trim the text first and throw DnsError with
 * a translated message when nothing usable results.
 */
#include "net/dns_server_address.h"

#include "net/dns_message.h"

#include <QCoreApplication>

namespace hl {

namespace {

QString withoutBrackets(const QString& text)
{
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        return text.mid(1, text.size() - 2);
    return text;
}

bool parsePort(const QString& text, quint16& port)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text) {
        if (!c.isDigit() || c.unicode() > 0x7f)
            return false;
    }
    const int value = text.toInt();
    if (value < 1 || value > 65535)
        return false;
    port = quint16(value);
    return true;
}

} // namespace

UdpDnsServer parseUdpDnsServer(const QString& text)
{
    const QString trimmed = text.trimmed();
    UdpDnsServer server;
    // A bare address, in brackets or not, keeps port 53. Only when that fails is a ":port" split
    // off at the last colon, so "[2001:db8::1]:5353" keeps its address whole.
    if (server.address.setAddress(withoutBrackets(trimmed)))
        return server;
    const qsizetype colon = trimmed.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && server.address.setAddress(withoutBrackets(trimmed.left(colon)))
        && parsePort(trimmed.mid(colon + 1), server.port))
        return server;
    throw DnsError(QCoreApplication::translate("DnsResolver", "DNS server must be an IP address, e.g. 1.1.1.1"));
}

QUrl dohEndpoint(const QString& text)
{
    const QString trimmed = text.trimmed();
    QUrl url;
    if (trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        url = QUrl(trimmed, QUrl::StrictMode);
    } else {
        QString host = trimmed;
        if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))
            && host.split(QLatin1Char(':')).size() > 2)
            host = QLatin1Char('[') + host + QLatin1Char(']');
        url = QUrl(QStringLiteral("https://%1/dns-query").arg(host), QUrl::StrictMode);
    }
    // An empty text is refused here even if the URL built from it looked valid.
    if (trimmed.isEmpty() || !url.isValid() || url.host().isEmpty() || url.scheme() != QLatin1String("https"))
        throw DnsError(QCoreApplication::translate("DnsResolver", "DNS-over-HTTPS address is not valid: %1").arg(trimmed));
    return url;
}

} // namespace hl
