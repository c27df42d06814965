#pragma once

#include "app/ui/geo/world_map.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QPointF>

#include <optional>

namespace hl {

// The outcome of reading the world outlines: the shapes, or why they could
// not be read (a sentence the map shows to the user).
struct WorldLoadResult {
    CountryShapes shapes; // null when the load failed
    std::shared_ptr<const QHash<QString, LonLat>> centroids; // by ISO code
    QString error;

    bool ok() const { return shapes != nullptr; }
};

// The world outlines bundled with the app. The asset is a JSON object
//   {"countries": [{"iso": "DE" | null, "name": ..., "r": [[lon, lat, ...], ...]}]}
// and any deviation from that shape fails the whole load.
class WorldData {
public:
    static constexpr const char* kAssetPath = ":/assets/world_110m.json";

    // Reads the bundled asset off the UI thread, once per run: the first call
    // starts the load and every call answers that same (pending or finished)
    // future. Await it with co_await (QCoro) or a QFutureWatcher.
    static QFuture<WorldLoadResult> load();

    // Reads and decodes a world file now, on the calling thread.
    static WorldLoadResult readFile(const QString& path);
    static WorldLoadResult decode(const QByteArray& json);
};

// Where to place a country-only geolocation answer: the centroid of the
// country's largest outline in the bundled world data, or none for a code the
// data does not know. Waits for the bundled load when it has not finished yet
// (the asset is compiled in, so that costs milliseconds once). Thread-safe.
std::optional<LonLat> countryCentroid(const QString& iso);

// The same as a point (x = longitude, y = latitude), the form the geolocation
// sources take for placing country-only answers.
std::optional<QPointF> countryPosition(const QString& iso);

} // namespace hl
