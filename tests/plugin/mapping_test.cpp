/*
 * Unit tests of pure conversions into libtorrent values, with no session running. mapSettings
 * builds a settings_pack from EngineSettings plus plug-in options, while pieceGroups and
 * trackerTiers reshape a piece bitfield and a tracker list. Each test checks the returned values
 * directly.
 */
#include "plugin/session/settings_mapping.h"
#include "plugin/session/torrent_creator.h"
#include "plugin/session/torrent_details.h"

#include <gtest/gtest.h>

#include <limits>

using namespace hl;
using sp = lt::settings_pack;

TEST(SettingsMapping, ZeroMeansUnlimitedAndRatesAreClamped)
{
    EngineSettings s;
    s.activeDownloads = 0;
    s.activeSeeds = 0;
    s.activeLimit = 0;
    s.connectionsLimit = 0;
    // 2^40 exceeds int and expects INT_MAX, while -5 expects 0, so rates are clamped into
    // 0..INT_MAX while zero counts become -1.
    s.downloadRateLimit = std::int64_t(1) << 40;
    s.uploadRateLimit = -5;
    // Empty options, so the listen interfaces checked below are the ones used when no bind address
    // is given.
    const sp pack = mapSettings(s, {});
    EXPECT_EQ(pack.get_int(sp::active_downloads), -1);
    EXPECT_EQ(pack.get_int(sp::active_seeds), -1);
    EXPECT_EQ(pack.get_int(sp::active_limit), -1);
    EXPECT_EQ(pack.get_int(sp::connections_limit), -1);
    EXPECT_EQ(pack.get_int(sp::download_rate_limit), std::numeric_limits<int>::max());
    EXPECT_EQ(pack.get_int(sp::upload_rate_limit), 0);
    EXPECT_EQ(pack.get_str(sp::peer_fingerprint), "-HL1000-");
    EXPECT_EQ(pack.get_str(sp::user_agent), "Harborline/1.0");
    EXPECT_EQ(pack.get_str(sp::listen_interfaces), "0.0.0.0:6881,[::]:6881");
}

TEST(SettingsMapping, EncryptionAndProxyTable)
{
    struct Row {
        std::int64_t encryption;
        int policy;
        std::int64_t proxyType;
        const char* user;
        int libtorrentProxy;
    };
    // Encryption 0, 1 and 2 map to disabled, enabled and forced; 7 lies outside and expects
    // enabled. A proxy kind takes its password variant only when a user is given, though every row
    // sets a password.
    const Row rows[] = {
        {0, sp::pe_disabled, 0, "", sp::none},
        {1, sp::pe_enabled, 1, "", sp::socks5},
        {2, sp::pe_forced, 1, "me", sp::socks5_pw},
        {7, sp::pe_enabled, 2, "", sp::http},
        {1, sp::pe_enabled, 2, "me", sp::http_pw},
    };
    for (const Row& r : rows) {
        EngineSettings s;
        s.encryption = r.encryption;
        s.proxyType = r.proxyType;
        s.proxyUser = QString::fromLatin1(r.user);
        s.proxyPass = QStringLiteral("secret");
        s.proxyHost = QStringLiteral("127.0.0.1");
        s.proxyPort = 1080;
        const sp pack = mapSettings(s, {});
        EXPECT_EQ(pack.get_int(sp::out_enc_policy), r.policy);
        EXPECT_EQ(pack.get_int(sp::in_enc_policy), r.policy);
        EXPECT_EQ(pack.get_int(sp::proxy_type), r.libtorrentProxy);
        // Peer connections go through the proxy exactly when a proxy type other than 0 is set.
        EXPECT_EQ(pack.get_bool(sp::proxy_peer_connections), r.proxyType != 0);
        EXPECT_EQ(pack.get_str(sp::proxy_password), "secret");
    }
}

TEST(SettingsMapping, BindAddressPinsListenAndOutgoing)
{
    EnginePluginOptions o;
    o.bindAddress = QStringLiteral("127.0.0.1");
    // tcpOnly expects outgoing uTP switched off.
    o.tcpOnly = true;
    EngineSettings s;
    // 99999 is beyond the 16-bit port range and expects 65535 in the listen string.
    s.listenPort = 99999;
    const sp pack = mapSettings(s, o);
    EXPECT_EQ(pack.get_str(sp::listen_interfaces), "127.0.0.1:65535");
    EXPECT_EQ(pack.get_str(sp::outgoing_interfaces), "127.0.0.1");
    EXPECT_FALSE(pack.get_bool(sp::enable_outgoing_utp));
}

TEST(PieceGroups, GroupsArePercentagesInPieceOrder)
{
    lt::typed_bitfield<lt::piece_index_t> pieces(10, false);
    for (int i : {0, 1, 2, 3, 4, 9})
        pieces.set_bit(lt::piece_index_t(i));
    // Ten pieces in 5 groups of two: [0,1] and [2,3] are full (100), [4,5] half (50), [6,7] empty
    // (0), [8,9] half (50).
    EXPECT_EQ(pieceGroups(pieces, 5), (QList<std::int64_t>{100, 100, 50, 0, 50}));
    // Asking for more groups than pieces expects one group per piece, 10.
    EXPECT_EQ(pieceGroups(pieces, 100).size(), 10);
    EXPECT_TRUE(pieceGroups(lt::typed_bitfield<lt::piece_index_t>(), 5).isEmpty());
}

TEST(TrackerTiers, AnEmptyEntryStartsANewTier)
{
    // Repeated blanks bump the tier once: a is tier 0, the two blanks put b in tier 1, c stays in
    // tier 1, and the trailing blank adds nothing. Entries are trimmed, so " c " becomes c.
    const auto tiers = trackerTiers({QStringLiteral("a"), QString(), QString(), QStringLiteral("b"), QStringLiteral(" c "), QString()});
    ASSERT_EQ(tiers.size(), 3u);
    EXPECT_EQ(tiers[0], std::make_pair(QStringLiteral("a"), 0));
    EXPECT_EQ(tiers[1], std::make_pair(QStringLiteral("b"), 1));
    EXPECT_EQ(tiers[2], std::make_pair(QStringLiteral("c"), 1));
}
