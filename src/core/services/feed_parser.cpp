/*
 * Turns a feed document in Atom, RSS 1.0 or 2.0, or Torznab/Newznab form into FeedItems. parse
 * picks the decoding: a caller's charset decodes the whole text unless the bytes start with a
 * byte-order mark, and otherwise the reader streams the bytes itself. readFeed checks the root and
 * throws FeedFormatError for an error root or broken XML. It hands each entry to readEntry, which
 * routes every child through fieldOf and readChild into EntryFields. readEntry then fills gaps and
 * drops entries lacking a title or any link. charsetOfContentType pulls the charset parameter from
 * a Content-Type header for callers of parse.
 */
#include "services/feed_parser.h"

#include "utils/format.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <array>

namespace hl {

namespace {

QString invalidXml(const QString& detail)
{
    return QCoreApplication::translate("FeedParser", "Invalid feed XML: %1").arg(detail);
}

// Feeds written by HTML tools use HTML's named entities without declaring
// them. The common ones become their characters; any other name stays in
// the text as written, rather than failing a whole feed over one title.
class HtmlEntityResolver : public QXmlStreamEntityResolver {
public:
    // Called by the reader for an entity the document never declared; the returned text stands in
    // for the reference.
    QString resolveUndeclaredEntity(const QString& name) override
    {
        static const QHash<QString, char16_t> kEntities{
            {QStringLiteral("nbsp"), 0x00A0},   {QStringLiteral("iexcl"), 0x00A1},  {QStringLiteral("cent"), 0x00A2},
            {QStringLiteral("pound"), 0x00A3},  {QStringLiteral("yen"), 0x00A5},    {QStringLiteral("sect"), 0x00A7},
            {QStringLiteral("copy"), 0x00A9},   {QStringLiteral("laquo"), 0x00AB},  {QStringLiteral("shy"), 0x00AD},
            {QStringLiteral("reg"), 0x00AE},    {QStringLiteral("deg"), 0x00B0},    {QStringLiteral("plusmn"), 0x00B1},
            {QStringLiteral("micro"), 0x00B5},  {QStringLiteral("para"), 0x00B6},   {QStringLiteral("middot"), 0x00B7},
            {QStringLiteral("raquo"), 0x00BB},  {QStringLiteral("frac14"), 0x00BC}, {QStringLiteral("frac12"), 0x00BD},
            {QStringLiteral("frac34"), 0x00BE}, {QStringLiteral("iquest"), 0x00BF}, {QStringLiteral("Agrave"), 0x00C0},
            {QStringLiteral("Aacute"), 0x00C1}, {QStringLiteral("Auml"), 0x00C4},   {QStringLiteral("Ccedil"), 0x00C7},
            {QStringLiteral("Egrave"), 0x00C8}, {QStringLiteral("Eacute"), 0x00C9}, {QStringLiteral("Ntilde"), 0x00D1},
            {QStringLiteral("Ouml"), 0x00D6},   {QStringLiteral("times"), 0x00D7},  {QStringLiteral("Uuml"), 0x00DC},
            {QStringLiteral("szlig"), 0x00DF},  {QStringLiteral("agrave"), 0x00E0}, {QStringLiteral("aacute"), 0x00E1},
            {QStringLiteral("acirc"), 0x00E2},  {QStringLiteral("auml"), 0x00E4},   {QStringLiteral("ccedil"), 0x00E7},
            {QStringLiteral("egrave"), 0x00E8}, {QStringLiteral("eacute"), 0x00E9}, {QStringLiteral("ecirc"), 0x00EA},
            {QStringLiteral("iacute"), 0x00ED}, {QStringLiteral("ntilde"), 0x00F1}, {QStringLiteral("oacute"), 0x00F3},
            {QStringLiteral("ouml"), 0x00F6},   {QStringLiteral("divide"), 0x00F7}, {QStringLiteral("uacute"), 0x00FA},
            {QStringLiteral("uuml"), 0x00FC},   {QStringLiteral("ndash"), 0x2013},  {QStringLiteral("mdash"), 0x2014},
            {QStringLiteral("lsquo"), 0x2018},  {QStringLiteral("rsquo"), 0x2019},  {QStringLiteral("ldquo"), 0x201C},
            {QStringLiteral("rdquo"), 0x201D},  {QStringLiteral("bull"), 0x2022},   {QStringLiteral("hellip"), 0x2026},
            {QStringLiteral("euro"), 0x20AC},   {QStringLiteral("trade"), 0x2122},
        };
        // Names match case-sensitively, as in HTML: "Eacute" and "eacute" give different
        // characters.
        const auto found = kEntities.constFind(name);
        if (found != kEntities.constEnd())
            return QString(QChar(*found));
        // The reader reads the replacement as markup: this gives back "&name;".
        return QStringLiteral("&amp;") + name + QLatin1Char(';');
    }
};

// The child elements of an entry that carry something, by lower-case local name.
enum class Field {
    ignored,
    title,
    link,
    // Any of guid, id or comments; only text starting with "http" is kept as the details URL.
    details,
    date,
    enclosure,
    category,
    size,
    seeders,
    leechers,
    peers,
    infoHash,
    magnet,
    attr,
};

// Local names compare without regard to case.
bool isName(QStringView name, QLatin1StringView expected)
{
    // Comparing sizes first rejects most names cheaply; an empty name, such as a missing
    // attribute, matches none.
    return name.size() == expected.size() && name.compare(expected, Qt::CaseInsensitive) == 0;
}

// Looks a local name up in kFields, ignoring case; the namespace prefix plays no part, so
// "torznab:attr" and "newznab:attr" both give attr and "pubDate" gives date. An unknown name gives
// ignored.
Field fieldOf(QStringView name)
{
    struct Entry {
        QLatin1StringView name;
        Field field;
    };
    // Each name appears once, so the order of the rows does not change the result.
    static constexpr std::array kFields{
        Entry{QLatin1StringView("attr"), Field::attr},
        Entry{QLatin1StringView("title"), Field::title},
        Entry{QLatin1StringView("link"), Field::link},
        Entry{QLatin1StringView("guid"), Field::details},
        Entry{QLatin1StringView("id"), Field::details},
        Entry{QLatin1StringView("comments"), Field::details},
        Entry{QLatin1StringView("pubdate"), Field::date},
        Entry{QLatin1StringView("published"), Field::date},
        Entry{QLatin1StringView("updated"), Field::date},
        Entry{QLatin1StringView("date"), Field::date},
        Entry{QLatin1StringView("enclosure"), Field::enclosure},
        Entry{QLatin1StringView("category"), Field::category},
        Entry{QLatin1StringView("size"), Field::size},
        Entry{QLatin1StringView("contentlength"), Field::size},
        Entry{QLatin1StringView("seeders"), Field::seeders},
        Entry{QLatin1StringView("leechers"), Field::leechers},
        Entry{QLatin1StringView("peers"), Field::peers},
        Entry{QLatin1StringView("infohash"), Field::infoHash},
        Entry{QLatin1StringView("magneturi"), Field::magnet},
        Entry{QLatin1StringView("magneturl"), Field::magnet},
    };
    for (const Entry& entry : kFields) {
        if (isName(name, entry.name))
            return entry.field;
    }
    return Field::ignored;
}

// Compared without regard to case wherever it is used.
const QLatin1StringView kMagnetPrefix("magnet:");

// An entry as it is being read; numbers are -1 while unknown.
struct EntryFields {
    QString title;
    QString link;
    QString magnet;
    QString infoHash;
    QString category;
    QString detailsUrl;
    // Unknown size is 0 rather than -1; the enclosure case relies on that to fill it only once.
    std::int64_t size = 0;
    int seeders = -1;
    int leechers = -1;
    int peers = -1;
    std::optional<QDateTime> published;
};

// Leaves the target unchanged when the text is not a whole number, so "" or "12a" keeps -1.
void setWholeNumber(int& target, QStringView text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok)
        target = value;
}

// Torznab and Newznab attributes: <torznab:attr name="seeders" value="5"/>.
void readAttr(const QXmlStreamAttributes& attributes, EntryFields& entry)
{
    // A missing attribute gives an empty view, which matches no name below.
    const QStringView name = attributes.value(QLatin1StringView("name"));
    const QStringView value = attributes.value(QLatin1StringView("value"));
    if (isName(name, QLatin1StringView("seeders"))) {
        setWholeNumber(entry.seeders, value);
    } else if (isName(name, QLatin1StringView("leechers"))) {
        setWholeNumber(entry.leechers, value);
    } else if (isName(name, QLatin1StringView("peers"))) {
        setWholeNumber(entry.peers, value);
    } else if (isName(name, QLatin1StringView("infohash"))) {
        entry.infoHash = value.toString();
    } else if (isName(name, QLatin1StringView("magneturl"))) {
        entry.magnet = value.toString();
    } else if (isName(name, QLatin1StringView("size"))) {
        // A value that is not a number leaves the size already read.
        bool ok = false;
        const std::int64_t size = value.toLongLong(&ok);
        if (ok)
            entry.size = size;
    } else if (isName(name, QLatin1StringView("category"))) {
        // The first category wins, as with category elements.
        if (entry.category.isEmpty())
            entry.category = value.toString();
    }
}

QString innerText(QXmlStreamReader& reader)
{
    // Text of nested elements is joined with their markup dropped, then trimmed.
    return reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
}

// Reads one child element of an entry, leaving the reader at its end.
void readChild(QXmlStreamReader& reader, EntryFields& entry)
{
    // Every case consumes the element through its end element; otherwise the loop in readEntry
    // would descend into its children as if they were entry fields.
    switch (fieldOf(reader.name())) {
    case Field::ignored:
        reader.skipCurrentElement();
        return;
    case Field::title:
        entry.title = innerText(reader);
        return;
    case Field::link: {
        const QXmlStreamAttributes attributes = reader.attributes();
        // A link typed as bittorrent overrides an earlier link. For example, an Atom entry with an
        // HTML alternate link first and a torrent link after keeps the torrent link.
        const bool bittorrent =
            attributes.value(QLatin1StringView("type")).contains(QLatin1StringView("bittorrent"), Qt::CaseInsensitive);
        QString value;
        // Atom carries the URL in href, while RSS carries it as text.
        if (attributes.hasAttribute(QLatin1StringView("href"))) {
            value = attributes.value(QLatin1StringView("href")).toString();
            reader.skipCurrentElement();
        } else {
            value = innerText(reader);
        }
        if (value.startsWith(kMagnetPrefix, Qt::CaseInsensitive))
            entry.magnet = value;
        else if (entry.link.isEmpty() || bittorrent)
            entry.link = value;
        return;
    }
    case Field::details: {
        const QString text = innerText(reader);
        // Only the first http(s) text counts, so an id such as a "urn:" value is passed over.
        if (entry.detailsUrl.isEmpty() && text.startsWith(QLatin1StringView("http"), Qt::CaseInsensitive))
            entry.detailsUrl = text;
        return;
    }
    case Field::date: {
        const QString text = innerText(reader);
        // The first date that parses wins. One that fails leaves published empty, so a later date
        // element can still fill it.
        if (!entry.published)
            entry.published = FeedParser::parseFeedDate(text);
        return;
    }
    case Field::enclosure: {
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString url = attributes.value(QLatin1StringView("url")).toString();
        // Unlike a link element, an enclosure URL replaces any link read before it.
        if (url.startsWith(kMagnetPrefix, Qt::CaseInsensitive))
            entry.magnet = url;
        else if (!url.isEmpty())
            entry.link = url;
        // The length fills only an unknown size. A size element always overwrites, so it wins
        // whether it comes before or after the enclosure.
        if (entry.size == 0) {
            bool ok = false;
            const std::int64_t length = attributes.value(QLatin1StringView("length")).toLongLong(&ok);
            if (ok)
                entry.size = length;
        }
        reader.skipCurrentElement();
        return;
    }
    case Field::category: {
        const QString text = innerText(reader);
        if (entry.category.isEmpty())
            entry.category = text;
        return;
    }
    case Field::size: {
        const QString text = innerText(reader);
        bool ok = false;
        const std::int64_t size = text.toLongLong(&ok);
        // Text that is not a plain integer is handed to parseSize.
        entry.size = ok ? size : parseSize(text);
        return;
    }
    case Field::seeders:
        setWholeNumber(entry.seeders, innerText(reader));
        return;
    case Field::leechers:
        setWholeNumber(entry.leechers, innerText(reader));
        return;
    case Field::peers:
        setWholeNumber(entry.peers, innerText(reader));
        return;
    case Field::infoHash:
        entry.infoHash = innerText(reader);
        return;
    case Field::magnet:
        entry.magnet = innerText(reader);
        return;
    case Field::attr:
        // The attributes are read before the skip moves the reader past the element.
        readAttr(reader.attributes(), entry);
        reader.skipCurrentElement();
        return;
    }
}

QString infoHashOfMagnet(const QString& magnet)
{
    // Matches a 40-character hex hash or a 32-character base32 one. The hash comes back as written
    // and readEntry lowercases it.
    static const QRegularExpression kBtih(QStringLiteral("btih:([a-fA-F0-9]{40}|[A-Z2-7]{32})"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kBtih.match(magnet);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Reads the entry the reader stands on, through its end element.
std::optional<FeedItem> readEntry(QXmlStreamReader& reader, const QString& providerId, const QString& providerName)
{
    EntryFields entry;
    // Stops at the entry's end element, or at the first XML error.
    while (reader.readNextStartElement())
        readChild(reader, entry);
    // The caller's failIfBroken then throws for the same error.
    if (reader.hasError())
        return std::nullopt;

    // With 10 peers and 3 seeders, leechers become 7. With unknown seeders (-1) they become 10,
    // and with 2 peers and 5 seeders they become 0.
    if (entry.leechers == -1 && entry.peers >= 0)
        entry.leechers = std::max(0, entry.peers - std::max(0, entry.seeders));
    // A magnet in the link moves to magnet unless one was already read; either way the link is
    // cleared.
    if (entry.link.startsWith(kMagnetPrefix, Qt::CaseInsensitive)) {
        if (entry.magnet.isEmpty())
            entry.magnet = entry.link;
        entry.link.clear();
    }
    // An explicit info hash takes precedence over one found in the magnet.
    if (entry.infoHash.isEmpty() && !entry.magnet.isEmpty())
        entry.infoHash = infoHashOfMagnet(entry.magnet);
    if (entry.title.isEmpty() || (entry.link.isEmpty() && entry.magnet.isEmpty()))
        return std::nullopt;

    FeedItem item;
    item.providerId = providerId;
    item.providerName = providerName;
    item.title = std::move(entry.title);
    item.link = std::move(entry.link);
    item.magnet = std::move(entry.magnet);
    // Lowercased so that hashes sent in either case compare equal.
    item.infoHash = entry.infoHash.toLower();
    item.size = entry.size;
    item.seeders = entry.seeders;
    item.leechers = entry.leechers;
    item.published = std::move(entry.published);
    item.category = std::move(entry.category);
    item.detailsUrl = std::move(entry.detailsUrl);
    return item;
}

void failIfBroken(const QXmlStreamReader& reader)
{
    if (reader.hasError())
        throw FeedFormatError(invalidXml(reader.errorString()));
}

QList<FeedItem> readFeed(QXmlStreamReader& reader, const QString& providerId, const QString& providerName)
{
    // Stateless, so one instance serves every reader on every thread.
    static HtmlEntityResolver resolver;
    // The reader keeps only a pointer to the resolver; the static instance outlives every reader.
    reader.setEntityResolver(&resolver);
    // Namespace processing makes name() the local name without its prefix, which fieldOf and the
    // checks below rely on.
    reader.setNamespaceProcessing(true);

    QList<FeedItem> items;
    const auto take = [&] {
        if (auto item = readEntry(reader, providerId, providerName))
            items.append(std::move(*item));
    };

    if (!reader.readNextStartElement()) {
        // A reader error is reported with its own message first; only a well-formed document
        // without a root gets "No root element".
        failIfBroken(reader);
        throw FeedFormatError(invalidXml(QCoreApplication::translate("FeedParser", "No root element")));
    }
    // The root is compared in lower case, so "RSS" and the "RDF" of RSS 1.0 both fall through to
    // the item scan.
    const QString root = reader.name().toString().toLower();
    if (root == QLatin1StringView("error")) {
        // Torznab reports failures as <error code="100" description="..."/>.
        const QString description = reader.attributes().value(QLatin1StringView("description")).toString();
        throw FeedFormatError(description.isEmpty()
                                  ? QCoreApplication::translate("FeedParser", "Provider returned an error")
                                  : description);
    }

    if (root == QLatin1StringView("feed")) {
        // Atom: the root's own <entry> children.
        while (reader.readNextStartElement()) {
            // Only direct children of the root are entries, and "entry" is compared
            // case-sensitively, unlike the root.
            if (reader.name() == QLatin1StringView("entry"))
                take();
            else
                reader.skipCurrentElement();
        }
    } else {
        // RSS 2.0, RSS 1.0 and Torznab: every <item>, wherever it sits.
        while (!reader.atEnd()) {
            // Every token is scanned, so items are found under channel (RSS 2.0) and directly
            // under the root (RSS 1.0). After take() the reader stands on the item's end element.
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1StringView("item"))
                take();
        }
    }
    // Read to the end, so that a document broken after its last entry fails too.
    while (!reader.atEnd())
        reader.readNext();
    // A document broken anywhere, even after its last entry, throws instead of returning the items
    // read so far.
    failIfBroken(reader);
    return items;
}

// UTF-8, or UTF-16 and UTF-32 in either byte order.
bool startsWithByteOrderMark(const QByteArray& document)
{
    return document.startsWith("\xEF\xBB\xBF") || document.startsWith("\xFE\xFF") || document.startsWith("\xFF\xFE");
}

} // namespace

QList<FeedItem> FeedParser::parse(const QByteArray& document, const QString& providerId, const QString& providerName,
                                  QByteArrayView charset)
{
    // A byte-order mark takes precedence over the caller's charset.
    if (!charset.isEmpty() && !startsWithByteOrderMark(document)) {
        // QStringDecoder is invalid for a name it does not know, which falls through to the
        // reader's own detection.
        QStringDecoder decoder(charset.toByteArray().constData());
        if (decoder.isValid())
            return parseText(decoder.decode(document), providerId, providerName);
        // An unknown charset name: the document's own declaration decides.
    }
    // Read through a device, the reader decodes a few kilobytes at a time
    // instead of the whole document at once: less memory, better cache use.
    QBuffer buffer;
    // The buffer lives on this frame; readFeed finishes with the reader before this returns.
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&buffer);
    return readFeed(reader, providerId, providerName);
}

QList<FeedItem> FeedParser::parseText(const QString& document, const QString& providerId, const QString& providerName)
{
    QXmlStreamReader reader(document);
    return readFeed(reader, providerId, providerName);
}

// Returns the first charset parameter, unquoted, or an empty array when there is none. For
// example, `text/xml; Charset="UTF-8"` gives UTF-8: the media type in the first part is skipped,
// and the key is compared in lower case.
QByteArray charsetOfContentType(QByteArrayView contentType)
{
    const QList<QByteArray> parts = contentType.toByteArray().split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts.at(i).trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.mid(equals + 1).trimmed();
        // Quotes are stripped only when they enclose the whole value, and the inside is trimmed
        // again.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2).trimmed();
        return value;
    }
    return {};
}

} // namespace hl
