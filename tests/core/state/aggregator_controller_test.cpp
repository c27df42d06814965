#include "support/aggregator_fixture.h"

#include "services/settings_store.h"

#include <QFileInfo>

namespace hl::test {
namespace {

class AggregatorControllerTest : public AggregatorFixture {
protected:
    static FollowRule rule(const QString& id, const QString& pattern, QStringList providerIds = {})
    {
        FollowRule r;
        r.id = id;
        r.name = QStringLiteral("Rule ") + id;
        r.pattern = pattern;
        r.providerIds = std::move(providerIds);
        return r;
    }

    void waitIdle()
    {
        ASSERT_TRUE(eventually([this] { return aggregator->refreshing().isEmpty(); }));
    }

    int adds() const { return engine.countOf(QStringLiteral("addMagnet")) + engine.countOf(QStringLiteral("addTorrentFile")); }

    TorrentProvider alpha = provider(QStringLiteral("a"), QStringLiteral("Alpha"));
    TorrentProvider beta = provider(QStringLiteral("b"), QStringLiteral("Beta"));
};

TEST_F(AggregatorControllerTest, SchedulerRefreshesEveryFifteenMinutesWhenIntervalIsZero)
{
    alpha.intervalMinutes = 0;
    TorrentProvider off = beta;
    off.enabled = false;
    startWith({alpha, off});
    take(alpha.id, {});

    clockNow = clockNow.addSecs(14 * 60);
    aggregator->scheduledRefresh();
    EXPECT_TRUE(aggregator->refreshing().isEmpty());

    clockNow = clockNow.addSecs(60);
    aggregator->scheduledRefresh();
    EXPECT_EQ(aggregator->refreshing(), QSet<QString>{alpha.id}) << "due, and the disabled provider stays idle";
    waitIdle();
    ASSERT_EQ(aggregator->checks().value(alpha.id).size(), 2);
    EXPECT_FALSE(aggregator->checks().value(alpha.id).last().ok) << "nothing listens at its address";
}

TEST_F(AggregatorControllerTest, SearchesDoNotPostponeTheScheduledRefresh)
{
    startWith({alpha});
    take(alpha.id, {});
    clockNow = clockNow.addSecs(10 * 60);
    test::await(aggregator->search(QStringLiteral("ubuntu")));
    ASSERT_EQ(aggregator->checks().value(alpha.id).size(), 2);
    EXPECT_TRUE(aggregator->checks().value(alpha.id).last().search);

    clockNow = clockNow.addSecs(5 * 60);
    aggregator->scheduledRefresh();
    EXPECT_TRUE(aggregator->isRefreshing(alpha.id)) << "15 minutes since the last refresh, whatever the search did";
    waitIdle();

    // The mark survives a restart.
    clockNow = clockNow.addSecs(1);
    aggregator->saveHealthIfDue();
    clockNow = clockNow.addSecs(10);
    aggregator->saveHealthIfDue();
    settleWrites();
    restartAggregator();
    EXPECT_TRUE(aggregator->checks().value(alpha.id)[1].search);
}

TEST_F(AggregatorControllerTest, ShutdownWritesAHealthSaveStillWaiting)
{
    startWith({alpha});
    take(alpha.id, {});
    test::await(aggregator->shutdown());
    settleWrites();
    EXPECT_EQ(readJson(QStringLiteral("health.json"))["a"].size(), 1u);
}

TEST_F(AggregatorControllerTest, HistoryKeepsTheNewest96Checks)
{
    startWith({alpha});
    for (int i = 0; i < 97; ++i) {
        clockNow = clockNow.addSecs(1);
        take(alpha.id, {}, i);
    }
    const QList<ProviderCheck> checks = aggregator->checks().value(alpha.id);
    ASSERT_EQ(checks.size(), 96);
    EXPECT_EQ(checks.first().ms, 1);
    EXPECT_EQ(checks.last().ms, 96);
}

TEST_F(AggregatorControllerTest, ABurstOfChecksIsSavedOnceFiveSecondsAfterTheLast)
{
    startWith({alpha});
    const QDateTime start = clockNow;
    for (int i = 0; i < 3; ++i) {
        clockNow = start.addSecs(i * 2);
        take(alpha.id, {});
    }
    ASSERT_EQ(aggregator->healthSaveDueAt(), start.addSecs(9));

    clockNow = start.addSecs(8);
    aggregator->saveHealthIfDue();
    settleWrites();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("health.json"))));

    clockNow = start.addSecs(9);
    aggregator->saveHealthIfDue();
    settleWrites();
    EXPECT_EQ(readJson(QStringLiteral("health.json"))["a"].size(), 3u);
    EXPECT_FALSE(aggregator->healthSaveDueAt());
}

TEST_F(AggregatorControllerTest, AtMostTenAdditionsPerRefreshTheRestOnLaterRefreshes)
{
    startWith({alpha}, {rule(QStringLiteral("r"), QStringLiteral("show"))});
    QList<FeedItem> items;
    for (int i = 1; i <= 25; ++i)
        items.append(item(alpha, QStringLiteral("Show %1").arg(i), i));

    take(alpha.id, items);
    EXPECT_EQ(adds(), 10);
    EXPECT_EQ(aggregator->autoLog().size(), 10);
    EXPECT_EQ(aggregator->autoLog().first().title, QStringLiteral("Show 10")) << "newest first";
    EXPECT_FALSE(aggregator->isSeen(items[10]));
    EXPECT_TRUE(messages().contains(QStringLiteral("Follow rule \"Rule r\" added Show 1")));

    take(alpha.id, items);
    take(alpha.id, items);
    EXPECT_EQ(adds(), 25);
    settleWrites();
    EXPECT_EQ(readJson(QStringLiteral("seen.json")).size(), 25u);
}

TEST_F(AggregatorControllerTest, ItemsAlreadyInTheListAreSeenWithoutADownload)
{
    startWith({alpha}, {rule(QStringLiteral("r"), QStringLiteral("show"))});
    const FeedItem present = item(alpha, QStringLiteral("Show present"), 7);
    engine.list.append(ScriptedEngine::torrent(present.infoHash, QStringLiteral("present")));
    tick();

    take(alpha.id, {present});
    EXPECT_EQ(adds(), 0);
    EXPECT_TRUE(aggregator->isSeen(present));
    EXPECT_TRUE(aggregator->autoLog().isEmpty());
}

TEST_F(AggregatorControllerTest, WithAutoDownloadOffItemsAndHealthUpdateButNothingIsAdded)
{
    AppSettings s = baseSettings();
    s.autoDownloadEnabled = false;
    startWith({alpha}, {rule(QStringLiteral("r"), QStringLiteral("show"))}, s);
    take(alpha.id, {item(alpha, QStringLiteral("Show 1"), 1)});
    settleWrites();
    EXPECT_EQ(aggregator->itemCount(alpha.id), 1);
    EXPECT_EQ(aggregator->checks().value(alpha.id).size(), 1);
    EXPECT_EQ(adds(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("seen.json"))));
}

TEST_F(AggregatorControllerTest, AFailedAdditionIsLoggedAndNotRetried)
{
    startWith({alpha}, {rule(QStringLiteral("r"), QStringLiteral("show"))});
    engine.failOn(QStringLiteral("addMagnet"));
    const FeedItem show = item(alpha, QStringLiteral("Show 1"), 1);
    take(alpha.id, {show});
    ASSERT_EQ(aggregator->autoLog().size(), 1);
    EXPECT_EQ(aggregator->autoLog().first().error, QStringLiteral("failed to add"));
    engine.clearFailures();
    take(alpha.id, {show});
    EXPECT_EQ(aggregator->autoLog().size(), 1);
}

TEST_F(AggregatorControllerTest, TheFirstMatchingRuleWinsAndPassesItsAddOptions)
{
    FollowRule linux = rule(QStringLiteral("1"), QStringLiteral("ubuntu"));
    linux.label = QStringLiteral("Linux");
    linux.savePath = QStringLiteral("/srv/linux");
    linux.startPaused = true;
    startWith({alpha}, {linux, rule(QStringLiteral("2"), QStringLiteral("desktop"))});
    take(alpha.id, {item(alpha, QStringLiteral("ubuntu desktop amd64"), 1)});
    ASSERT_EQ(aggregator->autoLog().size(), 1);
    EXPECT_EQ(aggregator->autoLog().first().ruleName, linux.name);
    ASSERT_TRUE(engine.lastAddOptions);
    EXPECT_EQ(engine.lastAddOptions->savePath, QStringLiteral("/srv/linux"));
    EXPECT_TRUE(engine.lastAddOptions->startPaused);
    EXPECT_EQ(controller->labelOf(engine.addAnswer), QStringLiteral("Linux"));
}

TEST_F(AggregatorControllerTest, UnattendedAddsTakeOnlyPublicWebAndMagnetLinks)
{
    startWith({alpha}, {rule(QStringLiteral("r"), QStringLiteral("show"))});
    struct Case {
        const char* link;
        bool refused;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/a.torrent", true},
        {"http://2130706433/a.torrent", true},
        {"https://192.168.1.20/a.torrent", true},
        {"http://[::1]/a.torrent", true},
        {"http://169.254.10.1/a.torrent", true},
        {"http://localhost/a.torrent", true},
        {"file:///etc/passwd", true},
        {"/home/user/a.torrent", true},
        {"http://203.0.113.7:9/a.torrent", false},
    };
    QList<FeedItem> items;
    int n = 100;
    for (const Case& c : cases) {
        FeedItem i = item(alpha, QStringLiteral("Show %1").arg(n), n);
        i.magnet.clear();
        i.infoHash.clear();
        i.link = QString::fromLatin1(c.link);
        items.append(i);
        ++n;
    }
    take(alpha.id, items);
    ASSERT_EQ(aggregator->autoLog().size(), std::size(cases));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const AutoAddEntry& entry = aggregator->autoLog()[aggregator->autoLog().size() - 1 - i];
        const bool refused = entry.error && *entry.error != QStringLiteral("failed to add");
        EXPECT_EQ(refused, cases[i].refused) << cases[i].link;
    }
}

TEST_F(AggregatorControllerTest, OnePerEpisodeSkipsOtherReleasesOfAnEpisodeTaken)
{
    FollowRule shows = rule(QStringLiteral("r"), QStringLiteral("show"));
    shows.onePerEpisode = true;
    startWith({alpha}, {shows});
    take(alpha.id, {item(alpha, QStringLiteral("Show.S01E02.720p"), 1), item(alpha, QStringLiteral("Show S01E02 1080p"), 2),
                    item(alpha, QStringLiteral("Show 1x03 HDTV"), 3)});
    EXPECT_EQ(adds(), 2);
    take(alpha.id, {item(alpha, QStringLiteral("Show.S01E02.2160p"), 4), item(alpha, QStringLiteral("Show S01E03 WEB"), 5),
                    item(alpha, QStringLiteral("Show S01E04"), 6)});
    EXPECT_EQ(adds(), 3) << "only the new episode";

    // Remembered across a restart.
    settleWrites();
    restartAggregator();
    take(alpha.id, {item(alpha, QStringLiteral("Show S01E04 REPACK"), 7)});
    EXPECT_EQ(adds(), 3);
}

TEST_F(AggregatorControllerTest, OnlyNewItemsSurvivesARestart)
{
    startWith({alpha});
    const FeedItem undated = item(alpha, QStringLiteral("Show undated"), 1);
    const FeedItem old = item(alpha, QStringLiteral("Show old"), 2, 10, clockNow.addDays(-1));
    take(alpha.id, {undated});
    test::await(aggregator->upsertRule(rule(QStringLiteral("r"), QStringLiteral("show")), true));
    settleWrites();
    restartAggregator();
    ASSERT_TRUE(aggregator->rules().first().onlyNewSince);

    clockNow = clockNow.addSecs(60);
    const FeedItem fresh = item(alpha, QStringLiteral("Show fresh"), 3, 10, clockNow);
    take(alpha.id, {undated, old, fresh});
    ASSERT_EQ(aggregator->autoLog().size(), 1);
    EXPECT_EQ(aggregator->autoLog().first().title, fresh.title);
}

TEST_F(AggregatorControllerTest, FeedMergesAcrossProvidersAndSortsDatedFirst)
{
    startWith({alpha, beta});
    const QDateTime t = clockNow;
    FeedItem shared = item(alpha, QStringLiteral("Shared"), 1, 5, t.addSecs(-60));
    FeedItem sharedOnBeta = item(beta, QStringLiteral("Shared"), 1, 40, t.addSecs(-60));
    take(alpha.id, {item(alpha, QStringLiteral("Undated few"), 2, 3), shared, item(alpha, QStringLiteral("Newest"), 3, 1, t)});
    take(beta.id, {sharedOnBeta, item(beta, QStringLiteral("Undated many"), 4, 90)});

    const QList<FeedItem> feed = aggregator->feed();
    QStringList titles;
    for (const FeedItem& i : feed)
        titles.append(i.title);
    EXPECT_EQ(titles, (QStringList{"Newest", "Shared", "Undated many", "Undated few"}));
    EXPECT_EQ(feed[1].providerName, QStringLiteral("Alpha"));
    EXPECT_EQ(feed[1].alsoOn, QSet<QString>{QStringLiteral("Beta")});
    EXPECT_EQ(feed[1].seeders, 40);
    EXPECT_EQ(aggregator->feed(beta.id).size(), 2);
}

TEST_F(AggregatorControllerTest, RankedOrdersByScoreKeepingTiesInListOrder)
{
    TorrentProvider gamma = provider(QStringLiteral("c"), QStringLiteral("Gamma"));
    TorrentProvider delta = provider(QStringLiteral("d"), QStringLiteral("Delta"));
    startWith({alpha, beta, gamma, delta});
    take(gamma.id, {item(gamma, QStringLiteral("x"), 1, 50, clockNow)}, 80);
    const QList<TorrentProvider> ranked = aggregator->ranked();
    QStringList ids;
    for (const TorrentProvider& p : ranked)
        ids.append(p.id);
    EXPECT_EQ(ids, (QStringList{"c", "a", "b", "d"})) << "the unchecked ones tie and keep their order";
}

TEST_F(AggregatorControllerTest, SearchOfBlanksClearsAndFailuresAreListedPerProvider)
{
    startWith({alpha, beta});
    test::await(aggregator->search(QStringLiteral("ubuntu")));
    EXPECT_TRUE(aggregator->searchResults().isEmpty());
    EXPECT_EQ(aggregator->searchErrors().keys(), (QStringList{"Alpha", "Beta"}));
    EXPECT_FALSE(aggregator->searching());

    test::await(aggregator->search(QStringLiteral("   ")));
    EXPECT_TRUE(aggregator->searchErrors().isEmpty());
    EXPECT_EQ(aggregator->searchQuery(), QString());
    EXPECT_EQ(aggregator->checks().value(alpha.id).size(), 1) << "a blank search fetches nothing";
}

TEST_F(AggregatorControllerTest, ANewerSearchSupersedesOneStillRunning)
{
    startWith({alpha});
    QCoro::Task<void> first = aggregator->search(QStringLiteral("first"));
    test::await(aggregator->search(QStringLiteral("  ")));
    test::await(std::move(first));
    EXPECT_TRUE(aggregator->searchErrors().isEmpty()) << "the older search finished last but does not show";
    EXPECT_FALSE(aggregator->searching());
}

TEST_F(AggregatorControllerTest, RemovingTheOnlyProviderOfARuleSwitchesTheRuleOff)
{
    startWith({alpha, beta}, {rule(QStringLiteral("1"), QStringLiteral("x"), {alpha.id}),
                              rule(QStringLiteral("2"), QStringLiteral("y"), {alpha.id, beta.id})});
    take(alpha.id, {item(alpha, QStringLiteral("x"), 1)});
    test::await(aggregator->removeProvider(alpha.id));

    ASSERT_EQ(aggregator->rules().size(), 2);
    EXPECT_FALSE(aggregator->rules()[0].enabled);
    EXPECT_TRUE(aggregator->rules()[0].providerIds.isEmpty());
    EXPECT_TRUE(aggregator->rules()[1].enabled);
    EXPECT_EQ(aggregator->rules()[1].providerIds, QStringList{beta.id});
    EXPECT_EQ(aggregator->itemCount(alpha.id), 0);
    EXPECT_FALSE(aggregator->checks().contains(alpha.id));
    EXPECT_TRUE(messages().contains(QStringLiteral("Follow rule \"Rule 1\" watched only \"Alpha\" and has been switched off.")));
    settleWrites();
    EXPECT_FALSE(readJson(QStringLiteral("providers.json"))["rules"][0]["enabled"].get<bool>());
}

TEST_F(AggregatorControllerTest, SeenFileKeepsTheNewest5000Keys)
{
    startWith({alpha});
    QList<FeedItem> items;
    for (int i = 1; i <= 6000; ++i)
        items.append(item(alpha, QStringLiteral("x %1").arg(i), i));
    take(alpha.id, items);
    aggregator->markCurrentMatchesSeen(rule(QStringLiteral("r"), QStringLiteral("x")));
    EXPECT_TRUE(aggregator->isSeen(items.first())) << "the set in memory keeps every key";
    settleWrites();
    const Json seen = readJson(QStringLiteral("seen.json"));
    ASSERT_EQ(seen.size(), 5000u);
    EXPECT_EQ(QString::fromStdString(seen.back().get<std::string>()), item(alpha, QString(), 6000).key());
}

TEST_F(AggregatorControllerTest, DamagedFilesReadEmptyAndStayUntilTheUserChangesSomething)
{
    writeFile(QStringLiteral("providers.json"), "{\"providers\": [ {\"id\": ");
    writeFile(QStringLiteral("seen.json"), "[\"h:1\", oops");
    writeFile(QStringLiteral("health.json"), "\"a string\"");
    startAggregator();
    EXPECT_TRUE(aggregator->providers().isEmpty());
    EXPECT_TRUE(notices.isEmpty()) << "told once the window shows";
    aggregator->postStartNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().error);

    clockNow = clockNow.addSecs(10);
    aggregator->saveHealthIfDue();
    aggregator->markCurrentMatchesSeen(rule(QStringLiteral("r"), QStringLiteral("x")));
    settleWrites();
    // markCurrentMatchesSeen is a user's choice: only providers.json and
    // health.json must still be as they were.
    EXPECT_EQ(readFile(QStringLiteral("providers.json")), QByteArray("{\"providers\": [ {\"id\": "));
    EXPECT_EQ(readFile(QStringLiteral("health.json")), QByteArray("\"a string\""));

    test::await(aggregator->upsertProvider(alpha.copyWith(false)));
    settleWrites();
    EXPECT_EQ(readJson(QStringLiteral("providers.json"))["providers"].size(), 1u);
}

TEST_F(AggregatorControllerTest, DamagedSeenIsNotOverwrittenByTheRules)
{
    startWith({alpha}, {rule(QStringLiteral("r"), QStringLiteral("show"))});
    aggregator->dispose();
    writeFile(QStringLiteral("seen.json"), "not json");
    restartAggregator();
    take(alpha.id, {item(alpha, QStringLiteral("show 1"), 1)});
    settleWrites();
    EXPECT_EQ(adds(), 1);
    EXPECT_EQ(readFile(QStringLiteral("seen.json")), QByteArray("not json"));
}

TEST_F(AggregatorControllerTest, ProvidersRulesAndApiKeysPersist)
{
    startAggregator();
    TorrentProvider keyed = alpha;
    keyed.apiKey = QStringLiteral("s3cret-key");
    keyed.enabled = false;
    test::await(aggregator->upsertProvider(keyed));
    test::await(aggregator->upsertRule(rule(QStringLiteral("r"), QStringLiteral("show"), {alpha.id})));
    settleWrites();
    EXPECT_FALSE(readFile(QStringLiteral("providers.json")).contains("s3cret-key"));
    restartAggregator();
    ASSERT_EQ(aggregator->providers().size(), 1);
    EXPECT_EQ(aggregator->providers().first().apiKey, QStringLiteral("s3cret-key"));
    EXPECT_EQ(aggregator->rules().first().providerIds, QStringList{alpha.id});

    test::await(aggregator->removeRule(QStringLiteral("r")));
    EXPECT_TRUE(aggregator->rules().isEmpty());
}

TEST_F(AggregatorControllerTest, SavingAProviderFetchesOnlyWhenSwitchedOnNewOrMoved)
{
    TorrentProvider off = beta;
    off.enabled = false;
    startWith({alpha, off});
    struct Case {
        const char* what;
        TorrentProvider saved;
        bool fetches;
    };
    TorrentProvider moved = alpha;
    moved.url += QStringLiteral("/moved");
    TorrentProvider renamed = alpha;
    renamed.name = QStringLiteral("Renamed");
    const Case cases[] = {
        {"follow switched off", alpha.copyWith(std::nullopt, false), false},
        {"renamed", renamed, false},
        {"monitor switched on", off.copyWith(true), true},
        {"address changed", moved, true},
        {"new", provider(QStringLiteral("n"), QStringLiteral("New")), true},
    };
    for (const Case& c : cases) {
        test::await(aggregator->upsertProvider(c.saved));
        EXPECT_EQ(aggregator->isRefreshing(c.saved.id), c.fetches) << c.what;
        waitIdle();
    }
}

TEST_F(AggregatorControllerTest, UserDownloadMarksTheItemSeen)
{
    startWith({alpha});
    const FeedItem show = item(alpha, QStringLiteral("Show"), 1);
    EXPECT_TRUE(test::await(aggregator->download(show, true)));
    EXPECT_TRUE(aggregator->isSeen(show));
    engine.failOn(QStringLiteral("addMagnet"));
    EXPECT_FALSE(test::await(aggregator->download(item(alpha, QStringLiteral("Other"), 2))));
}

TEST_F(AggregatorControllerTest, NewIdsAreDistinctBase36)
{
    startAggregator();
    const QString a = aggregator->newId();
    const QString b = aggregator->newId();
    EXPECT_NE(a, b);
    bool ok = false;
    EXPECT_GT(a.toLongLong(&ok, 36), 1600000000000000LL);
    EXPECT_TRUE(ok);
    EXPECT_EQ(a, a.toLower());
}

} // namespace
} // namespace hl::test
