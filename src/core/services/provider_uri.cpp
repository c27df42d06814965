#include "services/provider_uri.h"

#include <QByteArray>
#include <QList>
#include <QPair>

namespace hl {

namespace {

QString withApiPath(const QString& path)
{
    if (path.endsWith(QLatin1String("/api")) || path.endsWith(QLatin1String("/api/")))
        return path;
    if (path.endsWith(QLatin1Char('/')))
        return path + QLatin1String("api");
    return path + QLatin1String("/api");
}

// One "name=value" piece of a query, its name decoded for comparison and the
// piece kept as sent so parameters this code does not set travel untouched.
struct QueryPiece {
    QString name;
    QByteArray encoded;
};

QList<QueryPiece> splitQuery(const QByteArray& query)
{
    QList<QueryPiece> pieces;
    for (const QByteArray& piece : query.split('&')) {
        if (piece.isEmpty())
            continue;
        const qsizetype equals = piece.indexOf('=');
        QByteArray name = equals < 0 ? piece : piece.left(equals);
        name.replace('+', ' ');
        pieces.append({QUrl::fromPercentEncoding(name), piece});
    }
    return pieces;
}

// Sets `name` to `value` in place of its first occurrence (dropping any
// later ones), or at the end when it is not there yet.
void setParameter(QList<QueryPiece>& pieces, const QString& name, const QString& value)
{
    const QByteArray encoded = QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    bool placed = false;
    for (qsizetype i = 0; i < pieces.size();) {
        if (pieces[i].name != name) {
            ++i;
            continue;
        }
        if (placed) {
            pieces.removeAt(i);
            continue;
        }
        pieces[i].encoded = encoded;
        placed = true;
        ++i;
    }
    if (!placed)
        pieces.append({name, encoded});
}

} // namespace

QUrl buildProviderUri(const TorrentProvider& provider, const std::optional<QString>& query)
{
    QUrl url(provider.url.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || provider.kind == ProviderKind::rss)
        return url;

    url.setPath(withApiPath(url.path(QUrl::FullyEncoded)), QUrl::StrictMode);
    QList<QueryPiece> pieces = splitQuery(url.query(QUrl::FullyEncoded).toLatin1());
    setParameter(pieces, QStringLiteral("t"), QStringLiteral("search"));
    setParameter(pieces, QStringLiteral("q"), query.value_or(QString()));
    if (!provider.apiKey.isEmpty())
        setParameter(pieces, QStringLiteral("apikey"), provider.apiKey);
    if (const QString categories = provider.categories.trimmed(); !categories.isEmpty())
        setParameter(pieces, QStringLiteral("cat"), categories);

    QByteArray encoded;
    for (const QueryPiece& piece : pieces) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += piece.encoded;
    }
    url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

} // namespace hl
