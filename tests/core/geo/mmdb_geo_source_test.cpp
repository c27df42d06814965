/*
 * Checks MmdbGeoSource, the offline database reader, against databases MmdbWriter builds in the
 * test in several layouts (IPv4 or IPv6 trees, 24, 28 or 32-bit records), then against damaged,
 * missing and folder paths, which must give a read error that names the path and no answers.
 * Further cases run GeoIpService with the offline source: lookups are answered at once and nothing
 * is queued, loopback can be placed on request, and its own location comes from the time zone's
 * country. A last case opens the bundled database only when the fixtures variable points at it.
 */
#include "services/geoip/geoip_service.h"
#include "services/geoip/mmdb_geo_source.h"
#include "support/mmdb_writer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl {
namespace {

using test::MmdbWriter;

// Each read error in these tests begins with this text.
const QString kUnreadable = QStringLiteral("The location database could not be read: ");

// The test peers: 127.0.0.x on loopback, some IPv6, country-only and city records.
MmdbWriter testDatabase(int ipVersion = 6, int recordSize = 24)
{
    MmdbWriter writer(ipVersion, recordSize);
    writer.insert(QStringLiteral("127.0.0.0/24"), MmdbWriter::countryRecord(QStringLiteral("CH")));
    writer.insert(QStringLiteral("127.0.0.2"), MmdbWriter::countryRecord(QStringLiteral("DE")));
    writer.insert(QStringLiteral("127.0.0.3"),
                  MmdbWriter::cityRecord(QStringLiteral("US"), QStringLiteral("United States"),
                                         QStringLiteral("Chicago"), 41.85, -87.65));
    writer.insert(QStringLiteral("198.51.100.0/24"),
                  MmdbWriter::countryRecord(QStringLiteral("FR"), QStringLiteral("France (database)")));
    // A record holding only a "country_code" key, the flat record form, still has to be placed.
    writer.insert(QStringLiteral("203.0.113.0/25"), nlohmann::ordered_json{{"country_code", "SE"}});
    // IPv6 networks fit only an IPv6 tree, so IPv4 layouts leave them out.
    if (ipVersion == 6) {
        writer.insert(QStringLiteral("2001:db8::/32"), MmdbWriter::countryRecord(QStringLiteral("JP"), "Japan"));
        writer.insert(QStringLiteral("2001:db8:1::/48"),
                      MmdbWriter::cityRecord(QStringLiteral("JP"), QStringLiteral("Japan"), QStringLiteral("Osaka"),
                                             34.69, 135.5));
    }
    return writer;
}

// One expected answer; the defaults cover records with no name, city or position.
struct Expected {
    const char* ip;
    const char* code; // nullptr: not placed
    const char* country = "";
    const char* city = "";
    double lat = 0;
    double lon = 0;
};

class MmdbGeoSourceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString write(const MmdbWriter& writer, const QString& name = QStringLiteral("test.mmdb"))
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writer.writeTo(path));
        return path;
    }
    // Country positions as QPointF with x as longitude and y as latitude: DE gives (10.45, 51.17),
    // so its expected lat is 51.17 and lon 10.45; other codes have none and stay at 0, 0.
    static std::optional<QPointF> centroid(const QString& code)
    {
        if (code == QLatin1String("DE"))
            return QPointF(10.45, 51.17);
        if (code == QLatin1String("SE"))
            return QPointF(18.64, 60.13);
        return std::nullopt;
    }
    // Compares the whole location, isLocal included, and SCOPED_TRACE tags each failure with
    // layout and address.
    static void check(MmdbGeoSource& source, const Expected& e, const char* layout)
    {
        SCOPED_TRACE(std::string(layout) + " " + e.ip);
        const std::optional<GeoLocation> place = source.locate(QString::fromLatin1(e.ip));
        if (!e.code) {
            EXPECT_EQ(place, std::nullopt);
            return;
        }
        ASSERT_TRUE(place);
        EXPECT_EQ(*place, (GeoLocation{QString::fromLatin1(e.code), QString::fromUtf8(e.country),
                                       QString::fromUtf8(e.city), e.lat, e.lon, false}));
    }

    QTemporaryDir dir;
};

TEST_F(MmdbGeoSourceTest, PlacesAddressesOfEveryKindInEveryTreeLayout)
{
    const std::vector<Expected> both = {
        {"127.0.0.2", "DE", "Germany", "", 51.17, 10.45}, // country only: at the country's position
        {"::ffff:127.0.0.2", "DE", "Germany", "", 51.17, 10.45},
        {"127.0.0.3", "US", "United States", "Chicago", 41.85, -87.65},
        {"127.0.0.9", "CH", "Switzerland"}, // no position known for it
        {"198.51.100.77", "FR", "France (database)"},
        {"203.0.113.5", "SE", "Sweden", "", 60.13, 18.64}, // the flat layout of ip-location-db
        {"203.0.113.200", nullptr},
        {"8.8.8.8", nullptr},
        {"not an address", nullptr},
        {"", nullptr},
        {"127.0.0", nullptr},
    };
    const std::vector<Expected> v6 = {
        {"2001:db8::5", "JP", "Japan"},
        {"2001:DB8:1:0::1", "JP", "Japan", "Osaka", 34.69, 135.5},
        {"2001:db9::1", nullptr},
    };
    struct Layout {
        int ipVersion;
        int recordSize;
    };
    // IPv4 trees must return nothing for every IPv6 case, while mapped ::ffff: input is still
    // placed in both.
    for (const Layout layout : {Layout{6, 24}, Layout{6, 28}, Layout{6, 32}, Layout{4, 24}, Layout{4, 28}}) {
        const std::string name = "IPv" + std::to_string(layout.ipVersion) + "/" + std::to_string(layout.recordSize);
        MmdbGeoSource source(write(testDatabase(layout.ipVersion, layout.recordSize)));
        ASSERT_TRUE(source.isUsable()) << name << ": " << source.error().toStdString();
        source.setCountryPosition(centroid);
        for (const Expected& e : both)
            check(source, e, name.c_str());
        for (const Expected& e : v6)
            check(source, layout.ipVersion == 6 ? e : Expected{e.ip, nullptr}, name.c_str());
        EXPECT_TRUE(source.isUsable()) << name;
        // The database type the writer sets must read back the same in every layout.
        EXPECT_EQ(source.databaseType(), QStringLiteral("Harborline-Test"));
    }
}

TEST_F(MmdbGeoSourceTest, BadFilesGiveAClearErrorAndNoAnswers)
{
    // Random bytes come from seed 15 so every run tests the same content.
    const QByteArray good = testDatabase().build();
    QByteArray random(64 * 1024, '\0');
    QRandomGenerator generator(15);
    for (char& byte : random)
        byte = char(generator.bounded(256));
    // Every search-tree record pointing far beyond the file.
    QByteArray badTree = good;
    for (int i = 0; i < 60; ++i)
        badTree[i] = char(0xFF);
    // The records themselves overwritten with a control byte of a huge map.
    QByteArray badData = good;
    // Finds the 16 zero bytes that end the search tree in the MaxMind DB format; the 40 bytes
    // after them are the start of the record data.
    const qsizetype data = good.indexOf(QByteArray(16, '\0')) + 16;
    for (qsizetype i = data; i < data + 40; ++i)
        badData[i] = char(0xFF);

    struct Case {
        const char* name;
        std::optional<QByteArray> content; // none: no file at all
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt},
        {"empty", QByteArray()},
        {"random", random},
        {"cut in half", good.left(good.size() / 2)},
        {"last byte cut", good.left(good.size() - 1)},
        {"metadata only", good.mid(good.indexOf("MaxMind.com") - 3)},
        {"damaged tree", badTree},
        {"damaged records", badData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        // The "missing" case writes no file, so the reader meets a path that does not exist.
        if (c.content) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.content);
        }
        MmdbGeoSource source(path);
        EXPECT_FALSE(source.isUsable());
        EXPECT_TRUE(source.error().startsWith(kUnreadable)) << source.error().toStdString();
        EXPECT_TRUE(source.error().contains(path));
        for (const char* ip : {"127.0.0.2", "127.0.0.3", "198.51.100.1", "2001:db8:1::1", "::ffff:127.0.0.3"})
            EXPECT_EQ(source.locate(QString::fromLatin1(ip)), std::nullopt) << ip;
    }
    // A directory path also gives the read error and no answers.
    MmdbGeoSource folder(dir.path());
    EXPECT_TRUE(folder.error().startsWith(kUnreadable));
    EXPECT_EQ(folder.locate(QStringLiteral("127.0.0.2")), std::nullopt);
}

// With the offline source, answers come straight from the database, no queue or batch is
// scheduled, and loopback stays local by default.
TEST_F(MmdbGeoSourceTest, ServiceWithTheOfflineSourceAnswersAtOnceAndQueuesNothing)
{
    GeoIpOptions options;
    options.startTimers = false;
    options.source = GeoSourceKind::offline;
    options.databasePath = write(testDatabase());
    GeoIpService service(dir.path(), options);
    service.setCountryPosition(centroid);
    EXPECT_EQ(service.sourceKind(), GeoSourceKind::offline);
    EXPECT_EQ(service.sourceDescription(), options.databasePath);
    EXPECT_EQ(service.sourceError(), QString());

    EXPECT_EQ(service.lookup(QStringLiteral("198.51.100.1"))->countryCode, QStringLiteral("FR"));
    EXPECT_EQ(service.lookup(QStringLiteral("2001:db8:1::7"))->city, QStringLiteral("Osaka"));
    EXPECT_EQ(service.lookup(QStringLiteral("8.8.8.8")), std::nullopt);
    EXPECT_TRUE(service.lookup(QStringLiteral("127.0.0.2"))->isLocal) << "loopback is the local network";
    EXPECT_TRUE(service.pending().isEmpty());
    EXPECT_EQ(service.batchDueAt(), std::nullopt);

    // The path changes: a missing file is an error state, not a crash.
    service.setDatabasePath(dir.filePath(QStringLiteral("gone.mmdb")));
    EXPECT_TRUE(service.sourceError().startsWith(kUnreadable));
    EXPECT_EQ(service.lookup(QStringLiteral("198.51.100.1")), std::nullopt);
    EXPECT_TRUE(service.pending().isEmpty());
}

// With locateLoopback set, loopback addresses found in the database are placed; one not in it, and
// private addresses, stay local.
TEST_F(MmdbGeoSourceTest, LoopbackTestPeersCanBePlacedFromTheDatabase)
{
    GeoIpOptions options;
    options.startTimers = false;
    options.source = GeoSourceKind::offline;
    options.databasePath = write(testDatabase());
    options.locateLoopback = true;
    GeoIpService service(dir.path(), options);
    service.setCountryPosition(centroid);
    const auto germany = service.lookup(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(germany);
    EXPECT_EQ(germany->countryCode, QStringLiteral("DE"));
    EXPECT_EQ(germany->lat, 51.17);
    EXPECT_EQ(service.lookup(QStringLiteral("127.0.0.3"))->city, QStringLiteral("Chicago"));
    EXPECT_TRUE(service.lookup(QStringLiteral("127.1.0.1"))->isLocal) << "not in the database";
    EXPECT_TRUE(service.lookup(QStringLiteral("192.168.0.1"))->isLocal);
}

TEST_F(MmdbGeoSourceTest, OwnLocationIsTheTimeZonesCountryAndNothingIsSent)
{
    // TZ is saved so it can be restored; this test sets it to pick the machine's country.
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    GeoIpOptions options;
    options.startTimers = false;
    options.source = GeoSourceKind::offline;
    options.databasePath = write(testDatabase());
    GeoIpService service(dir.path(), options);
    service.setCountryPosition(centroid);
    service.ensureSelf();
    // The own location arrives later, so events are pumped for up to five seconds until it
    // appears.
    QDeadlineTimer deadline(5000);
    while (!service.selfLocation() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const bool located = service.selfLocation().has_value();
    // TZ is restored before any ASSERT, since a failing ASSERT returns early and would leave it
    // changed for later tests.
    if (savedZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    ASSERT_TRUE(located);
    EXPECT_EQ(service.selfLocation()->countryCode, QStringLiteral("DE"));
    // The position is DE's longitude from `centroid`, not from an address lookup.
    EXPECT_EQ(service.selfLocation()->lon, 10.45);
    EXPECT_TRUE(service.pending().isEmpty());
}

// Skipped unless HARBORLINE_FIXTURES is set and the bundled file exists under it. Only the shape
// of the answers is checked: a two-letter code, a country name, and results for mapped IPv4 and
// IPv6.
TEST_F(MmdbGeoSourceTest, TheBundledDatabaseOpens)
{
    const QString fixtures = qEnvironmentVariable("HARBORLINE_FIXTURES");
    const QString path = QDir(fixtures).filePath(QStringLiteral("../../assets/geoip/geo-whois-asn-country.mmdb"));
    if (fixtures.isEmpty() || !QFile::exists(path))
        GTEST_SKIP() << "the bundled database is not at " << path.toStdString();
    MmdbGeoSource source(path);
    ASSERT_TRUE(source.isUsable()) << source.error().toStdString();
    const auto place = source.locate(QStringLiteral("8.8.8.8"));
    ASSERT_TRUE(place);
    EXPECT_EQ(place->countryCode.size(), 2);
    EXPECT_FALSE(place->country.isEmpty());
    EXPECT_TRUE(source.locate(QStringLiteral("::ffff:8.8.8.8"))) << "mapped IPv4 is looked up as IPv4";
    EXPECT_TRUE(source.locate(QStringLiteral("2001:4860:4860::8888")));
}

} // namespace
} // namespace hl
