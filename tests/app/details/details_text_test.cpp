/*
 * Tests the details_text free functions, which turn torrent status, tracker entries, torrent
 * details, file entries and seed overrides into display strings and counts. Table-driven cases pin
 * down the fallbacks: negative values meaning unknown, "∞" for no limit or no estimate, and empty
 * strings when nothing applies. No widget or fixture is involved.
 */
#include "app/ui/details/details_text.h"

#include <gtest/gtest.h>

#include <limits>

using namespace hl;

namespace {

// numComplete and numIncomplete hold the scraped counts; listSeeds and listPeers hold the
// tracker-list figures used when a scraped count is negative.
TorrentStatus swarm(std::int64_t numComplete, std::int64_t numIncomplete, std::int64_t listSeeds, std::int64_t listPeers)
{
    TorrentStatus s;
    s.numComplete = numComplete;
    s.numIncomplete = numIncomplete;
    s.listSeeds = listSeeds;
    s.listPeers = listPeers;
    return s;
}

} // namespace

TEST(DetailsText, SwarmCountsFallBackToTheTrackerList)
{
    struct Case {
        TorrentStatus status;
        std::int64_t seeds;
        std::int64_t peers;
    };
    // Each field falls back on its own. In the last case the scraped seeds of 0 are kept, but
    // peers falls back to 10 - 4 = 6. In the third case 2 - 7 is clamped to 0.
    const Case cases[] = {
        {swarm(12, 30, 5, 9), 12, 30},  // the scrape wins
        {swarm(-1, -1, 7, 10), 7, 3},   // list seeds, list peers minus list seeds
        {swarm(-1, -1, 7, 2), 7, 0},    // never below zero
        {swarm(0, -1, 4, 10), 0, 6},    // a scraped zero is a count
    };
    for (const Case& c : cases) {
        EXPECT_EQ(details_text::swarmSeeds(c.status), c.seeds);
        EXPECT_EQ(details_text::swarmPeers(c.status), c.peers);
    }
}

TEST(DetailsText, ConnectedLineCarriesTheSwarmCheckOnlyWhenPaused)
{
    // A fixed "now" keeps the relative "5m ago" text independent of the real clock.
    const QDateTime now(QDate(2024, 3, 5), QTime(12, 0));
    const std::optional<QDateTime> fiveMinutesAgo = now.addSecs(-300);
    // The suffix appears only when the first argument is true and a check time is present; the
    // other two cases return an empty string.
    EXPECT_EQ(details_text::checkedSuffix(true, fiveMinutesAgo, now), QStringLiteral(" · checked 5m ago"));
    EXPECT_EQ(details_text::checkedSuffix(false, fiveMinutesAgo, now), QString());
    EXPECT_EQ(details_text::checkedSuffix(true, std::nullopt, now), QString());
    EXPECT_EQ(details_text::connected(0, 12, details_text::checkedSuffix(true, fiveMinutesAgo, now)),
              QStringLiteral("0 of 12 connected · checked 5m ago"));
    EXPECT_EQ(details_text::connected(3, 7, QString()), QStringLiteral("3 of 7 connected"));
}

TEST(DetailsText, TimesAndLimits)
{
    TorrentStatus s;
    s.addedTime = 0;
    // An added time of 0 counts as unknown and gives an empty string.
    EXPECT_EQ(details_text::timeElapsed(s, 1'700'000'000), QString());
    s.addedTime = 1'700'000'000 - 3 * 3600 - 120;
    // 3 × 3600 + 120 seconds elapsed shows as "3h 2m", and the seconds are dropped at this size.
    EXPECT_EQ(details_text::timeElapsed(s, 1'700'000'000), QStringLiteral("3h 2m"));

    s.eta = 90;
    EXPECT_EQ(details_text::remaining(s), QStringLiteral("1m 30s"));
    s.eta = -1;
    EXPECT_EQ(details_text::remaining(s), QStringLiteral("∞"));
    // Once the torrent is finished, the remaining time is blank whatever the eta holds.
    s.isFinished = true;
    EXPECT_EQ(details_text::remaining(s), QString());

    EXPECT_EQ(details_text::limit(0), QStringLiteral("∞"));
    EXPECT_EQ(details_text::limit(-5), QStringLiteral("∞"));
    // 51200 bytes per second is 50 × 1024, which shows as "50.0 kB/s"; zero and negative limits
    // show "∞".
    EXPECT_EQ(details_text::limit(51200), QStringLiteral("50.0 kB/s"));
}

TEST(DetailsText, SeedingShowsTheOverrideOrTheGlobalSetting)
{
    EXPECT_EQ(details_text::seeding(std::nullopt), QStringLiteral("Global setting"));
    SeedOverride o;
    o.goal = SeedGoal::ratio;
    o.ratio = 2.0;
    o.uploadKBs = 50;
    // With an override present, seeding delegates to SeedOverride::summary().
    EXPECT_EQ(details_text::seeding(o), o.summary());
    EXPECT_FALSE(details_text::seeding(o).isEmpty());
}

TEST(DetailsText, TrackerStatusShowsTheMessageUnlessWorking)
{
    struct Case {
        const char* status;
        const char* message;
        const char* text;
        bool failed;
    };
    // The message is appended after ": " unless the status is "working" or the message is empty.
    // Among these cases only "error" counts as failed.
    const Case cases[] = {
        {"working", "all fine", "working", false},
        {"error", "timed out", "error: timed out", true},
        {"updating", "", "updating", false},
        {"not contacted", "queued", "not contacted: queued", false},
    };
    for (const Case& c : cases) {
        TrackerEntry t;
        t.status = QString::fromUtf8(c.status);
        t.message = QString::fromUtf8(c.message);
        EXPECT_EQ(details_text::trackerStatus(t), QString::fromUtf8(c.text)) << c.status;
        EXPECT_EQ(details_text::trackerFailed(t), c.failed) << c.status;
    }
    // A count of -1 means unknown and renders empty, while 0 is a real count.
    EXPECT_EQ(details_text::knownCount(-1), QString());
    EXPECT_EQ(details_text::knownCount(0), QStringLiteral("0"));
}

TEST(DetailsText, PieceSummaryByCellSize)
{
    TorrentDetails d;
    d.numPieces = 4;
    // Four pieces in four cells gives one piece per cell. Only the two 100 values count as
    // complete; 40 and 0 both count as missing.
    d.pieceMap = {100, 100, 40, 0};
    EXPECT_EQ(details_text::piecesPerCell(d), 1);
    EXPECT_EQ(details_text::piecesSummary(d), QStringLiteral("Each square is one piece. 2 complete, 2 missing."));

    d.numPieces = 10; // ceil(10 / 4) = 3 per cell
    EXPECT_EQ(details_text::piecesPerCell(d), 3);
    // With three pieces per cell, each cell is classed by its own value: 100 is complete, 40 is
    // partly downloaded and 0 is not started.
    EXPECT_EQ(details_text::piecesSummary(d),
              QStringLiteral("Each square covers 3 pieces · 2 complete, 1 partly downloaded, 1 not started."));

    d.pieceMap.clear();
    EXPECT_EQ(details_text::piecesPerCell(d), 1);
    // An empty map falls back to one piece per cell and zero counts.
    EXPECT_EQ(details_text::piecesSummary(d), QStringLiteral("Each square is one piece. 0 complete, 0 missing."));

    d.numPieces = 200;
    d.piecesHave = 50;
    d.pieceLength = 16384;
    // 50 of 200 is 25.0%, and 16384 bytes is "16.0 kB".
    EXPECT_EQ(details_text::piecesHeadline(d), QStringLiteral("50 of 200 pieces (25.0%) · 16.0 kB each"));
    EXPECT_EQ(details_text::pieces(d), QStringLiteral("200 x 16.0 kB (have 50)"));
}

TEST(DetailsText, FileFractionAndOrderExplanation)
{
    TorrentFileEntry f;
    f.size = 0;
    // A zero-size file counts as fully done.
    EXPECT_DOUBLE_EQ(details_text::fileFraction(f), 1.0);
    f.size = 400;
    f.downloaded = 100;
    EXPECT_DOUBLE_EQ(details_text::fileFraction(f), 0.25);
    f.downloaded = -100;
    // A negative downloaded byte count is clamped to a fraction of 0.
    EXPECT_DOUBLE_EQ(details_text::fileFraction(f), 0.0);

    EXPECT_EQ(details_text::orderExplanation(0),
              QStringLiteral("All files in their normal order (∞). Select files and move them up to download them first."));
    // One ordered file uses the singular "file", and three use "files".
    EXPECT_EQ(details_text::orderExplanation(1),
              QStringLiteral("1 file ordered, downloaded first from #1. Others (∞) follow by priority."));
    EXPECT_EQ(details_text::orderExplanation(3),
              QStringLiteral("3 files ordered, downloaded first from #1. Others (∞) follow by priority."));
}
