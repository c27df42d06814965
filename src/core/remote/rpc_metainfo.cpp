/*
 * Finds the info-hash of torrent content and of magnet links. BencodeWalker never builds values:
 * it only returns the offset just past each one, so metainfoInfoHash can validate the whole buffer
 * and then hash the exact bytes of the "info" value. For magnet links, a pattern picks out the
 * hash, and a base32 hash is turned into the same 40 hex digits.
 */
#include "remote/rpc_metainfo.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <optional>

namespace hl::rpc {

namespace {

constexpr int kMaxDepth = 64;

// Keeps a reference to the buffer, so it must not outlive the QByteArray it was made from.
class BencodeWalker {
public:
    explicit BencodeWalker(const QByteArray& data) : m_data(data) {}

    // The position just past the value starting at `at`, or nothing when it
    // is malformed.
    std::optional<qsizetype> skip(qsizetype at, int depth) const
    {
        // The depth cap stops deeply nested input from recursing without bound.
        if (at >= m_data.size() || depth > kMaxDepth)
            return std::nullopt;
        const char lead = m_data.at(at);
        if (lead == 'i') {
            const qsizetype end = m_data.indexOf('e', at + 1);
            // "i1e" at 0 gives 3; "ie" is refused since nothing lies between the markers.
            return end > at + 1 ? std::optional<qsizetype>(end + 1) : std::nullopt;
        }
        if (lead == 'l' || lead == 'd') {
            qsizetype pos = at + 1;
            // Dictionary items alternate key then value, and key must be true again at the closing
            // 'e', so a key with no value fails. For "d3:fooi1ee": key "foo" ends at 6, "i1e" ends
            // at 9, and the 'e' at 9 gives 10.
            bool key = lead == 'd';
            while (pos < m_data.size() && m_data.at(pos) != 'e') {
                const std::optional<qsizetype> next = key ? skipString(pos) : skip(pos, depth + 1);
                if (!next)
                    return std::nullopt;
                pos = *next;
                if (lead == 'd')
                    key = !key;
            }
            if (pos >= m_data.size() || (lead == 'd' && !key))
                return std::nullopt;
            return pos + 1;
        }
        return skipString(at);
    }

    // A byte string's content span and the position after it.
    std::optional<qsizetype> skipString(qsizetype at) const
    {
        const std::optional<std::pair<qsizetype, qsizetype>> span = string(at);
        return span ? std::optional<qsizetype>(span->first + span->second) : std::nullopt;
    }

    std::optional<std::pair<qsizetype, qsizetype>> string(qsizetype at) const
    {
        qsizetype pos = at;
        qint64 length = 0;
        while (pos < m_data.size() && m_data.at(pos) >= '0' && m_data.at(pos) <= '9') {
            length = length * 10 + (m_data.at(pos) - '0');
            // Stops a long digit run before the length can overflow; no length beyond the buffer
            // could fit anyway.
            if (length > m_data.size())
                return std::nullopt;
            ++pos;
        }
        if (pos == at || pos >= m_data.size() || m_data.at(pos) != ':')
            return std::nullopt;
        const qsizetype start = pos + 1;
        if (start + length > m_data.size())
            return std::nullopt;
        return std::pair<qsizetype, qsizetype>(start, static_cast<qsizetype>(length));
    }

private:
    const QByteArray& m_data;
};

QByteArray base32Decode(const QString& text)
{
    QByteArray out;
    quint64 buffer = 0;
    int bits = 0;
    for (const QChar c : text) {
        // Each character adds five bits and a byte is emitted whenever eight have gathered, so 32
        // characters give 160 bits, exactly 20 bytes. Any character outside A–Z and 2–7, in either
        // case, makes the result empty.
        const char16_t u = c.toUpper().unicode();
        int value = -1;
        if (u >= 'A' && u <= 'Z')
            value = u - 'A';
        else if (u >= '2' && u <= '7')
            value = u - '2' + 26;
        if (value < 0)
            return {};
        buffer = (buffer << 5) | static_cast<quint64>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.append(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    return out;
}

} // namespace

QString metainfoInfoHash(const QByteArray& metainfo)
{
    const BencodeWalker walker(metainfo);
    // The walk must end exactly at the buffer's end, so any bytes after the top dictionary make
    // the content unreadable.
    if (metainfo.isEmpty() || metainfo.at(0) != 'd' || walker.skip(0, 0) != metainfo.size())
        return {};
    qsizetype pos = 1;
    while (pos < metainfo.size() && metainfo.at(pos) != 'e') {
        const auto key = walker.string(pos);
        if (!key)
            return {};
        const qsizetype valueAt = key->first + key->second;
        const std::optional<qsizetype> valueEnd = walker.skip(valueAt, 1);
        if (!valueEnd)
            return {};
        if (metainfo.mid(key->first, key->second) == "info") {
            if (metainfo.at(valueAt) != 'd')
                return {};
            // The value's bytes are hashed as they appear, not re-encoded.
            const QByteArray info = metainfo.mid(valueAt, *valueEnd - valueAt);
            return QString::fromLatin1(QCryptographicHash::hash(info, QCryptographicHash::Sha1).toHex());
        }
        pos = *valueEnd;
    }
    return {};
}

QString magnetInfoHash(const QString& magnet)
{
    // The xt parameter must follow '?' or '&' and end at '&' or the end of the text; its hash is
    // 40 hex or 32 base32 characters.
    static const QRegularExpression kBtih(QStringLiteral("[?&]xt=urn:btih:([a-fA-F0-9]{40}|[A-Za-z2-7]{32})(?:&|$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kBtih.match(magnet);
    if (!match.hasMatch())
        return {};
    const QString hash = match.captured(1);
    if (hash.size() == 40)
        return hash.toLower();
    const QByteArray raw = base32Decode(hash);
    // Anything other than 20 decoded bytes gives an empty result.
    return raw.size() == 20 ? QString::fromLatin1(raw.toHex()) : QString();
}

} // namespace hl::rpc
