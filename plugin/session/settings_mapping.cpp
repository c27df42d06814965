/*
 * Turns the app's EngineSettings and the plug-in's options into one libtorrent settings_pack,
 * built fresh on each call. Fixed identity, alert and port-binding values come first. Then the
 * options' bind address and TCP-only switch, then each user setting, mapped one to one or through
 * lt_convert and the two local helpers. The pack sets every key it touches, so applying it
 * replaces earlier values for those keys.
 */
#include "plugin/session/settings_mapping.h"

#include "plugin/session/lt_convert.h"

#include <libtorrent/address.hpp>
#include <libtorrent/alert.hpp>

#include <algorithm>

namespace hl {

namespace {

// Mode 0 turns encryption off and 2 requires it. Any other value, including 1, negatives or
// out-of-range numbers, allows it without requiring it; for example, mode 5 gives pe_enabled.
lt::settings_pack::enc_policy encryptionPolicy(std::int64_t mode)
{
    switch (mode) {
    case 0: return lt::settings_pack::pe_disabled;
    case 2: return lt::settings_pack::pe_forced;
    default: return lt::settings_pack::pe_enabled;
    }
}

// Type 1 is SOCKS5 and type 2 is HTTP. A non-empty user name picks the password-carrying variant
// of either. Every other type maps to no proxy, even when a host is filled in.
int proxyType(const EngineSettings& s)
{
    const bool credentials = !s.proxyUser.isEmpty();
    switch (s.proxyType) {
    case 1: return credentials ? lt::settings_pack::socks5_pw : lt::settings_pack::socks5;
    case 2: return credentials ? lt::settings_pack::http_pw : lt::settings_pack::http;
    default: return lt::settings_pack::none;
    }
}

} // namespace

std::string listenInterfaces(std::int64_t port, const EnginePluginOptions& options)
{
    const int p = static_cast<int>(std::clamp<std::int64_t>(port, 0, 65535));
    const std::string portText = std::to_string(p);
    if (!options.bindAddress.isEmpty())
        return lt_convert::utf8(options.bindAddress) + ":" + portText;
    return "0.0.0.0:" + portText + ",[::]:" + portText;
}

lt::settings_pack mapSettings(const EngineSettings& s, const EnginePluginOptions& options)
{
    using sp = lt::settings_pack;
    sp pack;
    pack.set_str(sp::peer_fingerprint, "-HL1000-");
    pack.set_str(sp::user_agent, "Harborline/1.0");
    // Only these categories reach the plug-in's alert handling. The flag set goes through uint32
    // before int because settings_pack stores plain ints.
    pack.set_int(sp::alert_mask, static_cast<int>(static_cast<std::uint32_t>(
        lt::alert_category::error | lt::alert_category::status | lt::alert_category::storage
        | lt::alert_category::ip_block | lt::alert_category::tracker)));
    // 1 << 20 is 1,048,576 queued alerts, so a burst between polls is not dropped.
    pack.set_int(sp::alert_queue_size, 1 << 20);
    // A port in use is reported, not silently replaced by the next free one.
    pack.set_int(sp::max_retry_port_bind, 0);
    pack.set_bool(sp::listen_system_port_fallback, false);
    // At shutdown, stopped announces get one second before the session stops waiting.
    pack.set_int(sp::stop_tracker_timeout, 1);

    pack.set_str(sp::listen_interfaces, listenInterfaces(s.listenPort, options));
    if (!options.bindAddress.isEmpty()) {
        // Outgoing connections leave from the same address the session listens on.
        pack.set_str(sp::outgoing_interfaces, lt_convert::utf8(options.bindAddress));
        // Pinned to loopback, every tracker is local too: let it be scraped.
        lt::error_code ec;
        const lt::address bound = lt::make_address(lt_convert::utf8(options.bindAddress), ec);
        // A bind address that does not parse as an IP keeps the mitigation on; only a parsed
        // loopback address turns it off.
        if (!ec && bound.is_loopback())
            pack.set_bool(sp::ssrf_mitigation, false);
    }
    if (options.tcpOnly) {
        // TCP-only disables uTP in both directions, so peers are reached and accepted over TCP
        // alone.
        pack.set_bool(sp::enable_outgoing_utp, false);
        pack.set_bool(sp::enable_incoming_utp, false);
    }

    pack.set_bool(sp::enable_dht, s.enableDht);
    pack.set_bool(sp::enable_lsd, s.enableLsd);
    pack.set_bool(sp::enable_upnp, s.enableUpnp);
    pack.set_bool(sp::enable_natpmp, s.enableNatpmp);

    pack.set_int(sp::download_rate_limit, lt_convert::rateLimit(s.downloadRateLimit));
    pack.set_int(sp::upload_rate_limit, lt_convert::rateLimit(s.uploadRateLimit));
    pack.set_int(sp::connections_limit, lt_convert::countLimit(s.connectionsLimit));

    const auto policy = encryptionPolicy(s.encryption);
    pack.set_int(sp::out_enc_policy, policy);
    pack.set_int(sp::in_enc_policy, policy);
    // Forced mode (2) allows only RC4 and prefers it. Other modes accept both plaintext and RC4
    // streams.
    pack.set_int(sp::allowed_enc_level, s.encryption == 2 ? sp::pe_rc4 : sp::pe_both);
    pack.set_bool(sp::prefer_rc4, s.encryption == 2);

    pack.set_int(sp::active_downloads, lt_convert::countLimit(s.activeDownloads));
    pack.set_int(sp::active_seeds, lt_convert::countLimit(s.activeSeeds));
    pack.set_int(sp::active_limit, lt_convert::countLimit(s.activeLimit));
    // Seeding goals are the app's; a positive ratio only lowers a seed's
    // place in the queue, as libtorrent does.
    if (s.shareRatioLimit > 0 && s.shareRatioLimit < 1e6)
        pack.set_int(sp::share_ratio_limit, static_cast<int>(s.shareRatioLimit * 100));
    else
        pack.set_int(sp::share_ratio_limit, 200);

    pack.set_int(sp::proxy_type, proxyType(s));
    pack.set_str(sp::proxy_hostname, lt_convert::utf8(s.proxyHost));
    pack.set_int(sp::proxy_port, static_cast<int>(std::clamp<std::int64_t>(s.proxyPort, 0, 65535)));
    pack.set_str(sp::proxy_username, lt_convert::utf8(s.proxyUser));
    pack.set_str(sp::proxy_password, lt_convert::utf8(s.proxyPass));
    // Peer and tracker traffic go through the proxy only when a proxy type is chosen. Host names
    // are resolved through the proxy whenever one is used.
    pack.set_bool(sp::proxy_peer_connections, s.proxyType != 0);
    pack.set_bool(sp::proxy_tracker_connections, s.proxyType != 0);
    pack.set_bool(sp::proxy_hostnames, true);

    pack.set_bool(sp::anonymous_mode, s.anonymousMode);
    return pack;
}

} // namespace hl
