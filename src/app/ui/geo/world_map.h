#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace hl {

// A geographic point in degrees.
struct LonLat {
    double lon = 0.0;
    double lat = 0.0;
};

// One country of the world outlines. Each ring is a flat list of
// lon, lat, lon, lat, ... in degrees; a country with islands has several.
struct CountryShape {
    QString iso; // ISO 3166-1 alpha-2, empty when the data gives none
    QList<QList<float>> rings;
};

// The outlines as one shared, immutable list: painters recognise "the same
// shapes" by the pointer, so the list is never copied once loaded.
using CountryShapes = std::shared_ptr<const QList<CountryShape>>;

// How the peer map shows the world; the choice holds for the whole run.
enum class MapMode { Flat, Globe };
// How the peer map groups peers.
enum class MapLevel { Country, City };

// The switch labels and tooltips the user reads ("2D" / "Flat map", ...).
QString mapModeLabel(MapMode mode);
QString mapModeToolTip(MapMode mode);
QString mapLevelLabel(MapLevel level);

} // namespace hl
