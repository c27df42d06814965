/*
 * Names and labels site categories, normalises typed site addresses, converts user sites to and
 * from JSON, and builds the catalogue of built-in sites. Category names are the keys stored in
 * JSON and parse accepts only those exact names, while labels are translated text for display.
 * Built-in sites come from a static table whose names and descriptions are marked for translation
 * and translated each time builtInSites runs; sites read from JSON are never marked built in.
 */
#include "models/site_models.h"

#include "models/provider_json_fields.h"

#include <QCoreApplication>
#include <QUrl>

namespace hl {

namespace site_category {

QList<SiteCategory> all()
{
    // parse walks this list, so a category left out here could never be read back from JSON.
    return {SiteCategory::generic, SiteCategory::gamesSoftware, SiteCategory::movies, SiteCategory::anime,
            SiteCategory::custom};
}

QString name(SiteCategory category)
{
    switch (category) {
    case SiteCategory::generic:
        return QStringLiteral("generic");
    case SiteCategory::gamesSoftware:
        return QStringLiteral("gamesSoftware");
    case SiteCategory::movies:
        return QStringLiteral("movies");
    case SiteCategory::anime:
        return QStringLiteral("anime");
    case SiteCategory::custom:
        break;
    }
    // custom is returned after the switch, so an out-of-range enum value is named "custom" as
    // well.
    return QStringLiteral("custom");
}

std::optional<SiteCategory> parse(QStringView text)
{
    // Exact, case-sensitive comparison with each stored name; "Movies" matches none and yields
    // nullopt.
    for (const SiteCategory category : all())
        if (text == name(category))
            return category;
    return std::nullopt;
}

QString label(SiteCategory category)
{
    switch (category) {
    case SiteCategory::generic:
        return QCoreApplication::translate("SiteCategory", "Generic");
    case SiteCategory::gamesSoftware:
        return QCoreApplication::translate("SiteCategory", "Games & Software");
    case SiteCategory::movies:
        return QCoreApplication::translate("SiteCategory", "Movies");
    case SiteCategory::anime:
        return QCoreApplication::translate("SiteCategory", "Anime & Animation");
    case SiteCategory::custom:
        break;
    }
    // The custom category is shown as "My sites"; an out-of-range value falls through to the same
    // label.
    return QCoreApplication::translate("SiteCategory", "My sites");
}

} // namespace site_category

namespace site_url {

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isSchemeChar(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-';
}

} // namespace

bool hasScheme(QStringView text)
{
    // A scheme must begin with an ASCII letter.
    if (text.isEmpty() || !isAsciiLetter(text.front()))
        return false;
    qsizetype i = 1;
    while (i < text.size() && isSchemeChar(text[i]))
        ++i;
    return text.mid(i).startsWith(u"://");
}

bool isMagnet(QStringView text)
{
    // Magnets have no "://" after their scheme, so hasScheme alone would not recognise them.
    return text.startsWith(u"magnet:", Qt::CaseInsensitive);
}

QString normalise(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || hasScheme(trimmed) || isMagnet(trimmed))
        return trimmed;
    return QStringLiteral("https://") + trimmed;
}

} // namespace site_url

QString TorrentSite::host() const
{
    // Text without a scheme parses with an empty host, so the whole url is returned instead.
    const QUrl parsed(url);
    const QString parsedHost = parsed.isValid() ? parsed.host() : QString();
    return parsedHost.isEmpty() ? url : parsedHost;
}

TorrentSite TorrentSite::fromJson(const Json& map)
{
    using provider_json::text;
    TorrentSite site;
    // Missing or mistyped fields become empty strings.
    site.id = text(map, "id").value_or(QString());
    site.name = text(map, "name").value_or(QString());
    site.url = text(map, "url").value_or(QString());
    // An unknown or missing category falls back to custom, so such a site is listed among the
    // user's own sites.
    site.category = site_category::parse(text(map, "category").value_or(QString())).value_or(SiteCategory::custom);
    site.description = text(map, "description").value_or(QString());
    // Sites read from JSON are never built in; only builtInSites sets the flag.
    site.builtIn = false;
    return site;
}

Json TorrentSite::toJson() const
{
    using provider_json::utf8;
    // builtIn is not written, which matches fromJson always clearing it.
    Json out = Json::object();
    out["id"] = utf8(id);
    out["name"] = utf8(name);
    out["url"] = utf8(url);
    out["category"] = utf8(site_category::name(category));
    out["description"] = utf8(description);
    return out;
}

namespace {

// Pointers into static literals; name and description hold the untranslated source text, which
// also serves as the translation key.
struct CatalogueEntry {
    const char* id;
    const char* name;
    const char* url;
    SiteCategory category;
    const char* description;
};

// One page serves both WebTorrent entries.
constexpr const char* kWebTorrentFree = "https://webtorrent.io/free-torrents";

// QT_TRANSLATE_NOOP only marks the strings for extraction under the "BuiltInSites" context; that
// context must match the one passed to translate in builtInSites, or the lookup finds nothing and
// the source text is shown.
const CatalogueEntry kCatalogue[] = {
    {"b_archive", QT_TRANSLATE_NOOP("BuiltInSites", "Internet Archive"), "https://archive.org/", SiteCategory::generic,
     QT_TRANSLATE_NOOP("BuiltInSites", "Millions of books, films, music and software; every item has a torrent.")},
    {"b_academic", QT_TRANSLATE_NOOP("BuiltInSites", "Academic Torrents"), "https://academictorrents.com/",
     SiteCategory::generic,
     QT_TRANSLATE_NOOP("BuiltInSites", "Research datasets, papers and courses distributed over BitTorrent.")},
    {"b_foss", QT_TRANSLATE_NOOP("BuiltInSites", "FOSS Torrents"), "https://fosstorrents.com/", SiteCategory::generic,
     QT_TRANSLATE_NOOP("BuiltInSites", "Open-source distributions, software and games.")},
    {"b_linuxtracker", QT_TRANSLATE_NOOP("BuiltInSites", "LinuxTracker"), "https://linuxtracker.org/",
     SiteCategory::generic,
     QT_TRANSLATE_NOOP("BuiltInSites", "Community tracker for Linux distributions and open-source releases.")},
    {"b_etree", QT_TRANSLATE_NOOP("BuiltInSites", "etree"), "https://bt.etree.org/", SiteCategory::generic,
     QT_TRANSLATE_NOOP("BuiltInSites", "Lossless live-concert recordings from trade-friendly artists.")},
    {"b_foss_games", QT_TRANSLATE_NOOP("BuiltInSites", "FOSS Torrents · Games"), "https://fosstorrents.com/games/",
     SiteCategory::gamesSoftware,
     QT_TRANSLATE_NOOP("BuiltInSites", "Free open-source games such as SuperTuxKart and Warzone 2100.")},
    {"b_msdos", QT_TRANSLATE_NOOP("BuiltInSites", "Internet Archive · MS-DOS Games"),
     "https://archive.org/details/softwarelibrary_msdos_games", SiteCategory::gamesSoftware,
     QT_TRANSLATE_NOOP("BuiltInSites", "The Internet Archive software library of classic DOS games.")},
    {"b_ubuntu", QT_TRANSLATE_NOOP("BuiltInSites", "Ubuntu Releases"), "https://releases.ubuntu.com/",
     SiteCategory::gamesSoftware, QT_TRANSLATE_NOOP("BuiltInSites", "Official Ubuntu ISO torrents.")},
    {"b_fedora", QT_TRANSLATE_NOOP("BuiltInSites", "Fedora Torrents"), "https://torrent.fedoraproject.org/",
     SiteCategory::gamesSoftware, QT_TRANSLATE_NOOP("BuiltInSites", "Official Fedora edition and spin torrents.")},
    {"b_debian", QT_TRANSLATE_NOOP("BuiltInSites", "Debian CD/DVD Torrents"),
     "https://cdimage.debian.org/debian-cd/current/amd64/bt-cd/", SiteCategory::gamesSoftware,
     QT_TRANSLATE_NOOP("BuiltInSites", "Official Debian installer torrents (amd64).")},
    {"b_feature_films", QT_TRANSLATE_NOOP("BuiltInSites", "Internet Archive · Feature Films"),
     "https://archive.org/details/feature_films", SiteCategory::movies,
     QT_TRANSLATE_NOOP("BuiltInSites", "Public-domain and openly licensed feature films.")},
    {"b_pdt", QT_TRANSLATE_NOOP("BuiltInSites", "Public Domain Torrents"), "https://www.publicdomaintorrents.info/",
     SiteCategory::movies, QT_TRANSLATE_NOOP("BuiltInSites", "Classic movies and B-movies in the public domain.")},
    {"b_webtorrent", QT_TRANSLATE_NOOP("BuiltInSites", "WebTorrent · Free Torrents"), kWebTorrentFree,
     SiteCategory::movies,
     QT_TRANSLATE_NOOP("BuiltInSites", "Creative Commons films: Big Buck Bunny, Sintel, Tears of Steel…")},
    {"b_prelinger", QT_TRANSLATE_NOOP("BuiltInSites", "Internet Archive · Prelinger Archives"),
     "https://archive.org/details/prelinger", SiteCategory::movies,
     QT_TRANSLATE_NOOP("BuiltInSites", "Thousands of ephemeral, educational and industrial films.")},
    {"b_silent", QT_TRANSLATE_NOOP("BuiltInSites", "Internet Archive · Silent Films"),
     "https://archive.org/details/silent_films", SiteCategory::movies,
     QT_TRANSLATE_NOOP("BuiltInSites", "Silent-era cinema in the public domain.")},
    {"b_animation", QT_TRANSLATE_NOOP("BuiltInSites", "Internet Archive · Animation & Cartoons"),
     "https://archive.org/details/animationandcartoons", SiteCategory::anime,
     QT_TRANSLATE_NOOP("BuiltInSites", "Animated shorts and features on the Internet Archive.")},
    {"b_vintage_cartoons", QT_TRANSLATE_NOOP("BuiltInSites", "Internet Archive · Vintage Cartoons"),
     "https://archive.org/details/vintage_cartoons", SiteCategory::anime,
     QT_TRANSLATE_NOOP("BuiltInSites", "Film Chest collection of vintage cartoons.")},
    {"b_pdt_animation", QT_TRANSLATE_NOOP("BuiltInSites", "Public Domain Torrents · Animation"),
     "https://www.publicdomaintorrents.info/nshowcat.html?category=animation", SiteCategory::anime,
     QT_TRANSLATE_NOOP("BuiltInSites", "Public-domain cartoons: Betty Boop, Popeye and more.")},
    {"b_open_movies", QT_TRANSLATE_NOOP("BuiltInSites", "Blender Open Movies (WebTorrent)"), kWebTorrentFree,
     SiteCategory::anime,
     QT_TRANSLATE_NOOP("BuiltInSites", "Animated open movies: Sintel, Big Buck Bunny, Cosmos Laundromat.")},
};

} // namespace

QList<TorrentSite> builtInSites()
{
    QList<TorrentSite> sites;
    // std::size gives the table's entry count, so the list is allocated once.
    sites.reserve(std::size(kCatalogue));
    for (const CatalogueEntry& entry : kCatalogue) {
        TorrentSite site;
        // The ids and urls in the table are plain ASCII, which fromLatin1 reads unchanged.
        site.id = QString::fromLatin1(entry.id);
        // Translation happens at call time, so a later call after a language change returns the
        // new language.
        site.name = QCoreApplication::translate("BuiltInSites", entry.name);
        site.url = QString::fromLatin1(entry.url);
        site.category = entry.category;
        site.description = QCoreApplication::translate("BuiltInSites", entry.description);
        site.builtIn = true;
        sites.append(std::move(site));
    }
    return sites;
}

} // namespace hl
