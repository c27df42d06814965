#include "models/tracker_presets.h"

#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

using namespace hl;
using Json = nlohmann::ordered_json;

TEST(TrackerPreset, ValidUrls)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"https://tracker.example.org/announce", true},
        {"udp://tracker.example.org:1337/announce", true},
        {"ws://tracker.example.org/announce", true},
        {"wss://tracker.example.org:443/announce", true},
        {"http://10.0.0.1:6969/announce", true},
        {"  udp://tracker.example.org:6969/announce  ", true},
        {"HTTP://Tracker.Example.org/announce", true},
        {"http://[::1]:6969/announce?passkey=abc", true},
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", false},
        {"http:///announce", false},
        {"udp:/announce", false},
        {"ftp://tracker.example.org/announce", false},
        {"tracker.example.org:1337/announce", false},
        {"", false},
        {"   ", false},
        {"http://", false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(TrackerPreset::isValidUrl(QString::fromUtf8(k.text)), k.valid) << k.text;
}

TEST(TrackerPreset, StoredForm)
{
    const TrackerPreset preset{QStringLiteral("Mine"), QStringLiteral("Home"), QStringLiteral("udp://h.example:1/announce"), true};
    EXPECT_EQ(preset.toJson().dump(), R"({"category":"Mine","name":"Home","url":"udp://h.example:1/announce"})");
    EXPECT_EQ(TrackerPreset::fromJson(preset.toJson()), preset);
    // Whether an entry is custom is not stored: everything read back is.
    TrackerPreset builtIn = preset;
    builtIn.custom = false;
    EXPECT_TRUE(TrackerPreset::fromJson(builtIn.toJson()).custom);

    struct Case {
        const char* text;
        const char* category;
        const char* name;
        const char* url;
    };
    const Case cases[] = {
        {R"({})", "Custom", "", ""},
        {R"({"category": "  Anime  ", "name": " N ", "url": "u"})", "Anime", " N ", "u"},
        {R"({"category": "   ", "name": "n"})", "Custom", "n", ""},
        {R"({"category": 3, "name": null, "url": ["x"]})", "Custom", "", ""},
        {R"({"category": null, "url": "http://a.example/announce"})", "Custom", "", "http://a.example/announce"},
        {R"([1, 2])", "Custom", "", ""},
        {R"("text")", "Custom", "", ""},
    };
    for (const Case& k : cases) {
        const TrackerPreset read = TrackerPreset::fromJson(Json::parse(k.text));
        EXPECT_EQ(read.category, QString::fromUtf8(k.category)) << k.text;
        EXPECT_EQ(read.name, QString::fromUtf8(k.name)) << k.text;
        EXPECT_EQ(read.url, QString::fromUtf8(k.url)) << k.text;
        EXPECT_TRUE(read.custom) << k.text;
    }
}

TEST(TrackerPreset, DisplayName)
{
    struct Case {
        const char* name;
        const char* url;
        const char* shown;
    };
    const Case cases[] = {
        {"  Home  ", "udp://h.example:1/announce", "Home"},
        {"   ", "udp://h.example:1/announce", "h.example"},
        {"", "not a url", "not a url"},
    };
    for (const Case& k : cases) {
        const TrackerPreset preset{QStringLiteral("Custom"), QString::fromUtf8(k.name), QString::fromUtf8(k.url), true};
        EXPECT_EQ(preset.displayName(), QString::fromUtf8(k.shown)) << k.name;
    }
}

TEST(TrackerPreset, BuiltInTable)
{
    struct Row {
        const char* category;
        const char* scheme;
        int port;
    };
    const Row table[] = {
        {"General", "udp", 1337}, {"General", "http", 1337}, {"General", "udp", 1337}, {"General", "udp", 80},
        {"General", "udp", 451},  {"General", "udp", 6969},  {"General", "udp", 1337}, {"General", "udp", 6969},
        {"Anime", "http", 7777},  {"Anime", "udp", 6969},
    };
    const QList<TrackerPreset>& trackers = builtInTrackers();
    ASSERT_EQ(trackers.size(), 10);
    QSet<QString> urls;
    for (int i = 0; i < 10; ++i) {
        const TrackerPreset& t = trackers.at(i);
        const QUrl url(t.url);
        EXPECT_EQ(t.category, QString::fromUtf8(table[i].category)) << i;
        EXPECT_EQ(url.scheme(), QString::fromUtf8(table[i].scheme)) << i;
        EXPECT_EQ(url.port(), table[i].port) << i;
        EXPECT_EQ(url.path(), QStringLiteral("/announce")) << i;
        EXPECT_FALSE(t.custom) << i;
        EXPECT_FALSE(t.name.trimmed().isEmpty()) << i;
        EXPECT_TRUE(TrackerPreset::isValidUrl(t.url)) << i;
        urls.insert(t.url);
    }
    EXPECT_EQ(urls.size(), 10);

    // The first two are one tracker over UDP and over HTTP.
    EXPECT_EQ(QUrl(trackers.at(0).url).host(), QUrl(trackers.at(1).url).host());
    EXPECT_TRUE(trackers.at(0).name.endsWith(QStringLiteral(" (UDP)")));
    EXPECT_TRUE(trackers.at(1).name.endsWith(QStringLiteral(" (HTTP)")));
    EXPECT_EQ(trackers.at(0).name.chopped(6), trackers.at(1).name.chopped(7));
}
