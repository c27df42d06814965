/*
 * Turns a user's download order of torrent files into per-file engine priority levels, edits that
 * order through menu moves, and reads and writes it as JSON. The order list and the prio map are
 * shared by all of these: levels reads both, apply rewrites only the order, and fromJson and
 * toJson round-trip both. A move returns a new FileOrder and leaves this one unchanged.
 */
#include "models/file_order.h"

#include "utils/json_values.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace hl {

namespace file_move {

QList<FileMove> values()
{
    return {FileMove::up, FileMove::down, FileMove::top, FileMove::bottom, FileMove::clear};
}

QString label(FileMove move)
{
    switch (move) {
    case FileMove::up:
        return QStringLiteral("Move Up");
    case FileMove::down:
        return QStringLiteral("Move Down");
    case FileMove::top:
        return QStringLiteral("Move to Top");
    case FileMove::bottom:
        return QStringLiteral("Move to Bottom");
    case FileMove::clear:
        return QStringLiteral("Remove from Order");
    }
    return {};
}

} // namespace file_move

namespace {

bool usable(std::int64_t index)
{
    return index >= 0 && index <= FileOrder::kMaxFileIndex;
}

// Used once an order exists: user priorities are squeezed into 0-3 so that every ordered file, at
// 4 or above, outranks every unordered one. Unknown values count as normal.
int rankedLevel(FilePriority p)
{
    switch (p) {
    case FilePriority::skip:
        return 0;
    case FilePriority::low:
        return 1;
    case FilePriority::normal:
        return 2;
    case FilePriority::high:
        return 3;
    }
    return 2;
}

bool complete(const TorrentFileEntry& file)
{
    // A zero-size file counts as complete, since it has nothing to download.
    return file.size == 0 || file.downloaded >= file.size;
}

} // namespace

QList<int> FileOrder::levels(const QList<TorrentFileEntry>& files) const
{
    // highest starts at -1, so an empty or wholly unusable file list yields an empty level list.
    std::int64_t highest = -1;
    QHash<std::int64_t, const TorrentFileEntry*> byIndex;
    for (const TorrentFileEntry& file : files) {
        if (!usable(file.index))
            continue;
        highest = std::max(highest, file.index);
        byIndex.insert(file.index, &file);
    }
    QList<int> out(highest + 1, 4);
    for (const TorrentFileEntry* file : std::as_const(byIndex)) {
        const FilePriority p = priorityOf(file->index, file->priority);
        // Without an order the priority's own code is used unchanged; with an order the squeezed
        // 0-3 level is used.
        out[file->index] = order.isEmpty() ? file_priority::code(p) : rankedLevel(p);
    }
    // k counts only incomplete, non-skipped ordered files, so finished files take none of the top
    // slots. Order [5, 2, 9, 3] with file 2 complete gives 5→7, 2→4, 9→6, 3→5, and any later file
    // 4. Ordered files that are missing from the list or skipped keep their level from above.
    int k = 0;
    for (const std::int64_t index : order) {
        const TorrentFileEntry* file = byIndex.value(index, nullptr);
        if (file == nullptr || priorityOf(index, file->priority) == FilePriority::skip)
            continue;
        if (complete(*file)) {
            out[index] = 4;
            continue;
        }
        out[index] = k < 3 ? 7 - k : 4;
        ++k;
    }
    return out;
}

FileOrder FileOrder::apply(FileMove move, const QList<std::int64_t>& selected, const QList<std::int64_t>& all) const
{
    // A file without a priority of its own counts as normal here.
    QSet<std::int64_t> chosen; // S: the selection without skipped files
    for (const std::int64_t index : selected)
        if (priorityOf(index, FilePriority::normal) != FilePriority::skip)
            chosen.insert(index);
    const QSet<std::int64_t> ordered(order.cbegin(), order.cend());
    // The chosen files not yet in the order, in torrent file order and each listed once; top,
    // bottom and up add them to the order.
    QList<std::int64_t> fresh;
    QSet<std::int64_t> freshSeen;
    for (const std::int64_t index : all)
        if (chosen.contains(index) && !ordered.contains(index) && !freshSeen.contains(index)) {
            fresh.append(index);
            freshSeen.insert(index);
        }
    // The chosen files already in the order, kept in their current relative order.
    QList<std::int64_t> placed;
    for (const std::int64_t index : order)
        if (chosen.contains(index))
            placed.append(index);

    FileOrder out = *this;
    QList<std::int64_t>& o = out.order;
    auto withoutChosen = [&] {
        o.removeIf([&](std::int64_t index) { return chosen.contains(index); });
    };
    switch (move) {
    case FileMove::clear: {
        // Clear uses the raw selection, so a skipped file can still be taken out of the order.
        const QSet<std::int64_t> all_selected(selected.cbegin(), selected.cend());
        o.removeIf([&](std::int64_t index) { return all_selected.contains(index); });
        break;
    }
    case FileMove::bottom:
        withoutChosen();
        o.append(placed);
        o.append(fresh);
        break;
    case FileMove::top: {
        withoutChosen();
        // Example: order [1, 2, 3] with 3 and the unordered 7 selected gives [3, 7, 1, 2].
        QList<std::int64_t> front = placed + fresh;
        o = front + o;
        break;
    }
    case FileMove::down: {
        if (placed.isEmpty())
            break;
        // Otherwise the scan runs back to front, so a chosen block moves one place as a unit: [1,
        // 2, 3] with 1 and 2 chosen becomes [1, 3, 2] and then [3, 1, 2]. Down adds no fresh
        // files.
        if (o.size() >= placed.size() && o.mid(o.size() - placed.size()) == placed) {
            o.resize(o.size() - placed.size()); // already at the end: they leave the order
            break;
        }
        for (qsizetype i = o.size() - 2; i >= 0; --i)
            if (chosen.contains(o[i]) && !chosen.contains(o[i + 1]))
                std::swap(o[i], o[i + 1]);
        break;
    }
    case FileMove::up:
        // The scan runs front to back, so each chosen file steps ahead of an unchosen neighbour
        // and a chosen block moves together; files already at the front stay put. Fresh files go
        // to the end.
        for (qsizetype i = 1; i < o.size(); ++i)
            if (chosen.contains(o[i]) && !chosen.contains(o[i - 1]))
                std::swap(o[i], o[i - 1]);
        o.append(fresh);
        break;
    }
    return out;
}

std::optional<int> FileOrder::rankOf(std::int64_t index) const
{
    const qsizetype at = order.indexOf(index);
    return at < 0 ? std::nullopt : std::optional<int>(static_cast<int>(at) + 1);
}

FilePriority FileOrder::priorityOf(std::int64_t index, FilePriority fallback) const
{
    return prio.value(index, fallback);
}

FileOrder FileOrder::fromJson(const nlohmann::ordered_json& map)
{
    FileOrder out;
    if (!map.is_object())
        return out;
    // Elements that are not integers are skipped, and a repeated index keeps its first position.
    if (const auto it = map.find("order"); it != map.end() && it->is_array()) {
        QSet<std::int64_t> seen;
        for (const auto& element : *it) {
            const std::optional<std::int64_t> index = json_values::integer(element);
            if (index && !seen.contains(*index)) {
                seen.insert(*index);
                out.order.append(*index);
            }
        }
    }
    if (const auto it = map.find("prio"); it != map.end() && it->is_object()) {
        for (const auto& [key, value] : it->items()) {
            bool ok = false;
            // JSON keys are text; a key that is not a whole number after trimming is dropped, as
            // is a code that is not an integer.
            const std::int64_t index = QString::fromStdString(key).trimmed().toLongLong(&ok);
            const std::optional<std::int64_t> code = json_values::integer(value);
            if (ok && code)
                out.prio.insert(index, file_priority::fromCode(*code));
        }
    }
    return out;
}

nlohmann::ordered_json FileOrder::toJson() const
{
    nlohmann::ordered_json orderJson = nlohmann::ordered_json::array();
    for (const std::int64_t index : order)
        orderJson.push_back(index);
    nlohmann::ordered_json prioJson = nlohmann::ordered_json::object();
    for (auto it = prio.cbegin(); it != prio.cend(); ++it)
        prioJson[std::to_string(it.key())] = file_priority::code(it.value());
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["order"] = std::move(orderJson);
    out["prio"] = std::move(prioJson);
    return out;
}

} // namespace hl
