/*
 * Parses the world outline JSON, an object whose "countries" array holds entries with optional
 * "iso" and "name" strings and an "r" list of number lists, into a shared list of shapes plus a
 * table of centroids by code. readFile guards the size and hands the bytes to decode. load runs
 * readFile once on a worker thread and keeps its future, and countryCentroid waits on that future
 * on first use. Any malformed entry fails the whole load with a translated message naming the
 * entry, counted from 1.
 */
#include "app/ui/geo/world_data.h"

#include "app/ui/geo/world_centroid.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

namespace hl {

namespace {

// Far above the bundled asset (about 130 KiB); a file beyond it is not ours.
constexpr qint64 kMaxWorldFileBytes = 64LL * 1024 * 1024;

// The result carries only the error text; shapes and centroids keep their defaults.
WorldLoadResult failure(const QString& error)
{
    WorldLoadResult result;
    result.error = error;
    return result;
}


// Decodes one "countries" entry into shape; answers an error text or empty.
QString decodeCountry(const QJsonValue& value, qsizetype index, CountryShape& shape)
{
    if (!value.isObject())
        return QCoreApplication::translate(
                   "WorldData", "The world map data is malformed: entry %1 is not an object.")
            .arg(index);
    const QJsonObject object = value.toObject();

    const QJsonValue iso = object.value(QLatin1String("iso"));
    // A null or missing code leaves iso empty; the shape is still kept but gets no centroid.
    if (iso.isString())
        shape.iso = iso.toString();
    else if (!iso.isNull() && !iso.isUndefined())
        return QCoreApplication::translate(
                   "WorldData", "The world map data is malformed: the code of entry %1 is not text.")
            .arg(index);

    const QJsonValue name = object.value(QLatin1String("name"));
    if (!name.isString() && !name.isNull() && !name.isUndefined())
        return QCoreApplication::translate(
                   "WorldData", "The world map data is malformed: the name of entry %1 is not text.")
            .arg(index);

    const QJsonValue rings = object.value(QLatin1String("r"));
    if (!rings.isArray())
        return QCoreApplication::translate(
                   "WorldData", "The world map data is malformed: entry %1 has no list of outlines.")
            .arg(index);
    const QJsonArray ringArray = rings.toArray();
    shape.rings.reserve(ringArray.size());
    for (const QJsonValue& ring : ringArray) {
        if (!ring.isArray())
            return QCoreApplication::translate(
                   "WorldData", "The world map data is malformed: an outline of entry %1 is not a list.")
            .arg(index);
        const QJsonArray numbers = ring.toArray();
        QList<float> points;
        points.reserve(numbers.size());
        // Every JSON number reads as a double here, integers included; storing it as float keeps
        // about seven significant digits.
        for (const QJsonValue& number : numbers) {
            if (!number.isDouble())
                return QCoreApplication::translate(
                   "WorldData", "The world map data is malformed: a coordinate of entry %1 is not a number.")
            .arg(index);
            points.append(static_cast<float>(number.toDouble()));
        }
        shape.rings.append(std::move(points));
    }
    return {};
}

} // namespace

WorldLoadResult WorldData::decode(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // The offset names the byte where parsing stopped, so a truncated file reports a position near
    // its end.
    if (parseError.error != QJsonParseError::NoError)
        return failure(
            QCoreApplication::translate("WorldData", "The world map data is not valid JSON: %1 (at byte %2).")
                .arg(parseError.errorString())
                .arg(parseError.offset));
    if (!document.isObject())
        return failure(QCoreApplication::translate("WorldData", "The world map data is not a JSON object."));
    const QJsonValue countries = document.object().value(QLatin1String("countries"));
    if (!countries.isArray())
        return failure(QCoreApplication::translate("WorldData", "The world map data has no list of countries."));

    const QJsonArray array = countries.toArray();
    auto shapes = std::make_shared<QList<CountryShape>>();
    auto centroids = std::make_shared<QHash<QString, LonLat>>();
    shapes->reserve(array.size());
    // Passing i + 1 makes the first entry "entry 1" in the messages; a partly filled shape from a
    // failed entry is discarded along with everything else.
    for (qsizetype i = 0; i < array.size(); ++i) {
        CountryShape shape;
        const QString error = decodeCountry(array.at(i), i + 1, shape);
        if (!error.isEmpty())
            return failure(error);
        // For a code that appears more than once, the first entry's centroid is kept, though every
        // shape is still appended.
        if (!shape.iso.isEmpty() && !centroids->contains(shape.iso)) {
            if (const std::optional<LonLat> centre = shapeCentroid(shape))
                centroids->insert(shape.iso, *centre);
        }
        shapes->append(std::move(shape));
    }

    WorldLoadResult result;
    result.shapes = std::move(shapes);
    result.centroids = std::move(centroids);
    return result;
}

WorldLoadResult WorldData::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QCoreApplication::translate("WorldData", "The world map data could not be read from %1: %2")
                           .arg(path, file.errorString()));
    // The size is checked before reading, and the read asks for one byte past the limit, so
    // content larger than the reported size is still caught.
    if (file.size() > kMaxWorldFileBytes)
        return failure(QCoreApplication::translate("WorldData", "The world map data in %1 is too large.").arg(path));
    const QByteArray bytes = file.read(kMaxWorldFileBytes + 1);
    if (bytes.size() > kMaxWorldFileBytes)
        return failure(QCoreApplication::translate("WorldData", "The world map data in %1 is too large.").arg(path));
    return decode(bytes);
}

QFuture<WorldLoadResult> WorldData::load()
{
    // A function-local static starts the load exactly once, even when the
    // first calls come from several threads.
    static const QFuture<WorldLoadResult> loading =
        QtConcurrent::run([] { return readFile(QString::fromLatin1(kAssetPath)); });
    // Every caller gets the same future, so a failed load is not retried during the run.
    return loading;
}

std::optional<LonLat> countryCentroid(const QString& iso)
{
    // An empty code returns before the first lookup, so it never triggers the blocking load.
    if (iso.isEmpty())
        return std::nullopt;
    // Read once; afterwards a lookup takes no lock, so sources may ask for
    // every answer they give.
    static const std::shared_ptr<const QHash<QString, LonLat>> centroids = [] {
        // The first non-empty lookup blocks its thread until the load finishes; if the load left
        // no table, every later lookup answers none for the rest of the run.
        QFuture<WorldLoadResult> loading = WorldData::load();
        loading.waitForFinished();
        return loading.result().centroids;
    }();
    if (!centroids)
        return std::nullopt;
    // The query is uppercased, so "de" and "DE" find the same entry.
    const auto found = centroids->constFind(iso.toUpper());
    if (found == centroids->constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QPointF> countryPosition(const QString& iso)
{
    const std::optional<LonLat> centre = countryCentroid(iso);
    if (!centre)
        return std::nullopt;
    // The point is unprojected degrees: x is longitude and y is latitude.
    return QPointF(centre->lon, centre->lat);
}

} // namespace hl
