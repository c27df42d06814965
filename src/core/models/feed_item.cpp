/*
 * Gives a feed item the address to download and a key that identifies it across feeds.
 */
#include "models/provider_models.h"

namespace hl {

QString FeedItem::downloadUri() const
{
    // The link is used only when there is no magnet.
    return magnet.isEmpty() ? link : magnet;
}

QString FeedItem::key() const
{
    // A known info hash is the key, lower-cased; otherwise the title reduced to ASCII letters and
    // digits with single blanks is used, so "Foo.Bar-720p" gives "t:foo bar 720p".
    if (!infoHash.isEmpty())
        return QStringLiteral("h:") + infoHash.toLower();

    const QString lower = title.toLower();
    QString words;
    words.reserve(lower.size());
    bool pendingBlank = false;
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            if (pendingBlank && !words.isEmpty())
                words += QLatin1Char(' ');
            pendingBlank = false;
            words += c;
        } else {
            pendingBlank = true;
        }
    }
    return QStringLiteral("t:") + words;
}

} // namespace hl
