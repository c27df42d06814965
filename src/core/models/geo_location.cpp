/*
 * Reads and writes geo locations in a compact JSON form with short keys, and supplies the one
 * shared local-network location. Reading never fails: anything that is not an object gives an
 * empty location, and each field falls back on its own.
 */
#include "models/geo_location.h"

#include "utils/json_values.h"

#include <QCoreApplication>

namespace hl {

namespace {

QString textAt(const nlohmann::ordered_json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

double numberAt(const nlohmann::ordered_json& map, const char* key)
{
    const auto it = map.find(key);
    // A missing or unreadable number gives 0.
    return it == map.end() ? 0.0 : json_values::real(*it).value_or(0.0);
}

} // namespace

const GeoLocation& GeoLocation::localNetwork()
{
    // Built once, on the first call, so the names are translated in the language active at that
    // moment. Only this location has isLocal set; toJson does not write that flag.
    static const GeoLocation local{
        QString(),
        QCoreApplication::translate("GeoLocation", "Local network"),
        QCoreApplication::translate("GeoLocation", "Local network"),
        0.0,
        0.0,
        true,
    };
    return local;
}

GeoLocation GeoLocation::fromJson(const nlohmann::ordered_json& map)
{
    if (!map.is_object())
        return {};
    return GeoLocation{textAt(map, "cc"), textAt(map, "co"), textAt(map, "ci"), numberAt(map, "la"),
                       numberAt(map, "lo"), false};
}

nlohmann::ordered_json GeoLocation::toJson() const
{
    return nlohmann::ordered_json{
        {"cc", countryCode.toStdString()}, {"co", country.toStdString()}, {"ci", city.toStdString()},
        {"la", lat},                       {"lo", lon},
    };
}

} // namespace hl
