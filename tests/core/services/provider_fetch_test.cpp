/*
 * Exercises ProviderClient's fetch path against local HTTP servers. The tests build RSS and
 * Torznab documents, serve them from LocalHttpServer routes, await the coroutine that fetch
 * returns, and check both the parsed items and the health check: ok flag, count, mean seeders,
 * newest date, timing and error text. Each test gets one fixture-owned server and client, and the
 * provider helpers point at that server, so routes must be registered before a fetch is awaited.
 * Raw QTcpServer sockets produce a cut-short body and a closed port, which the helper server does
 * not offer. The last test calls redirectRefusal directly, with no network, and several tests
 * check that the API key never leaks into error text or JSON.
 */
#include "services/provider_client.h"
#include "support/coro.h"
#include "support/local_http_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>

using namespace hl;
using namespace hl::test;
using namespace std::chrono_literals;

namespace {

// Used to express the 16 MiB body cap, which the client reports as "16.0 MB" in its messages.
constexpr std::int64_t kMiB = 1024 * 1024;
// The tests search for this value in error texts and serialized checks, so it must be distinctive
// enough not to appear there by chance.
const QString kSecret = QStringLiteral("s3cr3tKey-9f8e7d");

// A negative seeders count leaves out the seeders tag, and an empty date leaves out pubDate, so a
// test can mix known and unknown values in one feed. The link is derived from qHash(title), so
// different titles normally get different links.
QByteArray rssItem(const QByteArray& title, int seeders = -1, const QByteArray& date = {})
{
    QByteArray item = "<item><title>" + title + "</title><link>http://example.org/" + QByteArray::number(qHash(title))
        + ".torrent</link>";
    // Zero is still emitted, which matters in the first test, where Delta's zero counts toward the
    // mean while Gamma's missing tag does not.
    if (seeders >= 0)
        item += "<seeders>" + QByteArray::number(seeders) + "</seeders>";
    if (!date.isEmpty())
        item += "<pubDate>" + date + "</pubDate>";
    return item + "</item>";
}

// Passing an empty argument gives a channel holding only its title, which the empty-feed case
// relies on.
QByteArray rss(const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Feed</title>" + items
        + "</channel></rss>";
}

// The title goes unescaped into both the title element and the enclosure URL, so callers pass
// plain, URL-safe titles. Seeders travel as a torznab:attr element, not as a seeders tag.
QByteArray torznabItem(const QByteArray& title, int seeders)
{
    return "<item><title>" + title + "</title><enclosure url=\"http://example.org/dl/" + title
        + "\" length=\"1000\" type=\"application/x-bittorrent\"/>"
          "<torznab:attr name=\"seeders\" value=\""
        + QByteArray::number(seeders) + "\"/></item>";
}

// Declares the torznab namespace so that the prefixed attr elements in each item resolve. Unlike
// rss(), it adds no channel title.
QByteArray torznab(const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\" "
           "xmlns:torznab=\"http://torznab.com/schemas/2015/feed\"><channel>"
        + items + "</channel></rss>";
}

// Keeps feed order, so comparing the result with a QStringList also checks that the client
// preserves item order.
QStringList titles(const QList<FeedItem>& items)
{
    QStringList out;
    for (const FeedItem& item : items)
        out.append(item.title);
    return out;
}

// The request path (with its query) a server sees for the provider.
QByteArray requestPath(const TorrentProvider& provider, const std::optional<QString>& query = std::nullopt)
{
    // Strips the scheme and authority from buildUri's result, leaving the encoded path and query
    // that LocalHttpServer matches routes against. Tests register routes under this value, so they
    // match exactly what the client will request.
    return ProviderClient::buildUri(provider, query).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
}

class ProviderFetch : public ::testing::Test {
protected:
    // An RSS provider has no API key, so its requests count as unkeyed, and redirects to other
    // hosts are allowed for it.
    TorrentProvider rssProvider(const QString& path) const
    {
        TorrentProvider p;
        p.id = QStringLiteral("rss1");
        p.name = QStringLiteral("Feed One");
        p.kind = ProviderKind::rss;
        p.url = server.url(path);
        return p;
    }

    // The categories carry surrounding spaces on purpose. The expected path in the Torznab search
    // test shows them trimmed, with the comma encoded as %2C.
    TorrentProvider torznabProvider(const QString& path, const QString& apiKey = kSecret) const
    {
        TorrentProvider p;
        p.id = QStringLiteral("tz1");
        p.name = QStringLiteral("Indexer");
        p.kind = ProviderKind::torznab;
        p.url = server.url(path);
        p.apiKey = apiKey;
        p.categories = QStringLiteral(" 2000,5000 ");
        return p;
    }

    FetchResult fetch(const TorrentProvider& provider, std::optional<QString> query = std::nullopt)
    {
        // Blocks until the fetch coroutine finishes, so the test body can read the result
        // synchronously.
        return test::await(client.fetch(provider, std::move(query)));
    }

    // Failed checks carry no items, counts, seeds or dates; answers the error text.
    QString failure(const TorrentProvider& provider)
    {
        const FetchResult r = fetch(provider);
        EXPECT_FALSE(r.check.ok);
        EXPECT_TRUE(r.items.isEmpty());
        EXPECT_EQ(r.check.count, 0);
        EXPECT_EQ(r.check.seeds, 0.0);
        EXPECT_FALSE(r.check.newest.has_value());
        // Even a failed check records a non-negative elapsed time and a valid timestamp.
        EXPECT_GE(r.check.ms, 0);
        EXPECT_TRUE(r.check.time.isValid());
        // The placeholder makes a missing error show up as a readable mismatch in the assertion
        // output instead of an empty optional.
        return r.check.error.value_or(QStringLiteral("(no error)"));
    }

    // Members are destroyed in reverse order, so the client goes away before the server it may
    // still be talking to.
    LocalHttpServer server;
    ProviderClient client;
};

} // namespace

TEST_F(ProviderFetch, AnRssFeedGivesItsItemsAndAGoodCheck)
{
    server.route("/feed.xml",
                 HttpRoute::ok(rss(rssItem("Alpha", 10, "Tue, 05 Mar 2024 14:30:00 +0000")
                                   + rssItem("Beta", 20, "Wed, 06 Mar 2024 10:00:00 +0000") + rssItem("Gamma")
                                   + rssItem("Delta", 0)),
                               "application/rss+xml"));
    // Captured before the fetch so that check.time can be bounded on both sides below.
    const QDateTime before = QDateTime::currentDateTime();
    const FetchResult r = fetch(rssProvider(QStringLiteral("/feed.xml")));
    ASSERT_TRUE(r.check.ok) << r.check.error.value_or(QString()).toStdString();
    EXPECT_EQ(titles(r.items), (QStringList{"Alpha", "Beta", "Gamma", "Delta"}));
    EXPECT_EQ(r.items.first().providerId, QStringLiteral("rss1"));
    EXPECT_EQ(r.items.first().providerName, QStringLiteral("Feed One"));
    EXPECT_EQ(r.check.count, 4);
    // The mean is taken only over items that report seeders, so the missing count does not pull it
    // down to 7.5.
    EXPECT_DOUBLE_EQ(r.check.seeds, 10.0); // (10 + 20 + 0) / 3; Gamma's seeders are unknown
    ASSERT_TRUE(r.check.newest.has_value());
    // The newest pubDate wins, and its +0000 offset is compared as a UTC QDateTime.
    EXPECT_EQ(*r.check.newest, QDateTime(QDate(2024, 3, 6), QTime(10, 0), Qt::UTC));
    EXPECT_FALSE(r.check.error.has_value());
    EXPECT_GE(r.check.time, before);
    EXPECT_LE(r.check.time, QDateTime::currentDateTime());
    // The check timestamp is kept in local time, not in UTC.
    EXPECT_EQ(r.check.time.timeSpec(), Qt::LocalTime);

    // Exactly one request proves that the fetch made no retries and no extra requests.
    ASSERT_EQ(server.requests().size(), 1);
    const HttpRequestRecord& request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.headers.value("user-agent"), ProviderClient::userAgent().toUtf8());
    EXPECT_EQ(request.headers.value("accept"), "*/*");
}

TEST_F(ProviderFetch, LargeFeedsParseAwayFromTheCallerWithTheSameOutcome)
{
    // Past a few tens of kilobytes the parse moves to a worker thread; the
    // items, the local search and the failure texts must not change.
    QByteArray items;
    // 2000 items with seeders i % 50 push the body well past the assertion below, so the
    // worker-thread parse is the one exercised.
    for (int i = 0; i < 2000; ++i)
        items += rssItem(QByteArray("Ubuntu build ") + QByteArray::number(i), i % 50);
    ASSERT_GT(items.size(), 128 * 1024);
    server.route("/big.xml", HttpRoute::ok(rss(items), "text/xml"));
    QByteArray broken = rss(items);
    // Dropping the last 200 bytes removes the closing tags, so the large document becomes invalid
    // XML and must fail with the same text as a small broken one.
    broken.chop(200);
    server.route("/broken.xml", HttpRoute::ok(broken, "text/xml"));

    const FetchResult all = fetch(rssProvider(QStringLiteral("/big.xml")));
    ASSERT_TRUE(all.check.ok);
    EXPECT_EQ(all.items.size(), 2000);
    EXPECT_EQ(all.items.last().title, QStringLiteral("Ubuntu build 1999"));
    const FetchResult found = fetch(rssProvider(QStringLiteral("/big.xml")), QStringLiteral("build 1999"));
    EXPECT_EQ(titles(found.items), QStringList{"Ubuntu build 1999"});
    const QString error = failure(rssProvider(QStringLiteral("/broken.xml")));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Invalid feed XML"))) << error.toStdString();
}

TEST_F(ProviderFetch, AFeedWithoutSeedersOrDatesHasNeither)
{
    server.route("/feed.xml", HttpRoute::ok(rss(rssItem("Alpha") + rssItem("Beta")), "text/xml"));
    // A channel with no items is still a good check, with a count of zero.
    server.route("/empty.xml", HttpRoute::ok(rss({}), "text/xml"));
    const FetchResult r = fetch(rssProvider(QStringLiteral("/feed.xml")));
    ASSERT_TRUE(r.check.ok);
    EXPECT_EQ(r.check.count, 2);
    // With no seeders reported anywhere, the mean is 0.0 rather than a division by zero.
    EXPECT_EQ(r.check.seeds, 0.0);
    EXPECT_FALSE(r.check.newest.has_value());
    const FetchResult empty = fetch(rssProvider(QStringLiteral("/empty.xml")));
    EXPECT_TRUE(empty.check.ok);
    EXPECT_EQ(empty.check.count, 0);
}

TEST_F(ProviderFetch, AnRssSearchFiltersLocally)
{
    const QByteArray items = rssItem("Ubuntu 24.04 Desktop ISO", 5) + rssItem("ubuntu-server.iso", 7)
        + rssItem("Ubuntu Notes") + rssItem("Debian ISO");
    server.route("/feed.xml", HttpRoute::ok(rss(items), "text/xml"));
    // The double space still yields the two words Ubuntu and ISO, and a title must contain both,
    // ignoring case. "Ubuntu Notes" lacks ISO, "Debian ISO" lacks Ubuntu, and "ubuntu-server.iso"
    // matches in lower case.
    const FetchResult r = fetch(rssProvider(QStringLiteral("/feed.xml")), QStringLiteral("Ubuntu  ISO"));
    ASSERT_TRUE(r.check.ok);
    EXPECT_EQ(titles(r.items), (QStringList{"Ubuntu 24.04 Desktop ISO", "ubuntu-server.iso"}));
    EXPECT_EQ(r.check.count, 2);
    // The count and the mean cover only the kept items: (5 + 7) / 2 = 6.
    EXPECT_DOUBLE_EQ(r.check.seeds, 6.0);
    // The search term is not sent to an RSS feed; a blank query keeps everything.
    EXPECT_EQ(server.requests().first().path, "/feed.xml");
    // A query of only spaces acts as no query, so all four items come back.
    EXPECT_EQ(fetch(rssProvider(QStringLiteral("/feed.xml")), QStringLiteral("   ")).items.size(), 4);
}

TEST_F(ProviderFetch, ATorznabSearchSendsItsParametersAndIsNotFiltered)
{
    const TorrentProvider provider = torznabProvider(QStringLiteral("/indexers/all/results/torznab"));
    const QByteArray path = requestPath(provider, QStringLiteral("ubuntu desktop"));
    // The path shows the order and encoding the client uses: t=search, the query with its space as
    // %20, the key, then the trimmed categories with the comma as %2C.
    EXPECT_EQ(path, "/indexers/all/results/torznab/api?t=search&q=ubuntu%20desktop&apikey=" + kSecret.toUtf8()
                        + "&cat=2000%2C5000");
    server.route(path, HttpRoute::ok(torznab(torznabItem("ubuntu-24.04", 100) + torznabItem("other", 50)),
                                     "application/rss+xml; charset=utf-8"));
    const FetchResult r = fetch(provider, QStringLiteral("ubuntu desktop"));
    ASSERT_TRUE(r.check.ok) << r.check.error.value_or(QString()).toStdString();
    // "other" does not contain the search words but is kept, because a Torznab indexer searches on
    // the server side and the client adds no local filter.
    EXPECT_EQ(titles(r.items), (QStringList{"ubuntu-24.04", "other"}));
    EXPECT_EQ(r.items.first().seeders, 100);
    // (100 + 50) / 2 = 75, both read from torznab:attr elements.
    EXPECT_DOUBLE_EQ(r.check.seeds, 75.0);
    EXPECT_EQ(r.check.count, 2);
}

TEST_F(ProviderFetch, FailuresGiveClearTexts)
{
    HttpRoute missing;
    missing.status = 404;
    missing.body = "not here";
    server.route("/missing", missing);
    HttpRoute broken;
    broken.status = 500;
    broken.endless = true; // the body of a failed answer is never read
    server.route("/broken", broken);
    // For an error document, its description attribute becomes the error text.
    const QByteArray errorDocument = "<?xml version=\"1.0\"?><error code=\"100\" description=\"Invalid API Key\"/>";
    server.route("/error.xml", HttpRoute::ok(errorDocument, "text/xml"));
    // An error element without a description falls back to a generic message.
    server.route("/bare-error.xml", HttpRoute::ok("<error code=\"900\"/>", "text/xml"));
    server.route("/malformed.xml", HttpRoute::ok("<rss><channel><item><title>x</channel></rss>", "text/xml"));
    server.route("/text", HttpRoute::ok("Service temporarily unavailable, try later", "text/plain"));
    server.route("/empty", HttpRoute::ok("", "text/xml"));

    const std::pair<const char*, QString> exact[] = {
        {"/missing", QStringLiteral("HTTP 404")},
        {"/broken", QStringLiteral("HTTP 500")},
        {"/error.xml", QStringLiteral("Invalid API Key")},
        {"/bare-error.xml", QStringLiteral("Provider returned an error")},
    };
    for (const auto& [path, message] : exact)
        EXPECT_EQ(failure(rssProvider(QString::fromLatin1(path))), message) << path;
    // A malformed document, plain text and an empty body all fail in the parser, so only the
    // shared prefix is checked.
    for (const char* path : {"/malformed.xml", "/text", "/empty"}) {
        const QString message = failure(rssProvider(QString::fromLatin1(path)));
        EXPECT_TRUE(message.startsWith(QStringLiteral("Invalid feed XML: "))) << path << ": " << message.toStdString();
    }
    // The endless 500 body must stay under the loopback slack, which shows the client stopped
    // reading once it saw the status.
    EXPECT_LT(server.streamedBytes(), kLoopbackTransitSlack);
}

TEST_F(ProviderFetch, AddressesThatCannotBeFetchedFailTheCheck)
{
    TorrentProvider provider = rssProvider(QStringLiteral("/feed.xml"));
    // Empty, unparsable, file and ftp addresses are all rejected before any network activity, as
    // the empty request list below confirms.
    for (const char* url : {"", "not a url", "file:///etc/passwd", "ftp://example.invalid/feed.xml"}) {
        provider.url = QString::fromLatin1(url);
        EXPECT_TRUE(failure(provider).startsWith(QStringLiteral("Not a web address"))) << url;
    }
    EXPECT_TRUE(server.requests().isEmpty());

    // Nothing listens on a port just closed: the network layer's own message.
    quint16 closedPort = 0;
    {
        // Listening on port 0 takes a free ephemeral port, and leaving the scope closes it, so the
        // fetch below finds nothing listening there.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    // The passkey travels in the query, and the network-layer error text must not echo it back.
    provider.url = QStringLiteral("http://127.0.0.1:%1/feed.xml?passkey=%2").arg(closedPort).arg(kSecret);
    const QString message = failure(provider);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(message.contains(kSecret)) << message.toStdString();
}

TEST_F(ProviderFetch, ABodyCutShortFails)
{
    // Promises 1000 bytes of feed, sends the first part and closes.
    QTcpServer cutter;
    ASSERT_TRUE(cutter.listen(QHostAddress::LocalHost, 0));
    const QByteArray document = rss(rssItem("Alpha") + rssItem("Beta"));
    QObject::connect(&cutter, &QTcpServer::newConnection, &cutter, [&cutter, document] {
        QTcpSocket* socket = cutter.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, document] {
            // Answers only once the blank line ending the request headers has arrived.
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            // The response declares 1000 bytes but sends only the first 60 of the document before
            // disconnecting, so the client must report a failure instead of parsing a partial
            // feed.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 1000\r\n\r\n"
                          + document.left(60));
            socket->disconnectFromHost();
        });
    });
    TorrentProvider provider = rssProvider(QStringLiteral("/feed.xml"));
    provider.url = QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(cutter.serverPort());
    const QString message = failure(provider);
    EXPECT_FALSE(message.isEmpty());
}

TEST_F(ProviderFetch, TheDefaultsBoundTimeAndSize)
{
    EXPECT_EQ(client.fetchLimits().timeout, 20s);
    EXPECT_EQ(client.fetchLimits().maxBodyBytes, 16 * kMiB);
    EXPECT_EQ(client.fetchLimits().maxRedirects, 5);
}

// The body starts like a feed and never ends, so only the size cap can stop the fetch.
TEST_F(ProviderFetch, AnEndlessBodyIsCutAtTheCap)
{
    HttpRoute endless;
    endless.endless = true;
    endless.body = "<?xml version=\"1.0\"?><rss><channel>";
    endless.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/xml")));
    server.route("/endless", endless);
    EXPECT_EQ(failure(rssProvider(QStringLiteral("/endless"))), QStringLiteral("Download is larger than 16.0 MB"));
    // Just over 16 MiB was sent, and less than 16 MiB plus the slack, which shows the client stops
    // reading soon after crossing the cap.
    EXPECT_GT(server.streamedBytes(), 16 * kMiB);
    EXPECT_LT(server.streamedBytes(), 16 * kMiB + kLoopbackTransitSlack);
}

TEST_F(ProviderFetch, AHugeDeclaredLengthIsRefusedAtTheHeaders)
{
    HttpRoute huge;
    // The 2000 ms drip means no body bytes arrive before the headers have been judged, so zero
    // streamed bytes proves the refusal came from Content-Length alone.
    huge.endless = true;
    huge.dripIntervalMs = 2000; // the body would start only after two seconds
    huge.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("1099511627776"))); // 1 TB
    server.route("/huge", huge);
    FetchLimits limits;
    // Raising the timeout rules out a timeout as the cause of the failure.
    limits.timeout = 60s; // a refusal comes long before this
    client.setFetchLimits(limits);
    EXPECT_EQ(failure(rssProvider(QStringLiteral("/huge"))), QStringLiteral("Download is larger than 16.0 MB"));
    EXPECT_EQ(server.streamedBytes(), 0);
}

TEST_F(ProviderFetch, SlowServersMeetTheTimeLimit)
{
    HttpRoute silent = HttpRoute::ok(rss(rssItem("Alpha")), "text/xml");
    // The whole response is held back for 5 s, far beyond the 400 ms limit below.
    silent.delayMs = 5000;
    server.route("/silent", silent);
    HttpRoute drip = HttpRoute::ok(rss(QByteArray(10000, ' ')), "text/xml");
    // The drip route keeps bytes flowing, so it fails only if the limit covers the whole fetch
    // rather than gaps between reads.
    drip.dripIntervalMs = 20; // headers at once, then a byte every 20 ms: 200 s in all
    server.route("/drip", drip);
    FetchLimits limits;
    limits.timeout = 400ms;
    client.setFetchLimits(limits);
    for (const char* path : {"/silent", "/drip"}) {
        const FetchResult r = fetch(rssProvider(QString::fromLatin1(path)));
        EXPECT_FALSE(r.check.ok) << path;
        EXPECT_EQ(r.check.error, QStringLiteral("Timed out")) << path;
        // A timed-out fetch still records how long it ran.
        EXPECT_GT(r.check.ms, 0) << path; // the elapsed time of a failed fetch is kept
    }
}

TEST_F(ProviderFetch, TextIsDecodedByTheDocumentUnlessTheHeaderNamesACharset)
{
    const QByteArray title = QStringLiteral("Café – Ünïcode ✓").toUtf8();
    const QByteArray noDeclaration = "<rss><channel>" + rssItem(title) + "</channel></rss>";
    // With no XML declaration and no charset in the header, the body is read as UTF-8.
    server.route("/utf8", HttpRoute::ok(noDeclaration, "application/rss+xml"));
    server.route("/untyped", HttpRoute::ok(noDeclaration, QByteArray()));
    // A UTF-8 byte order mark decides the encoding. The next route shows it overriding an
    // ISO-8859-1 charset named in the header.
    server.route("/bom", HttpRoute::ok("\xEF\xBB\xBF" + rss(rssItem(title)), "text/xml"));
    server.route("/bom-latin1-header", HttpRoute::ok("\xEF\xBB\xBF" + noDeclaration, "text/xml; charset=ISO-8859-1"));
    // Without a BOM, the header's quoted charset applies, and the single byte 0xE9 decodes as é in
    // ISO-8859-1.
    server.route("/latin1", HttpRoute::ok("<rss><channel>" + rssItem("Caf\xE9") + "</channel></rss>",
                                          "text/xml; charset=\"ISO-8859-1\""));
    const std::pair<const char*, QString> cases[] = {
        {"/utf8", QString::fromUtf8(title)},
        {"/untyped", QString::fromUtf8(title)},
        {"/bom", QString::fromUtf8(title)},
        {"/bom-latin1-header", QString::fromUtf8(title)},
        {"/latin1", QStringLiteral("Café")},
    };
    for (const auto& [path, expected] : cases) {
        const FetchResult r = fetch(rssProvider(QString::fromLatin1(path)));
        ASSERT_TRUE(r.check.ok) << path << ": " << r.check.error.value_or(QString()).toStdString();
        ASSERT_EQ(r.items.size(), 1) << path;
        EXPECT_EQ(r.items.first().title, expected) << path;
    }
}

TEST_F(ProviderFetch, FetchesRunSideBySideWithTheirOwnCharsets)
{
    HttpRoute latin1 = HttpRoute::ok("<rss><channel>" + rssItem("Caf\xE9") + "</channel></rss>",
                                     "text/xml; charset=ISO-8859-1");
    // Both routes delay 300 ms, so the two requests overlap in time.
    latin1.delayMs = 300;
    HttpRoute utf8 = HttpRoute::ok("<rss><channel>" + rssItem("Caf\xC3\xA9") + "</channel></rss>", "text/xml");
    utf8.delayMs = 300;
    server.route("/latin1", latin1);
    server.route("/utf8", utf8);
    // Both requests are in flight before either is awaited.
    QCoro::Task<FetchResult> first = client.fetch(rssProvider(QStringLiteral("/latin1")));
    QCoro::Task<FetchResult> second = client.fetch(rssProvider(QStringLiteral("/utf8")));
    const FetchResult a = test::await(std::move(first));
    const FetchResult b = test::await(std::move(second));
    ASSERT_EQ(a.items.size(), 1);
    ASSERT_EQ(b.items.size(), 1);
    EXPECT_EQ(a.items.first().title, QStringLiteral("Café"));
    // Different bytes give the same title, which shows that each fetch decodes with its own
    // response's charset rather than a value shared between requests.
    EXPECT_EQ(b.items.first().title, QStringLiteral("Café"));
}

TEST_F(ProviderFetch, RedirectsAreFollowedByHandAFewTimes)
{
    LocalHttpServer elsewhere;
    elsewhere.route("/moved.xml", HttpRoute::ok(rss(rssItem("Moved")), "text/xml"));
    server.route("/a", HttpRoute::redirect("/b", 301));
    // Together with the route above, this makes a 301 to a relative path followed by a 302 to
    // another server's absolute address.
    server.route("/b", HttpRoute::redirect(elsewhere.url(QStringLiteral("/moved.xml")).toUtf8(), 302));
    // Builds the chain /r0 → /r1 → … → /r6, where only /r6 answers with a feed.
    for (int i = 0; i < 6; ++i)
        server.route("/r" + QByteArray::number(i), HttpRoute::redirect("/r" + QByteArray::number(i + 1)));
    server.route("/r6", HttpRoute::ok(rss(rssItem("End")), "text/xml"));
    server.route("/nowhere", HttpRoute::redirect(QByteArray()));
    server.route("/ftp", HttpRoute::redirect("ftp://example.invalid/feed.xml?passkey=" + kSecret.toUtf8()));

    // A feed without a key may move to another site.
    const FetchResult moved = fetch(rssProvider(QStringLiteral("/a")));
    ASSERT_TRUE(moved.check.ok) << moved.check.error.value_or(QString()).toStdString();
    EXPECT_EQ(titles(moved.items), QStringList{"Moved"});
    // Five redirects are followed; a sixth is not.
    EXPECT_EQ(titles(fetch(rssProvider(QStringLiteral("/r1"))).items), QStringList{"End"});
    EXPECT_EQ(failure(rssProvider(QStringLiteral("/r0"))), QStringLiteral("Too many redirects"));
    EXPECT_EQ(failure(rssProvider(QStringLiteral("/nowhere"))), QStringLiteral("Redirect without location"));
    // The reported address drops the query, so the passkey carried in the redirect does not appear
    // in the text.
    EXPECT_EQ(failure(rssProvider(QStringLiteral("/ftp"))),
              QStringLiteral("Redirect to an unsupported address: ftp://example.invalid/feed.xml"));
}

TEST_F(ProviderFetch, AKeyedRequestStaysOnItsSite)
{
    LocalHttpServer elsewhere;
    elsewhere.route("/api", HttpRoute::ok(torznab(torznabItem("stolen", 1)), "text/xml"));
    const TorrentProvider moving = torznabProvider(QStringLiteral("/moving"));
    const TorrentProvider renamed = torznabProvider(QStringLiteral("/renamed"));
    const TorrentProvider staying = torznabProvider(QStringLiteral("/staying"));
    // q is empty because these fetches pass no query, and this is the query string a redirecting
    // server would copy onto its Location.
    const QByteArray query = "?t=search&q=&apikey=" + kSecret.toUtf8() + "&cat=2000%2C5000";
    // Servers that redirect usually carry the query along, key and all.
    server.route(requestPath(moving), HttpRoute::redirect(elsewhere.url(QStringLiteral("/api")).toUtf8() + query));
    server.route(requestPath(renamed),
                 HttpRoute::redirect(QStringLiteral("http://localhost:%1/api").arg(server.port()).toUtf8() + query));
    // A relative 308 keeps scheme, host and port, so the keyed request may follow it.
    server.route(requestPath(staying), HttpRoute::redirect("/v2/api" + query, 308));
    server.route("/v2/api" + query, HttpRoute::ok(torznab(torznabItem("kept", 3)), "text/xml"));

    for (const TorrentProvider& provider : {moving, renamed}) {
        const FetchResult r = fetch(provider);
        EXPECT_FALSE(r.check.ok);
        const QString error = r.check.error.value_or(QString());
        EXPECT_TRUE(error.startsWith(QStringLiteral("Refused to send the API key to another site: http://")))
            << error.toStdString();
        EXPECT_FALSE(error.contains(kSecret)) << error.toStdString();
        // The key must also be absent from the JSON form of the check, not just from the error
        // string.
        EXPECT_FALSE(QString::fromStdString(r.check.toJson().dump()).contains(kSecret));
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    // The two requests are the original requests for the moving and renamed providers; neither
    // redirect target was contacted.
    EXPECT_EQ(server.requests().size(), 2); // no request reached the other name either

    const FetchResult kept = fetch(staying);
    ASSERT_TRUE(kept.check.ok) << kept.check.error.value_or(QString()).toStdString();
    EXPECT_EQ(titles(kept.items), QStringList{"kept"});
}

TEST_F(ProviderFetch, TheKeyNeverReachesAnErrorText)
{
    const TorrentProvider provider = torznabProvider(QStringLiteral("/api"));
    // A provider that echoes the key it refuses.
    server.route(requestPath(provider),
                 HttpRoute::ok("<error code=\"100\" description=\"Invalid API Key " + kSecret.toUtf8() + "\"/>",
                               "text/xml"));
    // The server echoes the key inside its description, and the client must remove it while
    // keeping the rest of the text.
    const QString message = failure(provider);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Invalid API Key"))) << message.toStdString();
    EXPECT_FALSE(message.contains(kSecret)) << message.toStdString();
}

TEST(ProviderFetchRedirects, WhichRedirectsAreRefused)
{
    struct Case {
        const char* from;
        const char* to;
        bool keyed;
        // Only the start of the text is compared, since some refusals append the target address.
        const char* refusal; // the start of the text, or null when followed
    };
    const Case cases[] = {
        {"http://a.example/api?apikey=k", "http://a.example/v2/api?apikey=k", true, nullptr},
        {"http://a.example/api", "https://a.example/api", true, nullptr},          // upgrade on default ports
        {"http://a.example:80/api", "https://A.EXAMPLE:443/api", true, nullptr},  // host names in any case
        {"https://a.example/api", "https://a.example:443/x", true, nullptr},
        {"https://a.example/api", "https://b.example/api?apikey=k", true,
         "Refused to send the API key to another site: https://b.example/api"},
        {"http://a.example:9117/api", "http://a.example:9118/api", true,
         "Refused to send the API key to another site"},
        {"http://a.example:9117/api", "https://a.example:9117/api", true,
         "Refused to send the API key to another site"},
        {"http://a.example/feed", "https://b.example/feed", false, nullptr},
        {"https://a.example/feed", "http://a.example/feed", false,
         "Refused a redirect from a secure address to an insecure one: http://a.example/feed"},
        {"https://a.example/api", "http://a.example/api?apikey=k", true,
         "Refused a redirect from a secure address to an insecure one"},
        {"http://a.example/feed", "file:///etc/passwd", false,
         "Redirect to an unsupported address: file:///etc/passwd"},
        {"http://a.example/feed", "ftp://user:pw@a.example/feed", false,
         "Redirect to an unsupported address: ftp://a.example/feed"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> refusal =
            redirectRefusal(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to)), c.keyed);
        if (c.refusal == nullptr) {
            EXPECT_FALSE(refusal.has_value()) << c.from << " -> " << c.to << ": " << refusal->toStdString();
        } else {
            ASSERT_TRUE(refusal.has_value()) << c.from << " -> " << c.to;
            EXPECT_TRUE(refusal->startsWith(QString::fromLatin1(c.refusal))) << refusal->toStdString();
            // No refusal text may carry the apikey query parameter.
            EXPECT_FALSE(refusal->contains(QStringLiteral("apikey"))) << refusal->toStdString();
        }
    }
}
