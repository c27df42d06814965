// The per-torrent file download order: turning it into engine priority levels,
// the user's moves and priorities, and keeping the levels current as files
// complete.
#include "state/torrent_controller.h"

#include "state/error_text.h"

#include <QStringList>

#include <algorithm>

namespace hl {

namespace {

// A torrent's file levels are recomputed at most once every 5000 ms.
constexpr std::int64_t kLevelCheckMs = 5000;

// Levels become text such as "0,1,2" so they can be compared with the last set sent and repeats
// skipped.
QString joined(const QList<int>& levels)
{
    QStringList parts;
    parts.reserve(levels.size());
    for (const int level : levels)
        parts.append(QString::number(level));
    return parts.join(QLatin1Char(','));
}

} // namespace

std::optional<FileOrder> TorrentController::fileOrderFor(const QString& hash) const
{
    const auto it = m_fileOrders.constFind(hash);
    return it == m_fileOrders.cend() ? std::nullopt : std::optional<FileOrder>(*it);
}

std::optional<int> TorrentController::fileRankOf(const QString& hash, std::int64_t index) const
{
    const auto it = m_fileOrders.constFind(hash);
    return it == m_fileOrders.cend() ? std::nullopt : it->rankOf(index);
}

FilePriority TorrentController::filePriorityOf(const QString& hash, const TorrentFileEntry& file) const
{
    const auto it = m_fileOrders.constFind(hash);
    // Without a stored order, the priority the engine reports stands.
    return it == m_fileOrders.cend() ? file.priority : it->priorityOf(file.index, file.priority);
}

QMap<QString, Json> TorrentController::storedFileOrders() const
{
    QMap<QString, Json> out;
    for (auto it = m_fileOrders.cbegin(); it != m_fileOrders.cend(); ++it)
        out.insert(it.key(), it.value().toJson());
    return out;
}

QCoro::Task<std::optional<TorrentDetails>> TorrentController::detailsFor(QString hash, bool notifyFailure)
{
    // The shown details are returned as a copy without asking the engine.
    if (m_details && m_details->status.hash == hash)
        co_return std::optional<TorrentDetails>(*m_details);
    std::optional<TorrentDetails> fetched;
    try {
        // On failure, fetched stays empty and the caller simply stops.
        fetched = co_await m_engine.details(hash);
    } catch (...) {
        if (notifyFailure)
            postNotice(errorText(), true);
    }
    co_return fetched;
}

QCoro::Task<void> TorrentController::moveFiles(QString hash, QList<std::int64_t> indices, FileMove move)
{
    // Nothing to move, so the details are not even fetched.
    if (indices.isEmpty())
        co_return;
    const std::optional<TorrentDetails> details = co_await detailsFor(hash);
    if (!details || details->files.isEmpty())
        co_return;
    const QList<TorrentFileEntry>& files = details->files;
    FileOrder order;
    // An existing order is reused. Otherwise a fresh one is seeded with the engine's current
    // priorities.
    if (const auto it = m_fileOrders.constFind(hash); it != m_fileOrders.cend()) {
        order = *it;
    } else {
        for (const TorrentFileEntry& file : files)
            order.prio.insert(file.index, file.priority);
    }
    QList<std::int64_t> all;
    all.reserve(files.size());
    for (const TorrentFileEntry& file : files)
        all.append(file.index);
    // The new order is stored before saveFileOrder runs, because saveFileOrder reads it back from
    // the map.
    m_fileOrders.insert(hash, order.apply(move, indices, all));
    QList<TorrentFileEntry> copy = files;
    co_await saveFileOrder(hash, std::move(copy));
    notifyChanged();
}

QCoro::Task<void> TorrentController::setFilePriority(QString hash, QList<std::int64_t> indices, FilePriority priority)
{
    QList<std::pair<std::int64_t, FilePriority>> changes;
    changes.reserve(indices.size());
    for (const std::int64_t index : std::as_const(indices))
        changes.append({index, priority});
    co_await setFilePriorities(std::move(hash), std::move(changes));
}

QCoro::Task<void> TorrentController::setFilePriorities(QString hash,
                                                      QList<std::pair<std::int64_t, FilePriority>> changes)
{
    const std::optional<TorrentDetails> details = co_await detailsFor(hash);
    if (!details || details->files.isEmpty())
        co_return;
    const QList<TorrentFileEntry>& files = details->files;
    const auto it = m_fileOrders.find(hash);
    if (it == m_fileOrders.end()) {
        // With no stored order, plain priorities are sent and no order is created. Indices outside
        // 0..kMaxFileIndex are ignored.
        std::int64_t highest = -1;
        for (const TorrentFileEntry& file : files)
            if (file.index >= 0 && file.index <= FileOrder::kMaxFileIndex)
                highest = std::max(highest, file.index);
        // The list covers indices 0..highest, and gaps stay normal. For files 0 and 2, the list
        // has three entries and index 1 is normal.
        QList<FilePriority> priorities(highest + 1, FilePriority::normal);
        for (const TorrentFileEntry& file : files)
            if (file.index >= 0 && file.index <= highest)
                priorities[file.index] = file.priority;
        // Changes beyond highest or below zero are dropped.
        for (const auto& [index, priority] : std::as_const(changes))
            if (index >= 0 && index <= highest)
                priorities[index] = priority;
        const HashAction send = [this, priorities](QString h) { return m_engine.setFilePriorities(h, priorities); };
        QList<QString> targets{hash};
        co_await each(std::move(targets), send);
        co_return;
    }
    FileOrder changed = *it;
    // Each change overwrites the file's priority, and a skip also takes the file out of the order.
    for (const auto& [index, priority] : std::as_const(changes)) {
        changed.prio.insert(index, priority);
        if (priority == FilePriority::skip)
            changed.order.removeAll(index); // a skipped file leaves the order
    }
    *it = changed;
    // The map entry has already been updated, so saveFileOrder sees the changed order.
    QList<TorrentFileEntry> copy = files;
    co_await saveFileOrder(hash, std::move(copy));
}

QCoro::Task<void> TorrentController::saveFileOrder(QString hash, QList<TorrentFileEntry> files)
{
    const auto it = m_fileOrders.constFind(hash);
    if (it == m_fileOrders.cend())
        co_return;
    // The levels are computed before a possible removal so that they can still be sent.
    const QList<int> levels = it->levels(files);
    // Removing an empty order means later moves start again from the engine's priorities.
    if (it->isEmpty()) {
        // Its priorities go with it; the levels sent below still carry them.
        m_fileOrders.remove(hash);
        m_lastLevels.remove(hash);
    } else {
        m_lastLevels.insert(hash, joined(levels));
    }
    const HashAction send = [this, levels](QString h) { return m_engine.setFileLevels(h, levels); };
    QList<QString> targets{hash};
    co_await each(std::move(targets), send);
    // The whole map is written, including a removal made above.
    QMap<QString, Json> stored = storedFileOrders();
    co_await m_store.saveFileOrders(std::move(stored));
}

QCoro::Task<void> TorrentController::advanceFileOrders(QList<TorrentStatus> list, QDateTime moment)
{
    // Nothing to keep current, so no details are fetched.
    if (m_fileOrders.isEmpty())
        co_return;
    for (const TorrentStatus& s : std::as_const(list)) {
        // Finished torrents and torrents without an order need no new levels.
        if (s.isFinished || !m_fileOrders.contains(s.hash))
            continue;
        const auto checked = m_lastLevelCheck.constFind(s.hash);
        if (checked != m_lastLevelCheck.cend()) {
            const std::int64_t age = checked->msecsTo(moment);
            // A negative age, from a clock set back, does not hold the check off.
            if (age >= 0 && age < kLevelCheckMs)
                continue;
        }
        // The time is stamped before the fetch, so a failed fetch also waits the full 5000 ms.
        m_lastLevelCheck.insert(s.hash, moment);
        const std::optional<TorrentDetails> details = co_await detailsFor(s.hash);
        if (!details || details->files.isEmpty())
            continue;
        const auto order = m_fileOrders.constFind(s.hash);
        if (order == m_fileOrders.cend())
            continue; // removed while the details were on their way
        const QList<int> levels = order->levels(details->files);
        const QString text = joined(levels);
        // Identical levels are not sent again, which keeps each poll from repeating engine calls.
        if (m_lastLevels.value(s.hash) == text)
            continue;
        m_lastLevels.insert(s.hash, text);
        const QString hash = s.hash;
        const Action send = [this, hash, levels]() { return m_engine.setFileLevels(hash, levels); };
        co_await guard(send);
    }
}

} // namespace hl
