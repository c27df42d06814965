#include "models/schedule.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <gtest/gtest.h>

#include <limits>

namespace hl {
namespace {

// Fixed local moments on days without a daylight-saving change.
QDateTime at(int hour, int minute, int second = 0, QDate day = QDate(2024, 1, 15))
{
    return QDateTime(day, QTime(hour, minute, second));
}

const QString kEnDash = QString(QChar(0x2013));

TEST(TimeWindowTest, ContainsByMinuteOfDay)
{
    struct Case {
        TimeWindow window;
        int hour;
        int minute;
        bool contained;
    };
    const Case cases[] = {
        // Same-day window: start inclusive, end exclusive.
        {{60, 420}, 0, 59, false},
        {{60, 420}, 1, 0, true},
        {{60, 420}, 6, 59, true},
        {{60, 420}, 7, 0, false},
        {{60, 420}, 23, 59, false},
        // Window passing midnight.
        {{1320, 360}, 23, 30, true},
        {{1320, 360}, 5, 59, true},
        {{1320, 360}, 6, 0, false},
        {{1320, 360}, 12, 0, false},
        {{1320, 360}, 21, 59, false},
        {{1320, 360}, 22, 0, true},
        {{1320, 360}, 0, 0, true},
        // Equal start and end: all day.
        {{60, 60}, 0, 0, true},
        {{60, 60}, 0, 59, true},
        {{60, 60}, 12, 34, true},
        {{60, 60}, 23, 59, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.window.text() + QStringLiteral(" at %1:%2").arg(c.hour).arg(c.minute)).toStdString());
        EXPECT_EQ(c.window.contains(at(c.hour, c.minute)), c.contained);
    }
}

TEST(TimeWindowTest, ContainsReadsTheMomentInLocalTime)
{
    const QDateTime local = at(23, 30);
    const TimeWindow window{1320, 360};
    EXPECT_TRUE(window.contains(local.toUTC()));
    EXPECT_FALSE(window.contains(at(12, 0).toUTC()));
}

TEST(TimeWindowTest, NextChangeIsTheNextBoundary)
{
    const QDate day(2024, 1, 15);
    const QDate nextDay(2024, 1, 16);
    struct Case {
        TimeWindow window;
        QDateTime moment;
        QDateTime expected;
    };
    const Case cases[] = {
        // Inside a window passing midnight: its end, tomorrow.
        {{1320, 360}, at(23, 30), QDateTime(nextDay, QTime(6, 0))},
        {{1320, 360}, at(22, 0), QDateTime(nextDay, QTime(6, 0))},
        // Inside, after midnight: its end, today.
        {{1320, 360}, at(5, 59), QDateTime(day, QTime(6, 0))},
        // Outside: its start, today.
        {{1320, 360}, at(6, 0), QDateTime(day, QTime(22, 0))},
        {{1320, 360}, at(12, 0), QDateTime(day, QTime(22, 0))},
        // A boundary equal to the moment is not "after" it.
        {{60, 420}, at(7, 0), QDateTime(nextDay, QTime(1, 0))},
        {{60, 420}, at(1, 0), QDateTime(day, QTime(7, 0))},
        // Seconds are dropped from the candidate, not from the moment.
        {{60, 420}, at(6, 59, 30), QDateTime(day, QTime(7, 0))},
        {{60, 420}, at(0, 59, 59), QDateTime(day, QTime(1, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.window.text() + QLatin1Char(' ') + c.moment.toString(Qt::ISODate)).toStdString());
        EXPECT_EQ(c.window.nextChange(c.moment), c.expected);
    }
}

TEST(TimeWindowTest, AllDayWindowChangesAYearLater)
{
    const QDateTime moment = at(13, 45, 12);
    const QDateTime next = TimeWindow{60, 60}.nextChange(moment);
    EXPECT_EQ(moment.secsTo(next), 31536000);
}

TEST(TimeWindowTest, NextChangeStaysValidForOutOfRangeMinutes)
{
    // A damaged file may hold any number; the answer must still be a real moment.
    const TimeWindow windows[] = {{-30, 60}, {5000, 60}, {std::numeric_limits<std::int64_t>::min(), 0}};
    for (const TimeWindow& window : windows) {
        const QDateTime next = window.nextChange(at(12, 0));
        EXPECT_TRUE(next.isValid());
        EXPECT_GT(next, at(12, 0));
    }
}

TEST(TimeWindowTest, FormatWrapsIntoTheDay)
{
    struct Case {
        std::int64_t minutes;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00"}, {60, "01:00"}, {-30, "23:30"}, {1439, "23:59"}, {1440, "00:00"},
        {2000, "09:20"}, {-1440, "00:00"}, {-1441, "23:59"}, {5, "00:05"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeWindow::format(c.minutes), QString::fromLatin1(c.text)) << c.minutes;

    const QRegularExpression hhmm(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    for (std::int64_t extreme : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()})
        EXPECT_TRUE(hhmm.match(TimeWindow::format(extreme)).hasMatch()) << extreme;
}

TEST(TimeWindowTest, TextJoinsStartAndEndWithAnEnDash)
{
    EXPECT_EQ((TimeWindow{60, 60}.text()), QStringLiteral("01:00") + kEnDash + QStringLiteral("01:00"));
    EXPECT_EQ((TimeWindow{1320, 360}.text()), QStringLiteral("22:00") + kEnDash + QStringLiteral("06:00"));
}

TEST(ScheduleRuleTest, LimitAndPauseTruthTable)
{
    constexpr std::int64_t kFallback = 300;
    constexpr std::int64_t kLimit = 50;
    const QDateTime inside = at(3, 0);
    const QDateTime outside = at(12, 0);
    struct Case {
        bool enabled;
        bool inWindow;
        bool pauseOutside;
        bool unlimited;
        std::int64_t limit;
        bool pauses;
    };
    const Case cases[] = {
        // Disabled: the fallback always, never paused.
        {false, true, false, false, kFallback, false},
        {false, false, true, true, kFallback, false},
        {false, false, true, false, kFallback, false},
        // Inside the window: the rule's rate.
        {true, true, false, false, kLimit, false},
        {true, true, false, true, 0, false},
        {true, true, true, false, kLimit, false},
        {true, true, true, true, 0, false},
        // Outside without pausing: the fallback.
        {true, false, false, false, kFallback, false},
        {true, false, false, true, kFallback, false},
        // Outside with pausing: paused, and the rule's rate still set.
        {true, false, true, false, kLimit, true},
        {true, false, true, true, 0, true},
    };
    for (const Case& c : cases) {
        const ScheduleRule rule{c.enabled, TimeWindow{60, 420}, c.unlimited, kLimit, c.pauseOutside};
        const QDateTime moment = c.inWindow ? inside : outside;
        SCOPED_TRACE(testing::Message() << "enabled=" << c.enabled << " inWindow=" << c.inWindow
                                        << " pauseOutside=" << c.pauseOutside << " unlimited=" << c.unlimited);
        EXPECT_EQ(rule.limitAt(moment, kFallback), c.limit);
        EXPECT_EQ(rule.pausesAt(moment), c.pauses);
    }
}

TEST(SeedGoalTest, LabelsAndIndices)
{
    EXPECT_EQ(seedGoalLabel(SeedGoal::indefinitely), QStringLiteral("Seed indefinitely"));
    EXPECT_EQ(seedGoalLabel(SeedGoal::ratio), QStringLiteral("Stop at ratio"));
    EXPECT_EQ(seedGoalLabel(SeedGoal::time), QStringLiteral("Stop after"));
    EXPECT_EQ(static_cast<int>(SeedGoal::indefinitely), 0);
    EXPECT_EQ(static_cast<int>(SeedGoal::ratio), 1);
    EXPECT_EQ(static_cast<int>(SeedGoal::time), 2);
}

} // namespace
} // namespace hl
