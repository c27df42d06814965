// What the torrent list shows: reading the controller's state and the list's
// view state (selection, sidebar category, label filter, search).
#include "state/torrent_controller.h"

#include "state/error_text.h"

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <array>
#include <vector>

namespace hl {

const TorrentStatus* TorrentController::byHash(const QString& hash) const
{
    // m_index maps a hash to its position in m_torrents; the pointer is good only until the list
    // changes.
    const auto it = m_index.constFind(hash);
    return it == m_index.cend() ? nullptr : &m_torrents.at(*it);
}

QList<TorrentStatus> TorrentController::selectedTorrents() const
{
    // Keeps the selection's order; selected hashes no longer in the list are dropped.
    QList<TorrentStatus> out;
    for (const QString& hash : m_selected.values())
        if (const TorrentStatus* s = byHash(hash))
            out.append(*s);
    return out;
}

QList<TorrentStatus> TorrentController::visible() const
{
    // Cached until listChanged, labelsChanged or viewStateChanged resets it; each call returns a
    // copy.
    if (!m_viewCache.visible)
        m_viewCache.visible = computeVisible();
    return *m_viewCache.visible;
}

QList<TorrentStatus> TorrentController::computeVisible() const
{
    const QString needle = m_search.trimmed();
    // Which positions carry the filtered label, from the labels rather than
    // a label lookup per torrent. Repeated hashes in the list (which an
    // engine should never send) take the plain way.
    std::vector<bool> labelled;
    // Equal sizes mean no hash repeats, so every position has exactly one index entry.
    const bool byPosition = m_index.size() == m_torrents.size();
    if (m_labelFilter && byPosition) {
        // Unlabelled torrents read as the empty label, so they start as matching only when the
        // filter is the empty string. Each labelled torrent is then set from its own label: with
        // filter "", a torrent labelled "movies" gives false.
        labelled.assign(static_cast<std::size_t>(m_torrents.size()), m_labelFilter->isEmpty());
        for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it) {
            const auto at = m_index.constFind(it.key());
            if (at != m_index.cend())
                labelled[static_cast<std::size_t>(*at)] = it.value() == *m_labelFilter;
        }
    }
    std::vector<qsizetype> shown;
    for (qsizetype i = 0; i < m_torrents.size(); ++i) {
        const TorrentStatus& s = m_torrents.at(i);
        if (!torrent_category::matches(m_category, s))
            continue;
        if (m_labelFilter
            && !(byPosition ? labelled[static_cast<std::size_t>(i)] : m_labels.value(s.hash) == *m_labelFilter))
            continue;
        // The needle is trimmed; an empty or blank search shows everything.
        if (!needle.isEmpty() && !searchHit(s, i, needle))
            continue;
        shown.push_back(i);
    }
    // Statuses are not cheap to move: allocate once, copy each once.
    QList<TorrentStatus> out;
    out.reserve(static_cast<qsizetype>(shown.size()));
    for (const qsizetype i : shown)
        out.append(m_torrents.at(i));
    return out;
}

bool TorrentController::searchHit(const TorrentStatus& status, qsizetype position, const QString& needle) const
{
    // A position without a track falls back to a plain search every time.
    if (static_cast<std::size_t>(position) >= m_tracks.size())
        return status.name.contains(needle, Qt::CaseInsensitive);
    // Names rarely change: comparing one with the name last searched is
    // cheaper than searching it again, ignoring case.
    const TorrentTrack& track = m_tracks[static_cast<std::size_t>(position)];
    // m_searchGeneration changes whenever the trimmed search text changes, so a cached hit is
    // reused only for the same name and the same search.
    if (track.searchGeneration != m_searchGeneration || track.searchedName != status.name) {
        track.searchGeneration = m_searchGeneration;
        track.searchedName = status.name;
        track.searchHit = status.name.contains(needle, Qt::CaseInsensitive);
    }
    return track.searchHit;
}

QList<QString> TorrentController::allLabels() const
{
    if (m_viewCache.allLabels)
        return *m_viewCache.allLabels;
    // Distinct non-empty labels, sorted; cached until labelsChanged.
    QList<QString> out;
    for (const QString& label : m_labels)
        if (!label.isEmpty())
            out.append(label);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    m_viewCache.allLabels = out;
    return out;
}

int TorrentController::countForLabel(const QString& label) const
{
    if (!m_viewCache.labelCounts)
        m_viewCache.labelCounts = computeLabelCounts();
    return m_viewCache.labelCounts->value(label);
}

QHash<QString, int> TorrentController::computeLabelCounts() const
{
    QHash<QString, int> counts;
    if (m_index.size() != m_torrents.size()) {
        // Repeated hashes count once per appearance.
        for (const TorrentStatus& s : m_torrents)
            ++counts[m_labels.value(s.hash)];
        return counts;
    }
    // Labels of hashes no longer in the list are skipped. Example: 10 torrents, 3 labelled "a" and
    // 1 labelled "b" give a:3, b:1 and "":6.
    qsizetype labelled = 0;
    for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it) {
        if (!m_index.contains(it.key()))
            continue;
        ++counts[it.value()];
        ++labelled;
    }
    // A torrent without a label counts as the empty label.
    const auto unlabelled = static_cast<int>(m_torrents.size() - labelled);
    if (unlabelled > 0)
        counts[QString()] += unlabelled;
    return counts;
}

int TorrentController::countForCategory(TorrentCategory category) const
{
    if (!m_viewCache.categoryCounts) {
        // One counter per category position; a torrent counts in every category it matches.
        std::array<int, 8> counts{};
        const QList<TorrentCategory> categories = torrent_category::values();
        for (const TorrentStatus& s : m_torrents)
            for (const TorrentCategory c : categories)
                if (torrent_category::matches(c, s))
                    ++counts[static_cast<std::size_t>(c)];
        m_viewCache.categoryCounts = counts;
    }
    const auto at = static_cast<std::size_t>(category);
    // A category whose position is outside the array reads 0.
    return at < m_viewCache.categoryCounts->size() ? (*m_viewCache.categoryCounts)[at] : 0;
}

void TorrentController::listChanged(bool reordered)
{
    m_viewCache.visible.reset();
    m_viewCache.categoryCounts.reset();
    // Label counts depend on which torrents there are, not on their states.
    if (reordered)
        m_viewCache.labelCounts.reset();
}

void TorrentController::labelsChanged()
{
    m_viewCache.visible.reset();
    m_viewCache.labelCounts.reset();
    m_viewCache.allLabels.reset();
}

void TorrentController::viewStateChanged()
{
    m_viewCache.visible.reset();
}

QString TorrentController::magnetFor(const QString& hash) const
{
    // The magnet from the loaded details is preferred; otherwise one is built from the hash and
    // the percent-encoded name.
    if (m_details && m_details->status.hash == hash && !m_details->magnet.isEmpty())
        return m_details->magnet;
    QString link = QStringLiteral("magnet:?xt=urn:btih:") + hash;
    if (const TorrentStatus* s = byHash(hash); s != nullptr && !s->name.isEmpty())
        link += QStringLiteral("&dn=") + QString::fromLatin1(QUrl::toPercentEncoding(s->name));
    return link;
}

QString TorrentController::contentPath(const TorrentStatus& status)
{
    return QDir(status.savePath).filePath(status.name);
}

std::optional<QDateTime> TorrentController::swarmCheckedAt(const QString& hash) const
{
    const auto it = m_swarm.constFind(hash);
    if (it == m_swarm.cend())
        return std::nullopt;
    // The third value of a swarm cache entry is read as milliseconds since the epoch.
    return QDateTime::fromMSecsSinceEpoch((*it)[2]);
}

void TorrentController::select(const QList<QString>& hashes)
{
    // A new selection drops the loaded details and resets the selection check.
    m_selected = OrderedSet(hashes);
    m_selectionChecked = false;
    m_details.reset();
    notifyChanged();
    // Details of a single selection should not wait for the timer.
    if (m_selected.size() == 1)
        detach(tick());
}

void TorrentController::selectAllVisible()
{
    QList<QString> hashes;
    for (const TorrentStatus& s : visible())
        hashes.append(s.hash);
    select(hashes);
}

void TorrentController::setCategory(TorrentCategory category)
{
    m_category = category;
    // The category and the label filter exclude each other: setting either one resets the other.
    m_labelFilter.reset();
    viewStateChanged();
    notifyChanged();
}

void TorrentController::setLabelFilter(const std::optional<QString>& label)
{
    m_labelFilter = label;
    m_category = TorrentCategory::all;
    viewStateChanged();
    notifyChanged();
}

void TorrentController::setSearch(const QString& text)
{
    // Edits that change only surrounding blanks keep the generation, so cached search hits stay
    // valid.
    if (text.trimmed() != m_search.trimmed())
        ++m_searchGeneration;
    m_search = text;
    viewStateChanged();
    notifyChanged();
}

void TorrentController::setDetailsVisible(bool visible)
{
    m_detailsVisible = visible;
    notifyChanged();
}

} // namespace hl
