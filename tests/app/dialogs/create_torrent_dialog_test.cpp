/*
 * Tests CreateTorrentDialog in two layers: its static helpers for file names, output paths,
 * tracker tiers, web seeds and progress text plus HashSpeed's rate, then the live dialog over the
 * controller fixture. The fixture swaps the save, single-file and several-files pickers for
 * lambdas that record each prompt and return a scripted answer. It opens every dialog with a probe
 * that answers at once, so the tracker list loads with no traffic. Tests fill the form, press
 * create through create(), then read what the scripted engine recorded (lastCreate, call counts,
 * notices) and the dialog's result code through result().
 */
#include "dialog_fixture.h"

#include "app/ui/actions/hl_actions.h"
#include "app/ui/dialogs/create_torrent_dialog.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/growing_text_edit.h"
#include "app/ui/dialogs/progress_ring.h"
#include "app/ui/trackers/tracker_picker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

using namespace hl;
using namespace hl::test;

namespace {

// 2^30 bytes; the progress text counts GB in these units, so 4 * kGiB shows as 4.0 GB.
constexpr std::int64_t kGiB = std::int64_t(1) << 30;

// Answers every probe at once, as a responding tracker; no traffic.
QCoro::Task<TrackerHealth> answeringProbe(QString url)
{
    TrackerHealth health;
    health.ok = true;
    health.ms = 20;
    // A fixed epoch-millisecond time stamps every answer the same, unlike the current-time results
    // saved in TheCommandOpensTheDialog.
    health.at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    co_return health;
}

class CreateTorrent : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        started();
        // Records the suggested name and filter of each save prompt; a saveAnswer of nullopt
        // stands for a cancelled save dialog, after which nothing is created.
        pickers::setSavePicker([this](QWidget*, QString suggested, QString filter) {
            savePrompts.append(suggested);
            saveFilters.append(filter);
            return saveAnswer;
        });
        // fileAnswer starts empty, so the first "Add file" click acts as a cancel.
        pickers::setFilePicker([this](QWidget*, QString, QString) {
            ++filePrompts;
            return fileAnswer;
        });
        // Always answers empty; it only counts calls, to show that "Add file" never asks for
        // several files.
        pickers::setFilesPicker([this](QWidget*, QString, QString) {
            ++severalFilesPrompts;
            return QList<QString>();
        });
    }

    // The picker lambdas capture this fixture, so they are reset before it goes away; otherwise a
    // later test would call into a destroyed fixture.
    void TearDown() override
    {
        pickers::setSavePicker(nullptr);
        pickers::setFilePicker(nullptr);
        pickers::setFilesPicker(nullptr);
        DialogFixture::TearDown();
    }

    CreateTorrentDialog* openDialog()
    {
        auto* dialog = new CreateTorrentDialog(context(), screen.get(), answeringProbe);
        open(dialog);
        // The tracker list is loaded through the probe after opening; ticking trackers needs it
        // loaded first.
        EXPECT_TRUE(eventually([dialog] { return dialog->trackerPicker()->model().isLoaded(); }));
        return dialog;
    }

    // Ticks the first `count` built-in trackers; answers them in list order.
    static QList<QString> tickTrackers(CreateTorrentDialog* dialog, int count)
    {
        // Returns the model's whole ticked list, which also holds any tracker ticked before this
        // call; ChosenTrackersReachTheEngineOnePerTier unticks everything first.
        TrackerPickerModel& model = dialog->trackerPicker()->model();
        const QList<TrackerPreset> all = model.all();
        for (int i = 0; i < count && i < all.size(); ++i)
            model.toggle(all[i].url, true);
        return model.tickedUrls();
    }

    // Fills the source and presses the create button.
    void create(CreateTorrentDialog* dialog, const QString& source = QStringLiteral("/media/films/movie.mkv"))
    {
        dialog->sourceField()->setText(source);
        click(dialog->createButton());
    }

    QStringList savePrompts;
    QStringList saveFilters;
    // outputPathFor turns this into /out/release.torrent, the path the progress test keys its
    // readings by.
    std::optional<QString> saveAnswer = QStringLiteral("/out/release");
    int filePrompts = 0;
    int severalFilesPrompts = 0;
    std::optional<QString> fileAnswer;
};

} // namespace

TEST(CreateTorrentRules, FileNamesTiersAndWebSeeds)
{
    struct NameCase {
        QString source;
        QString suggested;
    };
    // The suggested name is the last path part plus .torrent: a trailing slash is dropped and
    // surrounding spaces trimmed, so "  /data/My Album  " gives "My Album.torrent".
    for (const NameCase& c : std::vector<NameCase>{
             {QStringLiteral("/media/films/movie.mkv"), QStringLiteral("movie.mkv.torrent")},
             {QStringLiteral("/data/release/"), QStringLiteral("release.torrent")},
             {QStringLiteral("  /data/My Album  "), QStringLiteral("My Album.torrent")},
         })
        EXPECT_EQ(CreateTorrentDialog::suggestedFileName(c.source), c.suggested) << c.source.toStdString();

    struct OutputCase {
        QString chosen;
        QString output;
    };
    // .torrent is appended unless the name already ends with it in any letter case;
    // "release.torrent.bak" does not end with it, so it gains a second extension.
    for (const OutputCase& c : std::vector<OutputCase>{
             {QStringLiteral("/out/release"), QStringLiteral("/out/release.torrent")},
             {QStringLiteral("/out/release.torrent"), QStringLiteral("/out/release.torrent")},
             {QStringLiteral("/out/release.TORRENT"), QStringLiteral("/out/release.TORRENT")},
             {QStringLiteral("/out/release.torrent.bak"), QStringLiteral("/out/release.torrent.bak.torrent")},
         })
        EXPECT_EQ(CreateTorrentDialog::outputPathFor(c.chosen), c.output) << c.chosen.toStdString();

    const QString a = QStringLiteral("udp://a:1/announce");
    const QString b = QStringLiteral("http://b/announce");
    const QString c = QStringLiteral("udp://c:3");
    // An empty string between trackers starts a new tier, so N trackers make 2N - 1 entries: three
    // give five, one gives just itself, none give nothing.
    EXPECT_EQ(CreateTorrentDialog::trackerTiers({a, b, c}), (QList<QString>{a, QString(), b, QString(), c}));
    EXPECT_EQ(CreateTorrentDialog::trackerTiers({a}), QList<QString>{a});
    EXPECT_TRUE(CreateTorrentDialog::trackerTiers({}).isEmpty());

    // Web seeds are split on line breaks, each trimmed of spaces, tabs and stray carriage returns,
    // and blank lines are dropped.
    EXPECT_EQ(CreateTorrentDialog::webSeedsOf(QStringLiteral("  http://w1/ \r\n\n\thttp://w2/\r   \nhttp://w3/")),
              (QList<QString>{QStringLiteral("http://w1/"), QStringLiteral("http://w2/"), QStringLiteral("http://w3/")}));
    EXPECT_TRUE(CreateTorrentDialog::webSeedsOf(QStringLiteral(" \n \n")).isEmpty());
}

TEST(CreateTorrentRules, ProgressLineAndRate)
{
    // 1.2 GiB of 4 GiB at 310 << 20 bytes per second reads as 1.2 GB, 4.0 GB and 310 MB/s, with
    // one decimal for sizes.
    EXPECT_EQ(CreateTorrentDialog::progressLine(kGiB + kGiB / 5, 4 * kGiB, 310 << 20),
              QStringLiteral("Hashing 1.2 GB of 4.0 GB · 310 MB/s"));
    // A rate of 0 leaves out the whole "· rate" part.
    EXPECT_EQ(CreateTorrentDialog::progressLine(kGiB, 4 * kGiB, 0), QStringLiteral("Hashing 1.0 GB of 4.0 GB"));

    HashSpeed speed;
    EXPECT_EQ(speed.bytesPerSecond(), 0);
    // add() takes a time in milliseconds and a running byte count; a single reading has no
    // interval, so the rate stays 0.
    speed.add(1000, 0);
    EXPECT_EQ(speed.bytesPerSecond(), 0) << "one reading tells no rate";
    // 50,000,000 bytes over 500 ms is 100,000,000 per second.
    speed.add(1500, 50'000'000);
    EXPECT_EQ(speed.bytesPerSecond(), 100'000'000);
    // No new bytes over the next 500 ms: measured from the first reading, that is 50,000,000 bytes
    // over 1000 ms.
    speed.add(2000, 50'000'000);
    EXPECT_EQ(speed.bytesPerSecond(), 50'000'000);
    // Older readings leave the window: the rate follows the recent pace.
    for (int step = 1; step <= 20; ++step)
        speed.add(2000 + step * 250, 50'000'000 + std::int64_t(step) * 2'500'000);
    // Each step adds 2,500,000 bytes per 250 ms, so once only these readings remain in the window
    // the rate is 10,000,000 per second.
    EXPECT_EQ(speed.bytesPerSecond(), 10'000'000);
    // The count falls from 100,000,000 to 1000, and the rate reads 0 as after a single reading.
    speed.add(9000, 1000);
    EXPECT_EQ(speed.bytesPerSecond(), 0) << "a new run starts over";
}

TEST_F(CreateTorrent, LaysOutTheFormWithItsTextsAndDefaults)
{
    CreateTorrentDialog* dialog = openDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Create New Torrent"));
    // The form keeps a fixed 640-pixel width inside a scroll area.
    EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("createTorrentForm"))->width(), 640);
    EXPECT_NE(dialog->findChild<QScrollArea*>(QStringLiteral("createTorrentScroll")), nullptr);
    EXPECT_EQ(dialog->addFileButton()->text(), QStringLiteral("Add file"));
    EXPECT_EQ(dialog->addDirectoryButton()->text(), QStringLiteral("Add directory"));
    EXPECT_EQ(dialog->closeButton()->text(), QStringLiteral("Close"));
    EXPECT_EQ(dialog->createButton()->text(), QStringLiteral("Create and save as…"));
    EXPECT_TRUE(dialog->createButton()->isEnabled());
    EXPECT_EQ(dialog->privateCheck()->text(), QStringLiteral("Private torrent"));
    EXPECT_FALSE(dialog->privateCheck()->isChecked());
    EXPECT_EQ(dialog->startSeedingCheck()->text(), QStringLiteral("Start seeding"));
    EXPECT_TRUE(dialog->startSeedingCheck()->isChecked());
    EXPECT_FALSE(dialog->progressPanel()->isVisible());
    EXPECT_TRUE(dialog->trackers().isEmpty());

    QStringList captions;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        captions.append(label->text());
    for (const char* text : {"Source file or folder", "Web seeds (optional)", "Comment", "Piece size: "})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(text))) << text;

    // Index 0 is auto detect with data 0; index i holds 16384 << (i - 1) bytes, so "1 MB" at index
    // 7 is 1048576 and "16 MB" at index 11 is 16777216.
    const QStringList texts{"(auto detect)", "16 kB", "32 kB", "64 kB", "128 kB", "256 kB",
                            "512 kB", "1 MB", "2 MB", "4 MB", "8 MB", "16 MB"};
    QComboBox* sizes = dialog->pieceSizeBox();
    ASSERT_EQ(sizes->count(), 12);
    EXPECT_EQ(sizes->currentIndex(), 0);
    for (int i = 0; i < sizes->count(); ++i) {
        EXPECT_EQ(sizes->itemText(i), texts[i]);
        EXPECT_EQ(sizes->itemData(i).toLongLong(), i == 0 ? 0 : std::int64_t(16384) << (i - 1));
    }

    GrowingTextEdit* seeds = dialog->webSeedsField();
    // An empty web seeds box shows one line; five lines of text grow it to three, the cap seen
    // here, once processEvents lets it resize.
    EXPECT_EQ(seeds->shownLines(), 1);
    seeds->setPlainText(QStringLiteral("a\nb\nc\nd\ne"));
    QCoreApplication::processEvents();
    EXPECT_EQ(seeds->shownLines(), 3);
}

TEST_F(CreateTorrent, PickersReplaceTheSourceAndCancellingKeepsIt)
{
    CreateTorrentDialog* dialog = openDialog();
    dialog->sourceField()->setText(QStringLiteral("/typed/path"));

    click(dialog->addFileButton());
    EXPECT_EQ(filePrompts, 1);
    EXPECT_EQ(dialog->sourceField()->text(), QStringLiteral("/typed/path")) << "a cancelled picker changes nothing";
    fileAnswer = QStringLiteral("/media/films/movie.mkv");
    click(dialog->addFileButton());
    EXPECT_EQ(dialog->sourceField()->text(), QStringLiteral("/media/films/movie.mkv"));
    EXPECT_EQ(filePrompts, 2);
    EXPECT_EQ(severalFilesPrompts, 0) << "\"Add file\" picks exactly one file";

    // pickerAnswer drives the base fixture's folder picker; resetting it makes "Add directory" a
    // cancel as well.
    pickerAnswer.reset();
    click(dialog->addDirectoryButton());
    EXPECT_EQ(dialog->sourceField()->text(), QStringLiteral("/media/films/movie.mkv"));
    pickerAnswer = QStringLiteral("/media/albums/Live");
    click(dialog->addDirectoryButton());
    EXPECT_EQ(dialog->sourceField()->text(), QStringLiteral("/media/albums/Live"));
}

TEST_F(CreateTorrent, SuggestsTheSourceNameAndAppendsTheExtensionOnce)
{
    struct Case {
        QString chosen;
        QString output;
    };
    for (const Case& c : std::vector<Case>{{QStringLiteral("/out/release"), QStringLiteral("/out/release.torrent")},
                                           {QStringLiteral("/out/release.torrent"), QStringLiteral("/out/release.torrent")}}) {
        SCOPED_TRACE(c.chosen.toStdString());
        // Prompts and the last request are reset each round so the checks see only this dialog's
        // create.
        savePrompts.clear();
        engine.lastCreate.reset();
        saveAnswer = c.chosen;
        CreateTorrentDialog* dialog = openDialog();
        // The spaces around the source are trimmed both for the suggested name and for the
        // sourcePath that is sent.
        create(dialog, QStringLiteral("  /media/films/movie.mkv "));
        ASSERT_EQ(savePrompts.size(), 1);
        EXPECT_EQ(QFileInfo(savePrompts[0]).fileName(), QStringLiteral("movie.mkv.torrent"));
        EXPECT_EQ(saveFilters[0], QStringLiteral("Torrent files (*.torrent)"));
        EXPECT_EQ(result(), QDialog::Accepted);
        ASSERT_TRUE(engine.lastCreate);
        EXPECT_EQ(engine.lastCreate->outputPath, c.output);
        EXPECT_EQ(engine.lastCreate->sourcePath, QStringLiteral("/media/films/movie.mkv"));
    }
}

TEST_F(CreateTorrent, ABlankSourceOpensNoSaveDialogAndACancelledOneCreatesNothing)
{
    CreateTorrentDialog* dialog = openDialog();
    // A source of only spaces counts as blank, so create asks for no save path.
    create(dialog, QStringLiteral("   "));
    QCoreApplication::processEvents();
    EXPECT_TRUE(savePrompts.isEmpty());

    // With nullopt the save picker acts as cancelled: no createTorrent call, and the dialog stays
    // open and idle.
    saveAnswer.reset();
    create(dialog);
    QCoreApplication::processEvents();
    EXPECT_EQ(savePrompts.size(), 1);
    EXPECT_EQ(engine.countOf(QStringLiteral("createTorrent")), 0);
    EXPECT_FALSE(engine.lastCreate);
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(CreateTorrent, ChosenTrackersReachTheEngineOnePerTier)
{
    for (int count : {3, 1, 0}) {
        SCOPED_TRACE(count);
        engine.lastCreate.reset();
        CreateTorrentDialog* dialog = openDialog();
        TrackerPickerModel& model = dialog->trackerPicker()->model();
        // Unticks whatever the model ticked on load so only the chosen trackers go out.
        for (const QString& url : model.tickedUrls())
            model.toggle(url, false);
        const QList<QString> chosen = tickTrackers(dialog, count);
        ASSERT_EQ(chosen.size(), count);
        EXPECT_EQ(dialog->trackers(), chosen);
        create(dialog);
        EXPECT_EQ(result(), QDialog::Accepted);
        ASSERT_TRUE(engine.lastCreate);
        const QList<QString>& sent = engine.lastCreate->trackers;
        // Tiers interleave with empty strings: 3 trackers send [t0, "", t1, "", t2], five entries;
        // 0 trackers send none.
        ASSERT_EQ(sent.size(), count == 0 ? 0 : 2 * count - 1);
        for (qsizetype i = 0; i < sent.size(); ++i)
            EXPECT_EQ(sent[i], i % 2 == 0 ? chosen[i / 2] : QString()) << i;
    }
}

TEST_F(CreateTorrent, SendsEveryInputAsTheRequest)
{
    CreateTorrentDialog* dialog = openDialog();
    // The blank middle line is dropped and both URLs trimmed; the comment is trimmed too.
    dialog->webSeedsField()->setPlainText(QStringLiteral(" http://127.0.0.1:9/a/ \n\n http://127.0.0.1:9/b/"));
    dialog->commentField()->setText(QStringLiteral("  Recorded live  "));
    dialog->pieceSizeBox()->setCurrentIndex(dialog->pieceSizeBox()->findText(QStringLiteral("1 MB")));
    dialog->privateCheck()->setChecked(true);
    create(dialog, QStringLiteral("/media/albums/Live/"));
    EXPECT_EQ(result(), QDialog::Accepted);

    ASSERT_TRUE(engine.lastCreate);
    const CreateTorrentOptions& sent = *engine.lastCreate;
    EXPECT_EQ(sent.sourcePath, QStringLiteral("/media/albums/Live/"));
    // The trailing slash on the source is ignored for the suggested name.
    EXPECT_EQ(QFileInfo(savePrompts.value(0)).fileName(), QStringLiteral("Live.torrent"));
    EXPECT_EQ(sent.webSeeds, (QList<QString>{QStringLiteral("http://127.0.0.1:9/a/"), QStringLiteral("http://127.0.0.1:9/b/")}));
    EXPECT_EQ(sent.comment, QStringLiteral("Recorded live"));
    // "1 MB" is 16384 << 6 bytes.
    EXPECT_EQ(sent.pieceSize, 1048576);
    EXPECT_TRUE(sent.isPrivate);
    // messages() holds the notice the controller reports for the written file.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Created created.torrent")});
}

TEST_F(CreateTorrent, StartSeedingDecidesWhetherTheTorrentIsAdded)
{
    for (bool seed : {false, true}) {
        SCOPED_TRACE(seed);
        // An empty engine list and a tick empty the controller's list too, giving before a clean
        // baseline; clearCalls keeps the call counts to this round.
        engine.list.clear();
        tick();
        engine.clearCalls();
        const QList<TorrentStatus> before = controller->torrents();
        CreateTorrentDialog* dialog = openDialog();
        dialog->startSeedingCheck()->setChecked(seed);
        create(dialog);
        EXPECT_EQ(result(), QDialog::Accepted);
        EXPECT_EQ(engine.countOf(QStringLiteral("createTorrent")), 1);
        if (!seed) {
            EXPECT_EQ(engine.countOf(QStringLiteral("addTorrentFile")), 0);
            EXPECT_EQ(controller->torrents(), before) << "only the file is written";
        } else {
            // The written file is added back, saved in the source's parent folder and started at
            // once.
            EXPECT_EQ(engine.callsTo(QStringLiteral("addTorrentFile")), QStringList{QStringLiteral("addTorrentFile /tmp/created.torrent")});
            ASSERT_TRUE(engine.lastAddOptions);
            EXPECT_EQ(engine.lastAddOptions->savePath, QStringLiteral("/media/films"));
            EXPECT_FALSE(engine.lastAddOptions->startPaused);
            EXPECT_EQ(controller->torrents().size(), before.size() + 1);
        }
    }
}

TEST_F(CreateTorrent, WhileHashingTheButtonIsBusyAndProgressIsShown)
{
    // holdCreate keeps the engine's createTorrent pending until releaseCreate(), so the busy state
    // can be inspected.
    engine.holdCreate = true;
    CreateTorrentDialog* dialog = openDialog();
    create(dialog);
    ASSERT_TRUE(eventually([&] { return engine.lastCreate.has_value(); }));

    FilledButton* button = dialog->createButton();
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Hashing…"));
    auto* ring = button->findChild<ProgressRing*>(QStringLiteral("hashingRing"));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->size(), QSize(14, 14));
    EXPECT_TRUE(dialog->progressPanel()->isVisible());
    EXPECT_EQ(dialog->progressText()->text(), QStringLiteral("Hashing…")) << "nothing reported yet";

    // Readings are keyed by the output path the dialog polls with createProgress; 1 of 4 GiB
    // leaves the bar at a quarter of its maximum.
    engine.createProgressByPath.insert(QStringLiteral("/out/release.torrent"), CreateProgress{kGiB, 4 * kGiB, true});
    ASSERT_TRUE(eventually([&] { return dialog->progressText()->text().startsWith(QStringLiteral("Hashing 1.0 GB of 4.0 GB")); }))
        << dialog->progressText()->text().toStdString();
    EXPECT_EQ(dialog->progressBar()->value() * 4, dialog->progressBar()->maximum());
    // A second reading gives HashSpeed an interval, so the rate part with its "/s" appears.
    engine.createProgressByPath.insert(QStringLiteral("/out/release.torrent"), CreateProgress{3 * kGiB, 4 * kGiB, true});
    ASSERT_TRUE(eventually([&] { return dialog->progressText()->text().startsWith(QStringLiteral("Hashing 3.0 GB of 4.0 GB · ")); }))
        << dialog->progressText()->text().toStdString();
    EXPECT_TRUE(dialog->progressText()->text().endsWith(QStringLiteral("/s")));
    EXPECT_GE(engine.countOf(QStringLiteral("createProgress")), 2);
    for (const QString& call : engine.callsTo(QStringLiteral("createProgress")))
        EXPECT_EQ(call, QStringLiteral("createProgress /out/release.torrent"));

    // A second press while busy does nothing.
    button->click();
    // button->click() on the disabled button is ignored, so the save picker is not asked again.
    EXPECT_EQ(savePrompts.size(), 1);

    engine.releaseCreate();
    EXPECT_EQ(result(), QDialog::Accepted);
}

TEST_F(CreateTorrent, AFailureKeepsEveryInputAndClearsBusy)
{
    // failOn makes createTorrent fail with this text, which the controller raises as an error
    // notice.
    engine.failOn(QStringLiteral("createTorrent"), QStringLiteral("source not found: /nowhere/film"));
    CreateTorrentDialog* dialog = openDialog();
    // Two ticked trackers become three tier entries on the retry.
    const QList<QString> chosen = tickTrackers(dialog, 2);
    dialog->webSeedsField()->setPlainText(QStringLiteral("http://127.0.0.1:9/x/"));
    dialog->commentField()->setText(QStringLiteral("a comment"));
    dialog->pieceSizeBox()->setCurrentIndex(3);
    dialog->privateCheck()->setChecked(true);
    dialog->startSeedingCheck()->setChecked(false);
    create(dialog, QStringLiteral("/nowhere/film"));

    ASSERT_TRUE(eventually([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices.last().message, QStringLiteral("source not found: /nowhere/film"));
    EXPECT_TRUE(notices.last().error);
    ASSERT_TRUE(eventually([&] { return !dialog->isBusy(); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isClosed());
    EXPECT_TRUE(dialog->createButton()->isEnabled());
    EXPECT_EQ(dialog->createButton()->text(), QStringLiteral("Create and save as…"));
    EXPECT_FALSE(dialog->progressPanel()->isVisible());
    EXPECT_EQ(dialog->sourceField()->text(), QStringLiteral("/nowhere/film"));
    EXPECT_EQ(dialog->trackers(), chosen);
    EXPECT_EQ(dialog->webSeedsField()->toPlainText(), QStringLiteral("http://127.0.0.1:9/x/"));
    EXPECT_EQ(dialog->commentField()->text(), QStringLiteral("a comment"));
    EXPECT_EQ(dialog->pieceSizeBox()->currentIndex(), 3);
    EXPECT_TRUE(dialog->privateCheck()->isChecked());
    EXPECT_FALSE(dialog->startSeedingCheck()->isChecked());
    EXPECT_EQ(engine.countOf(QStringLiteral("addTorrentFile")), 0);

    // The same inputs go out again on the next try.
    engine.clearFailures();
    // The retry reuses saveAnswer, so the save picker answers /out/release again.
    click(dialog->createButton());
    EXPECT_EQ(result(), QDialog::Accepted);
    EXPECT_EQ(engine.lastCreate->trackers.size(), 3);
}

TEST_F(CreateTorrent, ClosingWhileHashingLeavesTheCreationToTheController)
{
    engine.holdCreate = true;
    CreateTorrentDialog* dialog = openDialog();
    create(dialog);
    ASSERT_TRUE(eventually([&] { return engine.lastCreate.has_value(); }));
    // Closing rejects at once while the engine still holds the create.
    click(dialog->closeButton());
    EXPECT_EQ(result(), QDialog::Rejected);

    // Start seeding is on by default, so after release the controller still adds the file and
    // reports it although the dialog is gone.
    engine.releaseCreate();
    ASSERT_TRUE(eventually([&] { return engine.countOf(QStringLiteral("addTorrentFile")) == 1; }));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Created created.torrent")});
}

TEST_F(CreateTorrent, TheCommandOpensTheDialog)
{
    // Fresh results for every tracker, so the dialog's own probe has nothing to check.
    QMap<QString, Json> fresh;
    TrackerHealth health;
    health.ok = true;
    health.ms = 20;
    // Stamped with the current time, unlike answeringProbe's fixed one.
    health.at = QDateTime::currentDateTime();
    for (const TrackerPreset& preset : builtInTrackers())
        fresh.insert(preset.url, health.toJson());
    test::await(store->saveTrackerHealth(fresh));

    // The createTorrent action opens its dialog through this opener; it is reset to nullptr at the
    // end.
    HlActions::setCreateTorrentOpener(openCreateTorrent);
    // The task lives on the heap so it can run while the test looks for the dialog and be awaited
    // after the close.
    auto opened = std::make_unique<QCoro::Task<void>>(HlActions::createTorrent(context()));
    CreateTorrentDialog* dialog = nullptr;
    // The dialog is found as the active modal widget or, failing that, as any visible top-level
    // CreateTorrentDialog.
    ASSERT_TRUE(eventually([&] {
        dialog = qobject_cast<CreateTorrentDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<CreateTorrentDialog*>(w); d && d->isVisible())
                    dialog = d;
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Create New Torrent"));
    ASSERT_TRUE(eventually([dialog] { return dialog->trackerPicker()->model().isLoaded(); }));
    EXPECT_FALSE(dialog->trackerPicker()->model().isCheckingAny());
    click(dialog->closeButton());
    // Awaiting the action after the close lets it finish before the opener is cleared.
    test::await(std::move(*opened));
    HlActions::setCreateTorrentOpener(nullptr);
}
