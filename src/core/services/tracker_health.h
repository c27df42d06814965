#pragma once

#include "models/app_settings.h"
#include "utils/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>

namespace hl {

// The outcome of one reachability probe of a tracker.
struct TrackerHealth {
    std::optional<bool> ok;          // none: the tracker cannot be checked
    std::optional<std::int64_t> ms;  // elapsed time of a successful probe
    std::optional<QString> error;    // why it failed or was not made
    QDateTime at;                    // when the probe finished

    // Each key only when it has the right kind; "ms" truncates any number;
    // "at" (integer milliseconds since 1970) reads as the epoch otherwise.
    static TrackerHealth fromJson(const nlohmann::ordered_json& map);
    // {"ok", "ms", "error", "at"}, absent values as null.
    nlohmann::ordered_json toJson() const;

    bool operator==(const TrackerHealth&) const = default;
};

namespace tracker_probe_text {
inline const QString invalidAddress = QStringLiteral("invalid address");
inline const QString webTorrent = QStringLiteral("WebTorrent trackers can't be checked");
inline const QString noAnswer = QStringLiteral("no answer");
inline const QString hostNotFound = QStringLiteral("host not found");
inline const QString noPort = QStringLiteral("no port");
inline const QString udpThroughProxy = QStringLiteral("Not checked: UDP trackers can't be reached through the proxy");
} // namespace tracker_probe_text

// How long a probe waits at each step.
struct TrackerProbeLimits {
    std::chrono::milliseconds connect{6000};
    std::chrono::milliseconds send{6000};
    std::chrono::milliseconds headers{6000};
    std::chrono::milliseconds betweenChunks{6000};
    std::int64_t bodyCap = 2048; // stop reading once more than this arrived
    std::chrono::milliseconds lookup{6000};
    std::chrono::milliseconds udpWait{3000};
    int udpSends = 2;
    // The whole probe, redirects included, whatever the steps above allow.
    std::chrono::milliseconds whole{30000};
};

struct TrackerProbeOptions {
    // HTTP probes go through it; UDP trackers are then not checked.
    std::optional<QNetworkProxy> proxy;
    TrackerProbeLimits limits;
    Clock clock; // stamps the result; the system clock when empty
};

// Tells a live tracker from a dead address without announcing a real
// torrent: an HTTP announce with a random info-hash, or the UDP connect
// exchange. Each probe has its own socket, so any number may run at once.
class TrackerProbe {
public:
    static constexpr quint64 kUdpProtocolId = 0x41727101980ULL;
    static constexpr const char* kUserAgent = "Harborline/1.0";
    static constexpr const char* kPeerIdPrefix = "-HL1000-";
    static constexpr const char* kFixedParameters = "&port=6881&uploaded=0&downloaded=0&left=0&compact=1&numwant=0";

    // Never throws: every failure is a health record with an error text.
    static QCoro::Task<TrackerHealth> check(QString url, std::optional<QNetworkProxy> proxy = std::nullopt);
    static QCoro::Task<TrackerHealth> check(QString url, TrackerProbeOptions options);

    // Every byte as "%" and two lower-case hexadecimal digits.
    static QByteArray percentEncode(const QByteArray& bytes);
    // The announce's path and query, with the probe's parameters appended
    // after "?" (or "&" when the URL has a query already).
    static QByteArray announceTarget(const QUrl& announce, const QByteArray& infoHash, const QByteArray& peerId);
    // The 16-byte connect request: protocol id, action 0, transaction id.
    static QByteArray connectRequest(quint32 transactionId);
};

// The proxy the user set for torrent traffic (SOCKS5 or HTTP), if any.
std::optional<QNetworkProxy> probeProxyFor(const AppSettings& settings);

} // namespace hl
