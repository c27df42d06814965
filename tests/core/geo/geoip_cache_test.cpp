/*
 * Checks how GeoIpService keeps its answers in geoip_cache.json inside its directory. load reads
 * the file once per service, keeps entries up to thirty days old, including empty answers, and
 * skips malformed files or entries. Saves are scheduled ten seconds after the latest successful
 * batch, write the twenty thousand newest entries and store empty answers as null. makeService
 * builds a service with the fixture's clock over the same directory, so a second service reads
 * what the first saved; the last test calls geoip_cache_file encode and decode directly.
 */
#include "scripted_geo_source.h"
#include "services/geoip/geoip_cache_file.h"
#include "services/geoip/geoip_service.h"
#include "support/coro.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace hl {
namespace {

using test::ScriptedGeoSource;

// Milliseconds in one day: 86,400,000.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

class GeoIpCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Each call replaces `source`, so after a second makeService the fixture holds only the newest
    // scripted source.
    std::unique_ptr<GeoIpService> makeService()
    {
        GeoIpOptions options;
        options.clock = [this] { return now; };
        options.startTimers = false;
        auto service = std::make_unique<GeoIpService>(dir.path(), options);
        source = std::make_shared<ScriptedGeoSource>([this] { return now; });
        service->useSource(source);
        return service;
    }
    QString cachePath() const { return dir.filePath(QStringLiteral("geoip_cache.json")); }
    void writeCache(const QByteArray& json)
    {
        QFile file(cachePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    // Returns JSON null when the file is missing; with exceptions off, a malformed file parses to
    // a discarded value, so is_object fails instead of throwing.
    nlohmann::json readCache()
    {
        QFile file(cachePath());
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    }
    // Unlike the batch tests, no limit: runs until nothing is scheduled.
    void runBatches(GeoIpService& service)
    {
        while (service.batchDueAt()) {
            now = std::max(now, *service.batchDueAt());
            test::await(service.runBatchIfDue());
        }
    }

    QTemporaryDir dir;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC);
    QDateTime now = start;
    std::shared_ptr<ScriptedGeoSource> source;
};

// Keeps a 29-day place and a 29-day empty answer, drops a 31-day entry, a non-object entry and one
// with no "t", leaving 2 entries.
TEST_F(GeoIpCacheTest, LoadKeepsAnswersUpToThirtyDaysEmptyOnesIncluded)
{
    const qint64 t = start.toMSecsSinceEpoch();
    nlohmann::ordered_json file = {
        {"20.0.0.29",
         {{"t", t - 29 * kDayMs}, {"l", {{"cc", "DE"}, {"co", "Germany"}, {"ci", ""}, {"la", 51.0}, {"lo", 10.0}}}}},
        {"20.0.0.28", {{"t", double(t - 29 * kDayMs) + 0.75}, {"l", nullptr}}},
        {"20.0.0.31", {{"t", t - 31 * kDayMs}, {"l", {{"cc", "FR"}}}}},
        {"20.0.0.40", "not an entry"},
        {"20.0.0.41", {{"l", {{"cc", "IT"}}}}},
    };
    writeCache(QByteArray::fromStdString(file.dump()));
    auto service = makeService();
    test::await(service->load());

    // The empty "ci" reads as an empty city, and a cached place is never local.
    EXPECT_EQ(service->lookup(QStringLiteral("20.0.0.29")),
              (GeoLocation{QStringLiteral("DE"), QStringLiteral("Germany"), {}, 51.0, 10.0, false}));
    EXPECT_EQ(service->lookup(QStringLiteral("20.0.0.28")), std::nullopt);
    EXPECT_FALSE(service->isLocating(QStringLiteral("20.0.0.28"))) << "an empty answer suppresses lookups";
    EXPECT_EQ(service->lookup(QStringLiteral("20.0.0.31")), std::nullopt);
    EXPECT_TRUE(service->isLocating(QStringLiteral("20.0.0.31"))) << "a 31-day-old answer is dropped";
    EXPECT_EQ(service->lookup(QStringLiteral("20.0.0.41")), std::nullopt) << "no time reads as 1970: too old";
    EXPECT_EQ(service->cache().size(), 2);
    EXPECT_EQ(service->cache().value(QStringLiteral("20.0.0.28")).timeMs, t - 29 * kDayMs);
}

// An HTML page, a JSON array, a cut-off object and an empty file each load as an empty cache.
TEST_F(GeoIpCacheTest, LoadRunsOnceAndToleratesBadFiles)
{
    for (const QByteArray& bad : {QByteArray("<html>oops</html>"), QByteArray("[1,2,3]"), QByteArray("{\"a\":"),
                                  QByteArray()}) {
        writeCache(bad);
        auto service = makeService();
        test::await(service->load());
        EXPECT_TRUE(service->cache().isEmpty()) << bad.constData();
    }
    auto service = makeService();
    test::await(service->load());
    // The entry is stamped at `start`, so it would be fresh; the cache staying empty shows the
    // second load did not read the file.
    writeCache(R"({"20.0.0.1":{"t":)" + QByteArray::number(start.toMSecsSinceEpoch()) + R"(,"l":null}})");
    test::await(service->load());
    EXPECT_TRUE(service->cache().isEmpty()) << "the file is read once";
}

// A save falls due ten seconds after the last successful batch: batches at 0 s and 5 s move it
// from 10 s to 15 s, and a save tried at 10 s writes no file.
TEST_F(GeoIpCacheTest, SaveComesTenSecondsAfterTheLastSuccessfulBatch)
{
    auto service = makeService();
    service->lookup(QStringLiteral("20.0.0.1"));
    runBatches(*service);
    EXPECT_EQ(service->saveDueAt(), start.addSecs(10));

    now = start.addSecs(5);
    service->lookup(QStringLiteral("20.0.0.2"));
    runBatches(*service);
    EXPECT_EQ(service->saveDueAt(), start.addSecs(15)) << "a burst of batches is written once";
    now = start.addSecs(10);
    test::await(service->saveIfDue());
    EXPECT_FALSE(QFile::exists(cachePath()));

    now = start.addSecs(15);
    test::await(service->saveIfDue());
    EXPECT_EQ(service->saveDueAt(), std::nullopt);
    const nlohmann::json saved = readCache();
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved.size(), 2u);
    // The entry's time is the clock when its batch ran, 5 s after start.
    EXPECT_EQ(saved["20.0.0.2"]["t"], start.addSecs(5).toMSecsSinceEpoch());
    EXPECT_EQ(saved["20.0.0.2"]["l"]["cc"], "NL");
}

TEST_F(GeoIpCacheTest, SaveWritesTheTwentyThousandNewestAndEmptyAnswersAsNull)
{
    const qint64 t = start.toMSecsSinceEpoch();
    nlohmann::ordered_json file = nlohmann::ordered_json::object();
    for (int i = 0; i < 20000; ++i)
        file[QStringLiteral("30.%1.%2.1").arg(i / 200).arg(i % 200).toStdString()] =
            nlohmann::ordered_json{{"t", t - kDayMs + i}, {"l", {{"cc", "SE"}}}};
    writeCache(QByteArray::fromStdString(file.dump()));
    auto service = makeService();
    test::await(service->load());
    ASSERT_EQ(service->cache().size(), 20000);

    // Every batch answers its first address with no place.
    source->batchScript = [](const QList<QString>& ips) {
        GeoBatchAnswer answer;
        answer.outcome = GeoBatchAnswer::Outcome::answered;
        answer.places.append({ips[0], std::nullopt});
        return answer;
    };
    service->lookup(QStringLiteral("20.0.0.9"));
    runBatches(*service);
    ASSERT_EQ(service->cache().size(), 20001);
    // Moves the clock straight to the scheduled save.
    now = *service->saveDueAt();
    test::await(service->saveIfDue());

    const nlohmann::json saved = readCache();
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved.size(), 20000u);
    EXPECT_FALSE(saved.contains("30.0.0.1")) << "the oldest entry is trimmed";
    EXPECT_TRUE(saved.contains("30.0.1.1"));
    ASSERT_TRUE(saved.contains("20.0.0.9"));
    EXPECT_TRUE(saved["20.0.0.9"]["l"].is_null());
    EXPECT_EQ(service->cache().size(), 20001) << "trimmed entries stay in memory";

    // And the empty answer survives a restart.
    auto again = makeService();
    test::await(again->load());
    EXPECT_EQ(again->lookup(QStringLiteral("20.0.0.9")), std::nullopt);
    EXPECT_FALSE(again->isLocating(QStringLiteral("20.0.0.9")));
}

// encode writes compact JSON with entries ordered oldest first, null for an empty answer and empty
// strings and 0.0 for unset fields; decoding that output gives back an equal cache.
TEST(GeoIpCacheFileTest, EncodesOldestFirst)
{
    GeoCache cache;
    cache.insert(QStringLiteral("b"), CachedPlace{GeoLocation{QStringLiteral("US"), {}, {}, 0, 0, false}, 20});
    cache.insert(QStringLiteral("a"), CachedPlace{std::nullopt, 10});
    EXPECT_EQ(geoip_cache_file::encode(cache),
              QByteArray(R"({"a":{"t":10,"l":null},"b":{"t":20,"l":{"cc":"US","co":"","ci":"","la":0.0,"lo":0.0}}})"));
    EXPECT_EQ(geoip_cache_file::decode(geoip_cache_file::encode(cache), 30), cache);
}

} // namespace
} // namespace hl
