#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

// The daily time windows of the bandwidth schedules and the seeding goals.
// Moments are read in local time; a window is given in minutes of the local day.
namespace hl {

struct TimeWindow {
    std::int64_t start = 0;
    std::int64_t end = 0;

    // All day when start == end; a window with start > end passes midnight.
    bool contains(const QDateTime& moment) const;
    // The next moment the answer of contains() flips; a year ahead for an
    // all-day window, which never changes.
    QDateTime nextChange(const QDateTime& moment) const;
    // "HH:MM" of a minute of day, wrapped into 0-1439 (-30 gives "23:30").
    static QString format(std::int64_t minutes);
    // "HH:MM–HH:MM" with an en dash.
    QString text() const;

    bool operator==(const TimeWindow&) const = default;
};

struct ScheduleRule {
    bool enabled = false;
    TimeWindow window;
    bool unlimited = false;
    std::int64_t limitKBs = 0;
    bool pauseOutside = false;

    // kB/s in force at the moment, 0 meaning unlimited. A rule that pauses
    // outside its window sets the rate at every hour, since its torrents are
    // paused outside anyway; otherwise the fallback applies outside.
    std::int64_t limitAt(const QDateTime& moment, std::int64_t fallback) const;
    bool pausesAt(const QDateTime& moment) const;

    bool operator==(const ScheduleRule&) const = default;
};

enum class SeedGoal { indefinitely = 0, ratio = 1, time = 2 };

QString seedGoalLabel(SeedGoal goal);

} // namespace hl
