/*
 * Tests the tracker picker end to end through PickerFixture: the first listing, which trackers are
 * probed on opening given the age of stored health, status dots and row texts, ticking by row,
 * checkbox and category box, sorting by health, picking the fastest, the dead-tracker warning,
 * adding and removing trackers, dropping bad stored data, the loading state, and probe lifetime
 * and replacement. Each test writes trackers.json or tracker_health.json into the temporary folder
 * before open(), scripts the probe's answers, and then inspects widgets by object name and the
 * files written back. The last test calls the model's static colour function with both palettes.
 */
#include "picker_fixture.h"

#include "app/ui/dialogs/progress_ring.h"
#include "app/ui/theme.h"

#include <QAbstractItemModel>
#include <QCompleter>
#include <QGraphicsOpacityEffect>
#include <QHelpEvent>
#include <QLineEdit>
#include <QSet>

using namespace hl;
using namespace hl::test;

namespace {

// Copies the list into a QStringList, so both sides of each comparison have the same type.
QStringList texts(const QList<QString>& list)
{
    return QStringList(list.begin(), list.end());
}

// Returns the "selected" URLs of a trackers.json in stored order; a missing file or key gives an
// empty list.
QStringList storedSelected(const Json& picks)
{
    QStringList out;
    if (picks.is_object() && picks.contains("selected"))
        for (const Json& url : picks["selected"])
            out.append(QString::fromStdString(url.get<std::string>()));
    return out;
}

// Builds one element of the "custom" array; an empty name makes the row show the URL's host.
Json customEntry(const char* category, const char* name, const QString& url)
{
    return Json{{"category", category}, {"name", name}, {"url", url.toStdString()}};
}

} // namespace

using TrackerPickerTest = PickerFixture;

TEST_F(TrackerPickerTest, FirstUseListsTheBuiltInsAndProbesThemAllAtOnce)
{
    // Holding the probes keeps all ten in flight, so the busy state can be inspected before any
    // answer arrives.
    probe.hold = true;
    open();

    // Ten built-ins, eight in General and two in Anime, as the header counts below show.
    EXPECT_EQ(rows().size(), 10);
    QStringList expected;
    for (const TrackerPreset& t : builtIns())
        expected.append(t.url);
    EXPECT_EQ(rowUrls(), expected);
    ASSERT_NE(header(QStringLiteral("General")), nullptr);
    ASSERT_NE(header(QStringLiteral("Anime")), nullptr);
    EXPECT_EQ(header(QStringLiteral("General"))->findChild<QLabel*>(QStringLiteral("categoryCount"))->text(), QStringLiteral("0/8"));
    EXPECT_EQ(header(QStringLiteral("Anime"))->findChild<QLabel*>(QStringLiteral("categoryCount"))->text(), QStringLiteral("0/2"));
    for (QWidget* r : rows())
        EXPECT_FALSE(r->findChild<QCheckBox*>(QStringLiteral("trackerTick"))->isChecked());
    EXPECT_EQ(find<QLabel>(QStringLiteral("trackersSelected"))->text(), QStringLiteral("0 selected · each in its own tier"));
    EXPECT_TRUE(picker->tickedUrls().isEmpty());
    // tickedChanged fires on load even when nothing is ticked, and reports an empty list.
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_TRUE(reports.last().isEmpty());

    // All ten probes are in flight together before any answers.
    EXPECT_EQ(QSet<QString>(probe.calls.begin(), probe.calls.end()).size(), 10);
    EXPECT_EQ(probe.calls.size(), 10);
    auto* checkNow = find<QToolButton>(QStringLiteral("checkTrackersNow"));
    EXPECT_FALSE(checkNow->isEnabled());
    EXPECT_TRUE(checkNow->findChild<ProgressRing*>()->isVisible());
    for (QWidget* r : rows())
        EXPECT_TRUE(r->findChild<StatusDot*>()->isBusy());
    EXPECT_FALSE(find<QToolButton>(QStringLiteral("pickFastest"))->isEnabled());

    // A single release resumes all ten held probes.
    probe.release();
    waitChecked();
    EXPECT_TRUE(checkNow->isEnabled());
    EXPECT_FALSE(checkNow->findChild<ProgressRing*>()->isVisible());
    EXPECT_TRUE(find<QToolButton>(QStringLiteral("pickFastest"))->isEnabled());
    // The health file holds one entry per tracker.
    EXPECT_EQ(readJson(QStringLiteral("tracker_health.json")).size(), 10u);
    // Probing alone writes no picks.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("trackers.json"))));
}

TEST_F(TrackerPickerTest, OnlyStaleTrackersAreProbedOnOpening)
{
    QHash<QString, QDateTime> stamps;
    // Everything is stamped 1 h old, then builtIn(2) at 5 h and builtIn(5) at 7 h. Only builtIn(5)
    // is probed, so the staleness limit lies above 5 h and at or below 7 h.
    for (const TrackerPreset& t : builtIns())
        stamps.insert(t.url, now.addSecs(-3600));
    stamps.insert(builtIn(2), now.addSecs(-5 * 3600));
    stamps.insert(builtIn(5), now.addSecs(-7 * 3600));
    writeFile(QStringLiteral("tracker_health.json"), healthFile(stamps));

    open();
    EXPECT_EQ(probe.calls, QStringList{builtIn(5)});
    EXPECT_TRUE(eventually([this] { return !picker->model().isCheckingAny(); }));

    // A forced check probes everything again.
    click(find<QToolButton>(QStringLiteral("checkTrackersNow")));
    // One probe on opening plus ten from the forced check makes 11.
    EXPECT_TRUE(eventually([this] { return probe.calls.size() == 11; }));
}

TEST_F(TrackerPickerTest, StatusDotsAndRowTexts)
{
    QHash<QString, QDateTime> stamps;
    for (const TrackerPreset& t : builtIns())
        stamps.insert(t.url, now.addSecs(-300));
    // All records are 5 minutes old, so only the custom tracker, which has no record, is probed.
    Json stored = healthFile(stamps);
    TrackerHealth fast = responding(12);
    fast.at = now.addSecs(-300);
    stored[builtIn(0).toStdString()] = fast.toJson();
    TrackerHealth down = dead(QString());
    // With no stored error, the tooltip falls back to "no answer", as the case table expects.
    down.error.reset();
    down.at = now.addSecs(-3600);
    stored[builtIn(1).toStdString()] = down.toJson();
    TrackerHealth refused = dead(QStringLiteral("Connection refused"));
    refused.at = now.addSecs(-120);
    stored[builtIn(2).toStdString()] = refused.toJson();
    // A tracker that can't be checked shows its error text alone, with no age, and a neutral
    // colour.
    TrackerHealth skipped = unknown(QStringLiteral("WebTorrent trackers can't be checked"));
    skipped.at = now.addSecs(-60);
    stored[builtIn(3).toStdString()] = skipped.toJson();
    writeFile(QStringLiteral("tracker_health.json"), stored);
    Json picks = Json::object();
    picks["custom"] = Json::array({customEntry("Mine", "", QStringLiteral("udp://mine.example:6969/announce"))});
    picks["selected"] = Json::array();
    writeFile(QStringLiteral("trackers.json"), picks);
    // Holding the probe keeps the custom row busy for the check further down.
    probe.hold = true;

    open();
    EXPECT_EQ(probe.calls, QStringList{QStringLiteral("udp://mine.example:6969/announce")});

    struct Case {
        QString url;
        const char* tip;
        QColor color;
        bool faded;
    };
    // Ages derive from the stamps: 300 s reads "5m", 3600 s "1h", 120 s "2m". Rows that are not
    // responding are faded by a graphics effect and have their address prefixed; all other rows
    // show the bare URL.
    const Case cases[] = {
        {builtIn(0), "Responding · 12 ms · checked 5m ago", QColor(0x43, 0xA0, 0x47), false},
        {builtIn(1), "Not responding (no answer) · checked 1h ago", QColor(0xD9, 0x44, 0x3C), true},
        {builtIn(2), "Not responding (Connection refused) · checked 2m ago", QColor(0xD9, 0x44, 0x3C), true},
        {builtIn(3), "WebTorrent trackers can't be checked", QColor(0x9E, 0x9E, 0x9E), false},
        {QStringLiteral("udp://mine.example:6969/announce"), "Not checked yet", QColor(0x9E, 0x9E, 0x9E), false},
    };
    for (const Case& k : cases) {
        QWidget* r = row(k.url);
        ASSERT_NE(r, nullptr) << k.url.toStdString();
        auto* dot = r->findChild<StatusDot*>();
        EXPECT_EQ(dot->toolTip(), QString::fromUtf8(k.tip)) << k.url.toStdString();
        EXPECT_EQ(dot->color(), k.color) << k.url.toStdString();
        QWidget* text = r->findChild<QWidget*>(QStringLiteral("trackerText"));
        EXPECT_EQ(text->toolTip(), k.url);
        EXPECT_EQ(text->graphicsEffect() != nullptr, k.faded) << k.url.toStdString();
        const QString address = r->findChild<QLabel*>(QStringLiteral("trackerUrl"))->text();
        EXPECT_EQ(address, k.faded ? QStringLiteral("not responding · ") + k.url : k.url);
    }
    EXPECT_TRUE(row(QStringLiteral("udp://mine.example:6969/announce"))->findChild<StatusDot*>()->isBusy());
    EXPECT_EQ(row(builtIn(0))->findChild<QLabel*>(QStringLiteral("trackerMs"))->text(), QStringLiteral("12 ms"));
    // A row without a response time has no ms label at all.
    EXPECT_EQ(row(builtIn(3))->findChild<QLabel*>(QStringLiteral("trackerMs")), nullptr);

    // Names: the given one, else the URL's host; chips carry the category colour.
    EXPECT_EQ(row(builtIn(0))->findChild<QLabel*>(QStringLiteral("trackerName"))->text(), builtIns().at(0).name);
    QWidget* mine = row(QStringLiteral("udp://mine.example:6969/announce"));
    EXPECT_EQ(mine->findChild<QLabel*>(QStringLiteral("trackerName"))->text(), QStringLiteral("mine.example"));
    EXPECT_EQ(row(builtIn(0))->findChild<CategoryChip*>()->color(), QColor(0x1E, 0x88, 0xE5));
    EXPECT_EQ(row(builtIn(9))->findChild<CategoryChip*>()->color(), QColor(0xEC, 0x40, 0x7A));
    EXPECT_EQ(mine->findChild<CategoryChip*>()->text(), QStringLiteral("Mine"));
    EXPECT_EQ(mine->findChild<CategoryChip*>()->width(), 118);
    // Only the user's own entries can be removed.
    EXPECT_NE(mine->findChild<QToolButton*>(QStringLiteral("removeTracker")), nullptr);
    EXPECT_EQ(mine->findChild<QToolButton*>(QStringLiteral("removeTracker"))->toolTip(), QStringLiteral("Remove from list"));
    EXPECT_EQ(row(builtIn(0))->findChild<QToolButton*>(QStringLiteral("removeTracker")), nullptr);

    // Ages follow the clock when the tooltip is shown again.
    now = now.addSecs(3 * 3600);
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), QPoint(2, 2));
    auto* dot = row(builtIn(0))->findChild<StatusDot*>();
    QCoreApplication::sendEvent(dot, &tip);
    EXPECT_EQ(dot->toolTip(), QStringLiteral("Responding · 12 ms · checked 3h ago"));
    // Lets the held custom probe finish before teardown.
    probe.release();
}

TEST_F(TrackerPickerTest, TappingRowsTicksAndSavesInTickOrder)
{
    open();
    waitChecked();
    // Clearing first means exactly the three ticks below are counted.
    reports.clear();
    tapRow(builtIn(9));
    tapRow(builtIn(1));
    click(row(builtIn(4))->findChild<QCheckBox*>(QStringLiteral("trackerTick")));

    // tickedUrls and tickedChanged follow list order, while trackers.json stores tick order (9, 1,
    // 4), as checked next.
    const QStringList inListOrder{builtIn(1), builtIn(4), builtIn(9)};
    EXPECT_EQ(texts(picker->tickedUrls()), inListOrder);
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(texts(reports.last()), inListOrder);
    EXPECT_EQ(find<QLabel>(QStringLiteral("trackersSelected"))->text(), QStringLiteral("3 selected · each in its own tier"));
    EXPECT_TRUE(row(builtIn(9))->findChild<QCheckBox*>(QStringLiteral("trackerTick"))->isChecked());
    EXPECT_TRUE(eventually([this] {
        // Saving is asynchronous, so the file is polled.
        return storedSelected(readJson(QStringLiteral("trackers.json"))) == QStringList{builtIn(9), builtIn(1), builtIn(4)};
    }));

    tapRow(builtIn(9));
    EXPECT_EQ(texts(picker->tickedUrls()), (QStringList{builtIn(1), builtIn(4)}));
    EXPECT_FALSE(row(builtIn(9))->findChild<QCheckBox*>(QStringLiteral("trackerTick"))->isChecked());
}

TEST_F(TrackerPickerTest, CategoryCountsAndTheThreeStateBox)
{
    open();
    waitChecked();
    tapRow(builtIn(0));
    tapRow(builtIn(3));
    auto countText = [this] {
        return header(QStringLiteral("General"))->findChild<QLabel*>(QStringLiteral("categoryCount"))->text();
    };
    auto box = [this] { return header(QStringLiteral("General"))->findChild<QCheckBox*>(QStringLiteral("categoryCheck")); };
    EXPECT_EQ(countText(), QStringLiteral("2/8"));
    // Two of the eight General rows are ticked, so the box is partial.
    EXPECT_EQ(box()->checkState(), Qt::PartiallyChecked);

    // Clicking a partial box ticks the whole category and leaves Anime alone.
    click(box());
    EXPECT_EQ(countText(), QStringLiteral("8/8"));
    EXPECT_EQ(box()->checkState(), Qt::Checked);
    EXPECT_EQ(picker->tickedUrls().size(), 8);
    EXPECT_EQ(header(QStringLiteral("Anime"))->findChild<QLabel*>(QStringLiteral("categoryCount"))->text(), QStringLiteral("0/2"));

    // Clicking a fully checked box unticks the whole category.
    click(box());
    EXPECT_EQ(countText(), QStringLiteral("0/8"));
    EXPECT_EQ(box()->checkState(), Qt::Unchecked);
    EXPECT_TRUE(picker->tickedUrls().isEmpty());
}

TEST_F(TrackerPickerTest, SortsByHealthWithinEachCategory)
{
    // General: 0..7, Anime: 8, 9.
    probe.answers.insert(builtIn(0), dead());
    probe.answers.insert(builtIn(1), responding(300));
    probe.answers.insert(builtIn(2), unknown(QStringLiteral("skipped")));
    probe.answers.insert(builtIn(3), responding(40));
    probe.answers.insert(builtIn(4), dead(QStringLiteral("host not found")));
    probe.answers.insert(builtIn(5), responding(120));
    probe.answers.insert(builtIn(6), unknown(QStringLiteral("skipped")));
    probe.answers.insert(builtIn(7), responding(40));
    probe.answers.insert(builtIn(8), dead());
    probe.answers.insert(builtIn(9), responding(900));
    open();
    waitChecked();
    // Inside General, responders come first by ascending ms: 3 and 7 tie at 40 and keep list
    // order, then 5 (120) and 1 (300). Unknowns 2 and 6 follow, then the dead 0 and 4. Anime puts
    // 9 (900 ms) before the dead 8.
    EXPECT_EQ(rowUrls(), (QStringList{builtIn(3), builtIn(7), builtIn(5), builtIn(1), builtIn(2), builtIn(6), builtIn(0),
                                      builtIn(4), builtIn(9), builtIn(8)}));
    // Category headers stay at the start of their groups.
    const auto children = find<QWidget>(QStringLiteral("trackerList"))->findChildren<QWidget*>();
    const qsizetype anime = children.indexOf(header(QStringLiteral("Anime")));
    EXPECT_GT(anime, children.indexOf(row(builtIn(4))));
    EXPECT_LT(anime, children.indexOf(row(builtIn(9))));
}

TEST_F(TrackerPickerTest, PickFastestTicksTheSixFastestOnly)
{
    const QString deadOne = QStringLiteral("udp://dead-one.example:1/announce");
    const QString deadTwo = QStringLiteral("http://dead-two.example/announce");
    Json picks = Json::object();
    // Both dead custom trackers and builtIn(0) start ticked, to show that picking the fastest
    // replaces existing ticks.
    picks["custom"] = Json::array({customEntry("General", "Dead one", deadOne), customEntry("Mine", "Dead two", deadTwo)});
    picks["selected"] = Json::array({deadOne.toStdString(), deadTwo.toStdString(), builtIn(0).toStdString()});
    writeFile(QStringLiteral("trackers.json"), picks);
    const int ms[] = {90, 15, 70, 30, 110, 20, 60, 100, 10, 80};
    for (int i = 0; i < 10; ++i)
        probe.answers.insert(builtIn(i), responding(ms[i]));
    probe.answers.insert(deadOne, dead());
    probe.answers.insert(deadTwo, dead());
    open();
    waitChecked();
    EXPECT_EQ(find<QLabel>(QStringLiteral("trackerWarningText"))->text(), QStringLiteral("2 ticked trackers are not responding."));

    // Picking the fastest replaces the ticks: builtIn(0) at 90 ms is not among the six and the
    // dead trackers have no time, so all three are unticked.
    click(find<QToolButton>(QStringLiteral("pickFastest")));
    // 10, 15, 20, 30, 60, 70 ms.
    const QStringList fastest{builtIn(8), builtIn(1), builtIn(5), builtIn(3), builtIn(6), builtIn(2)};
    const QList<QString> ticked = picker->tickedUrls();
    EXPECT_EQ(QSet<QString>(ticked.begin(), ticked.end()), QSet<QString>(fastest.begin(), fastest.end()));
    // List order puts General first, sorted by ms (1, 5, 3, 6, 2), then Anime's 8, even though 8
    // is the fastest overall.
    EXPECT_EQ(texts(ticked), (QStringList{builtIn(1), builtIn(5), builtIn(3), builtIn(6), builtIn(2), builtIn(8)}));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("trackerWarning"))->isVisible());
    // The file stores the picks in ascending ms across categories: 10, 15, 20, 30, 60, 70.
    EXPECT_TRUE(eventually([&] { return storedSelected(readJson(QStringLiteral("trackers.json"))) == fastest; }));
}

TEST_F(TrackerPickerTest, WarningLineAndUntick)
{
    probe.answers.insert(builtIn(0), dead());
    probe.answers.insert(builtIn(1), dead());
    open();
    waitChecked();
    auto* warning = find<QWidget>(QStringLiteral("trackerWarning"));
    auto* text = find<QLabel>(QStringLiteral("trackerWarningText"));
    // Dead trackers that are not ticked raise no warning.
    EXPECT_FALSE(warning->isVisible());

    tapRow(builtIn(0));
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(text->text(), QStringLiteral("1 ticked tracker is not responding."));
    tapRow(builtIn(1));
    tapRow(builtIn(2));
    // Ticking the responding builtIn(2) leaves the count at two; the text switches from singular
    // to plural.
    EXPECT_EQ(text->text(), QStringLiteral("2 ticked trackers are not responding."));
    EXPECT_EQ(text->palette().color(QPalette::WindowText), QColor(0xD9, 0x44, 0x3C));

    // untickDead removes only the ticks of trackers that are not responding.
    click(find<QToolButton>(QStringLiteral("untickDead")));
    EXPECT_EQ(texts(picker->tickedUrls()), QStringList{builtIn(2)});
    EXPECT_FALSE(warning->isVisible());
}

TEST_F(TrackerPickerTest, AddingABuiltInUrlTicksTheBuiltInEntry)
{
    open();
    waitChecked();
    // Baseline, so the probe from adding can be counted on its own.
    const int probesBefore = int(probe.calls.size());
    click(find<QToolButton>(QStringLiteral("addTracker")));
    auto* url = find<QLineEdit>(QStringLiteral("addUrl"));
    ASSERT_TRUE(url->isVisible());
    EXPECT_EQ(picker->focusWidget(), url);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("addCategory"))->text(), QStringLiteral("Custom"));
    // Surrounding spaces are trimmed. The URL matches builtIn(3), so no row is added and the row
    // keeps its General chip and stays non-removable.
    QTest::keyClicks(url, QStringLiteral("  ") + builtIn(3) + QStringLiteral(" "));
    QTest::keyClick(url, Qt::Key_Return);
    settle();

    EXPECT_EQ(rows().size(), 10);
    EXPECT_EQ(row(builtIn(3))->findChild<CategoryChip*>()->text(), QStringLiteral("General"));
    EXPECT_EQ(row(builtIn(3))->findChild<QToolButton*>(QStringLiteral("removeTracker")), nullptr);
    EXPECT_EQ(texts(picker->tickedUrls()), QStringList{builtIn(3)});
    EXPECT_FALSE(find<QWidget>(QStringLiteral("addTrackerRow"))->isVisible());
    EXPECT_TRUE(find<QToolButton>(QStringLiteral("addTracker"))->isVisible());
    EXPECT_TRUE(url->text().isEmpty());
    // Its health was forgotten, so it is probed again.
    EXPECT_TRUE(eventually([&] { return probe.calls.size() == probesBefore + 1; }));
    EXPECT_EQ(probe.calls.last(), builtIn(3));
    EXPECT_TRUE(eventually([this] {
        const Json picks = readJson(QStringLiteral("trackers.json"));
        // The file still records the addition as one custom entry, while the list shows only the
        // built-in row.
        return picks.is_object() && picks["custom"].size() == 1 && storedSelected(picks) == QStringList{builtIn(3)};
    }));
}

TEST_F(TrackerPickerTest, AddingACustomTracker)
{
    open();
    waitChecked();
    click(find<QToolButton>(QStringLiteral("addTracker")));
    auto* category = find<QLineEdit>(QStringLiteral("addCategory"));
    category->clear();
    // Surrounding spaces in the category and the name are trimmed before saving, as the stored
    // entry shows.
    QTest::keyClicks(category, QStringLiteral("  Private "));
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("addName")), QStringLiteral(" Home "));
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("addUrl")), QStringLiteral("http://home.example:8080/announce?passkey=1"));
    click(find<QToolButton>(QStringLiteral("addConfirm")));

    const QString url = QStringLiteral("http://home.example:8080/announce?passkey=1");
    ASSERT_EQ(rows().size(), 11);
    EXPECT_EQ(rowUrls().last(), url);
    ASSERT_NE(header(QStringLiteral("Private")), nullptr);
    EXPECT_EQ(row(url)->findChild<QLabel*>(QStringLiteral("trackerName"))->text(), QStringLiteral("Home"));
    EXPECT_EQ(texts(picker->tickedUrls()), QStringList{url});
    EXPECT_TRUE(eventually([&] {
        const Json picks = readJson(QStringLiteral("trackers.json"));
        return picks.is_object()
               && picks["custom"] == Json::array({Json{{"category", "Private"}, {"name", "Home"}, {"url", url.toStdString()}}});
    }));

    // The category field suggests existing categories containing the text.
    click(find<QToolButton>(QStringLiteral("addTracker")));
    QCompleter* completer = category->completer();
    ASSERT_NE(completer, nullptr);
    // Matching is by containment and ignores case: "iva" finds only Private, and "N" finds General
    // and Anime but not Private.
    completer->setCompletionPrefix(QStringLiteral("iva"));
    EXPECT_EQ(completer->completionCount(), 1);
    EXPECT_EQ(completer->currentCompletion(), QStringLiteral("Private"));
    completer->setCompletionPrefix(QStringLiteral("N"));
    QStringList suggested;
    for (int i = 0; completer->setCurrentRow(i); ++i)
        suggested.append(completer->currentCompletion());
    EXPECT_EQ(suggested, (QStringList{QStringLiteral("General"), QStringLiteral("Anime")}));

    // Removing it drops the row and the tick.
    click(find<QToolButton>(QStringLiteral("addCancel")));
    click(row(url)->findChild<QToolButton*>(QStringLiteral("removeTracker")));
    EXPECT_EQ(rows().size(), 10);
    EXPECT_TRUE(picker->tickedUrls().isEmpty());
    // A category header goes away when its last row is removed.
    EXPECT_EQ(header(QStringLiteral("Private")), nullptr);
}

TEST_F(TrackerPickerTest, InvalidAddShowsTheErrorAndChangesNothing)
{
    open();
    waitChecked();
    reports.clear();
    const int probesBefore = int(probe.calls.size());
    click(find<QToolButton>(QStringLiteral("addTracker")));
    // An ftp scheme, a magnet link and blank input all get the same error, and the add row stays
    // open.
    for (const char* text : {"ftp://tracker.example.org/announce", "magnet:?xt=urn:btih:abc", "   "}) {
        auto* url = find<QLineEdit>(QStringLiteral("addUrl"));
        url->clear();
        QTest::keyClicks(url, QString::fromUtf8(text));
        click(find<QToolButton>(QStringLiteral("addConfirm")));
        auto* error = find<QLabel>(QStringLiteral("addError"));
        EXPECT_TRUE(error->isVisible()) << text;
        EXPECT_EQ(error->text(), QStringLiteral("Enter an announce URL, e.g. udp://tracker.example.org:1337/announce"));
        EXPECT_EQ(error->palette().color(QPalette::WindowText), QColor(0xD9, 0x44, 0x3C));
        EXPECT_TRUE(find<QWidget>(QStringLiteral("addTrackerRow"))->isVisible()) << text;
    }
    EXPECT_EQ(rows().size(), 10);
    EXPECT_TRUE(picker->tickedUrls().isEmpty());
    // A rejected add emits no tickedChanged, starts no probe and writes no file.
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(probe.calls.size(), probesBefore);
    // Gives any queued save a chance to run before the file is checked for absence.
    settle();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("trackers.json"))));

    click(find<QToolButton>(QStringLiteral("addCancel")));
    EXPECT_FALSE(find<QLabel>(QStringLiteral("addError"))->isVisible());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("addTrackerRow"))->isVisible());
}

TEST_F(TrackerPickerTest, StoredTicksOutsideTheListAreDropped)
{
    Json picks = Json::object();
    // One valid entry, one with an ftp URL that is rejected, and one non-object that is skipped.
    // Selected also names an unknown URL and the rejected one, and both are dropped; 11 rows are
    // ten built-ins plus "Ok".
    picks["custom"] = Json::array({customEntry("Mine", "Ok", QStringLiteral("udp://ok.example:1/announce")),
                                   customEntry("Mine", "Bad", QStringLiteral("ftp://bad.example/announce")),
                                   Json("not an object")});
    picks["selected"] = Json::array({builtIn(1).toStdString(), "udp://gone.example:1/announce",
                                     "ftp://bad.example/announce", "udp://ok.example:1/announce"});
    writeFile(QStringLiteral("trackers.json"), picks);
    open();
    EXPECT_EQ(rows().size(), 11);
    EXPECT_EQ(row(QStringLiteral("ftp://bad.example/announce")), nullptr);
    const QStringList expected{builtIn(1), QStringLiteral("udp://ok.example:1/announce")};
    EXPECT_EQ(texts(picker->tickedUrls()), expected);
    ASSERT_FALSE(reports.isEmpty());
    // Even the first report emitted on load is already filtered.
    EXPECT_EQ(texts(reports.first()), expected);
}

TEST_F(TrackerPickerTest, RemovedTrackerLeavesTheHealthFileAtTheNextCheck)
{
    const QString mine = QStringLiteral("udp://mine.example:6969/announce");
    Json picks = Json::object();
    picks["custom"] = Json::array({customEntry("Mine", "Mine", mine)});
    picks["selected"] = Json::array({mine.toStdString()});
    writeFile(QStringLiteral("trackers.json"), picks);
    QHash<QString, QDateTime> stamps;
    for (const TrackerPreset& t : builtIns())
        stamps.insert(t.url, now.addSecs(-60));
    // Every record is 60 s old, so opening probes nothing.
    stamps.insert(mine, now.addSecs(-60));
    writeFile(QStringLiteral("tracker_health.json"), healthFile(stamps));

    open();
    EXPECT_TRUE(probe.calls.isEmpty());
    EXPECT_EQ(texts(picker->tickedUrls()), QStringList{mine});
    click(row(mine)->findChild<QToolButton*>(QStringLiteral("removeTracker")));
    EXPECT_EQ(row(mine), nullptr);
    EXPECT_TRUE(picker->tickedUrls().isEmpty());
    // Removing a tracker leaves its health record in the file for now.
    EXPECT_TRUE(readJson(QStringLiteral("tracker_health.json")).contains(mine.toStdString()));

    // Deleting the file makes waitChecked wait for the rewrite from the forced check rather than
    // find the old file.
    QFile::remove(dir.filePath(QStringLiteral("tracker_health.json")));
    click(find<QToolButton>(QStringLiteral("checkTrackersNow")));
    waitChecked();
    const Json health = readJson(QStringLiteral("tracker_health.json"));
    // Only the ten built-ins are written; the removed tracker's record is gone.
    EXPECT_EQ(health.size(), 10u);
    EXPECT_FALSE(health.contains(mine.toStdString()));
    EXPECT_TRUE(eventually([this] { return storedSelected(readJson(QStringLiteral("trackers.json"))).isEmpty(); }));
    EXPECT_EQ(readJson(QStringLiteral("trackers.json"))["custom"].size(), 0u);
}

TEST_F(TrackerPickerTest, ShowsASpinnerUntilLoaded)
{
    // Built without open(), so the state before loading finishes can be observed.
    picker = std::make_unique<TrackerPicker>(*store, probe.fn(), [this] { return now; });
    picker->show();
    auto* loading = find<QWidget>(QStringLiteral("trackersLoading"));
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_EQ(loading->height(), 60);
    EXPECT_FALSE(find<QWidget>(QStringLiteral("trackerBox"))->isVisible());
    EXPECT_TRUE(eventually([this] { return picker->model().isLoaded(); }));
    settle();
    EXPECT_FALSE(loading->isVisible());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("trackerBox"))->isVisible());
    EXPECT_EQ(find<QWidget>(QStringLiteral("trackerBox"))->height(), 230);
}

TEST_F(TrackerPickerTest, DestroyedPickerIgnoresProbesStillRunning)
{
    probe.hold = true;
    open();
    ASSERT_EQ(probe.calls.size(), 10);
    // The picker is destroyed while all ten probes are suspended; release then resumes them with
    // no picker left.
    picker.reset();
    probe.release();
    settle();
    // An extra wait, so a late write would have had time to land.
    QTest::qWait(100);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("tracker_health.json"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("trackers.json"))));
}

TEST_F(TrackerPickerTest, LaterProbesUseTheProbeSetLast)
{
    open();
    waitChecked();
    ScriptedProbe other;
    other.now = [this] { return now; };
    other.answers.insert(builtIn(0), dead(QStringLiteral("proxy refused")));
    picker->setProbe(other.fn());
    const int before = int(probe.calls.size());
    click(find<QToolButton>(QStringLiteral("checkTrackersNow")));
    // All ten probes of the forced check go to the new probe and none to the old one.
    EXPECT_TRUE(eventually([&] { return other.calls.size() == 10; }));
    EXPECT_EQ(probe.calls.size(), before);
    EXPECT_TRUE(eventually([this] { return picker->model().health(builtIn(0))->error == QStringLiteral("proxy refused"); }));
}

TEST(TrackerPickerModel, CategoryColours)
{
    const QPalette light = buildPalette(false);
    const QPalette dark = buildPalette(true);
    // General and Anime keep the same colour in both palettes; "Mine" differs from General and
    // also between the light and dark palettes.
    for (const QPalette& p : {light, dark}) {
        EXPECT_EQ(TrackerPickerModel::colorFor(QStringLiteral("General"), p), QColor(0x1E, 0x88, 0xE5));
        EXPECT_EQ(TrackerPickerModel::colorFor(QStringLiteral("Anime"), p), QColor(0xEC, 0x40, 0x7A));
    }
    EXPECT_NE(TrackerPickerModel::colorFor(QStringLiteral("Mine"), light), QColor(0x1E, 0x88, 0xE5));
    EXPECT_NE(TrackerPickerModel::colorFor(QStringLiteral("Mine"), light), TrackerPickerModel::colorFor(QStringLiteral("Mine"), dark));
}
