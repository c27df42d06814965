#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

namespace hl {

// One tracker the picker offers: a built-in public tracker or one the user
// added (only those can be removed).
struct TrackerPreset {
    QString category = QStringLiteral("Custom");
    QString name; // may be blank: screens then show the URL's host
    QString url;  // announce URL
    bool custom = false;

    // The text, trimmed, is a URL with a host and one of the schemes
    // http, https, udp, ws or wss.
    static bool isValidUrl(const QString& text);

    // Lenient: "category" trimmed, "Custom" when missing, not a text or
    // blank; "name" and "url" as texts or ""; always a custom entry.
    static TrackerPreset fromJson(const nlohmann::ordered_json& map);
    // {"category", "name", "url"}; whether it is custom is not stored.
    nlohmann::ordered_json toJson() const;

    // The name trimmed, else the URL's host, else the URL itself.
    QString displayName() const;

    bool operator==(const TrackerPreset&) const = default;
};

// The ten public trackers offered to everyone, in display order.
const QList<TrackerPreset>& builtInTrackers();

} // namespace hl
