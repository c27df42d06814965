#pragma once

// Records of the torrent-sites catalogue: a site, its category and the
// built-in list of sites that publish torrents legally.

#include <QList>
#include <QString>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <optional>

namespace hl {

using Json = nlohmann::ordered_json;

// In the order the sites view shows them.
enum class SiteCategory { generic, gamesSoftware, movies, anime, custom };

namespace site_category {
// Every category, in display order.
QList<SiteCategory> all();
// The stored name, as "gamesSoftware".
QString name(SiteCategory category);
// The category whose stored name equals the text exactly; nothing otherwise.
std::optional<SiteCategory> parse(QStringView text);
// The label a user reads, translated.
QString label(SiteCategory category);
} // namespace site_category

namespace site_url {
// Whether the text begins with a scheme followed by "://" (a letter, then
// letters, digits, "+", "." or "-"). "localhost:8080" or "example.com:443/x"
// have no scheme by this rule.
bool hasScheme(QStringView text);
// Whether the text is a magnet link ("magnet:", any case).
bool isMagnet(QStringView text);
// The text trimmed, with "https://" in front when it is not empty and has no
// scheme. A magnet link is returned trimmed and unchanged so that it can go
// to the add path.
QString normalise(const QString& text);
} // namespace site_url

// One site of the catalogue or of the user's own list.
struct TorrentSite {
    QString id;
    QString name;
    QString url;
    SiteCategory category = SiteCategory::custom;
    QString description;
    bool builtIn = false; // not stored; reads back false

    // The host of the address, or the whole address when it has none.
    QString host() const;

    // {"id", "name", "url", "category", "description"}. Reading: a missing or
    // non-text value reads as empty, a missing or unknown category as custom.
    static TorrentSite fromJson(const Json& map);
    Json toJson() const;

    bool operator==(const TorrentSite&) const = default;
};

// The built-in catalogue: always the same sites in the same order, every one
// built in. Names and descriptions are translated.
QList<TorrentSite> builtInSites();

} // namespace hl
