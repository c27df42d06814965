/*
 * Tests PreferencesDraft, the working copy the dialog edits, and what happens after OK or Apply.
 * The draft holds an AppSettings plus one text per Editor, and collected() copies the settings and
 * fills in the editor texts, trimming some of them. The fixture tests drive the dialog's widgets,
 * wait for applied(), and then check SettingsController, the engine's appliedSettings list,
 * settings.json and the in-memory credential store.
 */
#include "preferences_fixture.h"

#include "app/ui/preferences/preferences_draft.h"
#include "app/ui/widgets/folder_field.h"
#include "services/credential_store.h"

#include <QDir>

using namespace hl;
using namespace hl::test;

namespace {

using Editor = PreferencesDraft::Editor;

// One editor, the AppSettings member its text lands in through collected(), and whether that text
// is trimmed first; user names and passwords keep their blanks.
struct EditorCase {
    Editor editor;
    QString AppSettings::*setting;
    bool trimmed;
};

const QList<EditorCase> kEditors = {
    {Editor::savePath, &AppSettings::defaultSavePath, true},
    {Editor::movePath, &AppSettings::moveCompletedPath, true},
    {Editor::proxyHost, &AppSettings::proxyHost, true},
    {Editor::proxyUser, &AppSettings::proxyUser, false},
    {Editor::proxyPass, &AppSettings::proxyPass, false},
    {Editor::siteProxyHost, &AppSettings::siteProxyHost, true},
    {Editor::siteProxyUser, &AppSettings::siteProxyUser, false},
    {Editor::siteProxyPass, &AppSettings::siteProxyPass, false},
    {Editor::siteDns, &AppSettings::siteDnsServer, true},
};

} // namespace

TEST(PreferencesDraft, StartsFromTheSettingsAndCollectsTheEditors)
{
    AppSettings s;
    s.defaultSavePath = QStringLiteral("/dl");
    s.siteDnsServer = QStringLiteral("https://dns.example/dns-query");
    s.proxyPass = QStringLiteral("pw");
    PreferencesDraft draft(s);
    EXPECT_EQ(draft.text(Editor::savePath), QStringLiteral("/dl"));
    EXPECT_EQ(draft.text(Editor::siteDns), QStringLiteral("https://dns.example/dns-query"));
    EXPECT_EQ(draft.text(Editor::proxyPass), QStringLiteral("pw"));
    // With no editor text changed, collected() gives back the settings unchanged.
    EXPECT_EQ(draft.collected(), s);

    for (const EditorCase& c : kEditors) {
        // Leading spaces and a trailing tab make trimming visible: "  value 3\t" would collect as
        // "value 3" for a trimmed editor and stay as typed otherwise.
        const QString typed = QStringLiteral("  value %1\t").arg(static_cast<int>(c.editor));
        draft.setText(c.editor, typed);
        EXPECT_EQ(draft.collected().*c.setting, c.trimmed ? typed.trimmed() : typed)
            << "editor " << static_cast<int>(c.editor);
    }
    EXPECT_EQ(draft.settings().defaultSavePath, QStringLiteral("/dl")); // the working copy itself is untouched
}

TEST(PreferencesDraft, NotifiesOnEveryChangeOfTheWorkingCopy)
{
    PreferencesDraft draft{AppSettings()};
    int changes = 0;
    QObject::connect(&draft, &PreferencesDraft::changed, [&changes] { ++changes; });
    draft.change([](AppSettings& s) { s.enableDht = false; });
    draft.setText(Editor::proxyHost, QStringLiteral("x"));
    // One change() and one setText() give a single signal, so only change() emits changed.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(draft.settings().enableDht);
}

TEST_F(PreferencesFixture, BlanksAroundTheFolderGoButThePasswordKeepsThem)
{
    // Page 2 holds the save folder; its text is typed directly into the line edit and trimmed only
    // when collected.
    openDialog(2);
    FolderField* save = find<FolderField>(QStringLiteral("savePathField"));
    ASSERT_NE(save, nullptr);
    save->lineEdit()->setText(QStringLiteral("  /media/torrents "));
    showPage(3);
    QTest::keyClick(find<QComboBox>(QStringLiteral("proxyType")), Qt::Key_Down);
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("proxyPass")), QStringLiteral(" pass word "));
    clickOk();
    ASSERT_TRUE(applied());
    EXPECT_EQ(settings->settings().defaultSavePath, QStringLiteral("/media/torrents"));
    EXPECT_EQ(settings->settings().proxyPass, QStringLiteral(" pass word "));
}

TEST_F(PreferencesFixture, PasswordsGoToTheCredentialStoreNotTheSettingsFile)
{
    openDialog(3);
    QTest::keyClick(find<QComboBox>(QStringLiteral("proxyType")), Qt::Key_Down);
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("proxyPass")), QStringLiteral("hunter2-secret"));
    clickOk();
    ASSERT_TRUE(applied());
    // The file is written after applied() returns, so the test waits for content before checking
    // that the password is missing from it.
    ASSERT_TRUE(eventually([this] { return !readFile(QStringLiteral("settings.json")).isEmpty(); }));
    EXPECT_FALSE(readFile(QStringLiteral("settings.json")).contains("hunter2-secret"));
    // The fixture's credentials are a MemoryCredentialStore, whose entries() expose the stored
    // values for this check.
    auto* memory = dynamic_cast<MemoryCredentialStore*>(&store->credentials());
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(memory->entries().values().contains(QStringLiteral("hunter2-secret")));
}

TEST_F(PreferencesFixture, SettingsReachTheEngineAtOnce)
{
    openDialog(3);
    // Cleared so that last() below is the push caused by this OK.
    engine.appliedSettings.clear();
    retype(numEdit(QStringLiteral("listenPort")), QStringLiteral("7000"));
    showPage(4);
    retype(numEdit(QStringLiteral("downloadLimitKBs")), QStringLiteral("300"));
    flip(QStringLiteral("Keep only high-speed peers while downloading"));
    // Zero is typed on purpose to show the engine gets the raised minimum instead.
    retype(numEdit(QStringLiteral("fastPeerMinKBs")), QStringLiteral("0"));
    showPage(7);
    flip(QStringLiteral("Enable DHT network"));
    showPage(8);
    retype(numEdit(QStringLiteral("activeDownloads")), QStringLiteral("6"));
    clickOk();
    ASSERT_TRUE(applied());

    ASSERT_FALSE(engine.appliedSettings.isEmpty());
    const EngineSettings& sent = engine.appliedSettings.last();
    EXPECT_EQ(sent.listenPort, 7000);
    // Kilobytes per second reach the engine as bytes per second: 300 becomes 307200.
    EXPECT_EQ(sent.downloadRateLimit, 300 * 1024);
    EXPECT_TRUE(sent.fastPeersOnly);
    EXPECT_EQ(sent.fastPeerMinRate, 1024); // raised to 1 kB/s
    EXPECT_FALSE(sent.enableDht);
    EXPECT_EQ(sent.activeDownloads, 6);
    EXPECT_EQ(settings->settings().listenPort, 7000);
    // The file is written after the apply, so the saved port is awaited.
    EXPECT_TRUE(eventually([this] {
        const Json stored = readJson(QStringLiteral("settings.json"));
        return stored.is_object() && stored.value("listenPort", 0) == 7000;
    }));
}

TEST_F(PreferencesFixture, ChangesThatNeedARestartSaySo)
{
    const QString restart =
        QStringLiteral("Some changes (peer exchange, port randomization) apply after restarting Harborline.");
    struct Case {
        int page;
        QString title;
    };
    for (const Case& c : {Case{7, QStringLiteral("Enable Peer Exchange (applies after restart)")},
                          Case{3, QStringLiteral("Randomize port each start")}}) {
        // Cleared for each case so the count is for this apply alone.
        notices.clear();
        openDialog(c.page);
        flip(c.title);
        clickApply();
        ASSERT_TRUE(applied());
        // Exactly one restart notice per apply, whichever restart-only switch changed.
        EXPECT_EQ(messages().count(restart), 1) << c.title.toStdString();
    }
    notices.clear();
    openDialog(4);
    retype(numEdit(QStringLiteral("uploadLimitKBs")), QStringLiteral("10"));
    clickApply();
    ASSERT_TRUE(applied());
    // An upload-limit change applies at once, so no restart notice appears.
    EXPECT_FALSE(messages().contains(restart));
}

TEST_F(PreferencesFixture, AFailedSaveKeepsTheNewValuesInMemory)
{
    openDialog(8);
    // A folder where the file belongs makes every write of it fail.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("settings.json/blocked")));
    QStringList settingsNotices;
    // Collects only the controller's own notices, so the save failure is counted apart from other
    // messages.
    QObject::connect(settings.get(), &SettingsController::notice,
                     [&settingsNotices](const AppNotice& n) { settingsNotices.append(n.message); });
    engine.appliedSettings.clear();
    retype(numEdit(QStringLiteral("activeSeeds")), QStringLiteral("9"));
    clickOk();
    ASSERT_TRUE(applied());
    // A failed write neither keeps the dialog open nor holds back the new values from memory and
    // the engine; it only adds one notice.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(settings->settings().activeSeeds, 9);
    ASSERT_FALSE(engine.appliedSettings.isEmpty());
    EXPECT_EQ(engine.appliedSettings.last().activeSeeds, 9);
    ASSERT_EQ(settingsNotices.size(), 1);
    EXPECT_TRUE(settingsNotices.first().startsWith(QStringLiteral("Settings could not be saved")));
}
