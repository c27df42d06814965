/*
 * Decides whether a moment falls inside a daily window, when that answer next flips, and how a
 * schedule rule turns it into a rate limit or a pause. Moments are reduced to minutes since local
 * midnight and compared with the window's start and end, a window whose start exceeds its end
 * wrapping past midnight.
 */
#include "models/schedule.h"

#include <QTime>

namespace hl {

namespace {

constexpr std::int64_t kMinutesPerDay = 1440;

std::int64_t minuteOfDay(const QDateTime& moment)
{
    const QTime time = moment.toLocalTime().time();
    return std::int64_t{time.hour()} * 60 + time.minute();
}

std::int64_t wrapMinutes(std::int64_t minutes)
{
    // C++ keeps the sign on remainders, so -30 % 1440 is -30; adding a day and taking the
    // remainder again gives 1410, which is 23:30.
    return (minutes % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
}

} // namespace

bool TimeWindow::contains(const QDateTime& moment) const
{
    const std::int64_t m = minuteOfDay(moment);
    if (start == end)
        return true;
    if (start < end)
        return start <= m && m < end;
    // A window passing midnight, such as 1320-360 (22:00-06:00), holds 23:00 and 05:00 but not
    // 12:00.
    return m >= start || m < end;
}

QDateTime TimeWindow::nextChange(const QDateTime& moment) const
{
    if (start == end)
        return moment.addSecs(31536000);
    // Stored minutes are not range-checked; wrapping keeps the candidate a real
    // time of day, matching what format() shows for the same value.
    const std::int64_t target = wrapMinutes(contains(moment) ? end : start);
    const QDateTime local = moment.toLocalTime();
    const QDateTime candidate(local.date(), QTime(static_cast<int>(target / 60), static_cast<int>(target % 60)));
    // When today's target time is not after the moment, the change comes the next day: at 23:00
    // with end 06:00, today's 06:00 has passed, so tomorrow's is returned.
    return candidate > moment ? candidate : candidate.addSecs(86400);
}

QString TimeWindow::format(std::int64_t minutes)
{
    const std::int64_t m = wrapMinutes(minutes);
    return QStringLiteral("%1:%2")
        .arg(static_cast<int>(m / 60), 2, 10, QLatin1Char('0'))
        .arg(static_cast<int>(m % 60), 2, 10, QLatin1Char('0'));
}

QString TimeWindow::text() const
{
    return format(start) + QChar(0x2013) + format(end);
}

std::int64_t ScheduleRule::limitAt(const QDateTime& moment, std::int64_t fallback) const
{
    if (!enabled)
        return fallback;
    // pauseOutside makes the rule's rate apply at every hour; pausesAt handles the pause outside
    // the window separately.
    if (window.contains(moment) || pauseOutside)
        return unlimited ? 0 : limitKBs;
    return fallback;
}

bool ScheduleRule::pausesAt(const QDateTime& moment) const
{
    return enabled && pauseOutside && !window.contains(moment);
}

QString seedGoalLabel(SeedGoal goal)
{
    switch (goal) {
    case SeedGoal::ratio:
        return QStringLiteral("Stop at ratio");
    case SeedGoal::time:
        return QStringLiteral("Stop after");
    case SeedGoal::indefinitely:
        break;
    }
    return QStringLiteral("Seed indefinitely");
}

} // namespace hl
