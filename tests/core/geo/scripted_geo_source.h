/*
 * Stands in for a GeoSource in tests. locateBatch stamps each call with the injected clock's time
 * and records the asked addresses. It then answers from batchScript or, when none is set, places
 * every address in NL. locateSelf counts its calls and returns selfAnswer. Tests set the public
 * fields before use and read calls and selfCalls afterwards.
 */
#pragma once

#include "services/geoip/geo_source.h"
#include "utils/clock.h"

#include <QDateTime>
#include <QList>

#include <functional>

namespace hl::test {

// A web source that answers at once, as the test scripts it, and records
// what it was asked and when.
class ScriptedGeoSource : public GeoSource {
public:
    struct Call {
        QDateTime at;
        QList<QString> ips;
    };
    using BatchScript = std::function<GeoBatchAnswer(const QList<QString>& ips)>;

    explicit ScriptedGeoSource(Clock clock) : m_clock(std::move(clock)) {}

    // sourceKind is a public field, so a test can make this source report another kind.
    GeoSourceKind kind() const override { return sourceKind; }
    QString description() const override { return QStringLiteral("scripted.example"); }

    QCoro::Task<GeoBatchAnswer> locateBatch(QList<QString> ips) override
    {
        calls.append({m_clock(), ips});
        co_return batchScript ? batchScript(ips) : placeAll(ips, QStringLiteral("NL"));
    }
    QCoro::Task<GeoSelfAnswer> locateSelf() override
    {
        ++selfCalls;
        co_return selfAnswer;
    }

    // Every address placed in the given country.
    static GeoBatchAnswer placeAll(const QList<QString>& ips, const QString& countryCode)
    {
        GeoBatchAnswer answer;
        answer.outcome = GeoBatchAnswer::Outcome::answered;
        for (const QString& ip : ips)
            answer.places.append({ip, GeoLocation{countryCode, countryCode, {}, 1.0, 2.0, false}});
        return answer;
    }
    // Gives an answer with the given outcome, no places and a fixed diagnostic, for scripting
    // failures and rate limits.
    static GeoBatchAnswer outcome(GeoBatchAnswer::Outcome outcome)
    {
        GeoBatchAnswer answer;
        answer.outcome = outcome;
        answer.diagnostic = QStringLiteral("scripted");
        return answer;
    }

    QList<Call> calls;
    BatchScript batchScript;
    GeoSelfAnswer selfAnswer;
    int selfCalls = 0;
    GeoSourceKind sourceKind = GeoSourceKind::online;

private:
    // Called once per batch call to fill Call::at, so tests control the recorded times.
    Clock m_clock;
};

} // namespace hl::test
