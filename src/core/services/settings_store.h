#pragma once

#include "models/app_settings.h"
#include "services/app_folder.h"
#include "services/atomic_file_writer.h"
#include "services/credential_store.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QSet>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <optional>

namespace hl {

using Json = nlohmann::ordered_json;

struct SchedulerMemory {
    QMap<QString, bool> schedulePaused;
    QList<QString> goalDone; // a set, in insertion order
};

// [seeds, leechers, checked-at in ms since 1970]
using SwarmEntry = std::array<std::int64_t, 3>;

struct TrackerPicks {
    QList<Json> custom;
    QList<QString> selected;
};

// Providers and follow rules as stored objects (decoded by their owner);
// each provider's "apiKey" lives in the credential store, not in the file.
struct ProviderList {
    QList<Json> providers;
    QList<Json> rules;
};

struct SettingsStoreOptions {
    // The app's folder; empty means the platform's folder for this application.
    QString dir;
    // Sibling folders to migrate from when `dir` has no settings yet; the
    // app's own former names when not given. Kept free of data by default:
    // g++ 12 may destroy an options temporary made inside a co_await twice.
    std::optional<QStringList> formerNames;
    // Where secrets live; a keyring store when not given.
    std::shared_ptr<CredentialStore> credentials;
};

// A "settings.json" that could not be read as it was stored. What could be
// read was used; the file itself was kept beside it.
struct SettingsDamage {
    // The kept copy; empty when it could not be kept.
    QString keptAs;
};

// The app's folder and the small JSON files it keeps there. Reads are
// lenient (missing or damaged files read as empty or default); writes are
// atomic and ordered per file. Nothing here blocks the UI thread.
class SettingsStore {
public:
    static constexpr int kSeenLimit = 5000;

    static QCoro::Task<std::unique_ptr<SettingsStore>> open(SettingsStoreOptions options = {});

    const QString& dir() const { return m_dir; }
    QString engineStateDir() const { return m_dir + QStringLiteral("/engine"); }
    QString tempDir() const { return m_dir + QStringLiteral("/tmp"); }
    CredentialStore& credentials() const { return *m_credentials; }

    // A damaged file is kept aside (see settingsDamage()) and read as far as
    // it can be; it stays in place until the next save replaces it.
    QCoro::Task<AppSettings> loadSettings();
    QCoro::Task<void> saveSettings(AppSettings settings);
    // Set when the last loadSettings() met a damaged file.
    const std::optional<SettingsDamage>& settingsDamage() const { return m_settingsDamage; }

    QCoro::Task<QMap<QString, QString>> loadLabels();
    QCoro::Task<void> saveLabels(QMap<QString, QString> labels);

    QCoro::Task<SchedulerMemory> loadScheduler();
    QCoro::Task<void> saveScheduler(SchedulerMemory memory);

    QCoro::Task<QMap<QString, SwarmEntry>> loadSwarm();
    QCoro::Task<void> saveSwarm(QMap<QString, SwarmEntry> swarm);

    QCoro::Task<QMap<QString, Json>> loadSeedOverrides();
    QCoro::Task<void> saveSeedOverrides(QMap<QString, Json> overrides);

    QCoro::Task<QMap<QString, Json>> loadFileOrders();
    QCoro::Task<void> saveFileOrders(QMap<QString, Json> orders);

    QCoro::Task<QList<QString>> loadSeen();
    QCoro::Task<void> saveSeen(QList<QString> seen);

    QCoro::Task<QMap<QString, Json>> loadTrackerHealth();
    QCoro::Task<void> saveTrackerHealth(QMap<QString, Json> health);

    // Provider id → its check records, as stored objects.
    QCoro::Task<QMap<QString, QList<Json>>> loadHealth();
    QCoro::Task<void> saveHealth(QMap<QString, QList<Json>> health);

    QCoro::Task<ProviderList> loadProviders();
    QCoro::Task<void> saveProviders(ProviderList list);

    QCoro::Task<TrackerPicks> loadTrackerPicks();
    QCoro::Task<void> saveTrackerPicks(TrackerPicks picks);

    // Whether the last load of this file found it present but unreadable
    // (damaged or of the wrong shape); it then read as empty. Kept for
    // "seen.json", "health.json" and "providers.json".
    bool wasUnreadable(const QString& name) const { return m_unreadable.contains(name); }

    // Whole-file access for the owners of the other files.
    QCoro::Task<std::optional<Json>> readJson(QString name);
    QCoro::Task<void> writeJson(QString name, Json value);

    AtomicFileWriter& writer() { return m_writer; }

private:
    SettingsStore(QString dir, std::shared_ptr<CredentialStore> credentials);
    QCoro::Task<QMap<QString, Json>> loadObjectEntries(QString name);
    // readJson that also notes whether a present file was unreadable or not
    // of the expected type.
    QCoro::Task<std::optional<Json>> readJsonNoting(QString name, Json::value_t expected);
    QCoro::Task<void> storeSecret(QString key, QString secret);

    // Providers whose API key may sit in the credential store, so that the
    // keys of providers no longer listed can be removed.
    QSet<QString> m_providerIdsWithKeys;
    std::optional<SettingsDamage> m_settingsDamage;
    QSet<QString> m_unreadable;

    QString m_dir;
    std::shared_ptr<CredentialStore> m_credentials;
    AtomicFileWriter m_writer;
};

} // namespace hl
