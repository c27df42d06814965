// The user's actions on torrents. Each engine call goes through the guard, a
// failure for one torrent does not stop the others, and the list is refreshed
// afterwards.
#include "state/torrent_controller.h"

#include "state/error_text.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <limits>

namespace hl {

namespace {

// kB/s to bytes/s; a negative limit means none, a huge one saturates.
std::int64_t bytesPerSecond(std::int64_t kiloBytes)
{
    // The ceiling is max/1024, so the multiplication below can never overflow. A negative input
    // becomes 0, and 100 kB/s gives 102400 bytes/s.
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max() / 1024;
    return std::clamp<std::int64_t>(kiloBytes, 0, most) * 1024;
}

} // namespace

QList<QString> TorrentController::selectionOr(const std::optional<QList<QString>>& hashes) const
{
    // A list that is given always wins over the selection, even an empty one, which then acts on
    // nothing.
    return hashes ? *hashes : m_selected.values();
}

QCoro::Task<void> TorrentController::pause(std::optional<QList<QString>> hashes)
{
    // The lambda captures this, so the controller must outlive every task started here.
    const HashAction action = [this](QString hash) { return m_engine.pause(hash); };
    QList<QString> targets = selectionOr(hashes);
    co_await each(std::move(targets), action);
}

QCoro::Task<void> TorrentController::start(std::optional<QList<QString>> hashes)
{
    const HashAction action = [this](QString hash) { return m_engine.resume(hash); };
    QList<QString> targets = selectionOr(hashes);
    co_await each(std::move(targets), action);
}

QCoro::Task<void> TorrentController::forceStart(std::optional<QList<QString>> hashes)
{
    const HashAction action = [this](QString hash) { return m_engine.forceStart(hash); };
    QList<QString> targets = selectionOr(hashes);
    co_await each(std::move(targets), action);
}

QCoro::Task<void> TorrentController::recheck(std::optional<QList<QString>> hashes)
{
    const HashAction action = [this](QString hash) { return m_engine.recheck(hash); };
    QList<QString> targets = selectionOr(hashes);
    co_await each(std::move(targets), action);
}

QCoro::Task<void> TorrentController::reannounce(std::optional<QList<QString>> hashes)
{
    // A paused torrent has no tracker session to announce on; a scrape still
    // refreshes its swarm counts.
    // A failed announce still gets its scrape; the failure is reported after.
    const HashAction action = [this](QString hash) -> QCoro::Task<void> {
        // byHash reads the last polled list. A hash that is not there yet is treated as running,
        // so the announce is still tried.
        const TorrentStatus* known = byHash(hash);
        std::exception_ptr announceFailure;
        if (known == nullptr || !known->paused) {
            try {
                co_await m_engine.reannounce(hash);
            } catch (...) {
                announceFailure = std::current_exception();
            }
        }
        // If the scrape throws too, that exception leaves the lambda first and the held announce
        // failure is never rethrown.
        co_await m_engine.scrape(hash);
        if (announceFailure)
            std::rethrow_exception(announceFailure);
    };
    QList<QString> targets = selectionOr(hashes);
    co_await each(std::move(targets), action);
}

QCoro::Task<void> TorrentController::pauseAll()
{
    // The targets come from the last polled list, not from the filtered view, so torrents added
    // since the last poll are not included.
    QList<QString> all;
    for (const TorrentStatus& s : std::as_const(m_torrents))
        all.append(s.hash);
    // Wrapping the list in an optional, even an empty one, stops pause from falling back to the
    // selection. With no torrents, nothing is paused.
    std::optional<QList<QString>> targets = std::move(all);
    co_await pause(std::move(targets));
}

QCoro::Task<void> TorrentController::startAll()
{
    QList<QString> all;
    for (const TorrentStatus& s : std::as_const(m_torrents))
        all.append(s.hash);
    std::optional<QList<QString>> targets = std::move(all);
    co_await start(std::move(targets));
}

QCoro::Task<void> TorrentController::remove(bool deleteFiles, std::optional<QList<QString>> hashes)
{
    // Kept const so the cleanup loop below still has the targets after each() has taken the moved
    // copy.
    const QList<QString> targets = selectionOr(hashes);
    const HashAction action = [this, deleteFiles](QString hash) { return m_engine.remove(hash, deleteFiles); };
    QList<QString> copy = targets;
    co_await each(std::move(copy), action);
    bool labelsRemoved = false;
    // This runs for every target once each() has finished, whatever the engine answered for that
    // hash.
    for (const QString& hash : targets) {
        m_selected.remove(hash);
        // remove is placed before the || so it runs on every pass rather than being skipped once a
        // label has gone.
        labelsRemoved = m_labels.remove(hash) > 0 || labelsRemoved;
    }
    // The label store is written only when a label was actually dropped.
    if (labelsRemoved) {
        labelsChanged();
        const Action save = [this]() { return m_store.saveLabels(m_labels); };
        co_await guard(save);
    }
    // Notifies even when no labels changed, so the view drops the removed rows.
    notifyChanged();
}

QCoro::Task<void> TorrentController::setLimits(QString hash, std::int64_t downloadKBs, std::int64_t uploadKBs)
{
    // Both limits are converted before they are captured, so the engine only ever sees bytes per
    // second.
    const std::int64_t down = bytesPerSecond(downloadKBs);
    const std::int64_t up = bytesPerSecond(uploadKBs);
    const HashAction action = [this, down, up](QString h) { return m_engine.setLimits(h, down, up); };
    QList<QString> targets{hash};
    co_await each(std::move(targets), action);
}

QCoro::Task<void> TorrentController::addTrackers(QString hash, QList<QString> urls)
{
    const HashAction action = [this, urls](QString h) { return m_engine.addTrackers(h, urls); };
    QList<QString> targets{hash};
    co_await each(std::move(targets), action);
}

QCoro::Task<void> TorrentController::moveStorage(QString path, std::optional<QList<QString>> hashes)
{
    const HashAction action = [this, path](QString h) { return m_engine.moveStorage(h, path); };
    QList<QString> targets = selectionOr(hashes);
    co_await each(std::move(targets), action);
}

QCoro::Task<void> TorrentController::setSequential(QString hash, bool enabled)
{
    const HashAction action = [this, enabled](QString h) { return m_engine.setSequential(h, enabled); };
    QList<QString> targets{hash};
    co_await each(std::move(targets), action);
}

QCoro::Task<void> TorrentController::queueMove(QueueMove move, std::optional<QList<QString>> hashes)
{
    QList<TorrentStatus> chosen;
    // Given hashes that are missing from the polled list are dropped without a notice.
    if (hashes) {
        for (const QString& hash : std::as_const(*hashes))
            if (const TorrentStatus* known = byHash(hash))
                chosen.append(*known);
    } else {
        chosen = selectedTorrents();
    }
    // stable_sort keeps the given order among equal queue positions.
    std::stable_sort(chosen.begin(), chosen.end(), [](const TorrentStatus& a, const TorrentStatus& b) {
        return a.queuePosition < b.queuePosition;
    });
    // Moving in this order keeps the selected torrents in their relative order.
    if (move == QueueMove::down || move == QueueMove::top)
        std::reverse(chosen.begin(), chosen.end());
    QList<QString> ordered;
    for (const TorrentStatus& s : std::as_const(chosen))
        ordered.append(s.hash);
    const HashAction action = [this, move](QString h) { return m_engine.queue(h, move); };
    co_await each(std::move(ordered), action);
}

QCoro::Task<void> TorrentController::setLabel(QString label, std::optional<QList<QString>> hashes)
{
    // A label that is empty or only whitespace clears the label of each target instead of setting
    // one.
    const QString text = label.trimmed();
    const QList<QString> targets = selectionOr(hashes);
    for (const QString& hash : targets) {
        if (text.isEmpty())
            m_labels.remove(hash);
        else
            m_labels.insert(hash, text);
    }
    // Called even when no entry changed, which drops the cached label counts and filters.
    labelsChanged();
    const Action save = [this]() { return m_store.saveLabels(m_labels); };
    co_await guard(save);
    notifyChanged();
}

QCoro::Task<void> TorrentController::openContent(QString hash, std::optional<QString> relativePath)
{
    const TorrentStatus* known = byHash(hash);
    if (known == nullptr)
        co_return;
    // A relative path is joined to the save folder. Without one, the torrent's own content path is
    // opened.
    const QString path = relativePath ? QDir(known->savePath).filePath(*relativePath) : contentPath(*known);
    const Action open = [this, path]() { return m_engine.openPath(path); };
    co_await guard(open);
}

QCoro::Task<void> TorrentController::reveal(QString hash)
{
    const TorrentStatus* known = byHash(hash);
    if (known == nullptr)
        co_return;
    QString path = contentPath(*known);
    // When the content is not on disk, the save folder is shown instead.
    if (!QFileInfo::exists(path))
        path = known->savePath;
    const Action show = [this, path]() { return m_engine.revealInFinder(path); };
    co_await guard(show);
}

void TorrentController::notify(const QString& message, bool error)
{
    // The public way for views to raise a notice through the same path as the controller's own
    // notices.
    postNotice(message, error);
}

} // namespace hl
