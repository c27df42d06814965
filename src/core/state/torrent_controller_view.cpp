// What the torrent list shows: reading the controller's state and the list's
// view state (selection, sidebar category, label filter, search).
#include "state/torrent_controller.h"

#include "state/error_text.h"

#include <QDir>
#include <QUrl>

#include <algorithm>

namespace hl {

const TorrentStatus* TorrentController::byHash(const QString& hash) const
{
    const auto it = m_index.constFind(hash);
    return it == m_index.cend() ? nullptr : &m_torrents.at(*it);
}

QList<TorrentStatus> TorrentController::selectedTorrents() const
{
    QList<TorrentStatus> out;
    for (const QString& hash : m_selected.values())
        if (const TorrentStatus* s = byHash(hash))
            out.append(*s);
    return out;
}

QList<TorrentStatus> TorrentController::visible() const
{
    const QString needle = m_search.trimmed();
    QList<TorrentStatus> out;
    for (const TorrentStatus& s : m_torrents) {
        if (!torrent_category::matches(m_category, s))
            continue;
        if (m_labelFilter && m_labels.value(s.hash) != *m_labelFilter)
            continue;
        if (!needle.isEmpty() && !s.name.contains(needle, Qt::CaseInsensitive))
            continue;
        out.append(s);
    }
    return out;
}

QList<QString> TorrentController::allLabels() const
{
    QList<QString> out;
    for (const QString& label : m_labels)
        if (!label.isEmpty())
            out.append(label);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

int TorrentController::countForLabel(const QString& label) const
{
    int count = 0;
    for (const TorrentStatus& s : m_torrents)
        if (m_labels.value(s.hash) == label)
            ++count;
    return count;
}

QString TorrentController::magnetFor(const QString& hash) const
{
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
    return QDateTime::fromMSecsSinceEpoch((*it)[2]);
}

void TorrentController::select(const QList<QString>& hashes)
{
    m_selected = OrderedSet(hashes);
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
    m_labelFilter.reset();
    notifyChanged();
}

void TorrentController::setLabelFilter(const std::optional<QString>& label)
{
    m_labelFilter = label;
    m_category = TorrentCategory::all;
    notifyChanged();
}

void TorrentController::setSearch(const QString& text)
{
    m_search = text;
    notifyChanged();
}

void TorrentController::setDetailsVisible(bool visible)
{
    m_detailsVisible = visible;
    notifyChanged();
}

} // namespace hl
