#pragma once

#include <libtorrent/address.hpp>
#include <libtorrent/extensions.hpp>
#include <libtorrent/ip_filter.hpp>

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

namespace hl {

// Verdict flags from the app's country blocking.
namespace verdict {
constexpr int noConnection = 1;
constexpr int noDownload = 2;
constexpr int noUpload = 4;
} // namespace verdict

struct FastPeersRule {
    bool enabled = false;
    std::int64_t minRate = 20480;
    std::int64_t graceSeconds = 45;
};

struct PeerPolicyCounts {
    std::int64_t blockedSources = 0;
    std::int64_t blockedLeechers = 0;
    std::int64_t blockedDropped = 0;
    std::int64_t slowPeersDropped = 0;
    std::int64_t blockedAddresses = 0;
};

// The session extension that enforces the app's per-address verdicts and the
// fast-peers rule on every connection. Setters are called from the plug-in's
// thread; the hooks run on libtorrent's network thread.
class PeerPolicy final : public lt::plugin {
public:
    // Peers kept in a downloading torrent whatever their rate.
    static constexpr int kMinPeersKept = 5;
    static constexpr int kSlowBanSeconds = 300;

    PeerPolicy();
    ~PeerPolicy() override;

    // Replaces the verdict set (address text -> flags). Answers the filter
    // that refuses the flag-1 addresses before any handshake.
    lt::ip_filter setVerdicts(const std::map<lt::address, int>& verdicts);
    void setFastPeersRule(FastPeersRule rule);
    // Addresses met since the previous call, each once.
    QStringList drainPeerIps();
    PeerPolicyCounts counts() const;
    // A refusal by the address filter (flag 1) that libtorrent reported.
    void countFilteredConnection();

    std::shared_ptr<lt::torrent_plugin> new_torrent(const lt::torrent_handle&, lt::client_data_t) override;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

// Parses an address text ("1.2.3.4", "::1"); false when it is not one.
bool parseAddress(const QString& text, lt::address& out);
QString addressText(const lt::address& address);

} // namespace hl
