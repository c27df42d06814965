/*
 * Configures the location service from the settings, falling back to a database found beside the
 * program or in the source tree.
 */
#include "app/geo_setup.h"

#include "app/ui/geo/world_data.h"
#include "services/geoip/geoip_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace hl::geo_setup {

namespace {

const QString kDatabaseName = QStringLiteral("geo-whois-asn-country.mmdb");

// A stored 1 means online and 2 means off; any other value, 0 included, means offline.
GeoSourceKind kindOf(std::int64_t setting)
{
    switch (setting) {
    case 1: return GeoSourceKind::online;
    case 2: return GeoSourceKind::off;
    default: return GeoSourceKind::offline;
    }
}

} // namespace

QString bundledDatabase()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QStringList candidates{
        programDir.filePath(QStringLiteral("../share/harborline/geoip/") + kDatabaseName),
        QStringLiteral(HARBORLINE_SOURCE_ASSETS "/geoip/") + kDatabaseName,
    };
    // The installed path is tried before the source tree. The first regular file found is returned
    // with its links resolved.
    for (const QString& path : candidates) {
        if (QFileInfo(path).isFile())
            return QFileInfo(path).canonicalFilePath();
    }
    return {};
}

void apply(GeoIpService& geo, const AppSettings& settings)
{
    // A blank or whitespace-only custom path falls back to the bundled database, which may itself
    // be empty.
    const QString own = settings.geoIpDatabase.trimmed();
    geo.setDatabasePath(own.isEmpty() ? bundledDatabase() : own);
    geo.setSourceKind(kindOf(settings.geoIpSource));
    geo.setEnabled(settings.enableGeoIp);
}

} // namespace hl::geo_setup
