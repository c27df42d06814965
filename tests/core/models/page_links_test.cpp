/*
 * Tests page_links, which turns links found on a page into torrent entries. decodeScan reads a
 * JSON scan answer into raw items of address, text and group. merge joins each magnet with the
 * .torrent address that belongs to it, linked by shared group, by hash, or by a uniquely matching
 * file name. The remaining functions derive titles and hashes from the merged entries and compare
 * entry lists.
 */
#include "models/page_links.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace hl;

namespace {

const QString kHash = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
const QString kOtherHash = QStringLiteral("89abcdef0123456789abcdef0123456789abcdef");

// The dn display name is added only when one is given.
QString magnet(const QString& hash, const QString& dn = {})
{
    QString link = QStringLiteral("magnet:?xt=urn:btih:") + hash;
    if (!dn.isEmpty())
        link += QStringLiteral("&dn=") + dn;
    return link;
}

RawPageLink raw(QString url, QString text = {}, QString group = {})
{
    return RawPageLink{std::move(url), std::move(text), std::move(group)};
}

} // namespace

TEST(PageLinks, MagnetAndFileOfOneRowFormOneEntryTitledByTheMagnetName)
{
    const auto links = page_links::merge({
        raw(magnet(kHash.toUpper(), QStringLiteral("Big+Buck%20Bunny")), QStringLiteral("Magnet"), QStringLiteral("g1")),
        raw(QStringLiteral("https://site.example/get/bbb.torrent"), QStringLiteral("Download"), QStringLiteral("g1")),
    });
    // A magnet and a file in the same group become one entry. The hash is reported in lower case,
    // and the title decodes both + and %20 in dn to spaces. The subtitle names both kinds and ends
    // with the first 12 hash characters and an ellipsis.
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].magnet, magnet(kHash.toUpper(), QStringLiteral("Big+Buck%20Bunny")));
    EXPECT_EQ(links[0].torrentUrl, QStringLiteral("https://site.example/get/bbb.torrent"));
    EXPECT_EQ(links[0].infoHash(), kHash);
    EXPECT_EQ(links[0].title(), QStringLiteral("Big Buck Bunny"));
    EXPECT_EQ(links[0].subtitle(), QStringLiteral("magnet + .torrent · 0123456789ab…"));
}

TEST(PageLinks, FileWithTheMagnetsHashInItsAddressMergesWithoutAGroup)
{
    const auto links = page_links::merge({
        raw(magnet(kHash), QStringLiteral("Some release")),
        raw(QStringLiteral("https://site.example/other")),
        raw(QStringLiteral("https://cache.example/") + kHash.toUpper() + QStringLiteral(".torrent")),
    });
    // With no group, the .torrent whose address holds the magnet's hash, in any case, joins the
    // magnet, and the unrelated address stays a separate entry.
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].torrentUrl, QStringLiteral("https://cache.example/") + kHash.toUpper() + QStringLiteral(".torrent"));
    EXPECT_EQ(links[0].title(), QStringLiteral("Some release"));
}

TEST(PageLinks, HashTouchingOtherHexDigitsIsNoHash)
{
    PageTorrentLink link;
    link.torrentUrl = QStringLiteral("https://x.example/a") + kHash + QStringLiteral("f.torrent");
    // The 40 hex characters count as a hash only when no hex digit touches them on either side.
    EXPECT_EQ(link.infoHash(), QString());
    link.torrentUrl = QStringLiteral("https://x.example/") + kHash + QStringLiteral("/file.torrent");
    EXPECT_EQ(link.infoHash(), kHash);
}

TEST(PageLinks, MagnetPairsWithTheOneFileOfTheSameNameOnly)
{
    const auto paired = page_links::merge({
        raw(magnet(kHash, QStringLiteral("Foo+Bar"))),
        raw(QStringLiteral("https://x.example/files/foo.bar.torrent")),
    });
    ASSERT_EQ(paired.size(), 1);
    // A magnet pairs with a file whose normalised name equals its dn only when exactly one such
    // file exists. With two candidates nothing pairs, and all three links stay apart.
    EXPECT_EQ(paired[0].torrentUrl, QStringLiteral("https://x.example/files/foo.bar.torrent"));

    const auto apart = page_links::merge({
        raw(magnet(kHash, QStringLiteral("Foo+Bar"))),
        raw(QStringLiteral("https://x.example/files/foo.bar.torrent")),
        raw(QStringLiteral("https://mirror.example/Foo_Bar.torrent")),
    });
    ASSERT_EQ(apart.size(), 3);
    EXPECT_FALSE(apart[0].torrentUrl.has_value());
}

TEST(PageLinks, GroupTakesOnlyOneLinkOfEachKind)
{
    const auto links = page_links::merge({
        raw(magnet(kHash), QStringLiteral("First"), QStringLiteral("g1")),
        raw(magnet(kOtherHash), QStringLiteral("Second"), QStringLiteral("g1")),
        raw(magnet(kHash), QStringLiteral("Duplicate")),
    });
    // A group pairs at most one magnet, so the second magnet in g1 stands alone. The ungrouped
    // magnet with an already-seen hash adds no entry.
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].title(), QStringLiteral("First"));
    EXPECT_EQ(links[1].title(), QStringLiteral("Second"));
}

TEST(PageLinks, TitleFallsBackThroughTextFileNameAndHash)
{
    struct Case {
        std::optional<QString> magnet;
        std::optional<QString> torrentUrl;
        QString text;
        QString title;
    };
    // The decoded dn, when present, gives the title. A trimmed descriptive text wins over the file
    // name, while " Download " gives way to the decoded path name without its query. A bare hash
    // gives "Torrent " plus eight characters. A magnet with neither hash nor name shows itself,
    // and undecodable escapes stay as written.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("https://x.example/d/My%20Show%20S01E02.torrent?id=4"), QStringLiteral(" Download "),
         QStringLiteral("My Show S01E02.torrent")},
        {std::nullopt, QStringLiteral("https://x.example/d/a.torrent"), QStringLiteral("  Ubuntu 24.04  "),
         QStringLiteral("Ubuntu 24.04")},
        {magnet(kHash), std::nullopt, QStringLiteral("magnet"), QStringLiteral("Torrent 01234567…")},
        {QStringLiteral("magnet:?dn="), std::nullopt, QStringLiteral("get"), QStringLiteral("magnet:?dn=")},
        {magnet(kHash, QStringLiteral("%FF%FE")), std::nullopt, QString(), QStringLiteral("%FF%FE")},
    };
    for (const Case& c : cases) {
        PageTorrentLink link{c.magnet, c.torrentUrl, c.text};
        EXPECT_EQ(link.title(), c.title) << c.text.toStdString();
    }
}

TEST(PageLinks, NormalisedTitles)
{
    EXPECT_EQ(page_links::normTitle(QStringLiteral("Foo.Bar.TORRENT")), QStringLiteral("foo bar"));
    EXPECT_EQ(page_links::normTitle(QStringLiteral("  [Group] Show - 01 (1080p).torrent")),
              QStringLiteral("group show 01 1080p"));
    // Lowercases, drops a .torrent ending in any case, turns punctuation runs into single spaces
    // and trims, so pure punctuation becomes empty.
    EXPECT_EQ(page_links::normTitle(QStringLiteral("...")), QString());
}

TEST(PageLinks, TorrentFileAddresses)
{
    EXPECT_TRUE(page_links::isTorrentFileUrl(QStringLiteral("https://x.example/a.TORRENT")));
    EXPECT_TRUE(page_links::isTorrentFileUrl(QStringLiteral("https://x.example/a.torrent?x=1")));
    EXPECT_TRUE(page_links::isTorrentFileUrl(QStringLiteral("https://x.example/a.torrent#top")));
    // Only a path ending in .torrent counts, in any case, before any query or fragment.
    EXPECT_FALSE(page_links::isTorrentFileUrl(QStringLiteral("https://x.example/a.torrents")));
    EXPECT_FALSE(page_links::isTorrentFileUrl(QStringLiteral("https://x.example/torrent/1")));
}

TEST(PageLinks, ScanAnswersAreReadLeniently)
{
    const QString list = QStringLiteral(R"([["magnet:?xt=urn:btih:%1","Name","g1"],["https://x.example/a.torrent"],[42,"x"],"junk",[],["https://x.example/b.torrent",7,null]])")
                             .arg(kHash);
    // Entries must be arrays that start with a string address; anything else is dropped, and a
    // non-string text or group reads as empty.
    const auto links = page_links::decodeScan(list);
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[0].text, QStringLiteral("Name"));
    EXPECT_EQ(links[0].group, QStringLiteral("g1"));
    EXPECT_EQ(links[1].text, QString());
    EXPECT_EQ(links[2].url, QStringLiteral("https://x.example/b.torrent"));
    EXPECT_EQ(links[2].text, QString());

    // Encoded twice: still read.
    const QString twice = QString::fromUtf8(QJsonDocument(QJsonArray{list}).toJson(QJsonDocument::Compact));
    // Stripping the outer brackets leaves the list encoded as one JSON string, which decodeScan
    // unpacks as well.
    const QString inner = twice.mid(1, twice.size() - 2);
    EXPECT_EQ(page_links::decodeScan(inner).size(), 3);

    for (const QVariant& bad : {QVariant(), QVariant(QStringLiteral("{\"a\":1}")), QVariant(QStringLiteral("[[")),
                                QVariant(42), QVariant(QStringLiteral("\"\\\"\\\\\\\"[]\\\\\\\"\\\"\""))})
        EXPECT_TRUE(page_links::decodeScan(bad).isEmpty()) << bad.toString().toStdString();
}

TEST(PageLinks, SameLinksIgnoresTexts)
{
    auto a = page_links::merge({raw(magnet(kHash), QStringLiteral("One"))});
    auto b = page_links::merge({raw(magnet(kHash), QStringLiteral("Other text"))});
    // Only the addresses are compared: differing texts still match, while another hash or an empty
    // list does not.
    EXPECT_TRUE(page_links::sameLinks(a, b));
    b = page_links::merge({raw(magnet(kOtherHash))});
    EXPECT_FALSE(page_links::sameLinks(a, b));
    EXPECT_FALSE(page_links::sameLinks(a, {}));
}
