/*
 * Turns links scanned from a web page into a list of torrent entries, each holding a magnet, a
 * .torrent address or both. decodeScan parses the scan result into raw links under size caps.
 * merge folds raw links that share an address, an info hash or a page group into one entry, then
 * pairs a lone magnet with a lone .torrent file of matching name. PageTorrentLink computes its
 * hash, title, subtitle and match names from its addresses and link text on each call.
 */
#include "models/page_links.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <memory>
#include <vector>

namespace hl {

namespace {

// Longest link text kept, and longest address: data: and javascript: links
// can be megabytes, and no torrent link is that long.
constexpr qsizetype kMaxTextChars = 300;
constexpr qsizetype kMaxUrlChars = 16 * 1024;

const QRegularExpression& magnetHashPattern()
{
    // After "btih:" the hash is either 40 hex digits or 32 base32 characters; the case-insensitive
    // flag lets the base32 class take lower case as well.
    static const QRegularExpression pattern(QStringLiteral("btih:([a-fA-F0-9]{40}|[A-Z2-7]{32})"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& urlHashPattern()
{
    // In a .torrent address only a run of exactly 40 hex digits counts, never part of a longer hex
    // run.
    static const QRegularExpression pattern(QStringLiteral("(?<![a-fA-F0-9])([a-fA-F0-9]{40})(?![a-fA-F0-9])"));
    return pattern;
}

QString firstGroup(const QRegularExpression& pattern, const QString& text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Percent escapes decoded as UTF-8; nothing when they do not form UTF-8.
std::optional<QString> strictPercentDecoded(const QString& text)
{
    // If the decoded bytes are not valid UTF-8, callers fall back on the raw text instead of
    // showing replacement characters.
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QString hashOfRawLink(const QString& url)
{
    const bool magnet = page_links::isMagnet(url);
    // Lower-cased, so one hash written in upper and in lower case merges into one entry.
    return firstGroup(magnet ? magnetHashPattern() : urlHashPattern(), url).toLower();
}

bool isFillerText(const QString& text)
{
    // Texts that only say "download" and the like do not describe the torrent, so title skips
    // them; the check is case-insensitive on the whole trimmed text.
    static const QSet<QString> filler{QStringLiteral("download"), QStringLiteral("magnet"),
                                      QStringLiteral("torrent"),  QStringLiteral("link"),
                                      QStringLiteral("get"),      QStringLiteral(".torrent")};
    return filler.contains(text.toLower());
}

std::optional<QString> textAt(const QJsonArray& array, qsizetype index)
{
    if (index >= array.size() || !array.at(index).isString())
        return std::nullopt;
    return array.at(index).toString();
}

} // namespace

QString PageTorrentLink::infoHash() const
{
    // The magnet's hash wins, and the .torrent address is searched only when the magnet has none.
    if (magnet) {
        const QString hash = firstGroup(magnetHashPattern(), *magnet);
        if (!hash.isEmpty())
            return hash.toLower();
    }
    if (torrentUrl)
        return firstGroup(urlHashPattern(), *torrentUrl).toLower();
    return {};
}

QString PageTorrentLink::displayName() const
{
    if (!magnet)
        return {};
    // The dn value ends at the next "&". "+" turns into a blank as in form encoding before percent
    // decoding, and undecodable text comes back raw.
    static const QRegularExpression pattern(QStringLiteral("[?&]dn=([^&]+)"));
    const QString raw = firstGroup(pattern, *magnet);
    if (raw.isEmpty())
        return {};
    QString spaced = raw;
    spaced.replace(QLatin1Char('+'), QLatin1Char(' '));
    return strictPercentDecoded(spaced).value_or(raw);
}

QString PageTorrentLink::fileName() const
{
    if (!torrentUrl)
        return {};
    const QUrl url(*torrentUrl);
    // The path is taken fully encoded so that decoding happens exactly once:
    // ".../My%20Show.torrent" gives "My Show.torrent". An address that does not parse is split
    // whole.
    const QString path = url.isValid() ? url.path(QUrl::FullyEncoded) : *torrentUrl;
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return {};
    const QString& last = segments.last();
    return strictPercentDecoded(last).value_or(last);
}

QString PageTorrentLink::title() const
{
    // Fallback chain: the magnet's display name, meaningful link text, the file name, a shortened
    // hash, then the address itself.
    const QString name = displayName();
    if (!name.isEmpty())
        return name;
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty() && !isFillerText(trimmed))
        return trimmed;
    const QString file = fileName();
    if (!file.isEmpty())
        return file;
    const QString hash = infoHash();
    if (!hash.isEmpty())
        return QCoreApplication::translate("PageTorrentLink", "Torrent %1…").arg(hash.left(8));
    return magnet.value_or(torrentUrl.value_or(QString()));
}

QString PageTorrentLink::subtitle() const
{
    QStringList kinds;
    if (magnet)
        kinds.append(QStringLiteral("magnet"));
    if (torrentUrl)
        kinds.append(QStringLiteral(".torrent"));
    // Example: "magnet + .torrent · " followed by the first twelve hash characters and an
    // ellipsis.
    QString out = kinds.join(QStringLiteral(" + "));
    const QString hash = infoHash();
    if (!hash.isEmpty())
        out += QStringLiteral(" · ") + hash.left(12) + QStringLiteral("…");
    return out;
}

QSet<QString> PageTorrentLink::matchNames() const
{
    QSet<QString> names;
    for (const QString& name : {displayName(), fileName()}) {
        if (name.isEmpty())
            continue;
        // Normalised, so "My.Show.torrent" and "my show" both give "my show".
        const QString normal = page_links::normTitle(name);
        if (!normal.isEmpty())
            names.insert(normal);
    }
    return names;
}

QString PageTorrentLink::primaryUrl() const
{
    return magnet.value_or(torrentUrl.value_or(QString()));
}

namespace page_links {

QString normTitle(const QString& text)
{
    // Example: "My_Show [1080p].torrent" loses its suffix, its symbol runs become single blanks,
    // and trimming leaves "my show 1080p".
    QString out = text.toLower();
    if (out.endsWith(QLatin1String(".torrent")))
        out.chop(8);
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    out.replace(others, QStringLiteral(" "));
    return out.trimmed();
}

bool isTorrentFileUrl(const QString& url)
{
    static const QRegularExpression pattern(QStringLiteral("\\.torrent($|[?#])"));
    // ".torrent" must end the address or come before a query or fragment, so "x.torrent?id=1"
    // counts and "x.torrents" does not.
    return pattern.match(url.toLower()).hasMatch();
}

bool isMagnet(const QString& url)
{
    return url.startsWith(QLatin1String("magnet:"), Qt::CaseInsensitive);
}

QList<RawPageLink> decodeScan(const QVariant& result)
{
    // The answer may be a JSON text whose content is again a JSON text.
    QJsonValue value = QJsonValue::fromVariant(result);
    // At most two layers of wrapping are undone; a third layer, or a text longer than
    // kMaxScanBytes, yields no links at all.
    for (int decoded = 0; value.isString(); ++decoded) {
        const QString text = value.toString();
        if (decoded == 2 || text.size() > kMaxScanBytes)
            return {};
        // Wrapped, so that a top-level text parses like a list.
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
        // The wrapped list must hold exactly one value, so text such as "1,2" is refused.
        if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
            return {};
        value = document.array().at(0);
    }
    if (!value.isArray())
        return {};
    const QJsonArray array = value.toArray();
    QList<RawPageLink> links;
    for (const auto& element : std::as_const(array)) {
        // Stops after kMaxLinks accepted links; skipped elements are not counted.
        if (links.size() >= kMaxLinks)
            break;
        if (!element.isArray())
            continue;
        const QJsonArray item = element.toArray();
        const std::optional<QString> url = textAt(item, 0);
        // Each element is [address, text, group]. An element without a non-empty address of at
        // most kMaxUrlChars is dropped; its text is cut to 300 characters and its group to 64.
        if (!url || url->isEmpty() || url->size() > kMaxUrlChars)
            continue;
        links.append(RawPageLink{*url, textAt(item, 1).value_or(QString()).left(kMaxTextChars),
                                 textAt(item, 2).value_or(QString()).left(64)});
    }
    return links;
}

QList<PageTorrentLink> merge(const QList<RawPageLink>& raw)
{
    // Entries are shared by pointer so that order and the three lookups see one object as it fills
    // in; order keeps first-seen page order.
    std::vector<std::shared_ptr<PageTorrentLink>> order;
    QHash<QString, std::shared_ptr<PageTorrentLink>> byHash;
    QHash<QString, std::shared_ptr<PageTorrentLink>> byGroup;
    QHash<QString, std::shared_ptr<PageTorrentLink>> byUrl;

    for (const RawPageLink& link : raw) {
        // An exact address seen before adds nothing.
        if (byUrl.contains(link.url))
            continue;
        const bool magnet = isMagnet(link.url);
        const QString hash = hashOfRawLink(link.url);
        std::shared_ptr<PageTorrentLink> entry;
        if (!hash.isEmpty())
            entry = byHash.value(hash);
        // A group joins only links of different kinds: a magnet joins a grouped entry that has no
        // magnet, and the same holds for .torrent addresses.
        if (!entry && !link.group.isEmpty()) {
            auto grouped = byGroup.value(link.group);
            if (grouped && !(magnet ? grouped->magnet.has_value() : grouped->torrentUrl.has_value()))
                entry = grouped;
        }
        if (!entry) {
            entry = std::make_shared<PageTorrentLink>();
            entry->text = link.text;
            order.push_back(entry);
        }
        // The first address of each kind wins; later ones of that kind are only recorded in byUrl.
        if (magnet) {
            if (!entry->magnet)
                entry->magnet = link.url;
        } else if (!entry->torrentUrl) {
            entry->torrentUrl = link.url;
        }
        // Text under three characters after trimming, such as an icon's, is replaced by the first
        // longer text.
        if (entry->text.trimmed().size() < 3 && link.text.trimmed().size() > 2)
            entry->text = link.text;
        byUrl.insert(link.url, entry);
        // The entry is indexed by its hash after the merge, so later links carrying that hash join
        // it.
        const QString entryHash = entry->infoHash();
        if (!entryHash.isEmpty())
            byHash.insert(entryHash, entry);
        if (!link.group.isEmpty())
            byGroup.insert(link.group, entry);
    }

    // Pairing by name: a magnet and a lone .torrent file of the same name.
    std::vector<std::shared_ptr<PageTorrentLink>> fileOnly;
    std::vector<std::shared_ptr<PageTorrentLink>> magnetOnly;
    for (const auto& entry : order) {
        if (entry->torrentUrl && !entry->magnet)
            fileOnly.push_back(entry);
        else if (entry->magnet && !entry->torrentUrl)
            magnetOnly.push_back(entry);
    }
    std::vector<std::shared_ptr<PageTorrentLink>> removed;
    std::vector<QSet<QString>> fileNames;
    fileNames.reserve(fileOnly.size());
    for (const auto& entry : fileOnly)
        fileNames.push_back(entry->matchNames());
    std::vector<bool> taken(fileOnly.size(), false);
    // A magnet is paired only when exactly one untaken file-only entry shares a normalised name.
    // Ambiguous cases are left apart, and magnets are handled in page order.
    for (const auto& entry : magnetOnly) {
        const QSet<QString> names = entry->matchNames();
        if (names.isEmpty())
            continue;
        int match = -1;
        int count = 0;
        for (size_t i = 0; i < fileOnly.size(); ++i) {
            if (taken[i] || !fileNames[i].intersects(names))
                continue;
            ++count;
            match = int(i);
        }
        if (count != 1)
            continue;
        // The file entry's text is dropped; the magnet entry keeps its own.
        entry->torrentUrl = fileOnly[size_t(match)]->torrentUrl;
        taken[size_t(match)] = true;
        removed.push_back(fileOnly[size_t(match)]);
    }

    QList<PageTorrentLink> out;
    out.reserve(qsizetype(order.size()));
    for (const auto& entry : order) {
        // Paired file entries drop out, and the rest keep page order.
        if (std::find(removed.begin(), removed.end(), entry) == removed.end())
            out.append(*entry);
    }
    return out;
}

bool sameLinks(const QList<PageTorrentLink>& a, const QList<PageTorrentLink>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Only the addresses count, in list order; differences in text are ignored.
        if (a[i].magnet != b[i].magnet || a[i].torrentUrl != b[i].torrentUrl)
            return false;
    }
    return true;
}

} // namespace page_links

} // namespace hl
