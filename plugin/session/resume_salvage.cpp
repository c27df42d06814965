#include "plugin/session/resume_salvage.h"

#include "plugin/session/lt_convert.h"

#include <libtorrent/torrent_info.hpp>

#include <QDir>

namespace hl {

namespace {

// A bencoded string "N:bytes" at `at`; sets `end` past it.
std::optional<QByteArray> stringAt(const QByteArray& bytes, qsizetype at, qsizetype* end)
{
    const qsizetype colon = bytes.indexOf(':', at);
    if (colon <= at || colon - at > 10)
        return std::nullopt;
    bool ok = false;
    const qsizetype length = bytes.mid(at, colon - at).toLongLong(&ok);
    if (!ok || length < 0 || colon + 1 + length > bytes.size())
        return std::nullopt;
    *end = colon + 1 + length;
    return bytes.mid(colon + 1, length);
}

} // namespace

qsizetype bencodedLength(const QByteArray& bytes, qsizetype from, int maxDepth)
{
    qsizetype at = from;
    int depth = 0;
    do {
        if (at >= bytes.size())
            return -1;
        const char c = bytes.at(at);
        if (c == 'd' || c == 'l') {
            if (++depth > maxDepth)
                return -1;
            ++at;
            continue;
        }
        if (c == 'e') {
            if (depth == 0)
                return -1;
            --depth;
            ++at;
            continue;
        }
        if (c == 'i') {
            const qsizetype end = bytes.indexOf('e', at);
            if (end < 0 || end - at > 24)
                return -1;
            at = end + 1;
            continue;
        }
        if (c >= '0' && c <= '9') {
            qsizetype end = 0;
            if (!stringAt(bytes, at, &end))
                return -1;
            at = end;
            continue;
        }
        return -1;
    } while (depth > 0);
    return at - from;
}

std::optional<SalvagedTorrent> salvageResume(const QByteArray& bytes, const QString& hash)
{
    // Keys of a bencoded dictionary are sorted and "info" is written as a
    // dictionary, so the info section follows the first "4:infod" whose
    // content hashes right; a few more tries cover the same bytes turning up
    // by chance in an earlier binary value.
    static const QByteArray kInfoKey("4:infod");
    constexpr int kTries = 16;
    qsizetype key = -1;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        key = bytes.indexOf(kInfoKey, key + 1);
        if (key < 0)
            return std::nullopt;
        const qsizetype start = key + kInfoKey.size() - 1;
        const qsizetype length = bencodedLength(bytes, start);
        if (length <= 0)
            continue;
        const QByteArray torrent = QByteArray("d4:info") + bytes.mid(start, length) + QByteArray("e");
        lt::error_code ec;
        auto ti = std::make_shared<lt::torrent_info>(lt::span<char const>(torrent.constData(), torrent.size()), ec,
                                                     lt::from_span);
        if (ec || lt_convert::hashText(ti->info_hashes()) != hash)
            continue;

        SalvagedTorrent out;
        out.params.ti = std::move(ti);
        // "save_path" sorts after "info": look behind the info section.
        static const QByteArray kSavePathKey("9:save_path");
        if (const qsizetype at = bytes.indexOf(kSavePathKey, start + length); at >= 0) {
            qsizetype end = 0;
            if (const auto path = stringAt(bytes, at + kSavePathKey.size(), &end)) {
                const QString folder = QString::fromUtf8(*path);
                if (QDir::isAbsolutePath(folder) && !path->contains('\0')) {
                    out.params.save_path = path->toStdString();
                    out.savePathKnown = true;
                }
            }
        }
        return out;
    }
    return std::nullopt;
}

} // namespace hl
