// A launch's add choices (save folder, paused, no dialog) reaching the
// running app: direct adds, the add dialogs' starting state, the window.
#include "app/home/home_fixture.h"
#include "app/ui/dialogs/add_torrent_dialog.h"
#include "app/ui/dialogs/add_url_dialog.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/widgets/folder_field.h"
#include "runner/app_delegate.h"
#include "runner/main_window.h"
#include "runner/open_request_sink.h"

#include <QCheckBox>
#include <QSettings>

namespace hl::test {
namespace {

// Checks that the add choices a later launch hands over (a save folder, a paused start, skipping
// the add dialog) reach the running app. Each case builds a MainWindow and AppDelegate over the
// fixture's controller through startDelegate. It passes a Handover made by handoverOf to
// takeHandover, then reads the engine's recorded add calls and options, the add dialog's fields,
// the notice, or the window's visibility. When no choice is given, the tests expect the settings'
// folder /downloads and a start that is not paused.
const QString kMagnet = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");

class OpenChoicesTest : public HomeFixture {
protected:
    // Writes a small a.torrent and creates a save folder whose name has a space. Both paths go
    // through QDir::cleanPath because the tests compare the engine's and dialogs' values against
    // these exact strings.
    void SetUp() override
    {
        HomeFixture::SetUp();
        ASSERT_TRUE(files.isValid());
        torrentFile = QDir::cleanPath(files.filePath(QStringLiteral("a.torrent")));
        QFile torrent(torrentFile);
        ASSERT_TRUE(torrent.open(QIODevice::WriteOnly));
        torrent.write("d4:infod4:name1:xee");
        saveFolder = QDir::cleanPath(files.filePath(QStringLiteral("save here")));
        ASSERT_TRUE(QDir().mkpath(saveFolder));
    }

    void TearDown() override
    {
        // The delegate was built from *appWindow, so it is released before the window. Both go
        // before the fixture's teardown, which owns the controller that the delegate's sink was
        // given.
        delegate.reset();
        appWindow.reset();
        HomeFixture::TearDown();
    }

    // The running instance's delegate, its requests going to the controller.
    AppDelegate& startDelegate()
    {
        // The window gets a factory that opens an INI QSettings on a file inside the temporary
        // directory, so every QSettings it asks for reads and writes that one file.
        const QString settingsPath = files.filePath(QStringLiteral("defaults.conf"));
        appWindow = std::make_unique<MainWindow>(
            [settingsPath] { return std::make_unique<QSettings>(settingsPath, QSettings::IniFormat); });
        delegate = std::make_unique<AppDelegate>(*appWindow);
        // Requests the router passes on go to a ControllerOpenRequestSink over the fixture's
        // controller, so adds show up in the fixture's engine and open requests in its stream.
        delegate->openRequests().setSink(std::make_unique<ControllerOpenRequestSink>(*controller));
        return *delegate;
    }

    // minimized defaults to false, which is a launch that did not ask to start minimized.
    static instance_message::Handover handoverOf(QStringList arguments, OpenChoices choices, bool minimized = false)
    {
        instance_message::Handover handover;
        handover.arguments = std::move(arguments);
        handover.choices = std::move(choices);
        handover.minimized = minimized;
        return handover;
    }

    bool anyDialogShown() const
    {
        // Events are processed first so that a dialog opened by queued work is on screen before
        // the scan. The scan then looks for any visible top-level QDialog.
        QApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w) != nullptr && w->isVisible())
                return true;
        return false;
    }

    QTemporaryDir files;
    QString torrentFile;
    QString saveFolder;
    std::unique_ptr<MainWindow> appWindow;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(OpenChoicesTest, SkipDialogAddsDirectlyWithTheSaveFolderAndPausedState)
{
    struct Case {
        const char* name;
        bool magnet;
        OpenChoices choices;
    };
    // A given folder is replaced by the test's own.
    const QList<Case> cases{
        {"a file, paused, in the folder", false, OpenChoices{AddPreset{QString(), true}, true}},
        {"a magnet, paused, in the folder", true, OpenChoices{AddPreset{QString(), true}, true}},
        {"a magnet, only skipping the dialog: the settings decide", true, OpenChoices{{}, true}},
    };
    // Each case is taken by value because its preset's save path is overwritten below.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        resetAll();
        withTorrents(0);
        show();
        startDelegate();
        // Only a savePath that holds a value is swapped. An empty optional stays empty, which
        // leaves the folder to the settings.
        if (c.choices.preset.savePath)
            c.choices.preset.savePath = saveFolder;
        const QString method = c.magnet ? QStringLiteral("addMagnet") : QStringLiteral("addTorrentFile");
        delegate->takeHandover(handoverOf({c.magnet ? kMagnet : torrentFile}, c.choices));
        // The add runs asynchronously, so the test waits up to 5 s for exactly one call of the
        // expected engine method.
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.countOf(method) == 1; }, 5000));
        ASSERT_TRUE(engine.lastAddOptions.has_value());
        // Worked example: the first two cases carry a path and paused true, so the test expects
        // saveFolder and startPaused true. The third has an empty preset, so it expects /downloads
        // and startPaused false.
        const bool presetGiven = c.choices.preset.savePath.has_value();
        EXPECT_EQ(engine.lastAddOptions->savePath, presetGiven ? saveFolder : QStringLiteral("/downloads"));
        EXPECT_EQ(engine.lastAddOptions->startPaused, presetGiven);
        EXPECT_FALSE(anyDialogShown()) << "no dialog, whatever the setting";
        // A direct add does not also go out as an open request on the controller's stream.
        EXPECT_TRUE(openRequests.isEmpty());
    }
}

TEST_F(OpenChoicesTest, WithoutSkipDialogTheAddDialogStartsWithTheChoices)
{
    struct Case {
        const char* name;
        bool magnet;
        bool preset;
    };
    const QList<Case> cases{
        {"a file with a folder and paused", false, true},
        {"a magnet with a folder and paused", true, true},
        {"a file without choices: the settings", false, false},
        {"a magnet without choices: the settings", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetAll();
        withTorrents(0);
        show();
        startDelegate();
        // With a preset, skipDialog is false, so the add dialog opens. Without one, a default
        // OpenChoices is handed over.
        const OpenChoices choices = c.preset ? OpenChoices{AddPreset{saveFolder, true}, false} : OpenChoices{};
        delegate->takeHandover(handoverOf({c.magnet ? kMagnet : torrentFile}, choices));

        FolderField* folder = nullptr;
        QCheckBox* start = nullptr;
        FilledButton* ok = nullptr;
        if (c.magnet) {
            auto* dialog = openDialog<AddUrlDialog>();
            ASSERT_NE(dialog, nullptr);
            folder = dialog->folderField();
            start = dialog->startCheck();
            ok = dialog->addButton();
        } else {
            auto* dialog = openDialog<AddTorrentDialog>();
            ASSERT_NE(dialog, nullptr);
            // The torrent dialog is read only once its phase is ready. The magnet dialog's fields
            // are read at once.
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->phase() == AddTorrentDialog::Phase::ready; }, 5000));
            folder = dialog->folderField();
            start = dialog->startCheck();
            ok = dialog->okButton();
        }
        EXPECT_EQ(folder->text(), c.preset ? saveFolder : QStringLiteral("/downloads"));
        // The start checkbox is the inverse of paused: with the preset (paused true) it is
        // unchecked, and with no choices it is checked.
        EXPECT_EQ(start->isChecked(), !c.preset);
        EXPECT_EQ(engine.countOf(QStringLiteral("addMagnet")) + engine.countOf(QStringLiteral("addTorrentFile")), 0)
            << "nothing is added before the user answers";

        // Clicking the dialog's own add button is what triggers the add. The options must then
        // match whatever the folder field shows.
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.lastAddOptions.has_value(); }, 5000));
        EXPECT_EQ(engine.lastAddOptions->savePath, folder->text());
        EXPECT_EQ(engine.lastAddOptions->startPaused, c.preset);
    }
}

TEST_F(OpenChoicesTest, WithTheAddDialogSwitchedOffTheChoicesGoWithTheDirectAdd)
{
    // showAddDialog is off in the settings, so both arguments are added directly even though
    // skipDialog is false, and they carry the preset.
    AppSettings settings = baseSettings();
    settings.showAddDialog = false;
    withTorrents(0, settings);
    show();
    startDelegate();
    delegate->takeHandover(handoverOf({torrentFile, kMagnet}, OpenChoices{AddPreset{saveFolder, true}, false}));
    // The test waits on the magnet, which is handed over second, and then expects the file's add
    // to be counted as well. lastAddOptions holds the last recorded add, and both adds share the
    // preset.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.countOf(QStringLiteral("addMagnet")) == 1; }, 5000));
    EXPECT_EQ(engine.countOf(QStringLiteral("addTorrentFile")), 1);
    ASSERT_TRUE(engine.lastAddOptions.has_value());
    EXPECT_EQ(engine.lastAddOptions->savePath, saveFolder);
    EXPECT_TRUE(engine.lastAddOptions->startPaused);
    EXPECT_FALSE(anyDialogShown());
}

TEST_F(OpenChoicesTest, AHandedOverSaveFolderIsCheckedAgainAndAGoneOneOpensNothing)
{
    withTorrents(0);
    show();
    startDelegate();
    // The preset names a folder that does not exist, with skipDialog true and no paused choice.
    const QString gone = saveFolder + QStringLiteral("/gone");
    delegate->takeHandover(handoverOf({torrentFile, kMagnet}, OpenChoices{AddPreset{gone, std::nullopt}, true}));
    // Nothing is expected to happen, so a short fixed wait is used instead of a condition.
    QTest::qWait(100);
    EXPECT_EQ(engine.countOf(QStringLiteral("addMagnet")) + engine.countOf(QStringLiteral("addTorrentFile")), 0);
    EXPECT_FALSE(anyDialogShown());
    // The window's notice says why.
    EXPECT_TRUE(notices->isError());
    // The notice counts both refused arguments and names the folder with its reason.
    EXPECT_EQ(notices->text(),
              QStringLiteral("2 torrents from another launch were not opened: the save folder “%1” cannot be used "
                             "(no such folder).")
                  .arg(gone));
}

TEST_F(OpenChoicesTest, AMinimizedLaunchLeavesTheWindowAsItIsUnlessItsTorrentsNeedIt)
{
    struct Case {
        const char* name;
        QStringList arguments;
        OpenChoices choices;
        bool minimized;
        bool shown;
    };
    // A minimized launch keeps the window hidden unless a torrent still needs the add dialog. A
    // launch that is not minimized shows the window even with nothing to open.
    const QList<Case> cases{
        {"minimized, nothing to open", {}, {}, true, false},
        {"minimized, added without the dialog", {kMagnet}, OpenChoices{{}, true}, true, false},
        {"minimized, a torrent for the add dialog", {kMagnet}, {}, true, true},
        {"not minimized: as before", {}, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetAll();
        withTorrents(0);
        show();
        startDelegate();
        // The fresh MainWindow starts hidden, so visibility afterwards is due to the handover
        // alone.
        ASSERT_FALSE(appWindow->isVisible());
        delegate->takeHandover(handoverOf(c.arguments, c.choices, c.minimized));
        // This is checked with no wait, so any showing must happen within takeHandover itself.
        EXPECT_EQ(appWindow->isVisible(), c.shown);
    }
}

} // namespace
} // namespace hl::test
