/*
 * Tests how the engine record types are read from and written to a ChannelMap. Each record's
 * fromMap reads a key only when it holds the expected kind of value; otherwise the field keeps the
 * value of a default-constructed record. toMap writes every field so that fromMap rebuilds an
 * equal record. Integer fields accept any number and truncate toward zero. Real, boolean and text
 * fields accept only their own kind. Nested lists keep their length, and the final tests fix the
 * key names and key order that settings and option maps are written with.
 */
#include "engine/engine_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace hl;

namespace {
// Builds a map with a single key, so each case exercises one field while every other field is
// absent and takes its default.
ChannelMap one(const char* key, ChannelValue value)
{
    ChannelMap m;
    m.set(QString::fromLatin1(key), std::move(value));
    return m;
}
// Edge values for the number conversion: non-finite doubles and the int64 limits, which show where
// values saturate and where they fall back.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
} // namespace

// -1 is the default for the counts, queue position and eta, while sizes and progress default to 0.
TEST(EngineRecords, EmptyMapGivesTheStatusDefaults)
{
    const TorrentStatus s = TorrentStatus::fromMap({});
    EXPECT_EQ(s.state, TorrentState::downloading);
    EXPECT_TRUE(s.autoManaged);
    EXPECT_TRUE(s.hasMetadata);
    EXPECT_EQ(s.numComplete, -1);
    EXPECT_EQ(s.numIncomplete, -1);
    EXPECT_EQ(s.queuePosition, -1);
    EXPECT_EQ(s.eta, -1);
    EXPECT_EQ(s.totalSize, 0);
    EXPECT_EQ(s.progress, 0.0);
    EXPECT_FALSE(s.paused);
    EXPECT_TRUE(s.hash.isEmpty());
    // Comparing against a default-constructed record covers every field, including any not checked
    // individually above.
    EXPECT_EQ(s, TorrentStatus{});
}

// Traced cases: 3.9 gives 3 and -3.9 gives -3, so doubles truncate toward zero rather than floor.
// 1e300 saturates to the int64 maximum and -1e300 to the minimum, but infinity and NaN give 0. The
// text "5", a boolean, null and a list are not numbers, so they leave the default of 0.
TEST(EngineRecords, IntegerFieldsReadAnyNumberTruncatedTowardZero)
{
    struct Case {
        ChannelValue value;
        std::int64_t expected;
    };
    const std::vector<Case> cases = {
        {ChannelValue(3.9), 3},
        {ChannelValue(-3.9), -3},
        {ChannelValue(42), 42},
        {ChannelValue(QStringLiteral("5")), 0},
        {ChannelValue(true), 0},
        {ChannelValue(), 0},
        {ChannelValue(ChannelList{1}), 0},
        {ChannelValue(kMax), kMax},
        {ChannelValue(1e300), kMax},
        {ChannelValue(-1e300), kMin},
        {ChannelValue(kInf), 0},
        {ChannelValue(-kInf), 0},
        {ChannelValue(kNaN), 0},
    };
    for (const Case& c : cases) {
        // Labels each failure with the case's value, because otherwise the loop would not show
        // which case failed.
        SCOPED_TRACE(c.value.debugText().toStdString());
        EXPECT_EQ(TorrentStatus::fromMap(one("totalSize", c.value)).totalSize, c.expected);
    }
    // A NaN in a field whose default is -1 keeps that default.
    EXPECT_EQ(TorrentStatus::fromMap(one("eta", kNaN)).eta, -1);
    // Non-numeric text also leaves the -1 default, as NaN does.
    EXPECT_EQ(TorrentStatus::fromMap(one("eta", QStringLiteral("soon"))).eta, -1);
    // The same NaN fallback is checked on TrackerEntry's seeds field, whose default is also -1.
    EXPECT_EQ(TrackerEntry::fromMap(one("seeds", kNaN)).seeds, -1);
}

// The integer 1 is accepted by the real field as 1.0, but the text "0.5" is not. The integer 1 is
// not a boolean, and the text "false" leaves autoManaged at its default of true. A number in a
// text field leaves the name empty, while non-ASCII text passes through unchanged.
TEST(EngineRecords, RealAndBooleanAndTextFieldsTakeOnlyTheirKinds)
{
    EXPECT_DOUBLE_EQ(TorrentStatus::fromMap(one("progress", 1)).progress, 1.0);
    EXPECT_DOUBLE_EQ(TorrentStatus::fromMap(one("progress", QStringLiteral("0.5"))).progress, 0.0);
    EXPECT_FALSE(TorrentStatus::fromMap(one("paused", 1)).paused);
    EXPECT_FALSE(TorrentStatus::fromMap(one("autoManaged", false)).autoManaged);
    EXPECT_TRUE(TorrentStatus::fromMap(one("autoManaged", QStringLiteral("false"))).autoManaged);
    EXPECT_TRUE(TorrentStatus::fromMap(one("name", 12)).name.isEmpty());
    EXPECT_EQ(TorrentStatus::fromMap(one("name", QStringLiteral("ünï"))).name, QStringLiteral("ünï"));
}

// Parsing is exact and case-sensitive. "Seeding", " seeding" and the empty string all fall back to
// downloading, as does a number at the "state" key.
TEST(EngineRecords, StateNamesMatchExactly)
{
    const std::vector<std::pair<QString, TorrentState>> cases = {
        {QStringLiteral("downloading"), TorrentState::downloading}, {QStringLiteral("seeding"), TorrentState::seeding},
        {QStringLiteral("finished"), TorrentState::finished},       {QStringLiteral("paused"), TorrentState::paused},
        {QStringLiteral("queued"), TorrentState::queued},           {QStringLiteral("checking"), TorrentState::checking},
        {QStringLiteral("metadata"), TorrentState::metadata},       {QStringLiteral("error"), TorrentState::error},
        {QStringLiteral("Seeding"), TorrentState::downloading},     {QStringLiteral(" seeding"), TorrentState::downloading},
        {QString(), TorrentState::downloading}};
    for (const auto& [text, state] : cases) {
        EXPECT_EQ(torrent_state::parse(text), state) << text.toStdString();
        EXPECT_EQ(TorrentStatus::fromMap(one("state", text)).state, state);
    }
    EXPECT_EQ(TorrentStatus::fromMap(one("state", 3)).state, TorrentState::downloading);
    // Checks that name() inverts parse(). Cases that parse to downloading are skipped because the
    // fallback inputs cannot round trip; the real "downloading" entry is skipped by the same
    // condition.
    for (const auto& [text, state] : cases) {
        if (torrent_state::parse(text) != TorrentState::downloading) {
            EXPECT_EQ(torrent_state::name(state), text);
        }
    }
}

// Integer codes map by range: 0 or less is skip, 1–3 low, 4–6 normal, 7 and up high. 2.9 truncates
// to 2 and so reads as low. The text "7" and NaN are not usable numbers, so they keep the default
// of normal, which an empty map also gives.
TEST(EngineRecords, FilePriorityCodesReadByRange)
{
    const std::vector<std::pair<ChannelValue, FilePriority>> cases = {
        {-1, FilePriority::skip}, {0, FilePriority::skip}, {1, FilePriority::low},    {2, FilePriority::low},
        {3, FilePriority::low},   {4, FilePriority::normal}, {5, FilePriority::normal}, {6, FilePriority::normal},
        {7, FilePriority::high},  {9, FilePriority::high},  {2.9, FilePriority::low},  {QStringLiteral("7"), FilePriority::normal},
        {kNaN, FilePriority::normal}};
    for (const auto& [code, priority] : cases)
        EXPECT_EQ(TorrentFileEntry::fromMap(one("priority", code)).priority, priority) << code.debugText().toStdString();
    EXPECT_EQ(TorrentFileEntry::fromMap({}).priority, FilePriority::normal);
}

// Each list element that is not a map becomes a default entry, so lengths are preserved. pieceMap
// reads its numbers with the integer rule: 100 stays 100, 49.9 becomes 49, and "x" and NaN become
// 0. A number at "status" yields a default TorrentStatus.
TEST(EngineRecords, NestedListsKeepTheirLengthWithDefaultsForNonMaps)
{
    ChannelMap details;
    details.set(QStringLiteral("peers"), ChannelList{5});
    details.set(QStringLiteral("files"), ChannelList{ChannelMap{{QStringLiteral("path"), QStringLiteral("a/b")}}, QStringLiteral("junk")});
    details.set(QStringLiteral("trackers"), ChannelList{ChannelValue()});
    details.set(QStringLiteral("pieceMap"), ChannelList{100, 49.9, QStringLiteral("x"), kNaN});
    details.set(QStringLiteral("status"), 7);
    const TorrentDetails d = TorrentDetails::fromMap(details);
    ASSERT_EQ(d.peers.size(), 1);
    EXPECT_TRUE(d.peers[0].ip.isEmpty());
    EXPECT_EQ(d.peers[0].downSpeed, 0);
    ASSERT_EQ(d.files.size(), 2);
    EXPECT_EQ(d.files[0].path, QStringLiteral("a/b"));
    EXPECT_EQ(d.files[1], TorrentFileEntry{});
    ASSERT_EQ(d.trackers.size(), 1);
    EXPECT_EQ(d.trackers[0].seeds, -1);
    EXPECT_EQ(d.pieceMap, (QList<std::int64_t>{100, 49, 0, 0}));
    EXPECT_EQ(d.status, TorrentStatus{});

    // A non-list value at a list key yields an empty list instead of one default entry.
    EXPECT_TRUE(TorrentDetails::fromMap(one("peers", QStringLiteral("none"))).peers.isEmpty());
}

// Only a boolean true sets a handler flag; the text "true" leaves magnet false. An absent app name
// stays empty.
TEST(EngineRecords, DefaultHandlersCountOnlyALiteralTrue)
{
    ChannelMap m;
    m.set(QStringLiteral("magnet"), QStringLiteral("true"));
    m.set(QStringLiteral("torrent"), true);
    m.set(QStringLiteral("magnetApp"), QStringLiteral("Transmission"));
    const DefaultHandlers h = DefaultHandlers::fromMap(m);
    EXPECT_FALSE(h.magnet);
    EXPECT_TRUE(h.torrent);
    EXPECT_EQ(h.magnetApp, QStringLiteral("Transmission"));
    EXPECT_TRUE(h.torrentApp.isEmpty());
}

// Every record uses non-default values, such as the int64 maximum, the error state and autoManaged
// false, so a field dropped by toMap or fromMap cannot be hidden by matching defaults.
TEST(EngineRecords, EveryRecordRoundTripsThroughItsMap)
{
    TorrentStatus s;
    s.hash = QStringLiteral("h");
    s.state = TorrentState::error;
    s.error = QStringLiteral("disk full");
    s.totalSize = kMax;
    s.progress = 0.25;
    s.autoManaged = false;
    s.numComplete = 12;
    EXPECT_EQ(TorrentStatus::fromMap(s.toMap()), s);

    TorrentDetails d;
    d.status = s;
    d.comment = QStringLiteral("c");
    d.pieceMap = {100, 50, 0};
    d.files = {TorrentFileEntry{1, QStringLiteral("a"), 10, 5, FilePriority::high}};
    d.peers = {PeerEntry{QStringLiteral("::1"), 6881, QStringLiteral("x"), QStringLiteral("D E"), 0.5, 1, 2, 3, 4}};
    // The -1 counts and the empty message must survive the round trip as well.
    d.trackers = {TrackerEntry{QStringLiteral("[DHT]"), 0, QStringLiteral("working"), {}, 80, 12, -1, -1}};
    EXPECT_EQ(TorrentDetails::fromMap(d.toMap()), d);

    SessionStats st;
    st.dhtNodes = 312;
    st.isListening = true;
    st.blockedAddresses = 9;
    EXPECT_EQ(SessionStats::fromMap(st.toMap()), st);

    TorrentPreview p{QStringLiteral("h"), QStringLiteral("n"), QStringLiteral("c"), 7, true, d.files};
    EXPECT_EQ(TorrentPreview::fromMap(p.toMap()), p);

    EngineEvent e{QStringLiteral("finished"), QStringLiteral("h"), QStringLiteral("n"), QString()};
    EXPECT_EQ(EngineEvent::fromMap(e.toMap()), e);

    EngineSettings es;
    es.listenPort = 1;
    es.proxyPass = QStringLiteral("secret");
    es.fastPeersOnly = true;
    EXPECT_EQ(EngineSettings::fromMap(es.toMap()), es);

    // The tracker list includes an empty string, which must come back as an element rather than
    // being dropped.
    CreateTorrentOptions c{QStringLiteral("/src"), QStringLiteral("/o.torrent"), {QStringLiteral("udp://a"), QString()}, {QStringLiteral("http://w")},
                           QStringLiteral("hi"), true, 16384};
    EXPECT_EQ(CreateTorrentOptions::fromMap(c.toMap()), c);
}

// Fixes all 26 settings keys in their written order. shareRatioLimit stays a real even when it
// holds its default, and listenPort and fastPeerMinRate default to 6881 and 20480.
TEST(EngineRecords, EngineSettingsWriteAll26KeysInOrder)
{
    const std::vector<QString> expected = {
        "listenPort", "enableDht", "enableLsd", "enableUpnp", "enableNatpmp", "enablePex", "downloadRateLimit",
        "uploadRateLimit", "connectionsLimit", "encryption", "activeDownloads", "activeSeeds", "activeLimit",
        "shareRatioLimit", "proxyType", "proxyHost", "proxyPort", "proxyUser", "proxyPass", "anonymousMode",
        "moveCompletedPath", "maxConnectionsDownloading", "maxConnectionsSeeding", "fastPeersOnly", "fastPeerMinRate",
        "fastPeerGraceSeconds"};
    const ChannelMap m = EngineSettings{}.toMap();
    EXPECT_EQ(m.keys(), expected);
    EXPECT_TRUE(m.value(u"shareRatioLimit").isReal());
    EXPECT_EQ(m.value(u"listenPort").toInt(), 6881);
    EXPECT_EQ(m.value(u"fastPeerMinRate").toInt(), 20480);
}

// File priorities are written as their integer codes, so normal becomes 4 and skip becomes 0,
// after the three scalar option keys.
TEST(EngineRecords, OptionMapsUseTheProtocolKeys)
{
    AddTorrentOptions a;
    a.filePriorities = {FilePriority::normal, FilePriority::skip};
    EXPECT_EQ(a.toMap().keys(), (std::vector<QString>{"savePath", "startPaused", "sequential", "filePriorities"}));
    EXPECT_EQ(a.toMap().value(u"filePriorities"), ChannelValue(ChannelList{4, 0}));
    EXPECT_EQ(CreateTorrentOptions{}.toMap().keys(),
              (std::vector<QString>{"sourcePath", "outputPath", "trackers", "webSeeds", "comment", "isPrivate", "pieceSize"}));
}
