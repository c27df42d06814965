/*
 * Table-driven tests that pin the status line statusText builds from a TorrentStatus. They cover
 * the label chosen for each state, the "[F]" prefix for forced torrents, checking progress shown
 * as a percent, and engine error text passed through unchanged. statusOf copies only the fields a
 * row varies and fixes progress and error, so every checking row reads 42.5% and every error row
 * ends in "disk full".
 */
#include "utils/status_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace hl {
namespace {

// One expectation row: the state and three flags fed to statusText, and the exact string it must
// return.
struct StatusCase {
    TorrentState state;
    bool forced;
    bool paused;
    bool isFinished;
    QString expected;
};

TorrentStatus statusOf(const StatusCase& c)
{
    TorrentStatus status;
    status.state = c.state;
    status.forced = c.forced;
    status.paused = c.paused;
    status.isFinished = c.isFinished;
    // Fixed for every row: checking rows expect "Checking 42.5%" (0.425 × 100) and error rows
    // "Error: disk full", while rows for other states show these two fields leave their text
    // alone.
    status.progress = 0.425;
    status.error = QStringLiteral("disk full");
    return status;
}

TEST(StatusText, DependsOnStateAndForcedFlag)
{
    using S = TorrentState;
    const std::vector<StatusCase> cases{
        {S::downloading, false, false, false, "Downloading"},
        {S::downloading, true, false, false, "[F] Downloading"},
        {S::seeding, false, false, true, "Seeding"},
        {S::seeding, true, false, true, "[F] Seeding"},
        {S::finished, false, false, true, "Finished"},
        {S::finished, true, false, true, "[F] Finished"},
        // A paused finished torrent never shows the prefix.
        {S::finished, false, true, true, "Finished"},
        {S::finished, true, true, true, "Finished"},
        {S::paused, false, true, false, "Stopped"},
        {S::paused, true, true, true, "Stopped"},
        {S::queued, false, false, false, "Queued"},
        {S::queued, true, false, false, "Queued"},
        {S::queued, false, false, true, "Queued Seed"},
        {S::queued, true, true, true, "Queued Seed"},
        {S::checking, false, false, false, "Checking 42.5%"},
        {S::checking, true, true, true, "Checking 42.5%"},
        {S::metadata, false, false, false, "Downloading metadata"},
        {S::metadata, true, false, false, "[F] Downloading metadata"},
        {S::error, false, false, false, "Error: disk full"},
        {S::error, true, true, true, "Error: disk full"},
    };
    for (const auto& c : cases) {
        // Many rows share a state, so each failure is labelled with the state name plus the flags
        // that are set.
        SCOPED_TRACE(torrent_state::name(c.state).toStdString() + (c.forced ? " forced" : "")
                     + (c.paused ? " paused" : "") + (c.isFinished ? " complete" : ""));
        EXPECT_EQ(statusText(statusOf(c)), c.expected);
    }
}

TEST(StatusText, CheckingShowsTheProgressAsPercent)
{
    // Edge cases of the rounding: 0.99999 rounds up to "100.0%" with one decimal, exactly 1.0
    // shows "100%" with none, and a negative progress is shown as 0.0%.
    const std::vector<std::pair<double, QString>> cases{
        {0.0, "Checking 0.0%"},
        {0.99999, "Checking 100.0%"},
        {1.0, "Checking 100%"},
        {-1.0, "Checking 0.0%"},
    };
    for (const auto& [progress, expected] : cases) {
        SCOPED_TRACE(progress);
        TorrentStatus status;
        status.state = TorrentState::checking;
        status.progress = progress;
        EXPECT_EQ(statusText(status), expected);
    }
}

TEST(StatusText, ErrorShowsTheEngineTextVerbatim)
{
    TorrentStatus status;
    status.state = TorrentState::error;
    // With no error text set, the message is only the prefix.
    EXPECT_EQ(statusText(status), "Error: ");
    // The text holds "%" and "[F]" to show it is copied as is, neither used as a format string nor
    // taken for the forced prefix.
    status.error = QStringLiteral("tracker: 50% «failed» [F]");
    EXPECT_EQ(statusText(status), QStringLiteral("Error: tracker: 50% «failed» [F]"));
}

} // namespace
} // namespace hl
