/*
 * Holds the tracker picker's state: the user's custom trackers, the ticked URLs, the last probe
 * result for each URL and the set of URLs being probed. The displayed list is recomputed from the
 * built-in and custom trackers on every all() call. load has to run first: it reads the saved
 * picks and health through the SettingsStore, then probes any tracker that is missing a result or
 * stale. Each user action changes state, emits changed for the view, and calls report, which emits
 * tickedChanged and, when asked to save, writes the picks without waiting. Probes run as separate
 * coroutines, and each batch saves health once its last probe finishes.
 */
#include "app/ui/trackers/tracker_picker_model.h"

#include "app/ui/theme.h"
#include "services/settings_store.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace hl {

namespace {

const QString kGeneral = QStringLiteral("General");
const QString kAnime = QStringLiteral("Anime");
const QString kCustom = QStringLiteral("Custom");

// 0 responding, 1 unknown, 2 not responding.
int rank(const std::optional<TrackerHealth>& health)
{
    // A missing result, or one whose ok is unset, ranks as unknown, between responding and failed.
    if (!health || !health->ok)
        return 1;
    return *health->ok ? 0 : 2;
}

// picks is taken by value, so the coroutine frame owns it while the write is pending and callers
// do not have to await it.
QCoro::Task<void> savePicksQuietly(SettingsStore& store, TrackerPicks picks)
{
    try {
        co_await store.saveTrackerPicks(std::move(picks));
    } catch (...) {
        // Tick changes never wait for the file; a failed write shows nothing.
    }
}

} // namespace

TrackerPickerModel::TrackerPickerModel(SettingsStore& store, TrackerProbeFn probe, Clock clock, QObject* parent)
    : QObject(parent), m_store(store), m_probe(probe ? std::move(probe) : defaultProbe()),
      m_clock(clock ? std::move(clock) : systemClock())
{
}

TrackerProbeFn TrackerPickerModel::defaultProbe()
{
    return [](QString url) { return TrackerProbe::check(std::move(url)); };
}

void TrackerPickerModel::setProbe(TrackerProbeFn probe)
{
    m_probe = probe ? std::move(probe) : defaultProbe();
}

QString TrackerPickerModel::addErrorText()
{
    return QStringLiteral("Enter an announce URL, e.g. udp://tracker.example.org:1337/announce");
}

// ---------------------------------------------------------------- loading

QCoro::Task<void> TrackerPickerModel::load()
{
    // The model may be deleted while a read is awaited; the guard then reads null.
    QPointer<TrackerPickerModel> guard(this);
    TrackerPicks picks;
    QMap<QString, Json> storedHealth;
    // Both reads share one try. If the picks read throws, health is never read; if the health read
    // throws, the picks already read are kept.
    try {
        picks = co_await m_store.loadTrackerPicks();
        storedHealth = co_await m_store.loadTrackerHealth();
    } catch (...) {
        // Unreadable files read as empty.
    }
    if (!guard)
        co_return;

    for (auto it = storedHealth.cbegin(); it != storedHealth.cend(); ++it)
        m_health.insert(it.key(), TrackerHealth::fromJson(it.value()));
    // Saved custom entries whose trimmed URL no longer validates are dropped.
    for (const Json& item : picks.custom) {
        const TrackerPreset preset = TrackerPreset::fromJson(item);
        if (TrackerPreset::isValidUrl(preset.url.trimmed()))
            m_custom.append(preset);
    }
    QSet<QString> listed;
    for (const TrackerPreset& entry : all())
        listed.insert(entry.url);
    // Saved ticks are kept only for URLs still in the list. They are deduplicated, and their saved
    // order is kept.
    m_ticked.clear();
    for (const QString& url : picks.selected)
        if (listed.contains(url) && !m_ticked.contains(url))
            m_ticked.append(url);
    m_loaded = true;
    emit changed();
    // report(false) announces the loaded ticks without writing back the file that was just read.
    // check() then probes trackers that are missing a result or stale.
    report(false);
    check();
}

// ---------------------------------------------------------------- the list

QList<TrackerPreset> TrackerPickerModel::all() const
{
    QList<TrackerPreset> entries;
    QSet<QString> seen;
    // The first entry with a given URL wins, and built-ins are taken first, so a custom entry with
    // a built-in's URL is hidden.
    auto take = [&](const TrackerPreset& entry) {
        if (seen.contains(entry.url))
            return;
        seen.insert(entry.url);
        entries.append(entry);
    };
    for (const TrackerPreset& entry : builtInTrackers())
        take(entry);
    for (const TrackerPreset& entry : m_custom)
        take(entry);

    // Categories keep the order of their first appearance, which makes the built-in categories
    // come before custom-only ones.
    QHash<QString, int> categoryOrder;
    for (const TrackerPreset& entry : entries)
        if (!categoryOrder.contains(entry.category))
            categoryOrder.insert(entry.category, int(categoryOrder.size()));

    struct Key {
        int category;
        int rank;
        std::int64_t ms;
    };
    QList<Key> keys;
    keys.reserve(entries.size());
    for (const TrackerPreset& entry : entries) {
        const std::optional<TrackerHealth> h = health(entry.url);
        const int r = rank(h);
        // Latency is used only for responding entries (rank 0 implies h exists and ok is true).
        // Other entries sort by rank alone.
        keys.append(Key{categoryOrder.value(entry.category), r, r == 0 ? h->ms.value_or(0) : 0});
    }
    QList<int> order(entries.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorting is by category, then responding, unknown, failed, then fastest first. For example, A
    // at 80 ms, B unknown and C at 30 ms in one category come out as C, A, B. The stable sort
    // keeps the original order on ties.
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
        const Key& x = keys.at(a);
        const Key& y = keys.at(b);
        if (x.category != y.category)
            return x.category < y.category;
        if (x.rank != y.rank)
            return x.rank < y.rank;
        return x.ms < y.ms;
    });
    QList<TrackerPreset> sorted;
    sorted.reserve(entries.size());
    for (const int i : order)
        sorted.append(entries.at(i));
    return sorted;
}

QList<QString> TrackerPickerModel::categories() const
{
    QList<QString> out;
    for (const TrackerPreset& entry : all())
        if (!out.contains(entry.category))
            out.append(entry.category);
    return out;
}

// URLs come back in list order, not in the order they were ticked.
QList<QString> TrackerPickerModel::tickedUrls() const
{
    QList<QString> urls;
    for (const TrackerPreset& entry : all())
        if (m_ticked.contains(entry.url))
            urls.append(entry.url);
    return urls;
}

TrackerTickCount TrackerPickerModel::countFor(const QString& category) const
{
    TrackerTickCount count;
    for (const TrackerPreset& entry : all()) {
        if (entry.category != category)
            continue;
        ++count.total;
        if (m_ticked.contains(entry.url))
            ++count.ticked;
    }
    return count;
}

std::optional<TrackerHealth> TrackerPickerModel::health(const QString& url) const
{
    const auto it = m_health.constFind(url);
    if (it == m_health.cend())
        return std::nullopt;
    return *it;
}

bool TrackerPickerModel::anyResponding() const
{
    return std::any_of(m_health.cbegin(), m_health.cend(), [](const TrackerHealth& h) { return h.ok == true; });
}

int TrackerPickerModel::deadTickedCount() const
{
    int n = 0;
    // Only ticked trackers with a failed result count; ticked but unchecked trackers do not.
    for (const QString& url : m_ticked) {
        const auto it = m_health.constFind(url);
        if (it != m_health.cend() && it->ok == false)
            ++n;
    }
    return n;
}

QColor TrackerPickerModel::colorFor(const QString& category, const QPalette& palette)
{
    // General and Anime have fixed chip colours; every other category shares one tone, chosen by
    // whether the palette is dark.
    if (category == kGeneral)
        return QColor(0x1E, 0x88, 0xE5);
    if (category == kAnime)
        return QColor(0xEC, 0x40, 0x7A);
    // The theme's tertiary tone (the palette has no role for it).
    return isDark(palette) ? QColor(0xD0, 0xBC, 0xFF) : QColor(0x6E, 0x56, 0x96);
}

// ---------------------------------------------------------------- checking

bool TrackerPickerModel::isStale(const TrackerHealth& health) const
{
    // A result without a valid timestamp always counts as stale.
    if (!health.at.isValid())
        return true;
    // A result is stale when it is older than kStaleAfterMs measured against the injected clock.
    return health.at.msecsTo(m_clock()) > kStaleAfterMs;
}

void TrackerPickerModel::check(bool force, std::optional<QList<QString>> only)
{
    QList<QString> candidates;
    // Either only the given URLs are considered, or every listed tracker.
    if (only) {
        candidates = *only;
    } else {
        for (const TrackerPreset& entry : all())
            candidates.append(entry.url);
    }
    QList<QString> due;
    for (const QString& url : candidates) {
        // URLs already being probed, and duplicates in the input, are skipped.
        if (m_checking.contains(url) || due.contains(url))
            continue;
        const auto it = m_health.constFind(url);
        // A URL is due when forced, never checked, or stale.
        if (force || it == m_health.cend() || isStale(*it))
            due.append(url);
    }
    if (due.isEmpty())
        return;
    for (const QString& url : due)
        m_checking.insert(url);
    // One changed signal marks the whole batch as checking before any probe starts.
    emit changed();
    // The batch shares one countdown. With 3 URLs due it starts at 3, and the probe that brings it
    // to 0 saves health and reports.
    auto remaining = std::make_shared<int>(int(due.size()));
    for (const QString& url : due)
        probeOne(url, remaining);
}

QCoro::Task<void> TrackerPickerModel::probeOne(QString url, std::shared_ptr<int> remaining)
{
    QPointer<TrackerPickerModel> guard(this);
    // Kept in this frame: the probe may be a coroutine lambda whose captures
    // must outlive its run even when setProbe replaces it meanwhile.
    const TrackerProbeFn probe = m_probe;
    const Clock clock = m_clock;
    TrackerHealth result;
    try {
        result = co_await probe(url);
    } catch (const std::exception& e) {
        result.ok = false;
        result.error = QString::fromUtf8(e.what());
        result.at = clock();
    } catch (...) {
        result.ok = false;
        result.error = QStringLiteral("no answer");
        result.at = clock();
    }
    if (!guard)
        co_return;
    m_health.insert(url, result);
    m_checking.remove(url);
    emit changed();
    // Probes that are not the last of their batch stop here, after updating their own row.
    if (--*remaining > 0)
        co_return;
    co_await saveHealth();
    if (!guard)
        co_return;
    // Only the last probe of a batch reaches this point, after health has been written: it
    // re-announces the ticks without saving picks.
    report(false);
}

QCoro::Task<void> TrackerPickerModel::saveHealth()
{
    QMap<QString, Json> stored;
    // Only listed URLs are written, so results for removed custom trackers drop out of the file.
    for (const TrackerPreset& entry : all()) {
        const auto it = m_health.constFind(entry.url);
        if (it != m_health.cend())
            stored.insert(entry.url, it->toJson());
    }
    try {
        co_await m_store.saveTrackerHealth(std::move(stored));
    } catch (...) {
        // The previous file stays; the next check writes again.
    }
}

// ---------------------------------------------------------------- changes

void TrackerPickerModel::report(bool save)
{
    emit tickedChanged(tickedUrls());
    if (!save)
        return;
    TrackerPicks picks;
    for (const TrackerPreset& entry : m_custom)
        picks.custom.append(entry.toJson());
    // The saved ticks keep tick order and are filtered against the list again on the next load.
    picks.selected = m_ticked;
    savePicksQuietly(m_store, std::move(picks));
}

// Adding a tick never duplicates a URL. Callers emit and report afterwards.
void TrackerPickerModel::setTick(const QString& url, bool on)
{
    if (on) {
        if (!m_ticked.contains(url))
            m_ticked.append(url);
    } else {
        m_ticked.removeAll(url);
    }
}

void TrackerPickerModel::setAdding(bool open)
{
    // Nothing changes if the row is already in the requested state, unless a close also has an
    // error to clear.
    if (m_adding == open && (open || !m_addError))
        return;
    m_adding = open;
    if (!open)
        m_addError.reset();
    emit changed();
}

bool TrackerPickerModel::add(const QString& category, const QString& name, const QString& url)
{
    const QString address = url.trimmed();
    if (!TrackerPreset::isValidUrl(address)) {
        m_addError = addErrorText();
        emit changed();
        return false;
    }
    // A blank category falls back to "Custom".
    const QString group = category.trimmed().isEmpty() ? kCustom : category.trimmed();
    // Re-adding an existing custom URL replaces the entry, so its name and category can be changed
    // this way.
    m_custom.removeIf([&address](const TrackerPreset& entry) { return entry.url == address; });
    m_custom.append(TrackerPreset{group, name.trimmed(), address, true});
    setTick(address, true);
    // The old result is forgotten, so the non-forced check below sees no health and probes the URL
    // anew.
    m_health.remove(address);
    m_addError.reset();
    m_adding = false;
    emit changed();
    report();
    check(false, QList<QString>{address});
    return true;
}

void TrackerPickerModel::toggle(const QString& url, bool on)
{
    setTick(url, on);
    emit changed();
    report();
}

void TrackerPickerModel::toggleCategory(const QString& category, bool on)
{
    for (const TrackerPreset& entry : all())
        if (entry.category == category)
            setTick(entry.url, on);
    emit changed();
    report();
}

void TrackerPickerModel::remove(const QString& url)
{
    // The health entry stays in memory, but saveHealth no longer writes it because the URL is no
    // longer listed.
    m_custom.removeIf([&url](const TrackerPreset& entry) { return entry.url == url; });
    setTick(url, false);
    emit changed();
    report();
}

void TrackerPickerModel::untickDead()
{
    // Every tracker with a failed result is unticked; trackers with no result keep their ticks.
    for (auto it = m_health.cbegin(); it != m_health.cend(); ++it)
        if (it->ok == false)
            setTick(it.key(), false);
    emit changed();
    report();
}

void TrackerPickerModel::selectFastest(int count)
{
    QList<TrackerPreset> responding;
    for (const TrackerPreset& entry : all()) {
        const auto it = m_health.constFind(entry.url);
        if (it != m_health.cend() && it->ok == true)
            responding.append(entry);
    }
    // Missing latency counts as 0 ms, and ties keep list order. With latencies of 120, 40, 90, 40
    // and 300 ms and a count of 3, the picks are 40, 40 and 90.
    std::stable_sort(responding.begin(), responding.end(), [this](const TrackerPreset& a, const TrackerPreset& b) {
        return m_health.value(a.url).ms.value_or(0) < m_health.value(b.url).ms.value_or(0);
    });
    // The current ticks are replaced, not extended. If no tracker responds, nothing stays ticked.
    m_ticked.clear();
    for (int i = 0; i < responding.size() && i < count; ++i)
        m_ticked.append(responding.at(i).url);
    emit changed();
    report();
}

} // namespace hl
