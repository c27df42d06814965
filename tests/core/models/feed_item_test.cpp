/*
 * Pins down two FeedItem helpers and the free function episodeKey. key() builds a deduplication
 * key from the info hash when there is one, and from a normalised title otherwise. downloadUri()
 * chooses between the magnet and the link. episodeKey() pulls a show name and an episode number or
 * air date out of a release title, so that different releases of one episode compare equal.
 */
#include "models/provider_models.h"

#include <gtest/gtest.h>

using namespace hl;

TEST(FeedItem, Key)
{
    struct Case {
        const char* title;
        const char* infoHash;
        const char* expected;
    };
    const Case cases[] = {
        {"Ubuntu 24.04 (Desktop)", "", "t:ubuntu 24 04 desktop"},
        {"A.B", "", "t:a b"},
        {"a b", "", "t:a b"},
        {"  --Ünïcode\u00a0Title--  ", "", "t:n code title"},
        {"...", "", "t:"},
        {"Anything", "ABCDEF0123456789ABCDEF0123456789ABCDEF01", "h:abcdef0123456789abcdef0123456789abcdef01"},
        {"Other title", "abcdef0123456789abcdef0123456789abcdef01", "h:abcdef0123456789abcdef0123456789abcdef01"},
        {"Base32", "MFRGGZDFMZTWQ2LKNNWG23TPOBYXE43U", "h:mfrggzdfmztwq2lknnwg23tpobyxe43u"},
    };
    for (const Case& k : cases) {
        FeedItem i;
        i.title = QString::fromUtf8(k.title);
        i.infoHash = QString::fromUtf8(k.infoHash);
        EXPECT_EQ(i.key(), QString::fromUtf8(k.expected)) << k.title;
    }
}

TEST(FeedItem, DownloadUriPrefersTheMagnet)
{
    FeedItem i;
    i.title = QStringLiteral("x");
    i.link = QStringLiteral("http://127.0.0.1/x.torrent");
    EXPECT_EQ(i.downloadUri(), i.link);
    // Once a magnet is set it is returned even while link is still non-empty; the link is only the
    // fallback when the magnet is empty.
    i.magnet = QStringLiteral("magnet:?xt=urn:btih:abc");
    EXPECT_EQ(i.downloadUri(), i.magnet);
    i.link.clear();
    EXPECT_EQ(i.downloadUri(), i.magnet);
}

TEST(EpisodeKey, RecognisesEpisodeNumbersAndDates)
{
    struct Case {
        const char* title;
        const char* expected; // empty: no episode
    };
    // Keys take the form "name|sNNeNN" or "name|YYYY-MM-DD". Single digits are padded, three-digit
    // episodes are kept, only the first of a double episode counts, and a bracketed year stays in
    // the name. A missing name before the marker, month 13, mixed date separators or a resolution
    // such as 1920x1080 gives no key. Unlike key(), accented letters survive.
    const Case cases[] = {
        {"Show.Name.S01E02.720p.HDTV.x264", "show name|s01e02"},
        {"Show Name - s1e2 - Pilot", "show name|s01e02"},
        {"Show Name S01 E02 1080p", "show name|s01e02"},
        {"Show_Name_S01E02", "show name|s01e02"},
        {"Show Name S10E105", "show name|s10e105"},
        {"Show Name S01E02E03", "show name|s01e02"},
        {"SHOW NAME 1x02 HDTV", "show name|s01e02"},
        {"Show Name 12x07", "show name|s12e07"},
        {"Show (2019) S02E01", "show 2019|s02e01"},
        {"Daily Show 2024-03-05 Guest", "daily show|2024-03-05"},
        {"Daily.Show.2024.03.05.720p", "daily show|2024-03-05"},
        {"Daily Show 2024.13.05", ""},
        {"Daily Show 2024-03.05", ""},
        {"Movie 1920x1080 BluRay", ""},
        {"Movie.2019.1080p.x264", ""},
        {"Ubuntu 24.04 Desktop", ""},
        {"S01E02", ""},
        {"Show Name", ""},
        {"", ""},
        {"Émission Spéciale S03E04", "émission spéciale|s03e04"},
        {"Show\u00a0Name\u00a0S01E02", "show name|s01e02"},
    };
    for (const Case& k : cases) {
        const std::optional<QString> key = episodeKey(QString::fromUtf8(k.title));
        const QString expected = QString::fromUtf8(k.expected);
        if (expected.isEmpty()) {
            EXPECT_FALSE(key) << k.title << " gave " << key.value_or(QString()).toStdString();
        } else {
            EXPECT_EQ(key.value_or(QStringLiteral("<none>")), expected) << k.title;
        }
    }
}

TEST(EpisodeKey, SameEpisodeFromDifferentReleasesSharesAKey)
{
    EXPECT_EQ(episodeKey(u"The Show S02E05 720p WEB"), episodeKey(u"the.show.2x05.1080p"));
    EXPECT_NE(episodeKey(u"The Show S02E05"), episodeKey(u"The Show S02E06"));
    EXPECT_NE(episodeKey(u"The Show S02E05"), episodeKey(u"Other Show S02E05"));
}
