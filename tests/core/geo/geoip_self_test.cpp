/*
 * Checks ensureSelf, which asks the source for this machine's own location; the scripted source
 * counts those calls in selfCalls and returns selfAnswer. It is asked once and announced through
 * changed when located. A failure is asked again on the next call but a refusal is not. An offline
 * source kind is asked, an off one is not, and nothing is asked while geolocation is disabled,
 * even with forBlocking set.
 */
#include "scripted_geo_source.h"
#include "services/geoip/geoip_service.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl {
namespace {

using test::ScriptedGeoSource;
using Outcome = GeoSelfAnswer::Outcome;

class GeoIpSelfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GeoIpOptions options;
        options.startTimers = false;
        service = std::make_unique<GeoIpService>(dir.path(), options);
        // Uses the system clock, since these tests never move time.
        source = std::make_shared<ScriptedGeoSource>(systemClock());
        service->useSource(source);
    }

    QTemporaryDir dir;
    std::unique_ptr<GeoIpService> service;
    std::shared_ptr<ScriptedGeoSource> source;
};

TEST_F(GeoIpSelfTest, OwnLocationIsAskedOnceAndAnnounced)
{
    source->selfAnswer.outcome = Outcome::located;
    source->selfAnswer.location = GeoLocation{QStringLiteral("PT"), QStringLiteral("Portugal"),
                                              QStringLiteral("Lisbon"), 38.7, -9.1, false};
    // Counts changed signals to check that locating announces itself exactly once.
    QSignalSpy changed(service.get(), &GeoIpService::changed);
    service->ensureSelf();
    service->ensureSelf();
    EXPECT_EQ(source->selfCalls, 1);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(service->selfLocation());
    EXPECT_EQ(service->selfLocation()->city, QStringLiteral("Lisbon"));
}

// Each case calls ensureSelf twice: a failure is asked both times (2 calls), a refusal only once.
TEST_F(GeoIpSelfTest, AFailureIsTriedAgainARefusalIsNot)
{
    struct Case {
        Outcome outcome;
        int callsAfterTwoDrawings;
    };
    for (const Case c : {Case{Outcome::failed, 2}, Case{Outcome::refused, 1}}) {
        // Fresh service and source per case, so call counts and stored answers start at zero.
        SetUp();
        source->selfAnswer.outcome = c.outcome;
        service->ensureSelf();
        service->ensureSelf();
        EXPECT_EQ(source->selfCalls, c.callsAfterTwoDrawings);
        EXPECT_FALSE(service->selfLocation());
    }
}

TEST_F(GeoIpSelfTest, AnOfflineSourceIsAskedTooButNotASourceThatIsOff)
{
    for (const GeoSourceKind kind : {GeoSourceKind::offline, GeoSourceKind::off}) {
        SetUp();
        // Changes the source's own kind and registers it again so the service sees the new kind.
        source->sourceKind = kind;
        service->useSource(source);
        source->selfAnswer.outcome = Outcome::located;
        source->selfAnswer.location.countryCode = QStringLiteral("DE");
        service->ensureSelf();
        const bool asks = kind == GeoSourceKind::offline;
        EXPECT_EQ(source->selfCalls, asks ? 1 : 0);
        EXPECT_EQ(service->selfLocation().has_value(), asks);
    }
}

// setForBlocking(true) lets lookups queue (see the batch tests) but does not enable the self
// lookup while setEnabled is false.
TEST_F(GeoIpSelfTest, NotAskedWhileGeolocationIsOff)
{
    service->setEnabled(false);
    service->setForBlocking(true);
    service->ensureSelf();
    EXPECT_EQ(source->selfCalls, 0);
}

} // namespace
} // namespace hl
