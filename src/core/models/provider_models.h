#pragma once

// Plain records of the feeds and search aggregator: a provider's
// configuration, the outcome of one fetch, the health derived from recent
// fetches, follow rules and the items of a feed.

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace hl {

using Json = nlohmann::ordered_json;

enum class ProviderKind { rss, torznab };

namespace provider_kind {
// "rss" or "torznab".
QString name(ProviderKind kind);
// The kind whose name equals the text exactly; anything else is rss.
ProviderKind parse(QStringView text);
} // namespace provider_kind

// One configured provider. Stored under keys named after the fields, in
// this order.
struct TorrentProvider {
    QString id;
    QString name;
    ProviderKind kind = ProviderKind::rss;
    QString url;
    QString apiKey; // kept in the credential store by the settings store
    QString categories; // Torznab categories as typed, e.g. "2000,5000"
    bool enabled = true; // monitored on its schedule
    bool followed = true; // feeds the aggregated view, search and rules
    std::int64_t intervalMinutes = 15; // 0 or less schedules every 15

    // Wrong types count as absent and take the defaults above.
    static TorrentProvider fromJson(const Json& map);
    Json toJson() const;
    TorrentProvider copyWith(std::optional<bool> enabled = std::nullopt, std::optional<bool> followed = std::nullopt) const;

    bool operator==(const TorrentProvider&) const = default;
};

// The outcome of one fetch of a provider.
// Stored as {"t": ms, "ok", "ms", "n", "seed": real, "new"?: ms, "err"?,
// "search"?: true}.
struct ProviderCheck {
    QDateTime time;
    bool ok = false;
    std::int64_t ms = 0; // elapsed time of the fetch, failed or not
    std::int64_t count = 0; // items produced
    double seeds = 0.0; // mean seeders over items whose seeders are known
    std::optional<QDateTime> newest; // latest publication date among the items
    std::optional<QString> error;
    // Made by a search rather than a refresh of the feed; it counts for the
    // health but does not stand in for the scheduled refresh.
    bool search = false;

    static ProviderCheck fromJson(const Json& map);
    Json toJson() const;

    bool operator==(const ProviderCheck&) const = default;
};

enum class HealthStatus { unknown, online, degraded, offline };

// Figures derived from one provider's checks, oldest first. Holds a copy
// of the list and nothing else.
class ProviderHealth {
public:
    explicit ProviderHealth(QList<ProviderCheck> checks = {});

    const QList<ProviderCheck>& checks() const { return checks_; }

    std::optional<ProviderCheck> last() const;
    std::optional<ProviderCheck> lastOk() const;
    double uptime() const;
    std::int64_t avgLatencyMs() const;
    double avgSeeders() const;

    // 0-100 from uptime, latency, seeders and freshness of the newest item,
    // the freshness measured against the current time.
    int score() const;
    // The same with the time of reckoning given, for repeatable results.
    int scoreAt(const QDateTime& now) const;
    HealthStatus status() const;

private:
    QList<ProviderCheck> checks_;
};

// One entry of a feed or a search result.
struct FeedItem {
    QString providerId;
    QString providerName; // the provider's name at parse time
    QString title; // never empty
    QString link; // the .torrent download, or a page leading to it
    QString magnet;
    QString infoHash; // lower case, 40 hex or 32 base32 digits; empty if unknown
    std::int64_t size = 0; // bytes; 0 when unknown
    int seeders = -1; // -1 when unknown
    int leechers = -1; // -1 when unknown
    std::optional<QDateTime> published;
    QString category;
    QString detailsUrl;
    QSet<QString> alsoOn; // names of other providers listing the same torrent

    // The magnet when there is one, else the link.
    QString downloadUri() const;
    // Identity across providers and runs: "h:<info-hash>" or "t:<title words>".
    QString key() const;

    bool operator==(const FeedItem&) const = default;
};

// A rule that picks new feed items for automatic download. Stored under
// keys named after the fields, in this order; the last two are optional
// extras that older files lack.
struct FollowRule {
    QString id;
    QString name;
    QString pattern; // words that must all occur, or a regular expression
    bool useRegex = false;
    QString exclude; // comma-separated words that veto a match
    QStringList providerIds; // empty: every provider
    std::int64_t minSeeders = 0; // 0 for none
    std::int64_t maxSizeMB = 0; // MiB; 0 for none
    QString savePath; // empty: the default folder
    QString label;
    bool startPaused = false;
    bool enabled = true;
    // Set when the rule takes only items that appear after it was saved:
    // dated items published before this moment never match. Undated items
    // cannot be judged here; whoever saves the rule records the keys of the
    // undated items present at that moment and skips them.
    std::optional<QDateTime> onlyNewSince;
    // Take at most one item per episode (see episodeKey); the choice is
    // applied by whoever downloads, which remembers the episodes taken.
    bool onePerEpisode = false;

    static FollowRule fromJson(const Json& map);
    Json toJson() const;

    bool matches(const FeedItem& item) const;

    bool operator==(const FollowRule&) const = default;
};

// "show name|s01e02" for titles such as "Show.Name.S01E02.720p" or
// "Show Name 1x02", "show name|2024-03-05" for dated episodes
// ("Show 2024.03.05"); nothing when the title names no episode.
std::optional<QString> episodeKey(QStringView title);

} // namespace hl
