/*
 * Exercises the settings store against real files in a temporary folder. Opening creates the app
 * folder, migrates a former folder when the current one lacks settings, and removes stale
 * temporary files. Each load tolerates damaged or wrongly typed JSON by falling back to defaults
 * or dropping bad entries, while saves write two-space-indented JSON and move passwords and
 * provider API keys into a credential store the test can inspect. A damaged settings file is read
 * as far as it goes and copied aside under a timestamped name, and that damage is reported only
 * once loadSettings has run.
 */
#include "services/settings_store.h"
#include "support/coro.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;

namespace {

// Creates missing parent folders first, so tests can place files in folders that do not exist yet,
// such as a former folder or its engine subfolder.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Returns an empty array when the file cannot be opened, so a missing file reads like an empty
// one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets its own temporary root, removed with the fixture; the app folder and any former
// folder the test creates both sit inside it.
struct StoreFixture : ::testing::Test {
    QTemporaryDir root;
    // Shared by every store the fixture opens, so a key saved through one store stays visible to
    // the test and to later opens.
    std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();

    QString appDir() const { return root.filePath(QStringLiteral("Harborline")); }

    // Always sets formerNames, even to an empty list, so these opens differ from the one test that
    // leaves the option unset to get the default names. test::await runs the asynchronous open to
    // completion before the store is returned.
    std::unique_ptr<SettingsStore> open(QStringList former = {})
    {
        SettingsStoreOptions options;
        options.dir = appDir();
        options.formerNames = std::move(former);
        options.credentials = credentials;
        return test::await(SettingsStore::open(options));
    }
};

} // namespace

using SettingsStoreTest = StoreFixture;

TEST_F(SettingsStoreTest, NoFilesAnywhereGivesDefaultsAndAnEmptyFolder)
{
    auto store = open({QStringLiteral("harborline")});
    // Opening creates the app folder but writes nothing into it, not even default files.
    EXPECT_TRUE(QFileInfo(appDir()).isDir());
    EXPECT_TRUE(QDir(appDir()).isEmpty());
    EXPECT_EQ(test::await(store->loadSettings()), AppSettings{});
    EXPECT_TRUE(test::await(store->loadLabels()).isEmpty());
    // The engine and temp folders are derived from the app folder path; they are not created on
    // open, since the folder stays empty.
    EXPECT_EQ(store->engineStateDir(), appDir() + QStringLiteral("/engine"));
    EXPECT_EQ(store->tempDir(), appDir() + QStringLiteral("/tmp"));
}

TEST_F(SettingsStoreTest, MigratesTheWholeFormerFolderWhenTheCurrentHasNoSettings)
{
    const QString former = root.filePath(QStringLiteral("harborline"));
    writeFile(former + QStringLiteral("/settings.json"), R"({"listenPort": 7001})");
    writeFile(former + QStringLiteral("/labels.json"), R"({"abc": "Linux"})");
    writeFile(former + QStringLiteral("/engine/state.dat"), "resume");
    // The current folder has no settings.json, so the whole former folder is copied, nested files
    // such as engine/state.dat included, not only the JSON files.
    auto store = open({QStringLiteral("harborline")});
    EXPECT_EQ(test::await(store->loadSettings()).listenPort, 7001);
    EXPECT_EQ(test::await(store->loadLabels()).value(QStringLiteral("abc")), QStringLiteral("Linux"));
    EXPECT_EQ(readFile(appDir() + QStringLiteral("/engine/state.dat")), QByteArray("resume"));
}

TEST_F(SettingsStoreTest, NoMigrationWhenTheCurrentFolderHasSettings)
{
    writeFile(appDir() + QStringLiteral("/settings.json"), R"({"listenPort": 7002})");
    const QString former = root.filePath(QStringLiteral("harborline"));
    writeFile(former + QStringLiteral("/settings.json"), R"({"listenPort": 7001})");
    writeFile(former + QStringLiteral("/labels.json"), R"({"abc": "Linux"})");
    auto store = open({QStringLiteral("harborline")});
    EXPECT_EQ(test::await(store->loadSettings()).listenPort, 7002);
    // The current settings.json blocks migration entirely: the former labels.json is not brought
    // over even though the current folder has none.
    EXPECT_FALSE(QFileInfo::exists(appDir() + QStringLiteral("/labels.json")));
}

TEST_F(SettingsStoreTest, AFormerFolderWithoutSettingsIsNotCopied)
{
    // The former folder has labels but no settings.json, and only settings.json marks a folder as
    // worth migrating.
    writeFile(root.filePath(QStringLiteral("harborline/labels.json")), R"({"abc": "x"})");
    auto store = open({QStringLiteral("harborline")});
    EXPECT_TRUE(test::await(store->loadLabels()).isEmpty());
}

TEST_F(SettingsStoreTest, DamagedFilesReadAsEmptyOrDefault)
{
    // An empty file, cut-off JSON, valid JSON of the wrong top-level type (null, array, string,
    // number) and bytes that are not UTF-8.
    const std::vector<QByteArray> damaged = {"", "{", "{\"listenPort\": 7000", "null", "[1,2]", "\"text\"", "\xff\xfe\x00", "42"};
    for (const QByteArray& content : damaged) {
        SCOPED_TRACE(content.toStdString());
        // The same bytes go into every file the store reads, so each loader is tried against each
        // form of damage.
        for (const char* name : {"settings.json", "labels.json", "scheduler.json", "swarm.json", "seed_overrides.json",
                                 "file_order.json", "seen.json", "tracker_health.json", "trackers.json"})
            writeFile(appDir() + QLatin1Char('/') + QString::fromLatin1(name), content);
        // A fresh store per round, so nothing read in an earlier round carries over.
        auto store = open();
        EXPECT_EQ(test::await(store->loadSettings()), AppSettings{});
        EXPECT_TRUE(test::await(store->loadLabels()).isEmpty());
        const SchedulerMemory scheduler = test::await(store->loadScheduler());
        EXPECT_TRUE(scheduler.schedulePaused.isEmpty());
        EXPECT_TRUE(scheduler.goalDone.isEmpty());
        EXPECT_TRUE(test::await(store->loadSwarm()).isEmpty());
        EXPECT_TRUE(test::await(store->loadSeedOverrides()).isEmpty());
        EXPECT_TRUE(test::await(store->loadFileOrders()).isEmpty());
        EXPECT_TRUE(test::await(store->loadTrackerHealth()).isEmpty());
        const TrackerPicks picks = test::await(store->loadTrackerPicks());
        EXPECT_TRUE(picks.custom.isEmpty());
        EXPECT_TRUE(picks.selected.isEmpty());
    }
}

TEST_F(SettingsStoreTest, LoadsKeepOnlyWellFormedEntries)
{
    // Only string values survive in labels; the number and the null are dropped, not converted.
    writeFile(appDir() + QStringLiteral("/labels.json"), R"({"a": "x", "b": 3, "c": null})");
    writeFile(appDir() + QStringLiteral("/swarm.json"),
              R"({"four": [1,2,3,4], "mixed": ["1", 2.7, 3], "ok": [10, 20, 1700000000000], "short": [1], "obj": {}})");
    writeFile(appDir() + QStringLiteral("/scheduler.json"),
              R"({"schedulePaused": {"h1": true, "h2": "true", "h3": false, "h4": 1}, "goalDone": ["g1", 5, "g2", "g1"]})");
    // A seed override must be an object; the array and string entries are dropped.
    writeFile(appDir() + QStringLiteral("/seed_overrides.json"), R"({"h1": {"mode": 1}, "h2": [1], "h3": "x"})");
    // Seen keys keep strings only, each once, in order: k1 then k2.
    writeFile(appDir() + QStringLiteral("/seen.json"), R"(["k1", 2, "k2", {"k": 1}, "k1"])");
    // custom keeps object entries only, selected keeps strings only.
    writeFile(appDir() + QStringLiteral("/trackers.json"), R"({"custom": [{"url": "udp://a"}, "b", 3], "selected": ["udp://a", 1]})");
    auto store = open();

    const QMap<QString, QString> labels = test::await(store->loadLabels());
    EXPECT_EQ(labels, (QMap<QString, QString>{{QStringLiteral("a"), QStringLiteral("x")}}));

    const QMap<QString, SwarmEntry> swarm = test::await(store->loadSwarm());
    EXPECT_EQ(swarm.size(), 2);
    // The string "1" reads as 0 and 2.7 is cut to 2, while the whole number 3 is taken as it is.
    EXPECT_EQ(swarm.value(QStringLiteral("mixed")), (SwarmEntry{0, 2, 3}));
    EXPECT_EQ(swarm.value(QStringLiteral("ok")), (SwarmEntry{10, 20, 1700000000000}));

    const SchedulerMemory scheduler = test::await(store->loadScheduler());
    EXPECT_EQ(scheduler.schedulePaused.value(QStringLiteral("h1")), true);
    // The default argument true makes the check meaningful: false can only come from a stored
    // value, so "true" as text and 1 are read as false rather than skipped.
    EXPECT_EQ(scheduler.schedulePaused.value(QStringLiteral("h2"), true), false);
    EXPECT_EQ(scheduler.schedulePaused.value(QStringLiteral("h4"), true), false);
    EXPECT_EQ(scheduler.schedulePaused.size(), 4);
    EXPECT_EQ(scheduler.goalDone, (QList<QString>{QStringLiteral("g1"), QStringLiteral("g2")}));

    const QMap<QString, Json> overrides = test::await(store->loadSeedOverrides());
    EXPECT_EQ(overrides.keys(), QList<QString>{QStringLiteral("h1")});
    EXPECT_EQ(overrides.value(QStringLiteral("h1"))["mode"], 1);

    EXPECT_EQ(test::await(store->loadSeen()), (QList<QString>{QStringLiteral("k1"), QStringLiteral("k2")}));

    const TrackerPicks picks = test::await(store->loadTrackerPicks());
    EXPECT_EQ(picks.custom.size(), 1);
    EXPECT_EQ(picks.selected, QList<QString>{QStringLiteral("udp://a")});
}

TEST_F(SettingsStoreTest, SavesRoundTripWithTwoSpaceIndentation)
{
    auto store = open();
    // The second label is a non-ASCII character, checking that saving and loading keep UTF-8
    // intact.
    test::await(store->saveLabels({{QStringLiteral("h1"), QStringLiteral("Movies")}, {QStringLiteral("h2"), QStringLiteral("ÿ")}}));
    // The third value needs more than 32 bits, so it must survive as a 64-bit integer.
    test::await(store->saveSwarm({{QStringLiteral("h1"), SwarmEntry{3, 4, 1700000000123}}}));
    SchedulerMemory memory;
    memory.schedulePaused.insert(QStringLiteral("h1"), true);
    memory.goalDone = {QStringLiteral("z"), QStringLiteral("a")};
    test::await(store->saveScheduler(memory));
    TrackerPicks picks;
    picks.custom = {Json{{"url", "udp://t:1"}}};
    picks.selected = {QStringLiteral("udp://t:1")};
    test::await(store->saveTrackerPicks(picks));

    EXPECT_EQ(test::await(store->loadLabels()).value(QStringLiteral("h2")), QStringLiteral("ÿ"));
    EXPECT_EQ(test::await(store->loadSwarm()).value(QStringLiteral("h1")), (SwarmEntry{3, 4, 1700000000123}));
    const SchedulerMemory loaded = test::await(store->loadScheduler());
    EXPECT_EQ(loaded.goalDone, memory.goalDone);
    EXPECT_EQ(loaded.schedulePaused, memory.schedulePaused);
    EXPECT_EQ(test::await(store->loadTrackerPicks()).selected, picks.selected);

    // Pins the exact bytes: two-space indent, keys in insertion order with schedulePaused before
    // goalDone, goalDone in the given order z, a rather than sorted, and a trailing newline.
    EXPECT_EQ(readFile(appDir() + QStringLiteral("/scheduler.json")),
              QByteArray("{\n  \"schedulePaused\": {\n    \"h1\": true\n  },\n  \"goalDone\": [\n    \"z\",\n    \"a\"\n  ]\n}\n"));
    EXPECT_TRUE(readFile(appDir() + QStringLiteral("/trackers.json")).startsWith("{\n  \"custom\""));
}

TEST_F(SettingsStoreTest, SeenKeepsTheNewest5000)
{
    auto store = open();
    QList<QString> keys;
    // 5003 keys, three more than the cap.
    for (int i = 0; i < 5003; ++i)
        keys.append(QStringLiteral("k%1").arg(i));
    test::await(store->saveSeen(keys));
    const QList<QString> loaded = test::await(store->loadSeen());
    ASSERT_EQ(loaded.size(), 5000);
    // The three oldest, k0 to k2, are dropped from the front, so the list keeps its order and
    // holds the newest 5000, ending at k5002.
    EXPECT_EQ(loaded.first(), QStringLiteral("k3"));
    EXPECT_EQ(loaded.last(), QStringLiteral("k5002"));
}

TEST_F(SettingsStoreTest, PasswordsLiveInTheCredentialStoreOnly)
{
    auto store = open();
    AppSettings s;
    s.proxyUser = QStringLiteral("me");
    s.proxyPass = QStringLiteral("hunter2-secret");
    s.siteProxyPass = QStringLiteral("site-secret");
    s.rpcPassword = QStringLiteral("remote-secret");
    test::await(store->saveSettings(s));
    const QByteArray file = readFile(appDir() + QStringLiteral("/settings.json"));
    // No password value may reach the file, and proxyPass is not even written as a key.
    EXPECT_FALSE(file.contains("hunter2-secret"));
    EXPECT_FALSE(file.contains("site-secret"));
    EXPECT_FALSE(file.contains("remote-secret"));
    EXPECT_EQ(credentials->entries().value(CredentialStore::rpcPasswordKey()), QStringLiteral("remote-secret"));
    EXPECT_FALSE(file.contains("proxyPass"));
    EXPECT_EQ(credentials->entries().value(CredentialStore::proxyPasswordKey()), QStringLiteral("hunter2-secret"));
    // Loading merges the credential entries back, so the loaded settings equal what was saved,
    // passwords included.
    EXPECT_EQ(test::await(store->loadSettings()), s);

    // An empty password removes its entry.
    s.proxyPass.clear();
    // Saving with an empty proxy password deletes that credential entry while the others, such as
    // the site proxy password, stay.
    test::await(store->saveSettings(s));
    EXPECT_FALSE(credentials->entries().contains(CredentialStore::proxyPasswordKey()));
    EXPECT_TRUE(credentials->entries().contains(CredentialStore::siteProxyPasswordKey()));
}

TEST_F(SettingsStoreTest, AnOlderFileWithAPasswordIsReadAndTheNextSaveMovesIt)
{
    // A settings file that still holds a password in plain JSON is read as it is.
    writeFile(appDir() + QStringLiteral("/settings.json"), R"({"proxyPass": "old-secret", "proxyUser": "u"})");
    auto store = open();
    AppSettings s = test::await(store->loadSettings());
    EXPECT_EQ(s.proxyPass, QStringLiteral("old-secret"));
    // The save moves the password out of the file and into the credential store.
    test::await(store->saveSettings(s));
    EXPECT_FALSE(readFile(appDir() + QStringLiteral("/settings.json")).contains("old-secret"));
    EXPECT_EQ(credentials->entries().value(CredentialStore::proxyPasswordKey()), QStringLiteral("old-secret"));
    // The keyring wins over a password an older file still holds.
    writeFile(appDir() + QStringLiteral("/settings.json"), R"({"proxyPass": "stale"})");
    // Once a credential exists it takes precedence over any proxyPass the file holds.
    EXPECT_EQ(test::await(store->loadSettings()).proxyPass, QStringLiteral("old-secret"));
}

TEST_F(SettingsStoreTest, StaleTemporaryFilesAreRemovedOnOpen)
{
    // A leftover temporary file named after settings.json with a .tmp- suffix; open must delete it
    // and leave other files alone.
    writeFile(appDir() + QStringLiteral("/settings.json.tmp-abc123"), "partial");
    writeFile(appDir() + QStringLiteral("/labels.json"), "{}");
    auto store = open();
    // Only labels.json remains, so the temporary file is gone and open added no files of its own.
    EXPECT_EQ(QDir(appDir()).entryList(QDir::Files), QStringList{QStringLiteral("labels.json")});
}

TEST_F(SettingsStoreTest, ProviderApiKeysLiveInTheCredentialStoreOnly)
{
    auto store = open();
    ProviderList list;
    // p2 has an empty key, which must not create a credential entry.
    list.providers = {Json{{"id", "p1"}, {"name", "Feed"}, {"apiKey", "KEY-ONE-123"}},
                      Json{{"id", "p2"}, {"name", "Other"}, {"apiKey", ""}}};
    list.rules = {Json{{"id", "r1"}, {"pattern", "linux"}}};
    test::await(store->saveProviders(list));

    const QByteArray file = readFile(appDir() + QStringLiteral("/providers.json"));
    EXPECT_FALSE(file.contains("KEY-ONE-123"));
    EXPECT_FALSE(file.contains("apiKey"));
    // Keys are stored under a credential key built from the provider id.
    EXPECT_EQ(credentials->entries().value(CredentialStore::providerApiKeyKey(QStringLiteral("p1"))), QStringLiteral("KEY-ONE-123"));
    EXPECT_FALSE(credentials->entries().contains(CredentialStore::providerApiKeyKey(QStringLiteral("p2"))));

    const ProviderList loaded = test::await(store->loadProviders());
    ASSERT_EQ(loaded.providers.size(), 2);
    EXPECT_EQ(loaded.providers[0]["apiKey"], "KEY-ONE-123");
    // With no stored key, the loaded provider has no apiKey field at all rather than an empty one.
    EXPECT_EQ(loaded.providers[1].contains("apiKey"), false);
    ASSERT_EQ(loaded.rules.size(), 1);
    EXPECT_EQ(loaded.rules[0]["pattern"], "linux");

    // A provider that is no longer listed loses its key.
    list.providers.removeFirst();
    // Saving a list without p1 deletes p1's stored key, so a removed provider's key does not
    // linger.
    test::await(store->saveProviders(list));
    EXPECT_FALSE(credentials->entries().contains(CredentialStore::providerApiKeyKey(QStringLiteral("p1"))));
}

TEST_F(SettingsStoreTest, ProvidersAndHealthReadLeniently)
{
    // Non-object providers are dropped and a rules value that is not an array reads as no rules;
    // the plain-text apiKey stays in the loaded provider.
    writeFile(appDir() + QStringLiteral("/providers.json"), R"({"providers": [{"id": "a", "apiKey": "old-key"}, 3, "x"], "rules": "none"})");
    // A health entry must be an array ("b" is dropped), an empty array is kept ("c"), and only
    // object items survive within it (the 5 in "a" goes).
    writeFile(appDir() + QStringLiteral("/health.json"), R"({"a": [{"ok": true}, 5, {"ok": false}], "b": {"ok": true}, "c": []})");
    auto store = open();
    const ProviderList list = test::await(store->loadProviders());
    ASSERT_EQ(list.providers.size(), 1);
    EXPECT_EQ(list.providers[0]["apiKey"], "old-key"); // older files keep their key until the next save
    EXPECT_TRUE(list.rules.isEmpty());

    const QMap<QString, QList<Json>> health = test::await(store->loadHealth());
    EXPECT_EQ(health.keys(), (QList<QString>{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(health.value(QStringLiteral("a")).size(), 2);

    // Saving what was loaded and loading again gives the same map, so the cleaned form
    // round-trips.
    test::await(store->saveHealth(health));
    EXPECT_EQ(test::await(store->loadHealth()), health);

    // A top-level array instead of an object gives an empty list and no rules.
    writeFile(appDir() + QStringLiteral("/providers.json"), "[1]");
    const ProviderList none = test::await(store->loadProviders());
    EXPECT_TRUE(none.providers.isEmpty());
    EXPECT_TRUE(none.rules.isEmpty());
}

// No caller can forget the former names: options that leave them out
// migrate from the app's own former folder.
TEST_F(SettingsStoreTest, TheDefaultOptionsMigrateFromTheFormerFolderName)
{
    // Pins the default former names, so the folder this test writes is the one that will be
    // migrated.
    EXPECT_EQ(app_folder::formerNames(), QStringList{QStringLiteral("harborline")});
    writeFile(root.filePath(QStringLiteral("harborline/settings.json")), R"({"listenPort": 7002})");
    SettingsStoreOptions options;
    options.dir = appDir();
    options.credentials = credentials;
    // The option is left unset rather than empty; unset is what selects the default names.
    EXPECT_FALSE(options.formerNames);
    auto store = test::await(SettingsStore::open(options));
    EXPECT_EQ(test::await(store->loadSettings()).listenPort, 7002);
}

TEST_F(SettingsStoreTest, ADamagedSettingsFileIsKeptAsideAndReadAsFarAsItGoes)
{
    // Cut off in the middle of a value, as a full disk or a crash leaves it.
    const QByteArray damaged("{\n  \"defaultSavePath\": \"/data/torrents\",\n  \"startOnAdd\": false,\n"
                             "  \"listenPort\": 51413,\n  \"proxyHost\": \"proxy.l");
    writeFile(appDir() + QStringLiteral("/settings.json"), damaged);
    auto store = open();
    // Damage is found only when settings are loaded, not on open.
    EXPECT_FALSE(store->settingsDamage().has_value());
    const AppSettings loaded = test::await(store->loadSettings());
    EXPECT_EQ(loaded.defaultSavePath, QStringLiteral("/data/torrents"));
    EXPECT_FALSE(loaded.startOnAdd);
    EXPECT_EQ(loaded.listenPort, 51413);
    // proxyHost was cut mid-string, so it and everything after it fall back to defaults, while the
    // members before the cut keep their values.
    EXPECT_EQ(loaded.proxyHost, QString());
    EXPECT_EQ(loaded.enableDht, AppSettings{}.enableDht);

    ASSERT_TRUE(store->settingsDamage().has_value());
    const QString kept = store->settingsDamage()->keptAs;
    // The kept copy sits in the app folder itself.
    EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(appDir()).absoluteFilePath());
    // The name carries an 8-digit date and a 6-digit time; the moment comes from the real clock,
    // so only its shape is checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^settings\\.damaged-\\d{8}-\\d{6}\\.json$"))
                    .match(QFileInfo(kept).fileName())
                    .hasMatch())
        << kept.toStdString();
    EXPECT_EQ(readFile(kept), damaged);
    // Nothing replaces the damaged file until settings are saved.
    EXPECT_EQ(readFile(appDir() + QStringLiteral("/settings.json")), damaged);

    // Saving replaces the damaged file with a whole one, leaves the kept copy untouched and clears
    // the reported damage.
    test::await(store->saveSettings(loaded));
    EXPECT_EQ(Json::parse(readFile(appDir() + QStringLiteral("/settings.json")).toStdString())["listenPort"], 51413);
    EXPECT_EQ(readFile(kept), damaged);
    EXPECT_EQ(test::await(store->loadSettings()), loaded);
    EXPECT_FALSE(store->settingsDamage().has_value());
}

TEST_F(SettingsStoreTest, WronglyTypedFieldsAreNotDamageAndKeepTheGoodOnes)
{
    // listenPort as text, themeMode 3 and enableDht as text each fall back to that field's default
    // (6881, system, on), while startOnAdd and the whole float 8080.0 are taken.
    writeFile(appDir() + QStringLiteral("/settings.json"),
              R"({"listenPort": "many", "startOnAdd": false, "proxyPort": 8080.0, "themeMode": 3, "enableDht": "no"})");
    auto store = open();
    const AppSettings loaded = test::await(store->loadSettings());
    EXPECT_EQ(loaded.listenPort, 6881);
    EXPECT_FALSE(loaded.startOnAdd);
    EXPECT_EQ(loaded.proxyPort, 8080);
    EXPECT_EQ(loaded.themeMode, ThemeMode::system);
    EXPECT_TRUE(loaded.enableDht);
    EXPECT_FALSE(store->settingsDamage().has_value());
    // No kept copy is made, since wrongly typed values are not damage.
    EXPECT_TRUE(QDir(appDir()).entryList({QStringLiteral("settings.damaged-*")}).isEmpty());
}

TEST_F(SettingsStoreTest, NoMigrationOverSettingsKeptAsDamaged)
{
    // A kept damaged copy counts as settings in the current folder, so the former folder is not
    // migrated even though settings.json itself is missing.
    writeFile(appDir() + QStringLiteral("/settings.damaged-20261215-190000.json"), "{\"listenPort\": 70");
    writeFile(appDir() + QStringLiteral("/labels.json"), R"({"abc": "Current"})");
    const QString former = root.filePath(QStringLiteral("harborline"));
    writeFile(former + QStringLiteral("/settings.json"), R"({"listenPort": 7001})");
    writeFile(former + QStringLiteral("/labels.json"), R"({"abc": "Stale"})");
    auto store = open({QStringLiteral("harborline")});
    EXPECT_EQ(test::await(store->loadLabels()).value(QStringLiteral("abc")), QStringLiteral("Current"));
    // With no settings.json the defaults apply; the kept copy is not read back as settings.
    EXPECT_EQ(test::await(store->loadSettings()).listenPort, 6881);
}
