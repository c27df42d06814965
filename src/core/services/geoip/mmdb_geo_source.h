#pragma once

#include "services/geoip/geo_source.h"
#include "services/geoip/ip_address.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>

struct MMDB_s;

namespace hl {

// Places addresses from a MaxMind DB (MMDB) file on this machine, memory
// mapped: nothing is ever sent anywhere. Reads the country code
// ("country.iso_code", else "registered_country.iso_code", else a top-level
// "country_code" as the ip-location-db files have it) and, where the
// database has them, the English country and city names and the position
// ("location.latitude/longitude", or top-level "latitude/longitude"). A
// country-only answer is placed at the country's position, when one is set.
//
// A missing, damaged or foreign file leaves the source answering nothing,
// with error() saying why.
class MmdbGeoSource : public GeoSource {
public:
    explicit MmdbGeoSource(QString path);
    ~MmdbGeoSource() override;
    MmdbGeoSource(const MmdbGeoSource&) = delete;
    MmdbGeoSource& operator=(const MmdbGeoSource&) = delete;

    GeoSourceKind kind() const override { return GeoSourceKind::offline; }
    // The database file's path.
    QString description() const override { return m_path; }
    QString error() const override { return m_error; }
    bool isUsable() const { return m_db != nullptr && m_error.isEmpty(); }

    using GeoSource::locate;
    std::optional<GeoLocation> locate(const IpAddress& address) override;
    void setCountryPosition(CountryPosition position) override;
    // The country of this computer's time zone: the database cannot know
    // the public address, and nothing may be asked of anyone.
    QCoro::Task<GeoSelfAnswer> locateSelf() override;

    // The database's own description of itself ("database_type"), as "GeoLite2-City".
    QString databaseType() const;

private:
    struct Close {
        void operator()(MMDB_s* db) const;
    };
    void probe();
    std::optional<GeoLocation> decode(std::uint32_t recordOffset);
    void markDamaged();

    QString m_path;
    QString m_error;
    std::unique_ptr<MMDB_s, Close> m_db;
    CountryPosition m_countryPosition;
    // Decoded records by their place in the data section: a country
    // database holds a few hundred distinct records for millions of ranges.
    QHash<std::uint32_t, std::optional<GeoLocation>> m_records;
};

} // namespace hl
