#pragma once

#include "models/provider_models.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <stdexcept>

namespace hl {

// A feed document could not be read, or the provider answered with an error
// document. The message is meant for the user.
class FeedFormatError : public std::runtime_error {
public:
    explicit FeedFormatError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Reads RSS 2.0, RSS 1.0 (RDF), Atom and Torznab result documents into feed
// items, in one pass over the document. Entries without a title or without
// anything to download are skipped; only a malformed document or an error
// reply fails the whole parse.
//
// Nothing outside the document is ever fetched. Entities the document does
// not declare (the HTML names feeds often use, such as &nbsp;) do not fail the
// parse: the common HTML ones become their characters, any other stays as its
// literal text. Entity expansion is bounded by the reader.
class FeedParser {
public:
    // Decodes the bytes by the XML rules: a byte-order mark, then the
    // encoding declaration, then UTF-8. When `charset` (as named by the
    // response's Content-Type) is given and known, it decides instead,
    // unless the document starts with a byte-order mark. Throws FeedFormatError.
    static QList<FeedItem> parse(const QByteArray& document, const QString& providerId, const QString& providerName,
                                 QByteArrayView charset = {});
    // The same for a document already decoded; its encoding declaration is
    // ignored. Throws FeedFormatError.
    static QList<FeedItem> parseText(const QString& document, const QString& providerId,
                                     const QString& providerName);

    // ISO 8601 ("2024-03-05T14:30:00Z", a blank instead of the T, no zone
    // meaning local time), else the first RFC 822 date found in the text
    // ("Tue, 05 Mar 2024 14:30:00 +0100"; a zone name counts as UTC).
    // None when neither reads as a valid date and time.
    static std::optional<QDateTime> parseFeedDate(QStringView text);
};

// The charset parameter of a Content-Type value ("text/xml; charset=UTF-8"
// gives "UTF-8"), quotes removed; empty when there is none.
QByteArray charsetOfContentType(QByteArrayView contentType);

} // namespace hl
