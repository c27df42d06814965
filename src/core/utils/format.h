#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// Short English texts for the engine's raw numbers, and the reverse for the
// sizes people write. Pure functions: no settings, no state.
namespace hl {

// Powers of 1024 with the labels B, kB, MB, GB, TB, PB: "512 B", "1.5 MB", "100 GB".
QString formatBytes(std::int64_t bytes);
// "1.5 MB/s"; an idle rate (0 or less) gives an empty text.
QString formatSpeed(std::int64_t bytesPerSecond);
// As formatSpeed, but an idle rate gives "0 B/s".
QString formatSpeedOrZero(std::int64_t bytesPerSecond);
// A fraction (1.0 is all) as "42.5%", clamped to 0-100; exactly full is "100%".
QString formatPercent(double fraction);
// Two units, largest first: "2d 5h", "3h 0m", "1m 0s", "59s". Negative or more
// than 365 days is "∞"; 0 is empty.
QString formatEta(std::int64_t seconds);
// Three decimals ("1.250"); infinite or NaN is "∞".
QString formatRatio(double ratio);
// Local time as "2024-03-07 09:05"; none (or an invalid time) is empty.
QString formatDateTime(const std::optional<QDateTime>& time);
// Seconds since the epoch, formatted as formatDateTime; below 1 ("never") is empty.
QString formatUnixTime(std::int64_t secondsSinceEpoch);
// "just now", "5m ago", "47h ago", "2d ago"; none is "never".
QString formatAgo(const std::optional<QDateTime>& time,
                  const QDateTime& now = QDateTime::currentDateTime());
// "2.5 GB", "700 MiB", "1,234 kb", "12" → bytes (powers of 1024). No number
// gives 0; a number too large for 64 bits saturates.
std::int64_t parseSize(const QString& text);

} // namespace hl
