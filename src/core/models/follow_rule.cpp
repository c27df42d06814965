/*
 * Reads, writes and evaluates follow rules, which pick feed items for automatic download. matches
 * checks an item against the enabled switch, the pattern, the provider list, the date, the title,
 * the exclusions, the seeders and the size, in that order, and stops at the first failure. A title
 * matches either a case-insensitive regular expression kept in a per-thread cache, or a pattern
 * whose white-space separated words must each appear somewhere in the title.
 */
#include "models/provider_models.h"

#include "models/provider_json_fields.h"

#include <QHash>
#include <QRegularExpression>

#include <limits>
#include <utility>

namespace hl {

namespace {

// Split at runs of Unicode white space (the no-break space included).
QStringList words(const QString& text)
{
    QStringList out;
    QString current;
    for (const QChar c : text) {
        if (c.isSpace()) {
            // std::exchange appends the word and leaves current empty in a single step.
            if (!current.isEmpty())
                out.append(std::exchange(current, QString()));
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        out.append(current);
    return out;
}

// Rules are matched against every item of every refresh and on each
// keystroke of the preview: compile each pattern once.
const QRegularExpression& compiled(const QString& pattern)
{
    // thread_local gives each thread its own cache, so no lock is needed. At 256 patterns the
    // cache is emptied whole instead of evicting a single entry.
    thread_local QHash<QString, QRegularExpression> cache;
    auto found = cache.constFind(pattern);
    if (found != cache.constEnd())
        return *found;
    if (cache.size() >= 256)
        cache.clear();
    QRegularExpression regex(pattern, QRegularExpression::CaseInsensitiveOption);
    regex.optimize();
    return *cache.insert(pattern, std::move(regex));
}

bool titleMatches(const FollowRule& rule, const QString& title)
{
    if (rule.useRegex) {
        const QRegularExpression& regex = compiled(rule.pattern);
        // An invalid expression matches nothing rather than everything.
        return regex.isValid() && regex.match(title).hasMatch();
    }
    const QString lowerTitle = title.toLower();
    // Words match as substrings, in any order: "show 1080p" matches "My.Show.S01.1080p" but not
    // "Show 720p", and "show" also matches "showcase".
    const QStringList required = words(rule.pattern.toLower());
    for (const QString& word : required) {
        if (!lowerTitle.contains(word))
            return false;
    }
    return true;
}

bool excluded(const QString& exclude, const QString& title)
{
    const QString lowerTitle = title.toLower();
    // The exclusions are comma-separated and trimmed; blank pieces are ignored, so "a,,b" or a
    // trailing comma excludes nothing extra.
    const QStringList pieces = exclude.toLower().split(QLatin1Char(','));
    for (const QString& piece : pieces) {
        const QString word = piece.trimmed();
        if (!word.isEmpty() && lowerTitle.contains(word))
            return true;
    }
    return false;
}

} // namespace

FollowRule FollowRule::fromJson(const Json& map)
{
    using namespace provider_json;
    FollowRule r;
    // Each field keeps its default when the reader gives no value for its key.
    r.id = text(map, "id").value_or(r.id);
    r.name = text(map, "name").value_or(r.name);
    r.pattern = text(map, "pattern").value_or(r.pattern);
    r.useRegex = flag(map, "useRegex").value_or(r.useRegex);
    r.exclude = text(map, "exclude").value_or(r.exclude);
    if (const auto* ids = member(map, "providerIds"); ids && ids->is_array()) {
        for (const auto& element : *ids) {
            // Provider ids that are not strings are skipped.
            if (element.is_string())
                r.providerIds.append(QString::fromStdString(element.get<std::string>()));
        }
    }
    r.minSeeders = integer(map, "minSeeders").value_or(r.minSeeders);
    r.maxSizeMB = integer(map, "maxSizeMB").value_or(r.maxSizeMB);
    r.savePath = text(map, "savePath").value_or(r.savePath);
    r.label = text(map, "label").value_or(r.label);
    r.startPaused = flag(map, "startPaused").value_or(r.startPaused);
    r.enabled = flag(map, "enabled").value_or(r.enabled);
    r.onlyNewSince = provider_json::time(map, "onlyNewSince");
    r.onePerEpisode = flag(map, "onePerEpisode").value_or(r.onePerEpisode);
    return r;
}

Json FollowRule::toJson() const
{
    using namespace provider_json;
    Json out = Json::object();
    out["id"] = utf8(id);
    out["name"] = utf8(name);
    out["pattern"] = utf8(pattern);
    out["useRegex"] = useRegex;
    out["exclude"] = utf8(exclude);
    Json ids = Json::array();
    for (const QString& providerId : providerIds)
        ids.push_back(utf8(providerId));
    out["providerIds"] = std::move(ids);
    out["minSeeders"] = minSeeders;
    out["maxSizeMB"] = maxSizeMB;
    out["savePath"] = utf8(savePath);
    out["label"] = utf8(label);
    out["startPaused"] = startPaused;
    out["enabled"] = enabled;
    // The extras are written only when set, so a plain rule keeps the
    // twelve keys older versions wrote.
    if (onlyNewSince)
        out["onlyNewSince"] = millis(*onlyNewSince);
    if (onePerEpisode)
        out["onePerEpisode"] = true;
    return out;
}

bool FollowRule::matches(const FeedItem& item) const
{
    if (!enabled)
        return false;
    // A blank pattern matches nothing, so a half-typed rule cannot download every item.
    if (pattern.trimmed().isEmpty())
        return false;
    // An empty provider list accepts any provider.
    if (!providerIds.isEmpty() && !providerIds.contains(item.providerId))
        return false;
    // Items without a publish time pass the date check.
    if (onlyNewSince && item.published && *item.published < *onlyNewSince)
        return false;
    if (!titleMatches(*this, item.title))
        return false;
    if (excluded(exclude, item.title))
        return false;
    // A negative seeder count is taken as unknown and passes; a minSeeders of 0 or less turns the
    // check off.
    if (minSeeders > 0 && item.seeders >= 0 && item.seeders < minSeeders)
        return false;
    // A maxSizeMB below 1 means there is no size limit.
    if (maxSizeMB < 1)
        return true;
    // Example: a maxSizeMB of 700 allows items of up to 734003200 bytes.
    constexpr std::int64_t bytesPerMB = 1048576;
    // Limits beyond any real size would overflow the product.
    if (maxSizeMB > std::numeric_limits<std::int64_t>::max() / bytesPerMB)
        return true;
    // Items of unknown size, below 1, pass.
    return item.size < 1 || item.size <= maxSizeMB * bytesPerMB;
}

} // namespace hl
