/*
 * Turns tracker presets into JSON and back, checks announce URLs, picks the name a screen shows
 * and holds the fixed built-in list. Reading goes through two lenient helpers, so a malformed
 * stored entry becomes a custom preset with empty fields instead of an error. toJson leaves the
 * custom flag out and fromJson always sets it to true, so only user entries are meant to go
 * through storage, while built-in entries come from builtIn with the flag false.
 */
#include "models/tracker_presets.h"

#include <QUrl>

namespace hl {

namespace {

// Gives empty text, never an exception, when the value is not an object, the key is absent or the
// member is not a string.
QString textMember(const nlohmann::ordered_json& map, const char* key)
{
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// The same tests as textMember, so fromJson can tell an absent category from one that is present.
bool hasMember(const nlohmann::ordered_json& map, const char* key)
{
    if (!map.is_object())
        return false;
    const auto it = map.find(key);
    return it != map.end() && it->is_string();
}

// Built-in entries get custom false, unlike every preset fromJson produces, which keeps them out
// of removal.
TrackerPreset builtIn(const char* category, const char* name, const char* url)
{
    return TrackerPreset{QString::fromUtf8(category), QString::fromUtf8(name), QString::fromUtf8(url), false};
}

} // namespace

bool TrackerPreset::isValidUrl(const QString& text)
{
    // Trimmed first, so surrounding spaces pass; a text without a scheme parses as a relative URL
    // with no host and fails.
    const QUrl url(text.trimmed());
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // Lower-cased, so an upper-case scheme is accepted too.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("udp")
        || scheme == QLatin1String("ws") || scheme == QLatin1String("wss");
}

TrackerPreset TrackerPreset::fromJson(const nlohmann::ordered_json& map)
{
    TrackerPreset preset;
    preset.custom = true;
    // A category of only spaces trims to empty and leaves the default "Custom" in place.
    if (hasMember(map, "category")) {
        const QString category = textMember(map, "category").trimmed();
        if (!category.isEmpty())
            preset.category = category;
    }
    // Name and URL are kept as read, untrimmed; displayName and isValidUrl trim when they use
    // them.
    preset.name = textMember(map, "name");
    preset.url = textMember(map, "url");
    return preset;
}

nlohmann::ordered_json TrackerPreset::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["category"] = category.toStdString();
    out["name"] = name.toStdString();
    out["url"] = url.toStdString();
    return out;
}

QString TrackerPreset::displayName() const
{
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    const QString host = QUrl(url.trimmed()).host();
    return host.isEmpty() ? url : host;
}

const QList<TrackerPreset>& builtInTrackers()
{
    // A function-local static: built on the first call, then the same list is returned by
    // reference each time.
    static const QList<TrackerPreset> trackers = {
        builtIn("General", "OpenTrackr (UDP)", "udp://tracker.opentrackr.org:1337/announce"),
        builtIn("General", "OpenTrackr (HTTP)", "http://tracker.opentrackr.org:1337/announce"),
        builtIn("General", "Demonii", "udp://open.demonii.com:1337/announce"),
        builtIn("General", "Stealth.si", "udp://open.stealth.si:80/announce"),
        builtIn("General", "torrent.eu.org", "udp://tracker.torrent.eu.org:451/announce"),
        builtIn("General", "Exodus", "udp://exodus.desync.com:6969/announce"),
        builtIn("General", "ArenaBG", "udp://p4p.arenabg.com:1337/announce"),
        builtIn("General", "Explodie", "udp://explodie.org:6969/announce"),
        builtIn("Anime", "Nyaa", "http://nyaa.tracker.wf:7777/announce"),
        builtIn("Anime", "Bangumi Moe", "udp://tr.bangumi.moe:6969/announce"),
    };
    return trackers;
}

} // namespace hl
