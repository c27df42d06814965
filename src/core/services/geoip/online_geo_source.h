#pragma once

#include "services/geoip/geo_source.h"

#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>

class QNetworkAccessManager;
class QNetworkRequest;

namespace hl {

struct OnlineGeoOptions {
    // The bounds of the service's answers.
    std::chrono::milliseconds batchTimeout{15000};
    std::chrono::milliseconds selfTimeout{10000};
    std::int64_t maxBodyBytes = 1024 * 1024;
    // When given, replaces the client's TLS settings (to trust a private CA;
    // certificate checks stay on).
    std::optional<QSslConfiguration> tls;
};

// A keyless IP-geolocation web service that answers a POST of up to 100
// addresses on "/batch" and the caller's own address on "/json/", both with
// JSON, as ip-api.com does. The base address is a setting; https is used
// whenever the base address says so. Redirects are not followed.
class OnlineGeoSource : public GeoSource {
public:
    static constexpr auto kFields = "status,country,countryCode,city,lat,lon,query";
    // The keyless service that speaks this protocol; its free tier has no TLS.
    static QUrl defaultServiceUrl() { return QUrl(QStringLiteral("http://ip-api.com")); }

    explicit OnlineGeoSource(QUrl baseUrl = defaultServiceUrl(), OnlineGeoOptions options = {});
    ~OnlineGeoSource() override;

    GeoSourceKind kind() const override { return GeoSourceKind::online; }
    // The host (and a port other than the scheme's own), as "ip-api.com".
    QString description() const override;
    QString error() const override;

    // Only addresses of the batch are answered: anything else the service
    // mentions is dropped, and a differently written form of an address
    // (IPv6 case or zero compression) is matched to the text that was sent.
    QCoro::Task<GeoBatchAnswer> locateBatch(QList<QString> ips) override;
    QCoro::Task<GeoSelfAnswer> locateSelf() override;
    void close() override;

    const QUrl& baseUrl() const { return m_base; }

private:
    QNetworkRequest request(const QString& path, std::chrono::milliseconds timeout) const;
    bool usable() const;

    QUrl m_base;
    OnlineGeoOptions m_options;
    std::unique_ptr<QNetworkAccessManager> m_client;
    bool m_closed = false;
};

// The location in one element of the service's answer ("countryCode",
// "country", "city", "lat", "lon"; missing texts empty, numbers 0).
GeoLocation locationFromServiceAnswer(const nlohmann::ordered_json& element);

} // namespace hl
