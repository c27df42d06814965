/*
 * Default behaviour for every geolocation source: text is parsed and handed to the virtual locate,
 * while the remote-only calls answer at once without asking anything.
 */
#include "services/geoip/geo_source.h"

namespace hl {

std::optional<GeoLocation> GeoSource::locate(QStringView ip)
{
    const std::optional<IpAddress> address = IpAddress::parse(ip);
    return address ? locate(*address) : std::nullopt;
}

QCoro::Task<GeoBatchAnswer> GeoSource::locateBatch(QList<QString> ips)
{
    GeoBatchAnswer answer;
    // The outcome keeps its default, failed.
    answer.diagnostic = QStringLiteral("this source does not take batches");
    co_return answer;
}

QCoro::Task<GeoSelfAnswer> GeoSource::locateSelf()
{
    GeoSelfAnswer answer;
    answer.outcome = GeoSelfAnswer::Outcome::refused;
    answer.diagnostic = QStringLiteral("this source does not look up its own address");
    co_return answer;
}

} // namespace hl
