/*
 * Enforces per-address verdicts and a slow-peer rule on every libtorrent connection through a
 * session extension. PeerPolicy owns one Shared block, which holds the verdict map, the fast-peers
 * rule, the record of met addresses and atomic counters. It hands that block to a TorrentGuard for
 * each torrent, which creates a PeerGuard for each connection. Setters write Shared under its
 * mutex and bump verdictVersion, and guards on the network thread re-read their verdict when they
 * see the bump. TorrentGuard's tick disconnects the slowest peers while downloading and records
 * short bans in per-torrent state that its PeerGuards check.
 */
#include "plugin/policy/peer_policy.h"

#include <libtorrent/error_code.hpp>
#include <libtorrent/operations.hpp>
#include <libtorrent/peer_connection_handle.hpp>
#include <libtorrent/peer_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <QSet>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace hl {

namespace {

using Clock = std::chrono::steady_clock;

// Folds an IPv4-mapped IPv6 address (::ffff:a.b.c.d) into plain IPv4. The same peer then keys the
// same entry in the verdict map, the ban map and the met-peer set, whichever socket family it
// arrived on. Other addresses pass through unchanged.
lt::address normalised(const lt::address& a)
{
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return lt::make_address_v4(lt::v4_mapped, a.to_v6());
    return a;
}

} // namespace

// Surrounding whitespace is trimmed before parsing, and the result is normalised so that a verdict
// given as a mapped address matches connections seen as IPv4. On false, the caller must ignore
// out.
bool parseAddress(const QString& text, lt::address& out)
{
    lt::error_code ec;
    out = lt::make_address(text.trimmed().toStdString(), ec);
    if (ec)
        return false;
    out = normalised(out);
    return true;
}

// The text key of the met-peer record, normalised the same way so that one peer is reported once.
QString addressText(const lt::address& address)
{
    return QString::fromStdString(normalised(address).to_string());
}

// Shared between the plug-in's thread (setters, drain, counts) and libtorrent's network thread
// (guards). The map, the rule and the met-peer record are touched only under mutex. The counters
// and verdictVersion are atomics, so hooks can bump them without the lock.
struct PeerPolicy::Shared {
    mutable std::mutex mutex;
    // Address to flag mask; an address that is absent reads as verdict 0.
    std::map<lt::address, int> verdicts;
    FastPeersRule rule;
    // metPeers answers membership quickly while metOrder keeps first-seen order for drainPeerIps;
    // both hold the same texts.
    QSet<QString> metPeers;
    QStringList metOrder;
    std::atomic<std::uint64_t> verdictVersion{0};
    std::atomic<std::int64_t> blockedSources{0};
    std::atomic<std::int64_t> blockedLeechers{0};
    std::atomic<std::int64_t> blockedDropped{0};
    std::atomic<std::int64_t> slowPeersDropped{0};

    int verdictFor(const lt::address& a) const
    {
        std::lock_guard lock(mutex);
        auto it = verdicts.find(a);
        return it == verdicts.end() ? 0 : it->second;
    }
    FastPeersRule fastRule() const
    {
        std::lock_guard lock(mutex);
        return rule;
    }
    // The text is built before the lock is taken, so the critical section only checks and inserts.
    // A repeated address leaves both collections untouched.
    void notePeer(const lt::address& a)
    {
        const QString text = addressText(a);
        std::lock_guard lock(mutex);
        if (!metPeers.contains(text)) {
            metPeers.insert(text);
            metOrder.append(text);
        }
    }
};

namespace {

// What one torrent's guards share on the network thread: whether it is
// downloading, and the addresses the fast-peers rule sent away.
struct TorrentPolicyState {
    bool downloading = false;
    // Address to the moment its slow-peer ban ends, written by TorrentGuard::dropSlowPeers.
    std::map<lt::address, Clock::time_point> slowBans;

    // An expired ban is erased the first time that address is checked after it ends, and it then
    // reads as not banned. Example: a ban set at t with 300 s runs until t+300, so a check at
    // t+301 erases it and returns false.
    bool banned(const lt::address& a, Clock::time_point now)
    {
        auto it = slowBans.find(a);
        if (it == slowBans.end())
            return false;
        if (it->second <= now) {
            slowBans.erase(it);
            return false;
        }
        return true;
    }
};

// One per connection, created by TorrentGuard::new_connection. A message hook that returns true
// tells libtorrent the message was handled, so a refused unchoke, allowed-fast, interest or
// request is swallowed. on_handshake returns true so the guard stays attached.
class PeerGuard final : public lt::peer_plugin {
public:
    PeerGuard(lt::peer_connection_handle pc, std::shared_ptr<PeerPolicy::Shared> shared,
              std::shared_ptr<TorrentPolicyState> torrent)
        : m_pc(std::move(pc)), m_shared(std::move(shared)), m_torrent(std::move(torrent)),
          m_address(normalised(m_pc.remote().address())), m_born(Clock::now())
    {
        // The constructor records the peer and reads its verdict at once, so m_verdict and the
        // counters are set before the first message arrives.
        m_shared->notePeer(m_address);
        refreshVerdict();
    }

    bool on_handshake(lt::span<char const>) override
    {
        enforce();
        return true;
    }
    // With noDownload the peer's unchoke and allowed-fast are swallowed, so nothing is requested
    // from it. With noUpload its interest and requests are swallowed, so nothing is sent to it.
    bool on_unchoke() override { return refuses(verdict::noDownload); }
    bool on_allowed_fast(lt::piece_index_t) override { return refuses(verdict::noDownload); }
    bool on_interested() override { return refuses(verdict::noUpload); }
    bool on_request(lt::peer_request const&) override { return refuses(verdict::noUpload); }
    void tick() override { enforce(); }

    lt::peer_connection_handle& connection() { return m_pc; }
    const lt::address& address() const { return m_address; }
    double ageSeconds(Clock::time_point now) const { return std::chrono::duration<double>(now - m_born).count(); }

private:
    bool refuses(int flag)
    {
        refreshVerdict();
        return (m_verdict & flag) != 0;
    }

    void refreshVerdict()
    {
        const std::uint64_t version = m_shared->verdictVersion.load();
        if (version == m_seenVersion && m_seenVersion != 0)
            return;
        m_seenVersion = version == 0 ? 1 : version;
        m_verdict = m_shared->verdictFor(m_address);
        // Each flag is counted once per connection: fresh holds only the flags not counted before.
        // Example: a verdict going 2, then 6, then 2 bumps blockedSources once and blockedLeechers
        // once.
        const int fresh = m_verdict & ~m_counted;
        if (fresh & verdict::noDownload)
            ++m_shared->blockedSources;
        if (fresh & verdict::noUpload)
            ++m_shared->blockedLeechers;
        m_counted |= m_verdict;
    }

    // Runs on the handshake and on every tick. The slow-peer ban is checked first and counts
    // nothing. A noConnection verdict, or noDownload while the peer is not choking us, then closes
    // the connection and counts it as dropped. noUpload alone only chokes the peer.
    void enforce()
    {
        if (m_pc.is_disconnecting())
            return;
        refreshVerdict();
        if (m_torrent->banned(m_address, Clock::now())) {
            m_pc.disconnect(lt::errors::make_error_code(lt::errors::peer_banned), lt::operation_t::bittorrent);
            return;
        }
        // A verdict that arrived while the connection was up: close what can
        // no longer be refused message by message.
        if ((m_verdict & verdict::noConnection) || ((m_verdict & verdict::noDownload) && !m_pc.has_peer_choked())) {
            ++m_shared->blockedDropped;
            m_pc.disconnect(lt::errors::make_error_code(lt::errors::banned_by_ip_filter), lt::operation_t::bittorrent);
            return;
        }
        if ((m_verdict & verdict::noUpload) && !m_pc.is_choked())
            m_pc.choke_this_peer();
    }

    lt::peer_connection_handle m_pc;
    std::shared_ptr<PeerPolicy::Shared> m_shared;
    std::shared_ptr<TorrentPolicyState> m_torrent;
    lt::address m_address;
    // Connection start, used for the fast-peers grace period.
    Clock::time_point m_born;
    std::uint64_t m_seenVersion = 0;
    int m_verdict = 0;
    // Flags already added to the shared counters by this connection.
    int m_counted = 0;
};

// One per torrent. It shares m_state with all of its PeerGuards and holds them weakly, so
// libtorrent alone decides a guard's lifetime.
class TorrentGuard final : public lt::torrent_plugin {
public:
    explicit TorrentGuard(std::shared_ptr<PeerPolicy::Shared> shared)
        : m_shared(std::move(shared)), m_state(std::make_shared<TorrentPolicyState>()) {}

    std::shared_ptr<lt::peer_plugin> new_connection(const lt::peer_connection_handle& pc) override
    {
        auto guard = std::make_shared<PeerGuard>(pc, m_shared, m_state);
        m_peers.push_back(guard);
        return guard;
    }

    // Only the downloading state enables slow-peer dropping; checking, metadata download and
    // seeding all switch it off.
    void on_state(lt::torrent_status::state_t state) override
    {
        m_state->downloading = state == lt::torrent_status::downloading;
    }

    void tick() override { dropSlowPeers(); }

private:
    // The list is first pruned to guards that are alive and not disconnecting. Nothing is dropped
    // unless the rule is on, the torrent is downloading and more than kMinPeersKept live peers
    // remain. Candidates are past the grace period, interesting, out of the handshake and under
    // minRate. They are dropped slowest first until kMinPeersKept remain. Example: with 8 live
    // peers and 5 slow ones, the 3 slowest go and 5 peers stay.
    void dropSlowPeers()
    {
        std::vector<std::shared_ptr<PeerGuard>> live;
        live.reserve(m_peers.size());
        for (const auto& weak : m_peers)
            if (auto peer = weak.lock(); peer && !peer->connection().is_disconnecting())
                live.push_back(std::move(peer));
        m_peers.assign(live.begin(), live.end());

        const FastPeersRule rule = m_shared->fastRule();
        if (!rule.enabled || !m_state->downloading || int(live.size()) <= PeerPolicy::kMinPeersKept)
            return;
        const auto now = Clock::now();
        struct Candidate {
            std::shared_ptr<PeerGuard> peer;
            int rate;
        };
        std::vector<Candidate> slow;
        for (const auto& peer : live) {
            auto& pc = peer->connection();
            // A peer that has nothing we want cannot deliver.
            if (peer->ageSeconds(now) < double(rule.graceSeconds) || !pc.is_interesting() || pc.in_handshake())
                continue;
            lt::peer_info info;
            pc.get_peer_info(info);
            if (info.payload_down_speed < rule.minRate)
                slow.push_back({peer, info.payload_down_speed});
        }
        // Ascending rate, so the slowest candidates are dropped first.
        std::sort(slow.begin(), slow.end(), [](const Candidate& a, const Candidate& b) { return a.rate < b.rate; });
        int remaining = int(live.size());
        for (const auto& candidate : slow) {
            if (remaining <= PeerPolicy::kMinPeersKept)
                break;
            // The ban makes PeerGuard::enforce disconnect a reconnect from this address in this
            // torrent for kSlowBanSeconds.
            m_state->slowBans[candidate.peer->address()] = now + std::chrono::seconds(PeerPolicy::kSlowBanSeconds);
            ++m_shared->slowPeersDropped;
            candidate.peer->connection().disconnect(lt::errors::make_error_code(lt::errors::peer_banned),
                                                    lt::operation_t::bittorrent);
            --remaining;
        }
    }

    std::shared_ptr<PeerPolicy::Shared> m_shared;
    std::shared_ptr<TorrentPolicyState> m_state;
    std::vector<std::weak_ptr<PeerGuard>> m_peers;
};

} // namespace

PeerPolicy::PeerPolicy() : m_shared(std::make_shared<Shared>()) {}

PeerPolicy::~PeerPolicy() = default;

// Each flag set is masked to the three known bits, and addresses left with none are skipped, so
// blockedAddresses counts only active verdicts. Only noConnection addresses enter the returned
// filter, each as a one-address range; noDownload and noUpload are left to the guards. Example:
// {a: 3, b: 8} keeps a as 3 and adds it to the filter, and skips b.
lt::ip_filter PeerPolicy::setVerdicts(const std::map<lt::address, int>& verdicts)
{
    lt::ip_filter filter;
    std::map<lt::address, int> kept;
    for (const auto& [address, flags] : verdicts) {
        const int f = flags & (verdict::noConnection | verdict::noDownload | verdict::noUpload);
        if (f == 0)
            continue;
        kept.emplace(address, f);
        if (f & verdict::noConnection)
            filter.add_rule(address, address, lt::ip_filter::blocked);
    }
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->verdicts = std::move(kept);
    }
    // The version is bumped after the map is replaced, so a guard that sees the new version reads
    // the new map.
    ++m_shared->verdictVersion;
    return filter;
}

// Negative values are clamped to 0. A minRate of 0 marks no peer as slow, and a graceSeconds of 0
// gives no grace.
void PeerPolicy::setFastPeersRule(FastPeersRule rule)
{
    rule.minRate = std::max<std::int64_t>(0, rule.minRate);
    rule.graceSeconds = std::max<std::int64_t>(0, rule.graceSeconds);
    std::lock_guard lock(m_shared->mutex);
    m_shared->rule = rule;
}

// Returns the addresses in first-seen order and clears both collections, so an address met again
// after the drain is reported again by the next call.
QStringList PeerPolicy::drainPeerIps()
{
    std::lock_guard lock(m_shared->mutex);
    QStringList out = std::move(m_shared->metOrder);
    m_shared->metOrder.clear();
    m_shared->metPeers.clear();
    return out;
}

// The atomics are read one by one without the lock, so the counts are not taken at a single
// instant.
PeerPolicyCounts PeerPolicy::counts() const
{
    PeerPolicyCounts c;
    c.blockedSources = m_shared->blockedSources.load();
    c.blockedLeechers = m_shared->blockedLeechers.load();
    c.blockedDropped = m_shared->blockedDropped.load();
    c.slowPeersDropped = m_shared->slowPeersDropped.load();
    std::lock_guard lock(m_shared->mutex);
    c.blockedAddresses = static_cast<std::int64_t>(m_shared->verdicts.size());
    return c;
}

// Called for connections the address filter refused; these share blockedDropped with the guards'
// own disconnects.
void PeerPolicy::countFilteredConnection()
{
    ++m_shared->blockedDropped;
}

std::shared_ptr<lt::torrent_plugin> PeerPolicy::new_torrent(const lt::torrent_handle&, lt::client_data_t)
{
    return std::make_shared<TorrentGuard>(m_shared);
}

} // namespace hl
