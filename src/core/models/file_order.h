#pragma once

#include "engine/engine_models.h"

#include <QList>
#include <QMap>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace hl {

// A move of selected files within a torrent's download order, in menu order.
enum class FileMove { up, down, top, bottom, clear };

namespace file_move {
QList<FileMove> values();
// "Move Up", "Move Down", "Move to Top", "Move to Bottom", "Remove from Order".
QString label(FileMove move);
} // namespace file_move

// The user's download order of a torrent's files (first downloads first) and
// their own priorities for those files. The order becomes one engine priority
// level per file: the first three incomplete ordered files get 7, 6 and 5,
// the rest of the order 4, unordered files 0-3 by their priority.
struct FileOrder {
    QMap<std::int64_t, FilePriority> prio;
    QList<std::int64_t> order; // file indices, each at most once

    // Files beyond this index are ignored, so a damaged list cannot make the
    // level list absurdly long.
    static constexpr std::int64_t kMaxFileIndex = 1 << 22;

    bool isEmpty() const { return order.isEmpty(); }

    // One level per file index 0..highest; indices without a file get 4.
    QList<int> levels(const QList<TorrentFileEntry>& files) const;
    // This order after a move of the selected indices; `all` holds the
    // torrent's file indices in file order.
    FileOrder apply(FileMove move, const QList<std::int64_t>& selected, const QList<std::int64_t>& all) const;
    // 1-based position in the order.
    std::optional<int> rankOf(std::int64_t index) const;
    FilePriority priorityOf(std::int64_t index, FilePriority fallback) const;

    // {"order": [indices], "prio": {"index": code}}; lenient reading, an
    // "order" that is not a list or a "prio" that is not an object reads as
    // empty, repeated indices are kept once.
    static FileOrder fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const FileOrder&) const = default;
};

} // namespace hl
