#include "models/site_models.h"

#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

using namespace hl;

namespace {

Json parsed(const char* text)
{
    return Json::parse(text);
}

} // namespace

TEST(SiteCategory, NamesLabelsAndOrder)
{
    struct Case {
        SiteCategory category;
        const char* name;
        const char* label;
    };
    const Case cases[] = {
        {SiteCategory::generic, "generic", "Generic"},
        {SiteCategory::gamesSoftware, "gamesSoftware", "Games & Software"},
        {SiteCategory::movies, "movies", "Movies"},
        {SiteCategory::anime, "anime", "Anime & Animation"},
        {SiteCategory::custom, "custom", "My sites"},
    };
    QList<SiteCategory> order;
    for (const Case& c : cases) {
        order.append(c.category);
        EXPECT_EQ(site_category::name(c.category), QString::fromUtf8(c.name));
        EXPECT_EQ(site_category::label(c.category), QString::fromUtf8(c.label));
        EXPECT_EQ(site_category::parse(QString::fromUtf8(c.name)), c.category);
    }
    EXPECT_EQ(site_category::all(), order);
    for (const char* unknown : {"", "Movies", "unknown", " movies"})
        EXPECT_EQ(site_category::parse(QString::fromUtf8(unknown)), std::nullopt) << unknown;
}

TEST(SiteUrl, NormalisesTypedAddresses)
{
    struct Case {
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"  example.com/torrents?page=2  ", "https://example.com/torrents?page=2"},
        {"example.com", "https://example.com"},
        {"\tftp://mirror.example.org/pub \n", "ftp://mirror.example.org/pub"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
        {"HTTPS://Example.com", "HTTPS://Example.com"},
        {"git+ssh://host/repo", "git+ssh://host/repo"},
        {"", ""},
        {"   ", ""},
        // Only a scheme followed by "://" counts.
        {"localhost:8080/index.html", "https://localhost:8080/index.html"},
        {"example.com:443/list", "https://example.com:443/list"},
        {"mailto:someone@example.com", "https://mailto:someone@example.com"},
        {"javascript:alert(1)", "https://javascript:alert(1)"},
        {"1abc://host", "https://1abc://host"},
        {"example.com/go?to=http://other.org", "https://example.com/go?to=http://other.org"},
        // A magnet link goes to the add path as it is.
        {" magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567 ",
         "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"},
        {"MAGNET:?xt=urn:btih:ABC&dn=x", "MAGNET:?xt=urn:btih:ABC&dn=x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(site_url::normalise(QString::fromUtf8(c.typed)), QString::fromUtf8(c.expected)) << c.typed;
}

TEST(SiteUrl, SchemeNeedsColonSlashSlashAndMagnetIsRecognised)
{
    struct Case {
        const char* text;
        bool scheme;
        bool magnet;
    };
    const Case cases[] = {
        {"https://a", true, false},     {"a+b.c-d://x", true, false},  {"localhost:80", false, false},
        {"about:blank", false, false},  {"://x", false, false},        {"9p://x", false, false},
        {"magnet:?xt=1", false, true},  {"Magnet:?xt=1", false, true}, {"magnet", false, false},
        {"xmagnet:?xt=1", false, false}, {"", false, false},           {"http:/x", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(site_url::hasScheme(QString::fromUtf8(c.text)), c.scheme) << c.text;
        EXPECT_EQ(site_url::isMagnet(QString::fromUtf8(c.text)), c.magnet) << c.text;
    }
}

TEST(TorrentSite, HostOrWholeAddress)
{
    struct Case {
        const char* url;
        const char* host;
    };
    const Case cases[] = {
        {"https://archive.org/details/feature_films", "archive.org"},
        {"http://127.0.0.1:8080/x", "127.0.0.1"},
        {"https://user@Example.COM/", "example.com"},
        {"example.com/no-scheme", "example.com/no-scheme"},
        {"magnet:?xt=urn:btih:abc", "magnet:?xt=urn:btih:abc"},
        {"", ""},
        {"http://exa mple.com/", "http://exa mple.com/"},
    };
    for (const Case& c : cases) {
        TorrentSite site;
        site.url = QString::fromUtf8(c.url);
        EXPECT_EQ(site.host(), QString::fromUtf8(c.host)) << c.url;
    }
}

TEST(TorrentSite, StoredFormInOrderWithoutBuiltIn)
{
    TorrentSite site;
    site.id = QStringLiteral("c_lx3k9");
    site.name = QStringLiteral("Linux ISOs");
    site.url = QStringLiteral("https://example.org/isos");
    site.category = SiteCategory::gamesSoftware;
    site.description = QStringLiteral("Distributions · all");
    site.builtIn = true;
    EXPECT_EQ(site.toJson().dump(), R"({"id":"c_lx3k9","name":"Linux ISOs","url":"https://example.org/isos",)"
                                    R"("category":"gamesSoftware","description":"Distributions · all"})");
    TorrentSite read = TorrentSite::fromJson(site.toJson());
    EXPECT_FALSE(read.builtIn);
    site.builtIn = false;
    EXPECT_EQ(read, site);
}

TEST(TorrentSite, ReadsLeniently)
{
    struct Case {
        const char* stored;
        const char* id;
        const char* name;
        const char* url;
        SiteCategory category;
    };
    const Case cases[] = {
        {R"({})", "", "", "", SiteCategory::custom},
        {R"([])", "", "", "", SiteCategory::custom},
        {R"("text")", "", "", "", SiteCategory::custom},
        {R"({"id":null,"name":null,"url":null,"category":null,"description":null})", "", "", "", SiteCategory::custom},
        {R"({"id":7,"name":true,"url":["x"],"category":3})", "", "", "", SiteCategory::custom},
        {R"({"id":"a","name":"A","url":"https://a.org","category":"unknown"})", "a", "A", "https://a.org",
         SiteCategory::custom},
        {R"({"id":"m","category":"movies","builtIn":true})", "m", "", "", SiteCategory::movies},
        {R"({"category":"Anime"})", "", "", "", SiteCategory::custom},
    };
    for (const Case& c : cases) {
        const TorrentSite site = TorrentSite::fromJson(parsed(c.stored));
        EXPECT_EQ(site.id, QString::fromUtf8(c.id)) << c.stored;
        EXPECT_EQ(site.name, QString::fromUtf8(c.name)) << c.stored;
        EXPECT_EQ(site.url, QString::fromUtf8(c.url)) << c.stored;
        EXPECT_EQ(site.category, c.category) << c.stored;
        EXPECT_TRUE(site.description.isEmpty()) << c.stored;
        EXPECT_FALSE(site.builtIn) << c.stored;
    }
}

TEST(BuiltInSites, NineteenSitesInOrderWithOfficialHttpsAddresses)
{
    const QList<TorrentSite> sites = builtInSites();
    const QStringList expectedIds = {
        "b_archive",       "b_academic",    "b_foss",        "b_linuxtracker",   "b_etree",
        "b_foss_games",    "b_msdos",       "b_ubuntu",      "b_fedora",         "b_debian",
        "b_feature_films", "b_pdt",         "b_webtorrent",  "b_prelinger",      "b_silent",
        "b_animation",     "b_vintage_cartoons", "b_pdt_animation", "b_open_movies",
    };
    ASSERT_EQ(sites.size(), 19);
    QMap<SiteCategory, int> perCategory;
    QSet<QString> urls;
    for (int i = 0; i < sites.size(); ++i) {
        const TorrentSite& site = sites[i];
        EXPECT_EQ(site.id, expectedIds[i]);
        EXPECT_TRUE(site.builtIn) << site.id.toStdString();
        EXPECT_FALSE(site.name.isEmpty()) << site.id.toStdString();
        EXPECT_FALSE(site.description.isEmpty()) << site.id.toStdString();
        const QUrl url(site.url, QUrl::StrictMode);
        EXPECT_TRUE(url.isValid()) << site.url.toStdString();
        EXPECT_EQ(url.scheme(), QStringLiteral("https")) << site.url.toStdString();
        EXPECT_FALSE(url.host().isEmpty()) << site.url.toStdString();
        EXPECT_EQ(site_url::normalise(site.url), site.url);
        ++perCategory[site.category];
        urls.insert(site.url);
    }
    EXPECT_EQ(perCategory.value(SiteCategory::generic), 5);
    EXPECT_EQ(perCategory.value(SiteCategory::gamesSoftware), 5);
    EXPECT_EQ(perCategory.value(SiteCategory::movies), 5);
    EXPECT_EQ(perCategory.value(SiteCategory::anime), 4);
    EXPECT_EQ(perCategory.value(SiteCategory::custom), 0);
    // One page serves both WebTorrent entries; every other site has its own.
    EXPECT_EQ(sites[12].url, sites[18].url);
    EXPECT_EQ(urls.size(), 18);
    EXPECT_EQ(sites[0].name, QStringLiteral("Internet Archive"));
    EXPECT_EQ(sites[12].description,
              QStringLiteral("Creative Commons films: Big Buck Bunny, Sintel, Tears of Steel…"));
}

TEST(BuiltInSites, StoredFormReadsBackAsAUserSiteOfTheSameCategory)
{
    for (const TorrentSite& site : builtInSites()) {
        TorrentSite read = TorrentSite::fromJson(site.toJson());
        EXPECT_FALSE(read.builtIn);
        read.builtIn = true;
        EXPECT_EQ(read, site) << site.id.toStdString();
    }
}
