/*
 * Makes URLs and free text fit to show. redactedUrl drops the user info, query and fragment, or
 * gives a translated placeholder for an invalid or empty URL. scrubbedText replaces each spelling
 * of a URL with that redacted form, then masks a secret both as written and percent-encoded.
 */
#include "services/url_redaction.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace hl {

namespace {

constexpr QUrl::FormattingOptions kRedaction = QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment;

QString mask()
{
    return QStringLiteral("***");
}

} // namespace

QString redactedUrl(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return QCoreApplication::translate("ProviderClient", "(invalid address)");
    return url.adjusted(kRedaction).toDisplayString();
}

QString scrubbedText(QString text, const QUrl& url, QStringView secret)
{
    if (url.isValid() && !url.isEmpty()) {
        const QString redacted = redactedUrl(url);
        // Longest first, so a shorter spelling never leaves part of a longer one behind.
        QStringList spellings{url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString(),
                              QUrl::fromPercentEncoding(url.toEncoded())};
        // Spellings equal to the redacted form are skipped below, since replacing them with
        // themselves would change nothing.
        std::sort(spellings.begin(), spellings.end(),
                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& spelling : spellings)
            if (!spelling.isEmpty() && spelling != redacted)
                text.replace(spelling, redacted);
    }
    if (!secret.isEmpty()) {
        text.replace(secret.toString(), mask());
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret.toString()));
        // A secret of only unreserved characters encodes to itself, so the second pass would find
        // nothing new.
        if (encoded != secret)
            text.replace(encoded, mask());
    }
    return text;
}

} // namespace hl
