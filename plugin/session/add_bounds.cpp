/*
 * Caps and de-duplicates the tracker and web-seed lists of torrents, and counts the entries that
 * were left out. DistinctUrls is the common filter: it admits distinct, non-empty URLs until its
 * room runs out and counts the distinct surplus. boundTorrentLists applies it to add parameters
 * and to a copy of their torrent_info. boundTorrentFile applies it to the raw bencoded
 * announce-list and url-list by splicing re-encoded lists into the original bytes. trackersThatFit
 * filters trackers added to an existing torrent, and droppedText turns the counts into a message.
 */
#include "plugin/session/add_bounds.h"

#include "models/add_limits.h"

#include <libtorrent/announce_entry.hpp>
#include <libtorrent/bdecode.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/entry.hpp>
#include <libtorrent/torrent_info.hpp>

#include <QCoreApplication>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>

namespace hl {

namespace {

// Admits the first `room` distinct, non-empty URLs it is offered, in order;
// counts the distinct ones that came after as dropped.
class DistinctUrls {
public:
    explicit DistinctUrls(int room) : m_room(room) {}

    // Known already (it takes no room then), e.g. a torrent's present trackers.
    void know(const std::string& url) { m_seen.insert(url); }

    // Empty and repeated URLs return false without being counted; only a new URL past the room
    // counts as dropped. Example with room 2 over a, a, b, c, c: a and b are admitted, c is
    // dropped once, and the second a and second c are just refused.
    bool admit(const std::string& url)
    {
        if (url.empty() || !m_seen.insert(url).second)
            return false;
        if (m_room <= 0) {
            ++m_dropped;
            return false;
        }
        --m_room;
        return true;
    }

    int dropped() const { return m_dropped; }

private:
    std::unordered_set<std::string> m_seen;
    int m_room;
    int m_dropped = 0;
};

// Bounds URLs in place, with their tiers when given.
int boundUrls(std::vector<std::string>& urls, std::vector<int>* tiers, int limit)
{
    // Tiers stay aligned with the kept URLs, and a URL with no tier entry gets tier 0. The return
    // counts only URLs past the limit, not the duplicates removed.
    DistinctUrls distinct(limit);
    std::vector<std::string> kept;
    std::vector<int> keptTiers;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (!distinct.admit(urls[i]))
            continue;
        kept.push_back(std::move(urls[i]));
        if (tiers != nullptr)
            keptTiers.push_back(i < tiers->size() ? (*tiers)[i] : 0);
    }
    urls = std::move(kept);
    if (tiers != nullptr)
        *tiers = std::move(keptTiers);
    return distinct.dropped();
}

// When nothing was removed the torrent_info is left as it was. Otherwise its trackers are rebuilt
// with their tiers. The result may be 0 even after a rebuild, because only duplicates were
// removed.
int boundInfoTrackers(lt::torrent_info& ti)
{
    const std::vector<lt::announce_entry> all = ti.trackers();
    std::vector<std::string> urls;
    std::vector<int> tiers;
    for (const lt::announce_entry& e : all) {
        urls.push_back(e.url);
        tiers.push_back(e.tier);
    }
    const int dropped = boundUrls(urls, &tiers, add_limits::kMaxTrackers);
    if (urls.size() == all.size())
        return 0; // nothing duplicated or dropped: leave the list as it was
    ti.clear_trackers();
    for (std::size_t i = 0; i < urls.size(); ++i)
        ti.add_tracker(urls[i], tiers[i]);
    return dropped;
}

// Returns early when the list is within the limit, so a short list keeps any duplicates.
int boundInfoWebSeeds(lt::torrent_info& ti)
{
    const std::vector<lt::web_seed_entry> all = ti.web_seeds();
    if (static_cast<int>(all.size()) <= add_limits::kMaxWebSeeds)
        return 0;
    DistinctUrls distinct(add_limits::kMaxWebSeeds);
    std::vector<lt::web_seed_entry> kept;
    for (const lt::web_seed_entry& e : all)
        if (distinct.admit(e.url))
            kept.push_back(e);
    ti.set_web_seeds(std::move(kept));
    return distinct.dropped();
}

// A cut replacing the bytes [from, to) of a file.
struct Splice {
    // Offsets into the original bytes; the cut replaces [from, to) with the bencoded bytes in
    // with.
    std::ptrdiff_t from;
    std::ptrdiff_t to;
    std::vector<char> with;
};

// The offsets come from the node's data section, which points into bytes, so node must come from
// decoding those same bytes.
Splice replacing(const QByteArray& bytes, const lt::bdecode_node& node, const lt::entry& with)
{
    Splice cut;
    cut.from = node.data_section().data() - bytes.constData();
    cut.to = cut.from + node.data_section().size();
    lt::bencode(std::back_inserter(cut.with), with);
    return cut;
}

// The distinct string elements of a bencoded list that the filter admits.
lt::entry::list_type admitted(const lt::bdecode_node& list, DistinctUrls& distinct)
{
    lt::entry::list_type out;
    for (int i = 0; i < list.list_size(); ++i) {
        const lt::bdecode_node url = list.list_at(i);
        if (url.type() == lt::bdecode_node::string_t && distinct.admit(std::string(url.string_value())))
            out.emplace_back(std::string(url.string_value()));
    }
    return out;
}

// Counts URLs over all tiers, with a non-list tier counting 0, and cuts nothing within the limit.
// Otherwise the tier structure is rebuilt: distinctness spans all tiers, non-string entries and
// non-list tiers are dropped, and tiers left empty vanish.
std::optional<Splice> cutAnnounceList(const QByteArray& bytes, const lt::bdecode_node& list, BoundsDropped* dropped)
{
    int total = 0;
    for (int t = 0; t < list.list_size(); ++t)
        total += list.list_at(t).type() == lt::bdecode_node::list_t ? list.list_at(t).list_size() : 0;
    if (total <= add_limits::kMaxTrackers)
        return std::nullopt;
    DistinctUrls distinct(add_limits::kMaxTrackers);
    lt::entry::list_type tiers;
    for (int t = 0; t < list.list_size(); ++t) {
        const lt::bdecode_node tier = list.list_at(t);
        if (tier.type() != lt::bdecode_node::list_t)
            continue;
        lt::entry::list_type urls = admitted(tier, distinct);
        if (!urls.empty())
            tiers.emplace_back(std::move(urls));
    }
    dropped->trackers += distinct.dropped();
    return replacing(bytes, list, lt::entry(std::move(tiers)));
}

// Triggers on the number of list elements, whatever their type; non-string elements are left out
// of the rebuilt list.
std::optional<Splice> cutUrlList(const QByteArray& bytes, const lt::bdecode_node& list, BoundsDropped* dropped)
{
    if (list.list_size() <= add_limits::kMaxWebSeeds)
        return std::nullopt;
    DistinctUrls distinct(add_limits::kMaxWebSeeds);
    lt::entry::list_type urls = admitted(list, distinct);
    dropped->webSeeds += distinct.dropped();
    return replacing(bytes, list, lt::entry(std::move(urls)));
}

} // namespace

// Decodes with a depth limit of 100 and a token limit of 3,000,000. Bytes that fail to decode, or
// whose root is not a dictionary, come back unchanged.
QByteArray boundTorrentFile(const QByteArray& bytes, BoundsDropped* dropped)
{
    lt::error_code ec;
    int errorAt = 0;
    const lt::bdecode_node root = lt::bdecode({bytes.constData(), bytes.size()}, ec, &errorAt, 100, 3'000'000);
    if (ec || root.type() != lt::bdecode_node::dict_t)
        return bytes;
    std::vector<Splice> cuts;
    if (const lt::bdecode_node list = root.dict_find_list("announce-list"))
        if (auto cut = cutAnnounceList(bytes, list, dropped))
            cuts.push_back(std::move(*cut));
    if (const lt::bdecode_node list = root.dict_find_list("url-list"))
        if (auto cut = cutUrlList(bytes, list, dropped))
            cuts.push_back(std::move(*cut));
    if (cuts.empty())
        return bytes;
    // Cuts are applied in ascending offset so the copy walks forward. The two lists sit under
    // different root keys, so their ranges do not overlap. Example: for 100 bytes with [10, 40)
    // replaced by 12 bytes, the output is bytes 0–9, then the 12 new bytes, then bytes 40–99, 82
    // in all.
    std::sort(cuts.begin(), cuts.end(), [](const Splice& a, const Splice& b) { return a.from < b.from; });
    QByteArray out;
    out.reserve(bytes.size());
    std::ptrdiff_t at = 0;
    for (const Splice& cut : cuts) {
        out.append(bytes.constData() + at, cut.from - at);
        out.append(cut.with.data(), static_cast<qsizetype>(cut.with.size()));
        at = cut.to;
    }
    out.append(bytes.constData() + at, bytes.size() - at);
    return out;
}

// The parameters' own lists and the info's lists are bounded separately, each against the full
// limit, and their dropped counts are summed.
BoundsDropped boundTorrentLists(lt::add_torrent_params& params)
{
    BoundsDropped out;
    out.trackers = boundUrls(params.trackers, &params.tracker_tiers, add_limits::kMaxTrackers);
    out.webSeeds = boundUrls(params.url_seeds, nullptr, add_limits::kMaxWebSeeds);
    if (params.ti) {
        // The info may be shared with a preview: bound a copy.
        auto ti = std::make_shared<lt::torrent_info>(*params.ti);
        out.trackers += boundInfoTrackers(*ti);
        out.webSeeds += boundInfoWebSeeds(*ti);
        // The add now uses the bounded copy.
        params.ti = std::move(ti);
    }
    return out;
}

// Room is the limit minus the trackers already present, floored at 0. Existing URLs are marked
// known, so requesting one again takes no room and is not counted as dropped. Example: with one
// slot free and two new URLs requested, the first is returned and dropped is 1.
std::vector<std::string> trackersThatFit(const std::vector<lt::announce_entry>& existing,
                                         const std::vector<std::string>& requested, int* dropped)
{
    DistinctUrls fitting(std::max(0, add_limits::kMaxTrackers - static_cast<int>(existing.size())));
    for (const lt::announce_entry& e : existing)
        fitting.know(e.url);
    std::vector<std::string> out;
    for (const std::string& url : requested)
        if (fitting.admit(url))
            out.push_back(url);
    *dropped = fitting.dropped();
    return out;
}

// The combined message sums both counts. The single-list messages pass the limit as the %n plural
// count and put the dropped count in %1.
QString droppedText(const BoundsDropped& dropped)
{
    if (dropped.trackers > 0 && dropped.webSeeds > 0)
        return QCoreApplication::translate("AddBounds", "Kept the first %1 trackers and %2 web seeds; %3 more were left out.")
            .arg(add_limits::kMaxTrackers)
            .arg(add_limits::kMaxWebSeeds)
            .arg(dropped.trackers + dropped.webSeeds);
    if (dropped.trackers > 0)
        return QCoreApplication::translate("AddBounds", "Kept the first %n trackers; the other %1 were left out.", nullptr,
                                           add_limits::kMaxTrackers)
            .arg(dropped.trackers);
    return QCoreApplication::translate("AddBounds", "Kept the first %n web seeds; the other %1 were left out.", nullptr,
                                       add_limits::kMaxWebSeeds)
        .arg(dropped.webSeeds);
}

} // namespace hl
