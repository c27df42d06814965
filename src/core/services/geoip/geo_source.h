#pragma once

#include "models/geo_location.h"
#include "services/geoip/ip_address.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

namespace hl {

// Which source places peer addresses.
enum class GeoSourceKind {
    offline, // a location database on this machine: nothing is sent anywhere
    online,  // a web service, asked in batches
    off,     // nothing is placed beyond the local network
};

// The position of a country (x = longitude, y = latitude, in degrees) from
// the world data, for sources that only know the country.
using CountryPosition = std::function<std::optional<QPointF>(const QString& alpha2)>;

// What one batch of a remote source came back with.
struct GeoBatchAnswer {
    enum class Outcome {
        answered,    // the service answered; `places` holds what it said
        rateLimited, // the service asked us to slow down
        failed,      // anything else: see `diagnostic`
    };
    Outcome outcome = Outcome::failed;
    // Address → its location, or nothing for an address the service could
    // not place. Addresses it did not mention are absent.
    QList<QPair<QString, std::optional<GeoLocation>>> places;
    QString diagnostic; // for the debug log only
};

// What the question "where am I?" came back with.
struct GeoSelfAnswer {
    enum class Outcome {
        located, // `location` holds the answer
        refused, // the service answered, but not with a location: not asked again
        failed,  // time-out, network or decoding trouble: worth another try later
    };
    Outcome outcome = Outcome::failed;
    GeoLocation location;
    QString diagnostic;
};

// Places public addresses. A local source answers at once from this
// machine; a remote one is asked in batches by the GeoIP service, which
// keeps its answers.
class GeoSource {
public:
    virtual ~GeoSource() = default;

    virtual GeoSourceKind kind() const = 0;
    // The service or database as the settings name it: the host of a web
    // service, the path of a database file.
    virtual QString description() const = 0;
    // Why the source cannot answer, for the user; empty when it can.
    virtual QString error() const { return {}; }

    // Local sources: the place of a public address, at once. Nothing when it
    // is not in the source (or the source is unusable).
    virtual std::optional<GeoLocation> locate(const IpAddress& address) { return std::nullopt; }
    // The same for an address as text; nothing for text that is no address.
    std::optional<GeoLocation> locate(QStringView ip);
    virtual void setCountryPosition(CountryPosition position) {}

    // Remote sources: one batch of addresses, and the caller's own place.
    virtual QCoro::Task<GeoBatchAnswer> locateBatch(QList<QString> ips);
    virtual QCoro::Task<GeoSelfAnswer> locateSelf();
    // Refuses every later request.
    virtual void close() {}
};

} // namespace hl
