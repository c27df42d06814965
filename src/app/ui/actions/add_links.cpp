/*
 * Classifies text to be added as a torrent by its scheme, ignoring case, and lets text that was
 * not typed through only when it is a magnet link or web address.
 */
#include "app/ui/actions/add_links.h"

namespace hl::add_links {

namespace {
const QLatin1String kMagnet("magnet:");
} // namespace

bool isMagnet(const QString& text)
{
    return text.startsWith(kMagnet, Qt::CaseInsensitive);
}

bool isWebAddress(const QString& text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool isLink(const QString& text)
{
    const QString trimmed = text.trimmed();
    return isMagnet(trimmed) || isWebAddress(trimmed);
}

bool isAllowed(const QString& text, AddOrigin origin)
{
    // Typed text passes untrimmed and unchecked; any other origin must be a link after trimming.
    return origin == AddOrigin::typed || isLink(text);
}

QString normalised(const QString& text)
{
    QString out = text.trimmed();
    // Only the seven scheme characters are rewritten, e.g. "MAGNET:?xt=..." becomes
    // "magnet:?xt=...".
    if (isMagnet(out))
        out.replace(0, kMagnet.size(), kMagnet);
    return out;
}

UriOrigin uriOrigin(AddOrigin origin)
{
    return origin == AddOrigin::typed ? UriOrigin::typed : UriOrigin::outside;
}

} // namespace hl::add_links
