#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace hl {

// Where an IP address is on the globe, as far as it is known.
struct GeoLocation {
    QString countryCode; // ISO 3166-1 alpha-2, as the source gives it; empty when unknown
    QString country;     // empty when unknown
    QString city;        // empty when unknown
    double lat = 0.0;    // degrees; 0 when absent
    double lon = 0.0;    // degrees; 0 when absent
    bool isLocal = false; // only the local-network location; never stored

    // The one location of every address on the local network.
    static const GeoLocation& localNetwork();

    // {"cc", "co", "ci", "la", "lo"}. Reading: a missing, null or mistyped
    // text reads as empty, a number as 0; isLocal reads false.
    static GeoLocation fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const GeoLocation&) const = default;
};

} // namespace hl
