/*
 * Keeps the app's small JSON files in one folder, and keeps the secrets they refer to in a
 * credential store. open prepares the folder on a worker thread before the store exists. Each load
 * reads a whole file through QtConcurrent and keeps only members of the expected kind, dropping
 * the rest. Each save builds an ordered JSON document and hands it to the AtomicFileWriter. Saves
 * that involve secrets store them before writing the file, and loads let a stored secret override
 * the file's value. Across calls the store remembers which files last read as unreadable, whether
 * settings.json was damaged, and which provider ids may have keys.
 */
#include "services/settings_store.h"

#include "services/app_folder.h"
#include "services/keychain_credential_store.h"
#include "services/settings_salvage.h"
#include "utils/json_values.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace hl {

namespace {

// Our own files are small; anything beyond this is not ours to parse.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

// Answers nothing for a missing, unopenable, oversized or unparsable file, and answers any JSON
// value, not only objects. The size is checked twice: once on the size the file reports, and again
// on the bytes read. Reading one byte past the limit catches a file that grew after the first
// check.
std::optional<Json> readJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return std::nullopt;
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return std::nullopt;
    // With exceptions turned off, bad input yields a discarded value instead of throwing.
    Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// The output always ends with a newline.
QByteArray encode(const Json& value)
{
    // Two-space indentation; invalid UTF-8 in text is replaced rather than thrown on.
    return QByteArray::fromStdString(value.dump(2, ' ', false, Json::error_handler_t::replace)) + '\n';
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Appends a member whose key is known to be new. An ordered object looks
// every key up on insertion, which turns thousands of entries quadratic;
// the keys here come from a map, so they are distinct already.
void appendMember(Json& object, const QString& key, Json value)
{
    // The cast reaches the vector under the ordered map, so emplace_back skips the search for an
    // existing key. Callers must pass a key not yet in the object, or the document will hold two
    // members of that name.
    auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    members.emplace_back(utf8(key), std::move(value));
}

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

SettingsStore::SettingsStore(QString dir, std::shared_ptr<CredentialStore> credentials)
    : m_dir(std::move(dir)), m_credentials(std::move(credentials))
{
}

// An empty dir falls back to the platform location. The path is made absolute, so later
// concatenated paths do not depend on the working directory. Migration, folder creation and
// removal of stale temporaries all finish before the store is built. A missing credentials option
// becomes a keychain store.
QCoro::Task<std::unique_ptr<SettingsStore>> SettingsStore::open(SettingsStoreOptions options)
{
    QString dir = options.dir.isEmpty() ? app_folder::standardLocation() : options.dir;
    dir = QDir(dir).absolutePath();
    const QStringList former = options.formerNames.value_or(app_folder::formerNames());
    // Captures copies of dir and former because the lambda runs on a worker thread.
    auto prepare = [dir, former] {
        app_folder::migrateFromFormer(dir, former);
        QDir().mkpath(dir);
        app_folder::removeStaleTemporaries(dir);
    };
    QFuture<void> prepared = QtConcurrent::run(std::move(prepare));
    co_await prepared;
    auto credentials = options.credentials ? options.credentials : std::make_shared<KeychainCredentialStore>();
    // The constructor is private, so std::make_unique cannot reach it; the store is made with new
    // instead.
    co_return std::unique_ptr<SettingsStore>(new SettingsStore(dir, std::move(credentials)));
}

// Missing, unreadable or oversized files all read as nothing; the name is appended to the folder
// with a '/'.
QCoro::Task<std::optional<Json>> SettingsStore::readJson(QString name)
{
    const QString path = m_dir + QLatin1Char('/') + name;
    QFuture<std::optional<Json>> read = QtConcurrent::run(readJsonFile, path);
    co_return co_await read;
}

// Each call replaces the previous verdict for that name in m_unreadable. For example, a file
// holding "[]" read with expected object counts as unreadable, while an absent or zero-byte file
// does not.
QCoro::Task<std::optional<Json>> SettingsStore::readJsonNoting(QString name, Json::value_t expected)
{
    const QString path = m_dir + QLatin1Char('/') + name;
    auto readNoting = [path, expected]() -> std::pair<std::optional<Json>, bool> {
        std::optional<Json> value = readJsonFile(path);
        if (value && value->type() == expected)
            return {std::move(value), false};
        // Absent or empty is simply nothing stored yet.
        const QFileInfo info(path);
        // The flag is true only for a present, non-empty file that failed to parse or had another
        // type.
        return {std::nullopt, info.exists() && info.size() > 0};
    };
    QFuture<std::pair<std::optional<Json>, bool>> read = QtConcurrent::run(std::move(readNoting));
    std::pair<std::optional<Json>, bool> result = co_await read;
    if (result.second)
        m_unreadable.insert(name);
    else
        m_unreadable.remove(name);
    co_return std::move(result.first);
}

QCoro::Task<void> SettingsStore::writeJson(QString name, Json value)
{
    // The document is moved into a shared_ptr, so the producer can be copied without copying the
    // JSON. Encoding waits until the writer calls the producer.
    AtomicFileWriter::Producer produce = [value = std::make_shared<const Json>(std::move(value))] { return encode(*value); };
    co_await m_writer.write(m_dir + QLatin1Char('/') + name, std::move(produce));
}

// An empty secret deletes the entry instead of storing an empty string, so clearing a password in
// the settings removes it from the credential store.
QCoro::Task<void> SettingsStore::storeSecret(QString key, QString secret)
{
    if (secret.isEmpty())
        co_await m_credentials->remove(key);
    else
        co_await m_credentials->write(key, secret);
}

// The current time goes to the salvage reader, which uses it to name the kept copy of a damaged
// file.
QCoro::Task<AppSettings> SettingsStore::loadSettings()
{
    const QString path = m_dir + QStringLiteral("/settings.json");
    QFuture<settings_salvage::SettingsFileRead> reading =
        QtConcurrent::run(settings_salvage::readSettingsFile, path, QDateTime::currentDateTime(), kMaxFileBytes);
    const settings_salvage::SettingsFileRead read = co_await reading;
    // Reset before the check, so a clean read clears a report left by an earlier load.
    m_settingsDamage.reset();
    if (read.damaged)
        m_settingsDamage = SettingsDamage{read.keptAs};
    // Secrets are read one key at a time after the file; a key with no stored value leaves the
    // file's value in place.
    AppSettings settings = AppSettings::fromJson(read.map);
    // Secrets in the credential store win over what an older file still holds.
    if (std::optional<QString> pass = co_await m_credentials->read(CredentialStore::proxyPasswordKey()))
        settings.proxyPass = *pass;
    if (std::optional<QString> pass = co_await m_credentials->read(CredentialStore::siteProxyPasswordKey()))
        settings.siteProxyPass = *pass;
    if (std::optional<QString> pass = co_await m_credentials->read(CredentialStore::rpcPasswordKey()))
        settings.rpcPassword = *pass;
    co_return settings;
}

QCoro::Task<void> SettingsStore::saveSettings(AppSettings settings)
{
    // All three secrets are stored, or removed when empty, before settings.json is written.
    co_await storeSecret(CredentialStore::proxyPasswordKey(), settings.proxyPass);
    co_await storeSecret(CredentialStore::siteProxyPasswordKey(), settings.siteProxyPass);
    co_await storeSecret(CredentialStore::rpcPasswordKey(), settings.rpcPassword);
    co_await writeJson(QStringLiteral("settings.json"), settings.toJson());
}

QCoro::Task<QMap<QString, QString>> SettingsStore::loadLabels()
{
    // A non-object file reads as no labels, and members whose value is not a string are skipped.
    const std::optional<Json> stored = co_await readJson(QStringLiteral("labels.json"));
    QMap<QString, QString> labels;
    if (stored && stored->is_object())
        for (const auto& [key, value] : stored->items())
            if (value.is_string())
                labels.insert(fromUtf8(key), fromUtf8(value.get<std::string>()));
    co_return labels;
}

// QMap keys are distinct and sorted, which keeps appendMember's rule and writes labels in key
// order.
QCoro::Task<void> SettingsStore::saveLabels(QMap<QString, QString> labels)
{
    Json out = Json::object();
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        appendMember(out, it.key(), utf8(it.value()));
    co_await writeJson(QStringLiteral("labels.json"), std::move(out));
}

QCoro::Task<SchedulerMemory> SettingsStore::loadScheduler()
{
    const std::optional<Json> stored = co_await readJson(QStringLiteral("scheduler.json"));
    SchedulerMemory memory;
    if (!stored || !stored->is_object())
        co_return memory;
    // A paused entry whose value is not a boolean reads as false rather than being dropped.
    const auto paused = stored->find("schedulePaused");
    if (paused != stored->end() && paused->is_object())
        for (const auto& [key, value] : paused->items())
            memory.schedulePaused.insert(fromUtf8(key), value.is_boolean() && value.get<bool>());
    const auto done = stored->find("goalDone");
    if (done != stored->end() && done->is_array()) {
        // Duplicates keep their first position, so ["a","b","a"] reads as ["a","b"].
        QSet<QString> seen;
        for (const Json& item : *done) {
            if (!item.is_string())
                continue;
            const QString hash = fromUtf8(item.get<std::string>());
            if (!seen.contains(hash)) {
                seen.insert(hash);
                memory.goalDone.append(hash);
            }
        }
    }
    co_return memory;
}

QCoro::Task<void> SettingsStore::saveScheduler(SchedulerMemory memory)
{
    Json paused = Json::object();
    for (auto it = memory.schedulePaused.cbegin(); it != memory.schedulePaused.cend(); ++it)
        appendMember(paused, it.key(), it.value());
    // goalDone is written in the given order, without removing duplicates.
    Json done = Json::array();
    for (const QString& hash : memory.goalDone)
        done.push_back(utf8(hash));
    Json out = Json::object();
    out["schedulePaused"] = std::move(paused);
    out["goalDone"] = std::move(done);
    co_await writeJson(QStringLiteral("scheduler.json"), std::move(out));
}

// Only arrays of exactly three elements are kept. Any element json_values::integer answers nothing
// for becomes 0.
QCoro::Task<QMap<QString, SwarmEntry>> SettingsStore::loadSwarm()
{
    const std::optional<Json> stored = co_await readJson(QStringLiteral("swarm.json"));
    QMap<QString, SwarmEntry> swarm;
    if (!stored || !stored->is_object())
        co_return swarm;
    for (const auto& [key, value] : stored->items()) {
        if (!value.is_array() || value.size() != 3)
            continue;
        SwarmEntry entry{};
        for (std::size_t i = 0; i < 3; ++i)
            entry[i] = json_values::integer(value[i]).value_or(0);
        swarm.insert(fromUtf8(key), entry);
    }
    co_return swarm;
}

QCoro::Task<void> SettingsStore::saveSwarm(QMap<QString, SwarmEntry> swarm)
{
    // Thousands of entries: the document is built on the writer's thread.
    AtomicFileWriter::Producer produce = [swarm = std::move(swarm)] {
        Json out = Json::object();
        for (auto it = swarm.cbegin(); it != swarm.cend(); ++it)
            appendMember(out, it.key(), Json::array({it.value()[0], it.value()[1], it.value()[2]}));
        return encode(out);
    };
    co_await m_writer.write(m_dir + QStringLiteral("/swarm.json"), std::move(produce));
}

// Shared by seed overrides, file orders and tracker health: only members whose value is an object
// are kept.
QCoro::Task<QMap<QString, Json>> SettingsStore::loadObjectEntries(QString name)
{
    const std::optional<Json> stored = co_await readJson(name);
    QMap<QString, Json> entries;
    if (stored && stored->is_object())
        for (const auto& [key, value] : stored->items())
            if (value.is_object())
                entries.insert(fromUtf8(key), value);
    co_return entries;
}

namespace {
// Keys come from a QMap, so they are distinct, which is what appendMember requires.
Json objectOf(const QMap<QString, Json>& entries)
{
    Json out = Json::object();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        appendMember(out, it.key(), it.value());
    return out;
}
} // namespace

QCoro::Task<QMap<QString, Json>> SettingsStore::loadSeedOverrides()
{
    co_return co_await loadObjectEntries(QStringLiteral("seed_overrides.json"));
}

QCoro::Task<void> SettingsStore::saveSeedOverrides(QMap<QString, Json> overrides)
{
    co_await writeJson(QStringLiteral("seed_overrides.json"), objectOf(overrides));
}

QCoro::Task<QMap<QString, Json>> SettingsStore::loadFileOrders()
{
    co_return co_await loadObjectEntries(QStringLiteral("file_order.json"));
}

QCoro::Task<void> SettingsStore::saveFileOrders(QMap<QString, Json> orders)
{
    co_await writeJson(QStringLiteral("file_order.json"), objectOf(orders));
}

QCoro::Task<QMap<QString, Json>> SettingsStore::loadTrackerHealth()
{
    co_return co_await loadObjectEntries(QStringLiteral("tracker_health.json"));
}

QCoro::Task<void> SettingsStore::saveTrackerHealth(QMap<QString, Json> health)
{
    co_await writeJson(QStringLiteral("tracker_health.json"), objectOf(health));
}

QCoro::Task<QList<QString>> SettingsStore::loadSeen()
{
    const std::optional<Json> stored = co_await readJsonNoting(QStringLiteral("seen.json"), Json::value_t::array);
    QList<QString> seen;
    if (!stored || !stored->is_array())
        co_return seen;
    // The first occurrence of each key is kept in place, and later repeats and non-strings are
    // skipped.
    QSet<QString> unique;
    for (const Json& item : *stored) {
        if (!item.is_string())
            continue;
        const QString key = fromUtf8(item.get<std::string>());
        if (!unique.contains(key)) {
            unique.insert(key);
            seen.append(key);
        }
    }
    co_return seen;
}

QCoro::Task<void> SettingsStore::saveSeen(QList<QString> seen)
{
    // Only the newest keys are kept.
    const qsizetype first = std::max<qsizetype>(0, seen.size() - kSeenLimit);
    Json out = Json::array();
    for (qsizetype i = first; i < seen.size(); ++i)
        out.push_back(utf8(seen[i]));
    co_await writeJson(QStringLiteral("seen.json"), std::move(out));
}

QCoro::Task<QMap<QString, QList<Json>>> SettingsStore::loadHealth()
{
    const std::optional<Json> stored = co_await readJsonNoting(QStringLiteral("health.json"), Json::value_t::object);
    QMap<QString, QList<Json>> health;
    if (!stored || !stored->is_object())
        co_return health;
    // Members that are not arrays are skipped. A provider whose array holds no objects still gets
    // an empty list.
    for (const auto& [key, value] : stored->items()) {
        if (!value.is_array())
            continue;
        QList<Json> checks;
        for (const Json& item : value)
            if (item.is_object())
                checks.append(item);
        health.insert(fromUtf8(key), std::move(checks));
    }
    co_return health;
}

QCoro::Task<void> SettingsStore::saveHealth(QMap<QString, QList<Json>> health)
{
    Json out = Json::object();
    for (auto it = health.cbegin(); it != health.cend(); ++it) {
        Json checks = Json::array();
        for (const Json& check : it.value())
            checks.push_back(check);
        appendMember(out, it.key(), std::move(checks));
    }
    co_await writeJson(QStringLiteral("health.json"), std::move(out));
}

namespace {

// Answers an empty string when "id" is missing or not a string.
QString providerId(const Json& provider)
{
    const auto id = provider.find("id");
    return id != provider.end() && id->is_string() ? QString::fromStdString(id->get<std::string>()) : QString();
}

// Answers the object elements of the array under key; anything else, including a missing key,
// gives an empty list.
QList<Json> objectElements(const Json& container, const char* key)
{
    QList<Json> out;
    const auto list = container.find(key);
    if (list != container.end() && list->is_array())
        for (const Json& item : *list)
            if (item.is_object())
                out.append(item);
    return out;
}

} // namespace

// Every provider with a non-empty id joins m_providerIdsWithKeys even when no key is found. This
// lets a later save remove the keys of providers that have since been dropped. Credentials are
// read one provider at a time, and a stored key overwrites any "apiKey" the file holds.
QCoro::Task<ProviderList> SettingsStore::loadProviders()
{
    const std::optional<Json> stored = co_await readJsonNoting(QStringLiteral("providers.json"), Json::value_t::object);
    ProviderList list;
    if (!stored || !stored->is_object())
        co_return list;
    list.providers = objectElements(*stored, "providers");
    list.rules = objectElements(*stored, "rules");
    for (Json& provider : list.providers) {
        const QString id = providerId(provider);
        if (id.isEmpty())
            continue;
        m_providerIdsWithKeys.insert(id);
        // The credential store wins over a key an older file still holds.
        if (std::optional<QString> key = co_await m_credentials->read(CredentialStore::providerApiKeyKey(id)))
            provider["apiKey"] = utf8(*key);
    }
    co_return list;
}

QCoro::Task<void> SettingsStore::saveProviders(ProviderList list)
{
    QSet<QString> listed;
    Json providers = Json::array();
    for (const Json& provider : list.providers) {
        // "apiKey" is removed from the copy before it goes into the file. A provider without an id
        // therefore has its key neither written to the file nor stored.
        Json stored = provider;
        QString key;
        const auto apiKey = stored.find("apiKey");
        if (apiKey != stored.end()) {
            if (apiKey->is_string())
                key = QString::fromStdString(apiKey->get<std::string>());
            stored.erase("apiKey");
        }
        const QString id = providerId(provider);
        if (!id.isEmpty()) {
            listed.insert(id);
            // A missing, non-string or empty key reaches storeSecret as an empty string, which
            // removes the stored key.
            co_await storeSecret(CredentialStore::providerApiKeyKey(id), key);
        }
        providers.push_back(std::move(stored));
    }
    // For example, known ids {a,b} and listed ids {b,c}: a's key is removed, and the set becomes
    // {b,c}.
    for (const QString& id : std::as_const(m_providerIdsWithKeys))
        if (!listed.contains(id))
            co_await m_credentials->remove(CredentialStore::providerApiKeyKey(id));
    m_providerIdsWithKeys = listed;

    Json rules = Json::array();
    for (const Json& rule : list.rules)
        rules.push_back(rule);
    Json out = Json::object();
    out["providers"] = std::move(providers);
    out["rules"] = std::move(rules);
    co_await writeJson(QStringLiteral("providers.json"), std::move(out));
}

// A non-object file gives empty picks. "custom" keeps only object elements and "selected" keeps
// only string elements.
QCoro::Task<TrackerPicks> SettingsStore::loadTrackerPicks()
{
    const std::optional<Json> stored = co_await readJson(QStringLiteral("trackers.json"));
    TrackerPicks picks;
    if (!stored || !stored->is_object())
        co_return picks;
    const auto custom = stored->find("custom");
    if (custom != stored->end() && custom->is_array())
        for (const Json& item : *custom)
            if (item.is_object())
                picks.custom.append(item);
    const auto selected = stored->find("selected");
    if (selected != stored->end() && selected->is_array())
        for (const Json& item : *selected)
            if (item.is_string())
                picks.selected.append(fromUtf8(item.get<std::string>()));
    co_return picks;
}

QCoro::Task<void> SettingsStore::saveTrackerPicks(TrackerPicks picks)
{
    Json custom = Json::array();
    for (const Json& item : picks.custom)
        custom.push_back(item);
    Json selected = Json::array();
    for (const QString& url : picks.selected)
        selected.push_back(utf8(url));
    Json out = Json::object();
    out["custom"] = std::move(custom);
    out["selected"] = std::move(selected);
    co_await writeJson(QStringLiteral("trackers.json"), std::move(out));
}

} // namespace hl
