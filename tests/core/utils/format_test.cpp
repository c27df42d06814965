/*
 * Table-driven tests for the text helpers in utils/format.h: sizes and speeds in powers of 1024,
 * percentages, ETAs, share ratios, local date-times, relative ages, and reading a size back from
 * text. Each test lists input and expected-text pairs and checks them in a loop under
 * SCOPED_TRACE, so a failure names its input. Edge inputs such as negatives, the int64 limits,
 * infinities, NaN and rounding ties fix how each helper clamps, saturates and rounds. Tests that
 * depend on local time run under the LocalZone fixture, which sets a fixed zone and restores the
 * previous TZ afterwards.
 */
#include "utils/format.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <vector>

namespace hl {
namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Binary units for the size cases, followed by seconds per hour and per day for the ETA and age
// cases.
constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = kKiB * 1024;
constexpr std::int64_t kGiB = kMiB * 1024;
constexpr std::int64_t kTiB = kGiB * 1024;
constexpr std::int64_t kPiB = kTiB * 1024;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

// The infinity sign that the ETA and ratio helpers write when there is no finite value to show.
const QString kInfinitySign = QString(QChar(0x221E));

// One input and the exact text expected for it. The input type changes with the helper under test.
template <typename Input>
struct Case {
    Input input;
    QString expected;
};

TEST(FormatBytes, WritesPowersOf1024WithOneDecimalBelow100)
{
    // Zero and negative sizes both print "0 B". Below 100 in a unit one decimal is kept (1536 /
    // 1024 = 1.5 kB); from 100 up there are none. kInt64Max is just under 8192 PiB and rounds to
    // "8192 PB".
    const std::vector<Case<std::int64_t>> cases{
        {0, "0 B"},
        {-5, "0 B"},
        {kInt64Min, "0 B"},
        {1, "1 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1.0 kB"},
        {1536, "1.5 kB"},
        {100 * kKiB, "100 kB"},
        // 1023.999 kB stays in kilobytes and rounds up without decimals.
        {kMiB - 1, "1024 kB"},
        {kMiB, "1.0 MB"},
        {16043213, "15.3 MB"},
        {100 * kGiB, "100 GB"},
        {kTiB, "1.0 TB"},
        {kPiB, "1.0 PB"},
        // Petabytes are the largest unit.
        {2048 * kPiB, "2048 PB"},
        {kInt64Max, "8192 PB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatBytes(c.input), c.expected);
    }
}

TEST(FormatBytes, RoundsTiesAwayFromZero)
{
    const std::vector<Case<std::int64_t>> cases{
        // printf-style rounding would give 1.2 kB, 100 kB, 2.2 kB and 1.2 MB.
        {1280, "1.3 kB"},     // 1.25 kB
        {102912, "101 kB"},   // 100.5 kB
        {2304, "2.3 kB"},     // 2.25 kB
        {1310720, "1.3 MB"},  // 1.25 MB
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatBytes(c.input), c.expected);
    }
}

TEST(FormatSpeed, IdleRateIsEmptyOrZero)
{
    // Zero and negative rates, down to the int64 minimum, give empty text from formatSpeed and "0
    // B/s" from formatSpeedOrZero.
    const std::vector<std::int64_t> idle{0, -1, kInt64Min};
    for (const std::int64_t rate : idle) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(formatSpeed(rate), QString());
        EXPECT_TRUE(formatSpeed(rate).isEmpty());
        EXPECT_EQ(formatSpeedOrZero(rate), "0 B/s");
    }
}

TEST(FormatSpeed, AppendsPerSecondToTheSize)
{
    // The same units and rounding as formatBytes with "/s" appended. 3 * kMiB / 2 gives 1.5 MB/s,
    // and both helpers agree on positive rates.
    const std::vector<Case<std::int64_t>> cases{
        {1, "1 B/s"},
        {1536, "1.5 kB/s"},
        {2048, "2.0 kB/s"},
        {3 * kMiB / 2, "1.5 MB/s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatSpeed(c.input), c.expected);
        EXPECT_EQ(formatSpeedOrZero(c.input), c.expected);
    }
}

TEST(FormatPercent, ClampsAndWritesOneDecimalBelowFull)
{
    // A fraction goes in and is clamped. At or above 1, including +inf, the result is "100%" with
    // no decimal. Just below 1 it keeps its decimal even when it rounds up, so 0.99999 is
    // "100.0%". Negatives, -0.0, -inf and NaN give "0.0%".
    const std::vector<Case<double>> cases{
        {1.0, "100%"},
        {1.7, "100%"},
        {kInf, "100%"},
        {0.99999, "100.0%"},
        {0.9999, "100.0%"},
        {0.999, "99.9%"},
        {0.5, "50.0%"},
        {0.425, "42.5%"},
        {0.0, "0.0%"},
        {-0.0, "0.0%"},
        {-0.2, "0.0%"},
        {-kInf, "0.0%"},
        {kNaN, "0.0%"},
        {0.0004, "0.0%"},
        {0.0025, "0.3%"}, // 0.25% is a tie and rounds up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatPercent(c.input), c.expected);
    }
}

TEST(FormatEta, WritesTheTwoLargestUnits)
{
    // Negative means infinity and 0 means empty. Under a minute only seconds are shown; above that
    // the two largest units are shown, truncated, so 3h 12m 40s prints "3h 12m". 366*kDay-1 still
    // prints "365d 23h", and 366 days or more is infinity.
    const std::vector<Case<std::int64_t>> cases{
        {-1, kInfinitySign},
        {kInt64Min, kInfinitySign},
        {0, ""},
        {1, "1s"},
        {59, "59s"},
        {60, "1m 0s"},
        {61, "1m 1s"},
        {3599, "59m 59s"},
        {kHour, "1h 0m"},
        {3 * kHour + 12 * 60 + 40, "3h 12m"},
        {kDay - 1, "23h 59m"},
        {kDay, "1d 0h"},
        {2 * kDay + 5 * kHour + 59 * 60, "2d 5h"},
        {365 * kDay + 23 * kHour, "365d 23h"},
        {366 * kDay - 1, "365d 23h"},
        {366 * kDay, kInfinitySign},
        {kInt64Max, kInfinitySign},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatEta(c.input), c.expected);
    }
}

TEST(FormatRatio, WritesThreeDecimalsOrInfinity)
{
    // Every non-finite ratio, -inf and NaN included, is infinity. Otherwise there are three
    // decimals with ties away from zero; a tiny negative like -0.0001 prints "0.000" without a
    // minus sign.
    const std::vector<Case<double>> cases{
        {kInf, kInfinitySign},
        {-kInf, kInfinitySign},
        {kNaN, kInfinitySign},
        {0.0, "0.000"},
        {2.0, "2.000"},
        {1.25, "1.250"},
        {0.0625, "0.063"}, // exact tie rounds away from zero
        {0.0004, "0.000"},
        {123.4567, "123.457"},
        {-1.5, "-1.500"},
        {-0.0625, "-0.063"},
        {-0.0001, "0.000"},
        {1e20, "100000000000000000000.000"},
        // 2^43 + 1/16: too large for the fast path, the tie still rounds up.
        {8796093022208.0625, "8796093022208.063"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatRatio(c.input), c.expected);
    }
}

TEST(FormatRatio, LargestDoubleIsWrittenInFull)
{
    const double largest = std::numeric_limits<double>::max();
    // The expected text is printf's own %.3f, whose output for the largest double runs to over 300
    // digits.
    EXPECT_EQ(formatRatio(largest), QString::asprintf("%.3f", largest));
    EXPECT_EQ(formatRatio(-largest), QString::asprintf("%.3f", -largest));
}

// Runs a test in a fixed local zone (UTC+05:30, no daylight saving) so that
// conversions to local time are visible whatever zone the machine is in.
class LocalZone : public ::testing::Test {
protected:
    // Records whether TZ was set and its value, then sets a fixed zone. tzset() makes the C
    // library reread TZ before the test converts any time.
    void SetUp() override
    {
        hadZone_ = qEnvironmentVariableIsSet("TZ");
        savedZone_ = qgetenv("TZ");
        qputenv("TZ", "XST-5:30");
        tzset();
    }
    void TearDown() override
    {
        // Puts TZ back exactly as it was, unset again if it was unset, so later tests see the
        // machine's zone.
        if (hadZone_)
            qputenv("TZ", savedZone_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_ = false;
    QByteArray savedZone_;
};

TEST_F(LocalZone, FormatDateTimeWritesLocalTimeWithPaddedFields)
{
    // Local time is written as is, with seconds dropped rather than rounded: 09:05:59 gives 09:05.
    const QDateTime local(QDate(2024, 3, 7), QTime(9, 5, 59), Qt::LocalTime);
    EXPECT_EQ(formatDateTime(local), "2024-03-07 09:05");

    // UTC is converted to local first: 09:05 plus 5:30 is 14:35.
    const QDateTime utc(QDate(2024, 3, 7), QTime(9, 5), QTimeZone::utc());
    EXPECT_EQ(formatDateTime(utc), "2024-03-07 14:35");
    EXPECT_EQ(formatDateTime(utc), utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));

    // The shift can cross into the next day and year: 23:59 UTC becomes 05:29.
    const QDateTime lateEvening(QDate(2024, 12, 31), QTime(23, 59), QTimeZone::utc());
    EXPECT_EQ(formatDateTime(lateEvening), "2025-01-01 05:29");
}

TEST(FormatDateTime, YearIsNotPadded)
{
    // The year is neither zero-padded to four digits nor cut to four: 987 and 12345 appear as is.
    EXPECT_EQ(formatDateTime(QDateTime(QDate(987, 1, 2), QTime(3, 4), Qt::LocalTime)),
              "987-01-02 03:04");
    EXPECT_EQ(formatDateTime(QDateTime(QDate(12345, 11, 30), QTime(23, 0), Qt::LocalTime)),
              "12345-11-30 23:00");
}

TEST(FormatDateTime, NoneOrInvalidIsEmpty)
{
    EXPECT_TRUE(formatDateTime(std::nullopt).isEmpty());
    EXPECT_TRUE(formatDateTime(QDateTime()).isEmpty());
}

TEST_F(LocalZone, FormatUnixTimeWritesLocalTime)
{
    // Epoch seconds for 09:05 UTC, which is 14:35 in UTC+05:30.
    const std::int64_t march7At0905Utc = 1709802300;
    EXPECT_EQ(formatUnixTime(march7At0905Utc), "2024-03-07 14:35");
    EXPECT_EQ(formatUnixTime(march7At0905Utc),
              formatDateTime(QDateTime::fromSecsSinceEpoch(march7At0905Utc)));
    // One second after the epoch is 05:30 local.
    EXPECT_EQ(formatUnixTime(1), "1970-01-01 05:30");
}

TEST(FormatUnixTime, MatchesFormatDateTimeInTheMachineZone)
{
    // Runs in whatever zone the machine has, so only agreement with formatDateTime and with Qt's
    // own conversion is checked.
    const std::vector<std::int64_t> times{1, 86399, 1709802300, 4102444800};
    for (const std::int64_t seconds : times) {
        SCOPED_TRACE(seconds);
        const QString text = formatUnixTime(seconds);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_EQ(text, formatDateTime(QDateTime::fromSecsSinceEpoch(seconds)));
        EXPECT_EQ(text, QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(
                            QStringLiteral("yyyy-MM-dd HH:mm")));
    }
}

TEST(FormatUnixTime, NeverOrOutOfRangeIsEmpty)
{
    // 0 means never, and negatives and the int64 extremes are out of range; all of them give empty
    // text.
    EXPECT_TRUE(formatUnixTime(0).isEmpty());
    EXPECT_TRUE(formatUnixTime(-5).isEmpty());
    EXPECT_TRUE(formatUnixTime(kInt64Min).isEmpty());
    EXPECT_TRUE(formatUnixTime(kInt64Max).isEmpty());
}

TEST(FormatAgo, TruncatesToWholeUnits)
{
    const QDateTime now(QDate(2024, 3, 7), QTime(12, 0), QTimeZone::utc());
    // Ages truncate: 5m59s is "5m ago". Under a minute, and any time in the future, is "just now".
    // Hours are used up to 48h, after which days are used.
    const std::vector<Case<std::int64_t>> secondsAgo{
        {0, "just now"},
        {59, "just now"},
        {60, "1m ago"},
        {5 * 60 + 59, "5m ago"},
        {kHour - 1, "59m ago"},
        {90 * 60, "1h ago"},
        {47 * kHour + 59 * 60, "47h ago"},
        {48 * kHour - 1, "47h ago"},
        {48 * kHour, "2d ago"},
        {10 * kDay + 23 * kHour, "10d ago"},
        {-5 * 60, "just now"},
        {-10 * kDay, "just now"},
    };
    for (const auto& c : secondsAgo) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(formatAgo(now.addSecs(-c.input), now), c.expected);
    }
}

TEST(FormatAgo, ComparesInstantsAcrossZones)
{
    const QDateTime now(QDate(2024, 3, 7), QTime(12, 0), QTimeZone::utc());
    // The earlier instant is expressed in UTC+9. The ages compare instants, not clock readings, so
    // the result is 3h.
    const QDateTime earlier = now.addSecs(-3 * kHour).toTimeZone(QTimeZone(3600 * 9));
    EXPECT_EQ(formatAgo(earlier, now), "3h ago");
}

TEST(FormatAgo, NoneOrInvalidIsNever)
{
    const QDateTime now(QDate(2024, 3, 7), QTime(12, 0), QTimeZone::utc());
    EXPECT_EQ(formatAgo(std::nullopt, now), "never");
    EXPECT_EQ(formatAgo(QDateTime(), now), "never");
}

TEST(FormatAgo, DefaultsToTheCurrentTime)
{
    // Uses the real clock. The extra hour keeps the age clear of the 3-day boundary while the test
    // runs.
    const QDateTime threeDaysAgo = QDateTime::currentDateTimeUtc().addSecs(-3 * kDay - kHour);
    EXPECT_EQ(formatAgo(threeDaysAgo), "3d ago");
}

TEST(ParseSize, ReadsTheFirstSizeInTheText)
{
    struct SizeCase {
        QString input;
        std::int64_t expected;
    };
    // Reads the first number with an optional unit after it. k/m/g/t/p in any case, with or
    // without "B" or "iB", are all powers of 1024. Commas are skipped, so "1,5 GB" is 15 GB and
    // "1,234.5" is 1234.5. A malformed number like "1.2.3" gives 0. Results round to the nearest
    // byte: 2.5 becomes 3, and 4.7 GiB = 5046586572.8 becomes 5046586573.
    const std::vector<SizeCase> cases{
        {"", 0},
        {"no digits here", 0},
        {"GB", 0},
        {".", 0},
        {",", 0},
        {"1.2.3 GB", 0},
        {"12", 12},
        {"  12  ", 12},
        {"0", 0},
        {"1 B", 1},
        {"1 KB", kKiB},
        {"1 KiB", kKiB},
        {"1k", kKiB},
        {"1 kb", kKiB},
        {"1kib", kKiB},
        {"700 MiB", 700 * kMiB},
        {"10 mb", 10 * kMiB},
        {"1.5 GB", 1610612736},
        {"Size: 2.5 GB", 2684354560},
        {"1,5 GB", 15 * kGiB},
        {"1,234.5", 1235},
        {"1,234.5 kB", 1264128},
        {"3 TB", 3 * kTiB},
        {"1 PB", kPiB},
        {"0.5", 1},
        {"2.5", 3},
        {"1.4", 1},
        {"Total 4.7GB (2 files)", 5046586573},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(parseSize(c.input), c.expected);
    }
}

TEST(ParseSize, TakesAnyUnicodeBlankBeforeTheUnit)
{
    struct SizeCase {
        QString input;
        std::int64_t expected;
    };
    const std::vector<SizeCase> cases{
        {QString::fromUtf8("2.5\u00A0GB"), 2684354560}, // no-break space
        {QString::fromUtf8("700\u202FMiB"), 700 * kMiB}, // narrow no-break space
        {QString::fromUtf8("1\u2009TB"), kTiB}, // thin space
        {QString::fromUtf8("\u00A0 3 KB\u00A0"), 3 * kKiB},
        // Only ASCII digits count as digits.
        {QString::fromUtf8("\u0663 GB"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(parseSize(c.input), c.expected);
    }
}

TEST(ParseSize, SaturatesAtTheLargest64BitValue)
{
    // Values at or beyond the int64 maximum saturate rather than overflow. 8192 PiB is exactly
    // 2^63, one past the maximum.
    const std::vector<QString> huge{
        "99999999999999999999 PB",
        "9223372036854775807",
        "8192 PB",
        QString(400, QLatin1Char('9')),
        QString(400, QLatin1Char('9')) + " PB",
    };
    for (const QString& text : huge) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(parseSize(text), kInt64Max);
    }
    // 8191 PiB still fits, so it is returned exactly and not saturated.
    EXPECT_EQ(parseSize("8191 PB"), 8191 * kPiB);
}

} // namespace
} // namespace hl
