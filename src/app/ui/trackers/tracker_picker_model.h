#pragma once

#include "models/tracker_presets.h"
#include "services/tracker_health.h"
#include "utils/clock.h"

#include <QCoroTask>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace hl {

class SettingsStore;

// Probes one announce URL; the picker's default is TrackerProbe::check
// without a proxy.
using TrackerProbeFn = std::function<QCoro::Task<TrackerHealth>(QString url)>;

struct TrackerTickCount {
    int ticked = 0;
    int total = 0;
};

// The tracker picker's state and operations: the built-in and the user's
// trackers, which of them are ticked, and their last probe results, kept in
// "trackers.json" and "tracker_health.json" of the store's folder.
class TrackerPickerModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kStaleAfterMs = 6LL * 3600 * 1000;
    static constexpr int kFastestCount = 6;

    TrackerPickerModel(SettingsStore& store, TrackerProbeFn probe, Clock clock, QObject* parent = nullptr);

    static TrackerProbeFn defaultProbe();
    void setProbe(TrackerProbeFn probe);
    const Clock& clock() const { return m_clock; }

    // Reads both files, reports the ticks and checks stale trackers.
    QCoro::Task<void> load();
    bool isLoaded() const { return m_loaded; }

    // Built-in then custom entries, one per URL, grouped by category in
    // order of first appearance; within a category responding trackers
    // first (fastest first), then unchecked ones, then dead ones.
    QList<TrackerPreset> all() const;
    QList<QString> categories() const;
    const QList<TrackerPreset>& customEntries() const { return m_custom; }

    // Ticked URLs in the order of the combined list.
    QList<QString> tickedUrls() const;
    bool isTicked(const QString& url) const { return m_ticked.contains(url); }
    TrackerTickCount countFor(const QString& category) const;

    std::optional<TrackerHealth> health(const QString& url) const;
    bool isChecking(const QString& url) const { return m_checking.contains(url); }
    bool isCheckingAny() const { return !m_checking.isEmpty(); }
    bool anyResponding() const;
    // Ticked trackers whose last probe found them not responding.
    int deadTickedCount() const;

    bool isAdding() const { return m_adding; }
    void setAdding(bool open);
    const std::optional<QString>& addError() const { return m_addError; }

    // Probes the given URLs (or all) that have no result, or a result older
    // than six hours, or any when forced; URLs already in flight are skipped.
    void check(bool force = false, std::optional<QList<QString>> only = std::nullopt);
    // Adds (or replaces) the user's tracker and ticks it; false, with the
    // add error set, when the URL is not a tracker address.
    bool add(const QString& category, const QString& name, const QString& url);
    void toggle(const QString& url, bool on);
    void toggleCategory(const QString& category, bool on);
    void remove(const QString& url);
    void untickDead();
    // Ticks only the (up to) `count` fastest responding trackers.
    void selectFastest(int count = kFastestCount);

    static QColor colorFor(const QString& category, const QPalette& palette);
    static QString addErrorText();

signals:
    void changed();
    void tickedChanged(const QList<QString>& urls);

private:
    bool isStale(const TrackerHealth& health) const;
    void report(bool save = true);
    void setTick(const QString& url, bool on);
    QCoro::Task<void> probeOne(QString url, std::shared_ptr<int> remaining);
    QCoro::Task<void> saveHealth();

    SettingsStore& m_store;
    TrackerProbeFn m_probe;
    Clock m_clock;
    QList<TrackerPreset> m_custom;
    QList<QString> m_ticked; // in the order they were ticked
    bool m_loaded = false;
    bool m_adding = false;
    std::optional<QString> m_addError;
    QHash<QString, TrackerHealth> m_health;
    QSet<QString> m_checking;
};

} // namespace hl
