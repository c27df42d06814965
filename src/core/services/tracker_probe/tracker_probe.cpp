/*
 * Entry point of the tracker probe. check() rejects invalid addresses, WebSocket trackers and UDP
 * through a proxy, then runs a UdpProbeRun or HttpProbeRun to its end. It maps the outcome onto a
 * TrackerHealth with a timestamp and, on success, the elapsed time. The static helpers build the
 * percent-encoded announce target and the 16-byte UDP connect request.
 */
#include "services/tracker_health.h"

#include "services/tracker_probe/announce_redirect.h"
#include "services/tracker_probe/http_probe_run.h"
#include "services/tracker_probe/udp_probe_run.h"

#include <QElapsedTimer>
#include <QtEndian>

#include <exception>
#include <memory>

namespace hl {

using namespace tracker_probe_detail;

QByteArray TrackerProbe::percentEncode(const QByteArray& bytes)
{
    // Every byte is escaped, letters and digits too, so 'A' becomes %41 and the output is always
    // three times the input length.
    static const char digits[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += '%';
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

QByteArray TrackerProbe::announceTarget(const QUrl& announce, const QByteArray& infoHash, const QByteArray& peerId)
{
    QByteArray target = announce.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    // The announce URL's own query comes before the probe's parameters: /announce?key=x gives
    // /announce?key=x&info_hash=...
    if (announce.hasQuery())
        target += '?' + announce.query(QUrl::FullyEncoded).toUtf8() + '&';
    else
        target += '?';
    target += announceParameters(infoHash, peerId);
    return target;
}

QByteArray TrackerProbe::connectRequest(quint32 transactionId)
{
    // Big-endian layout: 8-byte protocol id, 4-byte action 0 for connect, 4-byte transaction id.
    QByteArray out(16, Qt::Uninitialized);
    qToBigEndian<quint64>(kUdpProtocolId, out.data());
    qToBigEndian<quint32>(0, out.data() + 8);
    qToBigEndian<quint32>(transactionId, out.data() + 12);
    return out;
}

QCoro::Task<TrackerHealth> TrackerProbe::check(QString url, std::optional<QNetworkProxy> proxy)
{
    TrackerProbeOptions options;
    options.proxy = std::move(proxy);
    TrackerHealth health = co_await check(std::move(url), std::move(options));
    co_return health;
}

QCoro::Task<TrackerHealth> TrackerProbe::check(QString url, TrackerProbeOptions options)
{
    const Clock clock = options.clock ? options.clock : systemClock();
    TrackerHealth health;
    const QUrl uri(url.trimmed());
    // A URL without a host, such as a bare path, is rejected before any socket is opened.
    if (!uri.isValid() || uri.host().isEmpty()) {
        health.ok = false;
        health.error = tracker_probe_text::invalidAddress;
        health.at = clock();
        co_return health;
    }
    const QString scheme = uri.scheme().toLower();
    if (scheme == QLatin1String("ws") || scheme == QLatin1String("wss")) {
        health.error = tracker_probe_text::webTorrent;
        health.at = clock();
        co_return health;
    }
    const bool udp = scheme == QLatin1String("udp");
    if (udp && options.proxy) {
        health.error = tracker_probe_text::udpThroughProxy;
        health.at = clock();
        co_return health;
    }

    // The stopwatch starts before the run is built, so ms includes name lookup, connect and any
    // redirects.
    QElapsedTimer stopwatch;
    stopwatch.start();
    ProbeOutcome outcome;
    try {
        std::unique_ptr<ProbeRun> run;
        if (udp)
            run = std::make_unique<UdpProbeRun>(uri, options.limits);
        else
            run = std::make_unique<HttpProbeRun>(uri, options.proxy, options.limits);
        // The run lives until this await ends; its unique_ptr then deletes it along with its
        // sockets.
        outcome = co_await runToEnd(run.get());
    } catch (const std::exception& e) {
        outcome = ProbeOutcome{false, false, QString::fromUtf8(e.what())};
    } catch (...) {
        outcome = ProbeOutcome{false, false, QStringLiteral("probe failed")};
    }

    health.at = clock();
    if (outcome.answered) {
        health.ok = true;
        health.ms = stopwatch.elapsed();
    } else {
        health.ok = false;
        // A time-out, whether of one step or of the whole run, shows the same no-answer text.
        health.error = outcome.timedOut ? tracker_probe_text::noAnswer : outcome.error;
    }
    co_return health;
}

} // namespace hl
