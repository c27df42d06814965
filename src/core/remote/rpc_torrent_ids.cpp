/*
 * Gives each torrent hash a lasting numeric id and resolves an "ids" argument into positions of a
 * status list. Call observe with each new list before idAt or select: it hands unseen hashes the
 * next id, marks hashes missing from the list as removed at that moment, and stamps changedAtMs
 * whenever a torrent's status differs from the one stored. select reads three kinds of "ids":
 * absent or null picks every torrent; "recently-active" picks torrents that are transferring or
 * changed lately, plus recently removed ids; ids and hashes pick their matches. m_hashById turns
 * ids back into hashes, and m_observedIds follows m_observed's order for idAt.
 */
#include "remote/rpc_torrent_ids.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <limits>

namespace hl::rpc {

namespace {

[[noreturn]] void badIds()
{
    throw RpcError(QCoreApplication::translate("TransmissionRpc", "The argument \"ids\" must be a torrent id, a list "
                                                                  "of ids and hashes, or \"recently-active\"."));
}

// Text counts as a hash only at exactly 40 hex digits, in either case. Any other string makes the
// whole request fail instead of being skipped.
bool isHashText(const std::string& text)
{
    return text.size() == 40
        && std::all_of(text.cbegin(), text.cend(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// An unsigned value above the int64 maximum is clamped to 9223372036854775807, which is never
// handed out. A float counts only when it is whole and lies in [0, 9.0e18), a range where the cast
// is defined: 3.0 gives 3, while 3.5 or -1.0 gives nullopt, so select throws.
std::optional<std::int64_t> idNumber(const Json& value)
{
    if (value.is_number_unsigned()) {
        constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return static_cast<std::int64_t>(std::min(value.get<std::uint64_t>(), most));
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double real = value.get<double>();
        if (real >= 0 && real < 9.0e18 && static_cast<double>(static_cast<std::int64_t>(real)) == real)
            return static_cast<std::int64_t>(real);
    }
    return std::nullopt;
}

} // namespace

void RpcTorrentIds::observe(const QList<TorrentStatus>& list, const QDateTime& moment)
{
    const std::int64_t nowMs = moment.toMSecsSinceEpoch();
    // Old removals are pruned even when the list below is unchanged. A torrent missed more than
    // kRecentMs (60000 ms) ago no longer appears in "recently-active" results.
    m_removedAtMs.removeIf([nowMs](const auto& entry) { return nowMs - entry.value() > kRecentMs; });
    // The same shared data and size means the very QList seen last time, so nothing can have
    // changed. Only a non-empty list is skipped this way.
    const bool sameList = list.constData() == m_observed.constData() && list.size() == m_observed.size();
    if (sameList && !list.isEmpty())
        return;
    m_observed = list;
    m_observedIds.clear();
    m_observedIds.reserve(std::size_t(list.size()));
    // Each call gets a fresh round number. Entries the loop does not stamp with it are the ones
    // missing from this list.
    const std::uint64_t round = ++m_round;
    for (const TorrentStatus& status : list) {
        auto it = m_byHash.find(status.hash);
        // For a new hash, m_nextId is read before the increment below, so the position gets the id
        // about to be assigned. Example: with m_nextId 5, the position and the entry both get 5,
        // and m_nextId becomes 6.
        m_observedIds.push_back(it == m_byHash.end() ? m_nextId : it->id);
        if (it == m_byHash.end()) {
            Entry entry;
            entry.id = m_nextId++;
            entry.last = status;
            entry.changedAtMs = nowMs;
            entry.seenInRound = round;
            entry.present = true;
            // Ids are not reused: m_nextId only grows, and entries stay in m_byHash after the
            // torrent leaves.
            m_hashById.insert(entry.id, status.hash);
            m_byHash.insert(status.hash, std::move(entry));
            continue;
        }
        it->seenInRound = round;
        // A torrent that comes back keeps its old id, counts as changed now, and leaves the
        // removed set.
        if (!it->present) {
            it->present = true;
            it->changedAtMs = nowMs;
            m_removedAtMs.remove(it->id);
        }
        // Any difference in the stored status counts as activity for "recently-active".
        if (!(it->last == status)) {
            it->last = status;
            it->changedAtMs = nowMs;
        }
    }
    // This runs as a second pass because absence is known only after the whole list has been
    // stamped.
    for (auto it = m_byHash.begin(); it != m_byHash.end(); ++it) {
        if (it->present && it->seenInRound != round) {
            it->present = false;
            it->last = TorrentStatus{}; // nothing of it is read again while it is gone
            m_removedAtMs.insert(it->id, nowMs);
        }
    }
}

std::int64_t RpcTorrentIds::idOf(const QString& hash) const
{
    const auto it = m_byHash.constFind(hash);
    // 0 cannot be a real id, because m_nextId starts at 1.
    return it == m_byHash.cend() ? 0 : it->id;
}

std::int64_t RpcTorrentIds::lastChangeSecs(const QString& hash) const
{
    const auto it = m_byHash.constFind(hash);
    // Milliseconds become whole seconds, rounding down: 12999 ms gives 12.
    return it == m_byHash.cend() ? 0 : it->changedAtMs / 1000;
}

bool RpcTorrentIds::recentlyActive(const TorrentStatus& status, std::int64_t nowMs) const
{
    // A torrent with a non-zero rate counts regardless of when it last changed. Otherwise the
    // window is inclusive: a change 60000 ms ago counts, one 60001 ms ago does not.
    if (status.downloadRate > 0 || status.uploadRate > 0)
        return true;
    const auto it = m_byHash.constFind(status.hash);
    return it != m_byHash.cend() && nowMs - it->changedAtMs <= kRecentMs;
}

TorrentSelection RpcTorrentIds::select(const Json* ids, const QList<TorrentStatus>& list, const QDateTime& moment) const
{
    TorrentSelection out;
    // Every position is taken, in list order.
    if (ids == nullptr || ids->is_null()) {
        out.positions.reserve(list.size());
        for (qsizetype i = 0; i < list.size(); ++i)
            out.positions.append(i);
        return out;
    }
    if (ids->is_string() && ids->get_ref<const std::string&>() == "recently-active") {
        const std::int64_t nowMs = moment.toMSecsSinceEpoch();
        out.recentlyActive = true;
        for (qsizetype i = 0; i < list.size(); ++i)
            if (recentlyActive(list.at(i), nowMs))
                out.positions.append(i);
        // QHash order is arbitrary, so the removed ids are sorted to give a stable answer.
        for (auto it = m_removedAtMs.cbegin(); it != m_removedAtMs.cend(); ++it)
            if (nowMs - it.value() <= kRecentMs)
                out.removed.append(it.key());
        std::sort(out.removed.begin(), out.removed.end());
        return out;
    }

    QSet<QString> wanted;
    // Strings must be hashes and are lower-cased. Numbers are resolved through m_hashById, and ids
    // with no hash are skipped silently. Any other kind of item throws before anything is
    // selected.
    const auto take = [&](const Json& item) {
        if (item.is_string()) {
            const std::string& text = item.get_ref<const std::string&>();
            if (!isHashText(text))
                badIds();
            wanted.insert(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())).toLower());
            return;
        }
        const std::optional<std::int64_t> id = idNumber(item);
        if (!id)
            badIds();
        const auto hash = m_hashById.constFind(*id);
        if (hash != m_hashById.cend())
            wanted.insert(*hash);
    };
    // An array may mix ids and hashes, and an empty array selects nothing. Duplicates collapse in
    // the set, so each position appears once.
    if (ids->is_array()) {
        for (const Json& item : *ids)
            take(item);
    } else {
        take(*ids);
    }
    if (wanted.isEmpty())
        return out;
    // The list's hashes are lower-cased too, so matching ignores case. Positions index the list
    // passed in, not m_observed.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (wanted.contains(list.at(i).hash.toLower()))
            out.positions.append(i);
    return out;
}

} // namespace hl::rpc
