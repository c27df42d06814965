/*
 * Builds the probe's announce query and works out where an HTTP redirect sends it. Only the path
 * part of a Location is resolved through QUrl against the current hop. The Location's query bytes
 * are escaped with requestSafe, checked with hasParameter and never parsed by QUrl.
 * redirectedAnnounce combines the two into an AnnounceHop whose target carries either the server's
 * own announce or the probe's parameters.
 */
#include "services/tracker_probe/announce_redirect.h"

#include "services/tracker_health.h"

namespace hl::tracker_probe_detail {

namespace {

// Bytes that may not appear raw in a request line are percent-encoded;
// everything else, existing escapes included, is kept as the server sent it.
QByteArray requestSafe(const QByteArray& bytes)
{
    static const char digits[] = "0123456789abcdef";
    static const QByteArray unsafe = "\"<>\\^`{|}";
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Control bytes, space, DEL, every byte from 0x80 up and the listed characters are
        // escaped, but '%' passes, so an existing %41 stays as sent. Example: byte 0xE9 gives %e9
        // (high nibble e, low nibble 9).
        if (b <= 0x20 || b >= 0x7F || unsafe.contains(c)) {
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

bool hasParameter(const QByteArray& query, const QByteArray& name)
{
    // A bare name counts too, so 'info_hash&x=1' matches, while 'info_hashes=1' does not, because
    // the name must end the pair or be followed by '='.
    for (const QByteArray& pair : query.split('&'))
        if (pair == name || pair.startsWith(name + '='))
            return true;
    return false;
}

} // namespace

QByteArray announceParameters(const QByteArray& infoHash, const QByteArray& peerId)
{
    return "info_hash=" + TrackerProbe::percentEncode(infoHash) + "&peer_id=" + TrackerProbe::percentEncode(peerId)
        + TrackerProbe::kFixedParameters;
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<AnnounceHop> redirectedAnnounce(const QUrl& current, const QByteArray& location,
                                              const QByteArray& parameters)
{
    QByteArray text = location.trimmed();
    if (const qsizetype fragment = text.indexOf('#'); fragment >= 0)
        text.truncate(fragment);
    const qsizetype mark = text.indexOf('?');
    const bool hasQuery = mark >= 0;
    const QByteArray reference = hasQuery ? text.left(mark) : text;
    const QByteArray query = hasQuery ? requestSafe(text.mid(mark + 1)) : QByteArray();

    // Only the part before the query goes through QUrl; a Location that is
    // just a query keeps the current path.
    QUrl next = current;
    if (!reference.isEmpty())
        next = current.resolved(QUrl(QString::fromUtf8(reference), QUrl::TolerantMode));
    // Any query or fragment QUrl kept is dropped, so the target's query comes only from the bytes
    // built below.
    next.setQuery(QString());
    next.setFragment(QString());
    const QString scheme = next.scheme().toLower();
    if (!next.isValid() || next.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;

    QByteArray target = next.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (hasParameter(query, "info_hash"))
        target += '?' + query;
    else if (query.isEmpty())
        target += '?' + parameters;
    else
        target += '?' + query + (query.endsWith('&') ? "" : "&") + parameters;
    return AnnounceHop{next, target};
}

} // namespace hl::tracker_probe_detail
