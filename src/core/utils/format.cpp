#include "utils/format.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace hl {

namespace {

QString infinity()
{
    return QString(QChar(0x221E));
}

QString _two(int value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

std::int64_t powerOfTen(int exponent)
{
    std::int64_t result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

// Rounds the exact decimal expansion of a non-negative finite value; for
// magnitudes where the arithmetic in fixedPoint is no longer exact.
QString fixedPointFromExpansion(double magnitude, int decimals)
{
    // A double's fraction has at most 1074 decimal digits, so this precision
    // prints it exactly and the first dropped digit decides the rounding.
    constexpr int kExactPrecision = 1100;
    std::array<char, 1600> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                            std::chars_format::fixed, kExactPrecision);
    if (error != std::errc())
        return QString::number(magnitude, 'f', decimals);

    std::string text(buffer.data(), end);
    const std::size_t point = text.find('.');
    const std::size_t firstDropped = point + static_cast<std::size_t>(decimals) + 1;
    const bool roundUp = firstDropped < text.size() && text[firstDropped] >= '5';
    text.resize(decimals > 0 ? firstDropped : point);
    if (roundUp) {
        bool carry = true;
        for (std::size_t i = text.size(); carry && i-- > 0;) {
            if (text[i] == '.')
                continue;
            if (text[i] == '9') {
                text[i] = '0';
            } else {
                ++text[i];
                carry = false;
            }
        }
        if (carry)
            text.insert(text.begin(), '1');
    }
    return QString::fromLatin1(text);
}

// Fixed-point text of a finite value, rounded to the nearest with a tie away
// from zero. printf-style formatting rounds ties to even (1.25 kB would read
// 1.2 kB), hence the explicit rounding.
QString fixedPoint(double value, int decimals)
{
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    const double scale = static_cast<double>(powerOfTen(decimals));
    const double scaled = magnitude * scale;

    // Below 2^52 the fractional part of `scaled` is exact and 0.5 is a multiple
    // of its spacing; fma recovers exactly what the multiplication rounded away,
    // which settles products that only look like ties.
    constexpr double kExactLimit = 4503599627370496.0;
    if (!(scaled < kExactLimit)) {
        const QString text = fixedPointFromExpansion(magnitude, decimals);
        return negative ? QLatin1Char('-') + text : text;
    }
    const double lost = std::fma(magnitude, scale, -scaled);
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    const bool roundUp = fraction > 0.5 || (fraction == 0.5 && lost >= 0.0);
    const std::int64_t units = static_cast<std::int64_t>(whole) + (roundUp ? 1 : 0);

    const std::int64_t divisor = powerOfTen(decimals);
    QString text = QString::number(units / divisor);
    if (decimals > 0) {
        text += QLatin1Char('.');
        text += QString::number(units % divisor).rightJustified(decimals, QLatin1Char('0'));
    }
    // A value that rounds to zero reads "0.000", not "-0.000".
    return negative && units != 0 ? QLatin1Char('-') + text : text;
}

} // namespace

QString formatBytes(std::int64_t bytes)
{
    static const std::array<QString, 6> kUnits{
        QStringLiteral("B"), QStringLiteral("kB"), QStringLiteral("MB"),
        QStringLiteral("GB"), QStringLiteral("TB"), QStringLiteral("PB"),
    };
    if (bytes < 1)
        return QStringLiteral("0 B");

    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1024.0 && unit < kUnits.size() - 1) {
        value /= 1024.0;
        ++unit;
    }
    const int decimals = (unit == 0 || value >= 100.0) ? 0 : 1;
    return fixedPoint(value, decimals) + QLatin1Char(' ') + kUnits[unit];
}

QString formatSpeed(std::int64_t bytesPerSecond)
{
    if (bytesPerSecond <= 0)
        return {};
    return formatBytes(bytesPerSecond) + QStringLiteral("/s");
}

QString formatSpeedOrZero(std::int64_t bytesPerSecond)
{
    if (bytesPerSecond <= 0)
        return QStringLiteral("0 B/s");
    return formatSpeed(bytesPerSecond);
}

QString formatPercent(double fraction)
{
    const double product = fraction * 100.0;
    const double percent = std::isnan(product) ? 0.0 : std::clamp(product, 0.0, 100.0);
    if (percent >= 100.0)
        return QStringLiteral("100%");
    return fixedPoint(percent, 1) + QLatin1Char('%');
}

QString formatEta(std::int64_t seconds)
{
    if (seconds < 0)
        return infinity();
    if (seconds == 0)
        return {};

    const std::int64_t days = seconds / 86400;
    if (days > 365)
        return infinity();
    const std::int64_t hours = (seconds % 86400) / 3600;
    if (days >= 1)
        return QStringLiteral("%1d %2h").arg(days).arg(hours);
    const std::int64_t minutes = (seconds % 3600) / 60;
    if (hours >= 1)
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
    const std::int64_t rest = seconds % 60;
    if (minutes >= 1)
        return QStringLiteral("%1m %2s").arg(minutes).arg(rest);
    return QStringLiteral("%1s").arg(rest);
}

QString formatRatio(double ratio)
{
    if (!std::isfinite(ratio))
        return infinity();
    return fixedPoint(ratio, 3);
}

QString formatDateTime(const std::optional<QDateTime>& time)
{
    if (!time || !time->isValid())
        return {};
    const QDateTime local = time->toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    if (!date.isValid() || !clock.isValid())
        return {};
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(QString::number(date.year()), _two(date.month()), _two(date.day()),
             _two(clock.hour()), _two(clock.minute()));
}

QString formatUnixTime(std::int64_t secondsSinceEpoch)
{
    if (secondsSinceEpoch < 1)
        return {};
    return formatDateTime(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch));
}

QString formatAgo(const std::optional<QDateTime>& time, const QDateTime& now)
{
    if (!time || !time->isValid())
        return QStringLiteral("never");

    const std::int64_t seconds = time->secsTo(now);
    if (seconds < 60)
        return QStringLiteral("just now");
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    const std::int64_t hours = seconds / 3600;
    if (hours < 48)
        return QStringLiteral("%1h ago").arg(hours);
    return QStringLiteral("%1d ago").arg(seconds / 86400);
}

std::int64_t parseSize(const QString& text)
{
    // Digits are ASCII only; the blank before the unit may be any Unicode
    // white space, such as the no-break space of "2.5\u00A0GB".
    static const QRegularExpression kSize(QStringLiteral(R"(([0-9.,]+)\s*([KMGTP]?)(i?)B?)"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = kSize.match(text.trimmed());
    if (!match.hasMatch())
        return 0;

    QString digits = match.captured(1);
    digits.remove(QLatin1Char(','));
    bool ok = false;
    double number = digits.toDouble(&ok);
    // A digit run too long for a double reads as infinity, and saturates below;
    // anything else that does not read as a number counts as 0.
    if (!ok && !std::isinf(number))
        number = 0.0;
    if (std::isnan(number))
        return 0;

    // The unit letter picks the power of 1024; "i" and "B" change nothing.
    static const QString kUnitLetters = QStringLiteral("KMGTP");
    const QString unit = match.captured(2).toUpper();
    const qsizetype power = unit.isEmpty() ? 0 : kUnitLetters.indexOf(unit) + 1;
    for (qsizetype i = 0; i < power; ++i)
        number *= 1024.0;

    const double bytes = std::round(number);
    // 2^63 is the first double that no longer fits.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(bytes < kLimit))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(bytes);
}

} // namespace hl
