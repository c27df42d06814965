// Dates as feeds write them: ISO 8601 (Atom, Dublin Core) and RFC 822 (RSS).

#include "services/feed_parser.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <array>

namespace hl {

namespace {

std::optional<QDateTime> isoDate(QStringView text)
{
    // The ISO forms always start with a four-digit year and a dash; checking
    // that first keeps RFC 822 texts away from the ISO reader.
    if (text.size() < 10 || text.at(4) != QLatin1Char('-'))
        return std::nullopt;
    QString iso = text.toString();
    // "2024-03-05 14:30:00", as databases write it, means the same as the T form.
    if (iso.size() > 11 && iso.at(10).isSpace() && iso.at(11).isDigit())
        iso[10] = QLatin1Char('T');
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

int monthNumber(const QString& name)
{
    static const std::array<QLatin1StringView, 12> kMonths{
        QLatin1StringView("jan"), QLatin1StringView("feb"), QLatin1StringView("mar"), QLatin1StringView("apr"),
        QLatin1StringView("may"), QLatin1StringView("jun"), QLatin1StringView("jul"), QLatin1StringView("aug"),
        QLatin1StringView("sep"), QLatin1StringView("oct"), QLatin1StringView("nov"), QLatin1StringView("dec"),
    };
    const QString lower = name.toLower();
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (lower == kMonths[i])
            return static_cast<int>(i) + 1;
    }
    return 0;
}

std::optional<QDateTime> rfc822Date(QStringView text)
{
    // Digits are ASCII only; blanks include the no-break space.
    static const QRegularExpression kDate(
        QStringLiteral(R"(([0-9]{1,2})\s+([A-Za-z]{3})[a-z]*\s+([0-9]{2,4})\s+([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)"
                       R"(\s*([+-][0-9]{4}|[A-Za-z]+)?)"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = kDate.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    const int month = monthNumber(match.captured(2));
    if (month == 0)
        return std::nullopt;
    int year = match.capturedView(3).toInt();
    if (year <= 99)
        year += 2000;
    const QDate date(year, month, match.capturedView(1).toInt());
    const QTime time(match.capturedView(4).toInt(), match.capturedView(5).toInt(),
                     match.capturedView(6).isEmpty() ? 0 : match.capturedView(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime result(date, time, Qt::UTC);

    // "+0100" means the written time is one hour ahead of UTC. Zone names
    // (GMT, EST, Z) are taken as UTC.
    const QStringView zone = match.capturedView(7);
    if (zone.size() == 5 && (zone.at(0) == QLatin1Char('+') || zone.at(0) == QLatin1Char('-'))) {
        const int minutes = zone.mid(1, 2).toInt() * 60 + zone.mid(3, 2).toInt();
        const int offset = zone.at(0) == QLatin1Char('+') ? minutes : -minutes;
        result = result.addSecs(-offset * 60);
    }
    return result;
}

} // namespace

std::optional<QDateTime> FeedParser::parseFeedDate(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (auto iso = isoDate(trimmed))
        return iso;
    return rfc822Date(trimmed);
}

} // namespace hl
