/*
 * Runs one follow-rule download end to end on loopback, using a seeding TestPeer, a local HTTP
 * server with a three-item RSS feed, and the real engine behind the torrent controller. The
 * provider and rule are saved to a fresh settings store before the controllers start, so the
 * aggregator picks the rule up in init. A fixed clock feeds both controllers, making the auto-add
 * log entry exact, and timers are off, so the one explicit refresh is the only fetch. After it the
 * test checks the log, the notice, the seen file and the engine in turn, then waits for a
 * byte-for-byte download.
 */
#include "services/settings_store.h"
#include "state/aggregator_controller.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"
#include "support/coro.h"
#include "support/local_http_server.h"
#include "swarm_support.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::test;
using namespace std::chrono_literals;

namespace {

// The seeder's address and port are written into the matching magnet's x.pe parameter, so the
// engine can reach it without a tracker.
constexpr int kEnginePort = 42941;
constexpr int kSeederPort = 42943;
const QString kSeederAddress = QStringLiteral("127.0.0.4");

QByteArray xmlEscaped(const QString& text)
{
    // Titles and magnets contain '&', which must become an entity for the XML to stay well-formed.
    return text.toHtmlEscaped().toUtf8();
}

// An RSS 2.0 feed the way trackers publish theirs: a details page as the
// link, the magnet in the enclosure.
QByteArray rssFeed(const QList<std::pair<QString, QString>>& titledMagnets)
{
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\">\n<channel>\n"
                     "<title>Distro releases</title>\n<link>http://127.0.0.1/</link>\n"
                     "<description>New images</description>\n<language>en-us</language>\n"
                     "<lastBuildDate>Tue, 05 Mar 2024 11:00:00 +0000</lastBuildDate>\n";
    // n numbers the items from 1 and makes each link, guid and hour distinct; with three items the
    // publication hours are 11, 12 and 13.
    int n = 0;
    for (const auto& [title, magnet] : titledMagnets) {
        ++n;
        doc += "<item>\n<title>" + xmlEscaped(title) + "</title>\n"
               "<link>http://127.0.0.1/details/" + QByteArray::number(n) + "</link>\n"
               "<guid isPermaLink=\"false\">release-" + QByteArray::number(n) + "</guid>\n"
               "<pubDate>Tue, 05 Mar 2024 1" + QByteArray::number(n) + ":00:00 +0000</pubDate>\n"
               "<category>Linux</category>\n"
               "<description><![CDATA[Release " + QByteArray::number(n) + " of the week.]]></description>\n"
               "<enclosure url=\"" + xmlEscaped(magnet) + "\" length=\"0\" type=\"application/x-bittorrent\" />\n"
               "</item>\n";
    }
    doc += "</channel>\n</rss>\n";
    return doc;
}

} // namespace

// The whole way a follow rule takes a torrent: a real feed fetched over
// HTTP, the rule picking one of its items, the torrent controller adding the
// magnet to the engine plug-in, and the engine downloading it from the peer
// the magnet names.
TEST(FollowRuleDownload, TheMatchingItemIsAddedToTheEngineAndDownloadsFromItsSeeder)
{
    QTemporaryDir dir;
    // The content is (1 << 20) + 4321 = 1,052,897 bytes.
    writeContent(dir.filePath("seed/harbor-distro-24.04.iso"), (1 << 20) + 4321, 21);
    auto ti = makeTorrent(dir.filePath("seed/harbor-distro-24.04.iso"), dir.filePath("distro.torrent"));
    const QString hash = hashOf(*ti);
    TestPeer seeder(kSeederAddress, kSeederPort);
    seeder.addSeed(ti, dir.filePath("seed"));

    // The '&' exercises escaping; the title holds every word of the rule's pattern and not the
    // excluded word.
    const QString matchingTitle = QStringLiteral("Harbor Distro 24.04 & extras x86_64");
    const QString matchingMagnet = QStringLiteral("magnet:?xt=urn:btih:%1&dn=harbor-distro-24.04.iso&x.pe=%2:%3")
                                       .arg(hash, kSeederAddress)
                                       .arg(kSeederPort);
    LocalHttpServer server;
    // The first item fails the pattern, and the third matches it but carries "sources", so only
    // the middle one qualifies; the other two magnets use hashes of forty 'a' or 'b' characters
    // that no peer serves.
    server.route("/rss/releases.xml",
                 HttpRoute::ok(rssFeed({
                                   {QStringLiteral("Other Project 3.1 source tarball"),
                                    QStringLiteral("magnet:?xt=urn:btih:%1&dn=other").arg(QString(40, QLatin1Char('a')))},
                                   {matchingTitle, matchingMagnet},
                                   {QStringLiteral("Harbor Distro 24.04 sources x86_64"),
                                    QStringLiteral("magnet:?xt=urn:btih:%1&dn=sources").arg(QString(40, QLatin1Char('b')))},
                               }),
                               "application/rss+xml; charset=utf-8"));

    TorrentProvider provider;
    provider.id = QStringLiteral("releases");
    provider.name = QStringLiteral("Distro releases");
    provider.kind = ProviderKind::rss;
    provider.url = server.url(QStringLiteral("/rss/releases.xml"));
    FollowRule rule;
    rule.id = QStringLiteral("weekly");
    rule.name = QStringLiteral("Weekly images");
    rule.pattern = QStringLiteral("harbor distro x86_64");
    rule.exclude = QStringLiteral("sources");

    const QString app = dir.filePath("app");
    std::unique_ptr<SettingsStore> store = openTestStore(app);
    ProviderList stored;
    stored.providers.append(provider.toJson());
    stored.rules.append(rule.toJson());
    await(store->saveProviders(stored));

    EngineHarness harness(dir.filePath("unused"));
    SettingsController settings(*store, loopbackPrefs(dir.filePath("down"), kEnginePort));
    // With a fixed time, the log entry's timestamp can be compared exactly.
    const QDateTime now(QDate(2024, 3, 5), QTime(14, 30));
    const auto clock = [&now] { return now; };
    TorrentController torrents(harness.engine(), settings, *store, clock);
    AggregatorOptions options;
    options.clock = clock;
    // With timers off, the refresh below is the only fetch.
    options.startTimers = false;
    AggregatorController aggregator(settings, *store, torrents, options);
    // Whatever the outcome, nothing may resume into a controller after it is gone.
    const auto settle = qScopeGuard([&] {
        // Disposing first and then polling until in-flight work and store writes end also covers
        // an early return from a failed ASSERT.
        aggregator.dispose();
        torrents.dispose();
        pollUntil([&] { return !torrents.busy() && !store->writer().isWriting(); });
    });
    QList<AppNotice> notices;
    // Notices are collected from before init so none emitted during the refresh are missed.
    QObject::connect(&torrents, &TorrentController::notice, [&](const AppNotice& n) { notices.append(n); });
    await(torrents.init());
    ASSERT_TRUE(torrents.started());
    // The aggregator starts after the torrent controller is running and reads the rule saved
    // above.
    await(aggregator.init());
    ASSERT_EQ(aggregator.rules().size(), 1);

    await(aggregator.refresh(provider));

    // All three items are parsed, but only one auto-add is logged.
    ASSERT_EQ(aggregator.itemCount(provider.id), 3);
    ASSERT_EQ(aggregator.autoLog().size(), 1);
    const AutoAddEntry expected{now, rule.name, matchingTitle, provider.name, std::nullopt};
    EXPECT_EQ(aggregator.autoLog().first(), expected);
    QStringList messages;
    for (const AppNotice& n : notices)
        messages.append(n.message);
    EXPECT_TRUE(messages.contains(QStringLiteral("Follow rule \"Weekly images\" added %1").arg(matchingTitle)))
        << messages.join(QLatin1Char('\n')).toStdString();

    // The seen list keys a torrent by its info-hash with an "h:" prefix.
    const QString key = QStringLiteral("h:") + hash;
    // Waits for the store's writer to go idle so seen.json already holds the auto-add.
    ASSERT_TRUE(pollUntil([&] { return !store->writer().isWriting(); }));
    // Parsing with exceptions off turns a broken file into a discarded value, which fails the
    // is_array check instead of throwing.
    const Json seen = Json::parse(fileBytes(app + "/seen.json").toStdString(), nullptr, false);
    ASSERT_TRUE(seen.is_array());
    EXPECT_EQ(seen, Json::array({key.toStdString()}));

    // The add reaches the engine asynchronously, hence the poll.
    ASSERT_TRUE(pollUntil([&] { return torrents.byHash(hash) != nullptr; }, 10s));
    EXPECT_EQ(torrents.torrents().size(), 1) << "only the matching item is added";
    ASSERT_TRUE(pollUntil([&] {
        const TorrentStatus* status = torrents.byHash(hash);
        return status && status->isFinished;
    }, 60s)) << "progress " << (torrents.byHash(hash) ? torrents.byHash(hash)->progress : -1.0);
    EXPECT_EQ(fileBytes(dir.filePath("down/harbor-distro-24.04.iso")),
              fileBytes(dir.filePath("seed/harbor-distro-24.04.iso")));
    // The items the rule passed over stay unseen, for a later rule to take.
    for (const FeedItem& item : aggregator.feed())
        EXPECT_EQ(aggregator.isSeen(item), item.title == matchingTitle) << item.title.toStdString();

    // Shuts down the aggregator before the torrent controller; the scope guard still runs
    // afterwards.
    await(aggregator.shutdown());
    await(torrents.shutdown());
}
