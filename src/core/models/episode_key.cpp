/*
 * Derives a key that names one episode of a show from a release title, so that differently spelled
 * releases of the same episode compare equal. It looks for a season-and-episode mark such as
 * S01E02 or 1x02 first, then for a year-month-day date. It joins the normalised show name found
 * before the mark with the episode part. A title with no mark, or with nothing usable before the
 * mark, gives no key.
 */
#include "models/provider_models.h"

#include <QDate>
#include <QRegularExpression>

namespace hl {

namespace {

// Letters and digits of the show's name in lower case, one blank between words.
QString normalisedShow(QStringView text)
{
    QString out;
    bool pendingBlank = false;
    for (const QChar c : text.toString().toLower()) {
        if (c.isLetterOrNumber()) {
            // The isEmpty check drops leading separators, and pendingBlank turns a run of
            // separators into one blank, so "The.Show - " becomes "the show".
            if (pendingBlank && !out.isEmpty())
                out += QLatin1Char(' ');
            pendingBlank = false;
            out += c;
        } else {
            pendingBlank = true;
        }
    }
    return out;
}

QString twoDigits(int number)
{
    // Pads to at least two digits: 3 gives "03", while 123 stays "123".
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

std::optional<QString> keyFor(QStringView title, const QRegularExpressionMatch& match, const QString& episode)
{
    // Only the text before the whole match counts as the show's name.
    const QString show = normalisedShow(title.left(match.capturedStart(0)));
    if (show.isEmpty())
        return std::nullopt;
    return show + QLatin1Char('|') + episode;
}

} // namespace

std::optional<QString> episodeKey(QStringView title)
{
    static const QRegularExpression seasonEpisode(
        QStringLiteral(R"((?<![\p{L}\p{N}])s(\d{1,2})[ ._-]?e(\d{1,3})(?!\p{N}))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression crossed(QStringLiteral(R"((?<![\p{L}\p{N}])(\d{1,2})x(\d{2,3})(?![\p{L}\p{N}]))"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dated(
        QStringLiteral(R"((?<![\p{L}\p{N}])(\d{4})([.\-])(\d{2})\2(\d{2})(?!\p{N}))"));

    // The numbered forms win over a date, and only the first match of each form is used.
    for (const QRegularExpression* numbered : {&seasonEpisode, &crossed}) {
        const QRegularExpressionMatch match = numbered->match(title);
        if (!match.hasMatch())
            continue;
        // Example: "Show.S1E5" and "Show 1x05" both give "show|s01e05".
        const QString episode = QLatin1Char('s') + twoDigits(match.capturedView(1).toInt()) + QLatin1Char('e')
                                + twoDigits(match.capturedView(2).toInt());
        return keyFor(title, match, episode);
    }

    // Each dated match is tried in turn, so an impossible date such as 2023.02.30 is passed over
    // for a later valid one; the backreference demands the same separator twice.
    QRegularExpressionMatchIterator it = dated.globalMatch(title);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QDate day(match.capturedView(1).toInt(), match.capturedView(3).toInt(), match.capturedView(4).toInt());
        if (day.isValid())
            return keyFor(title, match, day.toString(Qt::ISODate));
    }
    return std::nullopt;
}

} // namespace hl
