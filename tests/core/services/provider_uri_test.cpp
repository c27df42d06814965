/*
 * Checks how a provider's request address is built from its kind, URL, API key and categories. RSS
 * feeds are used as configured, while Torznab addresses get an api path and t, q, apikey and cat
 * parameters. Every case is built through both ProviderClient::buildUri and buildProviderUri,
 * which must agree. The later tests decode the parameters back to confirm the percent-encoding
 * round-trips, and check that unparsable and empty addresses stay invalid or empty.
 */
#include "services/provider_client.h"
#include "services/provider_uri.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>

using namespace hl;

namespace {

// Builds a provider with a fixed id and name, so only the fields the address depends on vary. The
// defaults leave key and categories empty, which in the cases below means no apikey or cat
// parameter is sent.
TorrentProvider provider(ProviderKind kind, const char* url, const char* apiKey = "", const char* categories = "")
{
    TorrentProvider p;
    p.id = QStringLiteral("p1");
    p.name = QStringLiteral("Example");
    p.kind = kind;
    p.url = QString::fromLatin1(url);
    p.apiKey = QString::fromLatin1(apiKey);
    p.categories = QString::fromLatin1(categories);
    return p;
}

struct UriCase {
    ProviderKind kind;
    const char* url;
    const char* apiKey;
    const char* categories;
    // nullopt means calling without a search term; for Torznab the cases show that an empty q is
    // still sent.
    std::optional<const char*> query;
    const char* expected; // fully encoded
};

} // namespace

TEST(ProviderUri, BuildsTheRequestAddressOfEachKind)
{
    const UriCase cases[] = {
        // RSS: as configured, its own query kept, the search term not sent.
        {ProviderKind::rss, "  https://example.org/feed.xml?passkey=abc  ", "", "", "ubuntu",
         "https://example.org/feed.xml?passkey=abc"},
        {ProviderKind::rss, "https://example.org/rss", "key", "2000", std::nullopt, "https://example.org/rss"},
        // Torznab: the API path.
        {ProviderKind::torznab, "http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab", "", "", std::nullopt,
         "http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api?t=search&q="},
        {ProviderKind::torznab, "http://host/torznab/api/", "", "", std::nullopt,
         "http://host/torznab/api/?t=search&q="},
        {ProviderKind::torznab, "http://host/torznab/api", "", "", std::nullopt, "http://host/torznab/api?t=search&q="},
        {ProviderKind::torznab, "http://host/torznab/", "", "", std::nullopt, "http://host/torznab/api?t=search&q="},
        {ProviderKind::torznab, "http://host", "", "", std::nullopt, "http://host/api?t=search&q="},
        // Search term, key and trimmed categories, all percent-encoded.
        {ProviderKind::torznab, "http://host/", "k&y=1", " 2000,5000 ", "Ubuntu 24.04 & more",
         "http://host/api?t=search&q=Ubuntu%2024.04%20%26%20more&apikey=k%26y%3D1&cat=2000%2C5000"},
        // Blank categories send no cat; an empty key sends no apikey.
        {ProviderKind::torznab, "http://host/", "", "   ", "x", "http://host/api?t=search&q=x"},
        // Existing parameters are kept; same-named ones are replaced where they stand.
        {ProviderKind::torznab, "http://host/api?t=caps&extended=1&q=old&q=older", "key", "", "new",
         "http://host/api?t=search&extended=1&q=new&apikey=key"},
        {ProviderKind::torznab, "http://host/api?apikey=stored", "", "", std::nullopt,
         "http://host/api?apikey=stored&t=search&q="},
    };
    for (const UriCase& c : cases) {
        const TorrentProvider p = provider(c.kind, c.url, c.apiKey, c.categories);
        const std::optional<QString> query =
            c.query ? std::optional<QString>(QString::fromLatin1(*c.query)) : std::nullopt;
        // Comparing toEncoded bytes rather than QUrl values pins down the exact percent-encoding,
        // such as a space as %20 and '&' as %26 inside values.
        const QUrl built = ProviderClient::buildUri(p, query);
        EXPECT_EQ(built.toEncoded(), QByteArray(c.expected)) << c.url;
        // The free function and the client's static must give equal addresses, so callers may use
        // either.
        EXPECT_EQ(built, buildProviderUri(p, query)) << c.url;
    }
}

TEST(ProviderUri, ParametersDecodeToTheirValues)
{
    // Key and term hold '+', '/', '?' and '%', which would change meaning if left raw in a query;
    // fully decoding each item must give them back unchanged.
    const TorrentProvider p = provider(ProviderKind::torznab, "https://host/x", "a+b/c?d", "2000,5000");
    const QUrlQuery query(ProviderClient::buildUri(p, QStringLiteral("50% off + more")));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("50% off + more"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded), QStringLiteral("a+b/c?d"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("cat"), QUrl::FullyDecoded), QStringLiteral("2000,5000"));
}

TEST(ProviderUri, AnAddressThatDoesNotParseStaysInvalid)
{
    for (ProviderKind kind : {ProviderKind::rss, ProviderKind::torznab}) {
        // A space in the host and an unclosed bracket make the URL fail to parse, and neither kind
        // may turn it into a valid address.
        EXPECT_FALSE(ProviderClient::buildUri(provider(kind, "http://exa mple.org/[feed")).isValid());
        // An empty configured URL gives an empty QUrl, not one holding only the Torznab path and
        // parameters.
        EXPECT_TRUE(ProviderClient::buildUri(provider(kind, "")).isEmpty());
    }
}
