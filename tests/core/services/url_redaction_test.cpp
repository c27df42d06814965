#include "services/url_redaction.h"

#include <gtest/gtest.h>

using namespace hl;

TEST(UrlRedaction, KeepsOnlySchemeHostPortAndPath)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://user:pass@example.org:8443/api/v2?apikey=SECRET&t=search#top", "https://example.org:8443/api/v2"},
        {"http://127.0.0.1:9117/feed.xml?passkey=abc", "http://127.0.0.1:9117/feed.xml"},
        {"http://example.org", "http://example.org"},
        {"ftp://example.invalid/x.torrent", "ftp://example.invalid/x.torrent"},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(redactedUrl(QUrl(QString::fromLatin1(url))), QString::fromLatin1(expected)) << url;
}

TEST(UrlRedaction, AnAddressThatDoesNotParseIsNotQuoted)
{
    const QString shown = redactedUrl(QUrl(QStringLiteral("http://exa mple/?apikey=SECRET"), QUrl::StrictMode));
    EXPECT_FALSE(shown.contains(QStringLiteral("SECRET")));
    EXPECT_FALSE(redactedUrl(QUrl()).isEmpty());
}

TEST(UrlRedaction, ScrubsEverySpellingOfTheAddressAndTheSecret)
{
    const QUrl url(QStringLiteral("https://u:p@host/api?apikey=s%2Fecret%20key&q=a b"));
    const QString secret = QStringLiteral("s/ecret key");
    const QString message = QStringLiteral("Error transferring %1 - %2 (%3) [%4] key %5")
                                .arg(url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString(),
                                     QUrl::fromPercentEncoding(url.toEncoded()), secret);
    const QString scrubbed = scrubbedText(message, url, secret);
    EXPECT_FALSE(scrubbed.contains(QStringLiteral("ecret"))) << scrubbed.toStdString();
    EXPECT_FALSE(scrubbed.contains(QStringLiteral("u:p"))) << scrubbed.toStdString();
    EXPECT_TRUE(scrubbed.contains(QStringLiteral("https://host/api"))) << scrubbed.toStdString();
    // Nothing to hide: the text is unchanged.
    EXPECT_EQ(scrubbedText(QStringLiteral("Connection refused"), url, secret), QStringLiteral("Connection refused"));
    EXPECT_EQ(scrubbedText(QStringLiteral("HTTP 404"), QUrl(), {}), QStringLiteral("HTTP 404"));
}
