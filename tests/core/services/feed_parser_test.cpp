/*
 * Checks FeedParser on RSS 2.0, RSS 1.0, Atom and Torznab feeds, on broken and error documents, on
 * charsets and on single entry elements, plus its date reader and charsetOfContentType. Fixture
 * documents are loaded from a feeds folder, small ones are built by rssItem and single, and each
 * result is compared with FeedItems built by item, which carry the same provider id and name that
 * parse stamps on what it returns. Failures are read through failure, which turns a
 * FeedFormatError into its message so expected texts compare directly. The expected values pin
 * down which element wins when several give one field, which entries are skipped, and how sizes,
 * peer counts and dates are derived.
 */
#include "services/feed_parser.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace hl {

// Readable failures for items and dates.
void PrintTo(const FeedItem& item, std::ostream* os)
{
    *os << "FeedItem{title=\"" << item.title.toStdString() << "\", link=\"" << item.link.toStdString()
        << "\", magnet=\"" << item.magnet.toStdString() << "\", infoHash=\"" << item.infoHash.toStdString()
        << "\", size=" << item.size << ", seeders=" << item.seeders << ", leechers=" << item.leechers
        << ", published=" << (item.published ? item.published->toString(Qt::ISODate).toStdString() : "none")
        << ", category=\"" << item.category.toStdString() << "\", details=\"" << item.detailsUrl.toStdString()
        << "\"}";
}

namespace {

constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;
const QString kProviderId = QStringLiteral("p1");
const QString kProviderName = QStringLiteral("Example");

QString fixturePath(const QString& name)
{
    // When HARBORLINE_FIXTURES is set it names the fixtures root; otherwise the root is found
    // relative to this source file, two folders up from its own.
    QString root = qEnvironmentVariable("HARBORLINE_FIXTURES");
    if (root.isEmpty())
        root = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../../fixtures");
    return QDir(root).filePath(QStringLiteral("feeds/") + name);
}

QByteArray fixture(const QString& name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing fixture is a non-fatal failure; the empty document returned lets the test go
        // on and fail on its expectations too.
        ADD_FAILURE() << "missing fixture " << name.toStdString();
        return {};
    }
    return file.readAll();
}

QList<FeedItem> parse(const QByteArray& document, QByteArrayView charset = {})
{
    return FeedParser::parse(document, kProviderId, kProviderName, charset);
}

// The error text of a parse that must fail.
QString failure(const QByteArray& document)
{
    try {
        const QList<FeedItem> items = parse(document);
        // A parse that does not throw yields a marker text with the item count, so a comparison
        // with an expected message fails with a readable value.
        return QStringLiteral("(no failure: %1 items)").arg(items.size());
    } catch (const FeedFormatError& e) {
        return e.message();
    }
}

QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

QDateTime local(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

FeedItem item(QString title, QString link, QString magnet = {})
{
    FeedItem result;
    // The provider fields match what parse passes in, so an expected item equals a parsed one when
    // all other fields agree.
    result.providerId = kProviderId;
    result.providerName = kProviderName;
    result.title = std::move(title);
    result.link = std::move(link);
    result.magnet = std::move(magnet);
    return result;
}

// One RSS item holding the given child elements.
QByteArray rssItem(const QByteArray& children)
{
    // The torznab prefix is declared here so that torznab:attr children inside the item are
    // well-formed.
    return "<rss version=\"2.0\" xmlns:torznab=\"http://torznab.com/schemas/2015/feed\"><channel><item>" + children
           + "</item></channel></rss>";
}

TEST(FeedParserFixtures, Rss2TakesEnclosuresSizesAndCounts)
{
    const QList<FeedItem> items = parse(fixture(QStringLiteral("rss2_enclosures.xml")));

    FeedItem ubuntu = item("Ubuntu 24.04 Desktop amd64", "https://linux.example.org/download/1.torrent");
    // 1.4 × 1073741824 = 1503238553.6, kept as 1503238554.
    ubuntu.size = 1503238554; // the size element after the enclosure wins: 1.4 GB
    ubuntu.seeders = 120;
    ubuntu.leechers = 8;
    ubuntu.published = utc(2024, 3, 5, 13, 30);
    ubuntu.category = "Linux";
    ubuntu.detailsUrl = "https://linux.example.org/details/1";

    FeedItem debian = item("Debian 12.5 netinst", "https://linux.example.org/download/2.torrent");
    debian.size = 658505728; // the enclosure's length comes too late
    debian.seeders = 12;
    debian.leechers = 18; // 30 peers less 12 seeders
    debian.published = local(2024, 3, 6, 8, 15); // after an unreadable pubDate
    debian.detailsUrl = "https://linux.example.org/details/2#comments";

    FeedItem fedora = item("Fedora 40 Workstation", "",
                           "magnet:?xt=urn:btih:0123456789ABCDEF0123456789ABCDEF01234567&dn=Fedora+40");
    // The hash comes from the magnet and is lowercased, while the magnet keeps its capitals.
    fedora.infoHash = "0123456789abcdef0123456789abcdef01234567";
    // 2.1 × 1073741824 = 2254857830.4 becomes 2254857830 while the .6 above rounded up, so sizes
    // round to the nearest byte.
    fedora.size = 2254857830; // "2.1 GB" with a no-break space

    FeedItem arch = item("Arch Linux 2024.03.01", "https://linux.example.org/details/4",
                         "magnet:?xt=urn:btih:MFRGGZDFMZTWQ2LKNNWG23TPOBYXE43U&dn=arch");
    arch.infoHash = "abcdefabcdefabcdefabcdefabcdefabcdefabcd"; // the element, not the magnet's
    arch.size = 905969664;

    FeedItem mint = item("Linux Mint 21.3 Cinnamon", "https://linux.example.org/details/7",
                         "magnet:?xt=urn:btih:fedcba9876543210fedcba9876543210fedcba98");
    mint.infoHash = "fedcba9876543210fedcba9876543210fedcba98";

    // The item without a download and the one with a blank title are skipped.
    const QList<FeedItem> expected{ubuntu, debian, fedora, arch, mint};
    // Asserting the count first stops the test before indexing past either list.
    ASSERT_EQ(items.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items.at(i), expected.at(i));
        // Each item parsed from this one feed has an empty alsoOn list.
        EXPECT_TRUE(items.at(i).alsoOn.isEmpty());
    }
}

TEST(FeedParserFixtures, Rss1ReadsItemsBesideTheChannel)
{
    const QList<FeedItem> items = parse(fixture(QStringLiteral("rss1_rdf.xml")));

    FeedItem freebsd = item("FreeBSD 14.0 amd64 DVD", "https://bsd.example.net/torrents/freebsd-14.0.torrent");
    // Only title, link and date are set on these two items; every other field stays at its
    // default.
    freebsd.published = utc(2023, 11, 20, 9, 0);
    FeedItem openbsd = item("OpenBSD 7.4 install74.iso", "https://bsd.example.net/torrents/openbsd-7.4.torrent");
    openbsd.published = utc(2023, 10, 16, 10, 30);
    EXPECT_EQ(items, (QList<FeedItem>{freebsd, openbsd}));
}

TEST(FeedParserFixtures, AtomReadsTheFeedsOwnEntries)
{
    const QList<FeedItem> items = parse(fixture(QStringLiteral("atom.xml")));

    FeedItem bunny = item("Big Buck Bunny 1080p", "https://media.example.com/get/bbb.torrent");
    bunny.published = utc(2024, 3, 7, 9, 30); // updated comes before published
    bunny.category = "Animation"; // the first category has no text
    bunny.detailsUrl = "https://media.example.com/items/bbb";

    // An entry with only a magnet gets an empty link.
    FeedItem sintel = item("Sintel 4K", "", "magnet:?xt=urn:btih:08ada5a7a6183aae1e09d831df6748d566095a10&dn=Sintel");
    sintel.infoHash = "08ada5a7a6183aae1e09d831df6748d566095a10";
    sintel.published = utc(2024, 3, 5, 19, 0);

    // The entry inside <source> is not the feed's; the one with an empty href has no download.
    EXPECT_EQ(items, (QList<FeedItem>{bunny, sintel}));
}

TEST(FeedParserFixtures, TorznabReadsItsAttributes)
{
    const QList<FeedItem> items = parse(fixture(QStringLiteral("torznab.xml")));

    FeedItem ubuntu = item("ubuntu-24.04-desktop-amd64.iso",
                           "http://127.0.0.1:9117/dl/linuxtracker/?jackett_apikey=KEY&path=abc&file=ubuntu",
                           "magnet:?xt=urn:btih:3F9AAC158C7DE8DFCAB171EA58A17AABDF7FBC93&dn=ubuntu");
    ubuntu.infoHash = "3f9aac158c7de8dfcab171ea58a17aabdf7fbc93";
    ubuntu.size = 6114656256;
    ubuntu.seeders = 5;
    ubuntu.leechers = 7; // 12 peers less 5 seeders
    ubuntu.published = utc(2024, 4, 25, 15, 2, 11);
    // The category is the numeric attribute kept as text.
    ubuntu.category = "4000";
    ubuntu.detailsUrl = "http://127.0.0.1:9117/details/1001";

    FeedItem kubuntu = item("kubuntu-24.04-desktop-amd64.iso", "http://127.0.0.1:9117/dl/linuxtracker/?path=def");
    kubuntu.size = 4300000000; // the size attribute replaces the element's
    kubuntu.seeders = 5;
    kubuntu.leechers = 0; // 3 peers less 5 seeders, not below 0
    kubuntu.published = utc(2024, 4, 25, 18, 30); // 16:00 at -0230
    kubuntu.detailsUrl = "http://127.0.0.1:9117/details/1002";

    FeedItem xubuntu = item("xubuntu-24.04-minimal.iso", "http://127.0.0.1:9117/dl/other/?path=ghi",
                            "magnet:?xt=urn:btih:MFRGGZDFMZTWQ2LKNNWG23TPOBYXE43U");
    // A 32-character hash is lowercased the same way as a 40-character one.
    xubuntu.infoHash = "mfrggzdfmztwq2lknnwg23tpobyxe43u";
    xubuntu.leechers = 4; // given, so peers do not count; "2.5 GB" is no size attribute

    EXPECT_EQ(items, (QList<FeedItem>{ubuntu, kubuntu, xubuntu}));
}

TEST(FeedParserFixtures, ErrorRepliesFailWithTheirDescription)
{
    EXPECT_EQ(failure(fixture(QStringLiteral("torznab_error.xml"))), "Invalid API Key");
    // An error element with no description, or an empty one, falls back to a fixed message; a
    // namespace prefix and a capital E are accepted too.
    EXPECT_EQ(failure("<error code=\"100\"/>"), "Provider returned an error");
    EXPECT_EQ(failure("<t:Error xmlns:t=\"urn:x\" description=\"\"/>"), "Provider returned an error");
}

TEST(FeedParserFixtures, BrokenDocumentsFailWithTheReadersMessage)
{
    // The Torznab fixture is cut at half its size and again just before its closing channel, so
    // both cuts leave elements open.
    const QByteArray torznab = fixture(QStringLiteral("torznab.xml"));
    const QByteArray unicode = fixture(QStringLiteral("utf8_no_declaration.xml"));
    // Adding one to the index keeps only the first of the two searched bytes, so the cut falls
    // inside a character.
    const qsizetype insideTheE = unicode.indexOf("\xC3\xA9") + 1;
    struct Case {
        const char* name;
        QByteArray document;
    };
    // Each case must fail with the reader's prefix and some further text: malformed or cut
    // documents, non-XML replies, an empty body, a lone declaration, trailing text after the root,
    // and entity expansion past a limit.
    const std::vector<Case> cases{
        {"mismatched tags", fixture(QStringLiteral("malformed.xml"))},
        {"cut off mid-stream", torznab.left(torznab.size() / 2)},
        {"cut off after the last item", torznab.left(torznab.lastIndexOf("</channel>"))},
        {"cut inside a character", unicode.left(insideTheE)},
        {"plain text", "Service temporarily unavailable"},
        {"JSON", "{\"error\": \"rate limited\"}"},
        {"HTML", "<html><body><p>Bad gateway<br></body></html>"},
        {"empty", ""},
        {"only a declaration", "<?xml version=\"1.0\"?>"},
        {"text after the root", "<rss><channel/></rss>trailing"},
        {"entity expansion past the limit", fixture(QStringLiteral("entity_expansion.xml"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = failure(c.document);
        EXPECT_TRUE(message.startsWith("Invalid feed XML: ")) << message.toStdString();
        EXPECT_GT(message.size(), QStringLiteral("Invalid feed XML: ").size());
    }
}

TEST(FeedParserFixtures, DoctypeFeedsParseWithHtmlEntities)
{
    const QList<FeedItem> items = parse(fixture(QStringLiteral("doctype.xml")));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().title, QString::fromUtf8("Café\u00A0Jazz \u2013 Live & Rare &unknownthing;"));
    EXPECT_EQ(items.first().link, "http://old.example.com/get/cafe.torrent");

    // Without a DOCTYPE the same entities are just as welcome.
    const QList<FeedItem> bare = parse(rssItem("<title>A&nbsp;&hellip;&nosuch;</title><link>http://x/1</link>"));
    ASSERT_EQ(bare.size(), 1);
    EXPECT_EQ(bare.first().title, QString::fromUtf8("A\u00A0\u2026&nosuch;"));
}

TEST(FeedParserFixtures, ExternalEntitiesAreNeverExpanded)
{
    const QList<FeedItem> items = parse(fixture(QStringLiteral("doctype_external_entity.xml")));
    ASSERT_EQ(items.size(), 1);
    // The internal entity expands; the file and the URL are never read.
    EXPECT_EQ(items.first().title, "Release from Example Site[][]");
}

TEST(FeedParserCharset, TheDocumentDecidesByDefault)
{
    const QString expected = QString::fromUtf8("Café Crème – Größe 日本語");
    // With no declaration, and with a byte-order mark, the document is read as UTF-8.
    const std::vector<QString> names{"utf8_no_declaration.xml", "utf8_bom.xml"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QList<FeedItem> items = parse(fixture(name));
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items.first().title, expected);
    }
    // A declared Latin-1 encoding is honoured when no charset is passed.
    const QList<FeedItem> latin = parse(fixture(QStringLiteral("latin1_declared.xml")));
    ASSERT_EQ(latin.size(), 1);
    EXPECT_EQ(latin.first().title, QString::fromUtf8("Café Crème - Größe"));
}

TEST(FeedParserCharset, TheContentTypeCharsetWinsOverTheDeclaration)
{
    const QByteArray latin = fixture(QStringLiteral("latin1_declared.xml"));
    // Cutting at <rss drops the declaration, so only the passed charset names the encoding.
    const QByteArray latinUndeclared = latin.mid(latin.indexOf("<rss"));
    const QByteArray utf8 = fixture(QStringLiteral("utf8_no_declaration.xml"));
    const QByteArray utf8TitleBytes =
        utf8.mid(utf8.indexOf("<title>") + 7, utf8.indexOf("</title>") - utf8.indexOf("<title>") - 7);
    const QByteArray utf8MisDeclared = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + utf8;
    const QString latinTitle = QString::fromUtf8("Café Crème - Größe");
    const QString utf8Title = QString::fromUtf8("Café Crème – Größe 日本語");
    struct Case {
        const char* name;
        QByteArray document;
        QByteArray charset;
        QString title;
    };
    // Precedence shown by the cases: a byte-order mark first, then a known charset from the
    // server, then the document's declaration; an unknown charset is ignored, and UTF-8 bytes
    // served as Latin-1 become one character per byte, as fromLatin1 gives.
    const std::vector<Case> cases{
        {"Latin-1 named only by the server", latinUndeclared, "ISO-8859-1", latinTitle},
        {"UTF-8 declared wrongly in the document", utf8MisDeclared, "utf-8", utf8Title},
        {"UTF-8 served as Latin-1", utf8, "iso-8859-1", QString::fromLatin1(utf8TitleBytes)},
        {"a byte-order mark beats the server", fixture(QStringLiteral("utf8_bom.xml")), "ISO-8859-1", utf8Title},
        {"an unknown charset leaves it to the declaration", latin, "x-no-such-charset", latinTitle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<FeedItem> items = parse(c.document, c.charset);
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items.first().title, c.title);
    }
}

TEST(FeedParserCharset, DecodedTextIgnoresItsDeclaration)
{
    const QString text = QString::fromUtf8("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") + QString::fromUtf8(
                             "<rss><channel><item><title>Größe</title><link>http://x/1</link></item></channel></rss>");
    // parseText takes already decoded text, so the ISO-8859-1 declaration is not applied again to
    // Größe.
    const QList<FeedItem> items = FeedParser::parseText(text, kProviderId, kProviderName);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().title, QString::fromUtf8("Größe"));
}

TEST(FeedParserCharset, ReadsTheCharsetOfAContentType)
{
    // The parameter name matches in any case with spaces around =, quotes and trailing spaces are
    // stripped, and a type with no charset or a bare charset word gives an empty result.
    const std::vector<std::pair<QByteArray, QByteArray>> cases{
        {"application/rss+xml; charset=UTF-8", "UTF-8"},
        {"text/xml;charset=\"iso-8859-1\"", "iso-8859-1"},
        {"text/xml; format=flowed; Charset = utf-8 ", "utf-8"},
        {"text/xml", ""},
        {"text/xml; charset", ""},
        {"", ""},
    };
    for (const auto& [contentType, charset] : cases) {
        SCOPED_TRACE(contentType.toStdString());
        EXPECT_EQ(charsetOfContentType(contentType), charset);
    }
}

// One item made from the given children, or none when it is skipped.
std::optional<FeedItem> single(const QByteArray& children)
{
    const QList<FeedItem> items = parse(rssItem(children));
    // A fragment built for one item must never yield two.
    if (items.size() > 1)
        ADD_FAILURE() << "more than one item";
    return items.isEmpty() ? std::nullopt : std::optional<FeedItem>(items.first());
}

TEST(FeedParserEntry, LinksAndMagnets)
{
    struct Case {
        const char* children;
        const char* link;
        const char* magnet;
        const char* infoHash;
    };
    // Cases show: an href beats the link's text, the first plain link is kept, a bittorrent-typed
    // link or an enclosure beats a plain link in either order, a magnet goes to magnet and leaves
    // link empty, the btih hash is lowercased, a magnet with no hash gives none, and an infohash
    // attribute overrides the magnet's hash.
    const std::vector<Case> cases{
        {"<title>t</title><link href=\"http://a/1\">ignored</link>", "http://a/1", "", ""},
        {"<title>t</title><link>http://a/1</link><link>http://a/2</link>", "http://a/1", "", ""},
        {"<title>t</title><link>http://a/1</link><link type=\"application/x-bittorrent\" href=\"http://a/2\"/>",
         "http://a/2", "", ""},
        {"<title>t</title><link>http://a/1</link><enclosure url=\"http://a/2\"/>", "http://a/2", "", ""},
        {"<title>t</title><enclosure url=\"http://a/2\"/><link>http://a/1</link>", "http://a/2", "", ""},
        {"<title>t</title><link>magnet:?xt=urn:btih:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA</link>", "",
         "magnet:?xt=urn:btih:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {"<title>t</title><magnetURL>magnet:?xt=urn:BTIH:ABCDEFGHIJKLMNOPQRSTUVWXYZ234567</magnetURL>", "",
         "magnet:?xt=urn:BTIH:ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", "abcdefghijklmnopqrstuvwxyz234567"},
        {"<title>t</title><torznab:attr name=\"magneturl\" value=\"magnet:?dn=no-hash\"/>", "", "magnet:?dn=no-hash",
         ""},
        // The scheme in any case, like http(s).
        {"<title>t</title><link>MAGNET:?xt=urn:btih:CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC</link>", "",
         "MAGNET:?xt=urn:btih:CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC", "cccccccccccccccccccccccccccccccccccccccc"},
        {"<title>t</title><link>magnet:?xt=urn:btih:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA</link>"
         "<torznab:attr name=\"infohash\" value=\"BBBB\"/>",
         "", "magnet:?xt=urn:btih:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "bbbb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.children);
        const std::optional<FeedItem> result = single(c.children);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->link, c.link);
        EXPECT_EQ(result->magnet, c.magnet);
        EXPECT_EQ(result->infoHash, c.infoHash);
    }
}

TEST(FeedParserEntry, SkipsEntriesWithoutTitleOrDownload)
{
    // Skipped: no download at all, an empty enclosure url with only a guid, no title, a title of
    // only whitespace, and a link whose empty href hides its text.
    const std::vector<const char*> skipped{
        "<title>t</title>",
        "<title>t</title><guid>http://a/details</guid><enclosure url=\"\"/>",
        "<link>http://a/1</link>",
        "<title> \t\n </title><link>http://a/1</link>",
        "<title>t</title><link href=\"\">http://a/ignored</link>",
    };
    for (const char* children : skipped) {
        SCOPED_TRACE(children);
        EXPECT_FALSE(single(children));
    }
    // A later title replaces an earlier one, including an empty one.
    EXPECT_FALSE(single("<title>t</title><title/><link>http://a/1</link>"));
    EXPECT_EQ(single("<title/><title>second</title><link>http://a/1</link>")->title, "second");
}

TEST(FeedParserEntry, NumbersAndSizes)
{
    struct Case {
        const char* children;
        std::int64_t size;
        int seeders;
        int leechers;
    };
    // No size gives 0 and no count gives -1. The size element beats an enclosure length in either
    // order, a later contentLength replaces it, an unreadable size leaves the enclosure's, and a
    // size attribute with a unit is not read, so 12 stays. Leechers are peers less seeders,
    // floored at 0, or peers alone when seeders are unknown; a leechers value overrides peers, and
    // counts are trimmed of spaces.
    const std::vector<Case> cases{
        {"", 0, -1, -1},
        {"<enclosure url=\"http://a/1\" length=\"1000\"/><size>1.4 GB</size>", 1503238554, -1, -1},
        {"<size>1.4 GB</size><enclosure url=\"http://a/1\" length=\"1000\"/>", 1503238554, -1, -1},
        {"<size>5</size><contentLength>7</contentLength>", 7, -1, -1},
        {"<size>no size</size><enclosure url=\"http://a/1\" length=\"1000\"/>", 1000, -1, -1},
        {"<torznab:attr name=\"size\" value=\"12\"/><torznab:attr name=\"size\" value=\"1 GB\"/>", 12, -1, -1},
        {"<seeders> 9 </seeders><leechers>x</leechers>", 0, 9, -1},
        {"<torznab:attr name=\"seeders\" value=\"5\"/><torznab:attr name=\"peers\" value=\"12\"/>", 0, 5, 7},
        {"<torznab:attr name=\"seeders\" value=\"5\"/><torznab:attr name=\"peers\" value=\"3\"/>", 0, 5, 0},
        {"<peers>6</peers>", 0, -1, 6},
        {"<peers>6</peers><leechers>2</leechers>", 0, -1, 2},
        {"<torznab:attr name=\"leechers\"/><torznab:attr name=\"other\" value=\"3\"/>", 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.children);
        // Each fragment gets a title and link first, so no case is skipped.
        const std::optional<FeedItem> result = single(QByteArray("<title>t</title><link>http://a/0</link>") + c.children);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->size, c.size);
        EXPECT_EQ(result->seeders, c.seeders);
        EXPECT_EQ(result->leechers, c.leechers);
    }
}

TEST(FeedParserEntry, FirstDateCategoryAndDetailsWin)
{
    // The guid is no URL so comments wins for details, the unreadable pubDate gives way to updated
    // ahead of the later date, and the category attribute comes before the element.
    const std::optional<FeedItem> result = single(
        "<title>t</title><link>http://a/0</link>"
        "<guid>not-a-url</guid><comments>https://a/comments</comments><id>http://a/id</id>"
        "<pubDate>yesterday</pubDate><updated>2024-03-05T14:30:00Z</updated><date>2020-01-01T00:00:00Z</date>"
        "<torznab:attr name=\"category\" value=\"2000\"/><category>Movies</category>");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->detailsUrl, "https://a/comments");
    EXPECT_EQ(result->published, utc(2024, 3, 5, 14, 30));
    EXPECT_EQ(result->category, "2000");
    // Provider id and name come from the arguments to parse.
    EXPECT_EQ(result->providerId, kProviderId);
    EXPECT_EQ(result->providerName, kProviderName);
}

TEST(FeedParserDocument, FindsItemsAtAnyDepthInDocumentOrder)
{
    // Items are found nested inside other elements, and the name is matched with its case: ITEM is
    // not an item.
    const QList<FeedItem> items =
        parse("<rss><channel><item><title>a</title><link>http://a/1</link></item>"
              "<group><deeper><item><title>b</title><link>http://a/2</link></item></deeper></group>"
              "<ITEM><title>not an item</title><link>http://a/3</link></ITEM></channel></rss>");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).title, "a");
    EXPECT_EQ(items.at(1).title, "b");

    // A root named FEED in any case is Atom; its entries must be named exactly "entry".
    const QList<FeedItem> atom = parse("<FEED><entry><title>x</title><link href=\"http://a/1\"/></entry>"
                                       "<Entry><title>y</title><link href=\"http://a/2\"/></Entry></FEED>");
    ASSERT_EQ(atom.size(), 1);
    EXPECT_EQ(atom.first().title, "x");
}

TEST(FeedParserDocument, SurvivesDeepNestingAndLongTexts)
{
    constexpr int kDepth = 100000;
    // 100000 nested elements follow the link inside the item; the parse must still return the
    // item.
    const QByteArray deep = QByteArray("<x>").repeated(kDepth) + QByteArray("</x>").repeated(kDepth);
    // A 1 MiB title must come back at full length.
    const QByteArray longTitle(1 << 20, 'a');
    const QList<FeedItem> items = parse(rssItem("<title>" + longTitle + "</title><link>http://a/1</link>" + deep));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().title.size(), longTitle.size());
}

TEST(FeedParseDate, ReadsIsoAndRfc822Forms)
{
    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
    };
    // Offsets are subtracted to reach UTC: 23:59:59 at -0230 is 02:29:59 the next day, and 23:30
    // at -0100 on 31 Dec 2023 is 00:30 on 1 Jan 2024. ISO forms without a zone read as local time
    // while an RFC 822 form without one reads as UTC, two-digit years fall in 20xx, a three-digit
    // year stays, EST does not shift the time, and surrounding text and no-break spaces are
    // tolerated; a missing time, an impossible day, hour or month, or an unknown month fails.
    const std::vector<Case> cases{
        {"Tue, 05 Mar 2024 14:30:00 +0100", utc(2024, 3, 5, 13, 30)},
        {"5 March 24 9:07 GMT", utc(2024, 3, 5, 9, 7)},
        {"2024-03-05T14:30:00Z", utc(2024, 3, 5, 14, 30)},
        {"2024-03-05T14:30:00+01:00", utc(2024, 3, 5, 13, 30)},
        {"2024-03-05T14:30:00.250Z", utc(2024, 3, 5, 14, 30).addMSecs(250)},
        {"2024-03-05 14:30:00", local(2024, 3, 5, 14, 30)},
        {"2024-03-05 14:30:00Z", utc(2024, 3, 5, 14, 30)},
        {"2024-03-05 14:30:00-05:00", utc(2024, 3, 5, 19, 30)},
        {"2024-03-05T14:30:00", local(2024, 3, 5, 14, 30)},
        {"2024-03-05", local(2024, 3, 5, 0, 0)},
        {"  Wed, 06 Mar 2024 23:59:59 -0230  ", utc(2024, 3, 7, 2, 29, 59)},
        {"Sun, 31 Dec 2023 23:30:00 -0100", utc(2024, 1, 1, 0, 30)},
        {"Mon, 1 Jan 07 00:00 EST", utc(2007, 1, 1, 0, 0)},
        {"1 jan 99 10:00", utc(2099, 1, 1, 10, 0)},
        {"1 Jan 999 10:00", utc(999, 1, 1, 10, 0)},
        {"Published: 9 Sep 2024 8:05:07 UTC (approx.)", utc(2024, 9, 9, 8, 5, 7)},
        {"05\u00A0Mar\u00A02024\u00A014:30:00\u00A0+0000", utc(2024, 3, 5, 14, 30)},
        {"5 Foo 2024 10:00", std::nullopt},
        {"31 Feb 2024 10:00", std::nullopt},
        {"5 Mar 2024 25:00", std::nullopt},
        {"5 MAR 2024 10:00", utc(2024, 3, 5, 10, 0)},
        {"5 MARCH 2024 10:00", std::nullopt}, // only a month's first three letters may be capitals
        {"5 Mar 2024", std::nullopt},
        {"2024-13-05T10:00:00Z", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QDateTime> parsed = FeedParser::parseFeedDate(QString::fromUtf8(c.text));
        // Presence is asserted first, so *parsed is read only when a value was both expected and
        // found.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value())
            << (parsed ? parsed->toString(Qt::ISODateWithMs).toStdString() : "none");
        if (c.expected) {
            EXPECT_EQ(*parsed, *c.expected) << parsed->toString(Qt::ISODateWithMs).toStdString();
        }
    }
}

} // namespace
} // namespace hl
