/*
 * Checks the preferences pages through simulated input. Each listed switch row mirrors its
 * AppSettings field in the dialog's draft and edits it there, while the saved settings are left
 * alone until Apply. Other tests drive segmented controls, combo boxes, radio buttons, time
 * buttons and numeric fields, then read the outcome from draft().settings(), from the widgets'
 * state and from settings->settings(). Enable rules are covered as well: fields and schedule
 * blocks are disabled or dimmed while their switch or mode is off. Tests that need a non-default
 * start call started with an altered baseSettings before openDialog, which then reuses that
 * controller.
 */
#include "preferences_fixture.h"

#include "app/ui/preferences/preferences_pages.h"
#include "app/ui/preferences/segmented_control.h"
#include "app/ui/preferences/toggle_switch.h"
#include "app/ui/widgets/decimal_field.h"
#include "app/ui/widgets/folder_field.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using namespace hl;
using namespace hl::test;

namespace {

// One row of the switch table: the page index to open, the row's exact title, and a pointer to the
// bool member of AppSettings that the row edits.
struct SwitchCase {
    int page;
    QString title;
    bool AppSettings::*setting;
};

// Lets failure output name the case by its switch title.
void PrintTo(const SwitchCase& c, std::ostream* out)
{
    *out << c.title.toStdString();
}

class PageSwitches : public PreferencesFixture, public ::testing::WithParamInterface<SwitchCase> {};

} // namespace

TEST_P(PageSwitches, FollowAndEditTheirSetting)
{
    const SwitchCase& c = GetParam();
    PreferencesDialog& d = openDialog(c.page);
    SwitchRow* row = switchRow(c.title);
    ASSERT_NE(row, nullptr);
    // Reads the draft's copy through the member pointer, so the check holds whether the starting
    // value is on or off.
    const bool before = d.draft().settings().*c.setting;
    EXPECT_EQ(row->isChecked(), before);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(d.draft().settings().*c.setting, !before);
    EXPECT_EQ(row->isChecked(), !before);
    // A click edits only the draft.
    EXPECT_EQ(settings->settings().*c.setting, before); // nothing applied yet
}

// Page numbers are dialog page indices; if a title no longer matches a row on that page, the case
// fails in switchRow.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageSwitches,
    ::testing::Values(
        SwitchCase{0, QStringLiteral("Start downloading automatically"), &AppSettings::startOnAdd},
        SwitchCase{0, QStringLiteral("Show the \"Add New Torrent\" dialog"), &AppSettings::showAddDialog},
        SwitchCase{0, QStringLiteral("Confirm before removing torrents"), &AppSettings::confirmOnDelete},
        SwitchCase{0, QStringLiteral("Show active download count on the launcher icon"), &AppSettings::showDockBadge},
        SwitchCase{0, QStringLiteral("Keep running in the system tray when the window is closed"),
                   &AppSettings::closeToTray},
        SwitchCase{1, QStringLiteral("Show detailed info panel"), &AppSettings::showDetailsPanel},
        SwitchCase{1, QStringLiteral("Show peer locations on the Network map"), &AppSettings::enableGeoIp},
        SwitchCase{2, QStringLiteral("Move completed downloads to"), &AppSettings::moveCompleted},
        SwitchCase{3, QStringLiteral("Randomize port each start"), &AppSettings::randomizePort},
        SwitchCase{3, QStringLiteral("Enable UPnP port mapping"), &AppSettings::enableUpnp},
        SwitchCase{3, QStringLiteral("Enable NAT-PMP port mapping"), &AppSettings::enableNatpmp},
        SwitchCase{4, QStringLiteral("Keep only high-speed peers while downloading"), &AppSettings::fastPeersOnly},
        SwitchCase{6, QStringLiteral("Enable downloading schedule"), &AppSettings::dlScheduleEnabled},
        SwitchCase{6, QStringLiteral("Enable seeding schedule"), &AppSettings::seedScheduleEnabled},
        SwitchCase{7, QStringLiteral("Enable DHT network"), &AppSettings::enableDht},
        SwitchCase{7, QStringLiteral("Enable Peer Exchange (applies after restart)"), &AppSettings::enablePex},
        SwitchCase{7, QStringLiteral("Enable Local Peer Discovery"), &AppSettings::enableLsd},
        SwitchCase{7, QStringLiteral("Anonymous mode"), &AppSettings::anonymousMode},
        SwitchCase{9, QStringLiteral("Allow follow rules to add torrents automatically"),
                   &AppSettings::autoDownloadEnabled}));

TEST_F(PreferencesFixture, ThemeIsChosenWithTheSegmentedControl)
{
    PreferencesDialog& d = openDialog(1);
    auto* theme = find<SegmentedControl>(QStringLiteral("themeMode"));
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->segments(), (QStringList{QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")}));
    EXPECT_EQ(theme->currentIndex(), 0);
    // Clicks the centre of the third segment's rectangle, so the test follows the control's own
    // layout; index 2 stores ThemeMode::dark.
    QTest::mouseClick(theme, Qt::LeftButton, {}, theme->segmentRect(2).center());
    EXPECT_EQ(d.draft().settings().themeMode, ThemeMode::dark);
    EXPECT_EQ(theme->currentIndex(), 2);
}

TEST_F(PreferencesFixture, TheCompletedFolderIsEnabledOnlyWhileMoving)
{
    openDialog(2);
    FolderField* move = find<FolderField>(QStringLiteral("movePathField"));
    ASSERT_NE(move, nullptr);
    // With the move switch off, both the field and its browse button start disabled; flipping
    // twice checks that the field is disabled again.
    EXPECT_FALSE(move->isEnabled());
    EXPECT_FALSE(move->browseButton()->isEnabled());
    flip(QStringLiteral("Move completed downloads to"));
    EXPECT_TRUE(move->isEnabled());
    flip(QStringLiteral("Move completed downloads to"));
    EXPECT_FALSE(move->isEnabled());
}

TEST_F(PreferencesFixture, ProxyRowsShowOnlyForAProxyTypeAndTheirValuesAreStillApplied)
{
    PreferencesDialog& d = openDialog(3);
    QWidget* address = find<QWidget>(QStringLiteral("proxyAddressRow"));
    QWidget* login = find<QWidget>(QStringLiteral("proxyLoginRow"));
    QComboBox* type = find<QComboBox>(QStringLiteral("proxyType"));
    ASSERT_TRUE(address && login && type);
    EXPECT_EQ(type->currentText(), QStringLiteral("(none)"));
    EXPECT_FALSE(address->isVisible());
    EXPECT_FALSE(login->isVisible());

    // One Key_Down press moves from "(none)" to the next entry, "SOCKS5", and the address and
    // login rows appear.
    QTest::keyClick(type, Qt::Key_Down);
    EXPECT_EQ(type->currentText(), QStringLiteral("SOCKS5"));
    EXPECT_TRUE(address->isVisible());
    EXPECT_TRUE(login->isVisible());
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("proxyHost")), QStringLiteral(" 10.0.0.2 "));
    retype(numEdit(QStringLiteral("proxyPort")), QStringLiteral("1081"));
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("proxyUser")), QStringLiteral(" me"));
    QLineEdit* pass = find<QLineEdit>(QStringLiteral("proxyPass"));
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
    QTest::keyClicks(pass, QStringLiteral(" s3cret "));

    // Going back to "(none)" hides the rows, but their values stay in the draft and are saved
    // along with proxyType 0.
    QTest::keyClick(type, Qt::Key_Up);
    EXPECT_EQ(type->currentText(), QStringLiteral("(none)"));
    EXPECT_FALSE(address->isVisible());
    EXPECT_FALSE(login->isVisible());

    clickApply();
    ASSERT_TRUE(applied());
    const AppSettings& s = settings->settings();
    EXPECT_EQ(s.proxyType, 0);
    EXPECT_EQ(s.proxyHost, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(s.proxyPort, 1081);
    EXPECT_EQ(s.proxyUser, QStringLiteral(" me"));
    EXPECT_EQ(s.proxyPass, QStringLiteral(" s3cret "));
    // Apply leaves the dialog open.
    EXPECT_TRUE(d.isVisible());
}

TEST_F(PreferencesFixture, ConnectionPageShowsTheListeningPort)
{
    openDialog(3);
    QLabel* line = find<QLabel>(QStringLiteral("listeningOn"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Currently listening on 6881"));

    engine.sessionStats.listenPort = 51413; // the session reports the port it got
    // The label reads the port the session reports, and tick() lets the page pick up the new
    // value.
    tick();
    EXPECT_EQ(line->text(), QStringLiteral("Currently listening on 51413"));
}

TEST_F(PreferencesFixture, ConnectionPageHidesTheListeningLineBeforeTheSessionStarts)
{
    // After make() a controller exists, so openDialog does not start one, and the listening line
    // stays hidden.
    make();
    openDialog(3);
    QLabel* line = find<QLabel>(QStringLiteral("listeningOn"));
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isVisible());
}

TEST(BandwidthScheduleNote, NamesTheSchedulesThatAreOn)
{
    struct Case {
        bool download;
        bool seed;
        QString note;
    };
    // Covers all four combinations of the two flags; with neither flag on, the note is an empty
    // string.
    const QList<Case> cases = {
        {false, false, QString()},
        {true, false, QStringLiteral("While on, the download schedule sets the download rate")},
        {false, true, QStringLiteral("While on, the seed schedule sets the upload rate (this limit is ignored)")},
        {true, true,
         QStringLiteral("While on, the download schedule sets the download rate and the seed schedule sets the upload "
                        "rate (this limit is ignored)")},
    };
    for (const Case& c : cases) {
        AppSettings s;
        s.dlScheduleEnabled = c.download;
        s.seedScheduleEnabled = c.seed;
        // Streaming the flags names the failing combination in the output.
        EXPECT_EQ(bandwidthScheduleNote(s), c.note) << c.download << c.seed;
    }
}

TEST_F(PreferencesFixture, BandwidthNoteFollowsTheScheduleBeforeApplying)
{
    openDialog(4);
    QLabel* note = find<QLabel>(QStringLiteral("scheduleNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());

    showPage(6);
    // The schedule switch lives on page 6, and the note on page 4 is read after returning there.
    flip(QStringLiteral("Enable downloading schedule"));
    showPage(4);
    note = find<QLabel>(QStringLiteral("scheduleNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("While on, the download schedule sets the download rate"));
    // The note follows the draft, while the saved settings still have the download schedule off.
    EXPECT_FALSE(settings->settings().dlScheduleEnabled);
}

TEST_F(PreferencesFixture, SeedingPageSelectsTheGoalAndEnablesItsField)
{
    AppSettings initial = baseSettings();
    initial.seedGoal = 5; // unknown: seeds indefinitely
    // Starting the controller here makes openDialog reuse it rather than start one with
    // baseSettings.
    started(initial);
    PreferencesDialog& d = openDialog(5);
    // The radio buttons are named seedGoal plus the goal value they set: 0, 1 and 2, the same
    // values checked in the draft below.
    auto* indefinitely = find<QRadioButton>(QStringLiteral("seedGoal0"));
    auto* ratio = find<QRadioButton>(QStringLiteral("seedGoal1"));
    auto* time = find<QRadioButton>(QStringLiteral("seedGoal2"));
    auto* ratioField = find<DecimalField>(QStringLiteral("seedRatio"));
    auto* hoursField = find<NumField>(QStringLiteral("seedHours"));
    ASSERT_TRUE(indefinitely && ratio && time && ratioField && hoursField);
    EXPECT_EQ(indefinitely->text(), QStringLiteral("Seed indefinitely"));
    EXPECT_EQ(ratio->text(), QStringLiteral("Stop at ratio"));
    EXPECT_EQ(time->text(), QStringLiteral("Stop after"));
    EXPECT_TRUE(indefinitely->isChecked());
    EXPECT_FALSE(ratioField->isEnabled());
    EXPECT_FALSE(hoursField->isEnabled());
    // The stored ratio is shown with one decimal even while the field is disabled.
    EXPECT_EQ(ratioField->text(), QStringLiteral("2.0"));

    QTest::mouseClick(ratio, Qt::LeftButton);
    EXPECT_EQ(d.draft().settings().seedGoal, 1);
    EXPECT_TRUE(ratioField->isEnabled());
    EXPECT_FALSE(hoursField->isEnabled());

    ratioField->lineEdit()->selectAll();
    QTest::keyClick(ratioField->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(ratioField->lineEdit(), QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(d.draft().settings().seedRatio, 2.0); // 0 and empty leave the ratio
    // Appending ".755" to the "0" gives "0.755", which the field cuts to two decimals, "0.75", and
    // the draft takes 0.75.
    QTest::keyClicks(ratioField->lineEdit(), QStringLiteral(".755"));
    EXPECT_EQ(ratioField->text(), QStringLiteral("0.75"));
    EXPECT_DOUBLE_EQ(d.draft().settings().seedRatio, 0.75);

    // Switching to the time goal moves the enabled state from the ratio field to the hours field.
    QTest::mouseClick(time, Qt::LeftButton);
    EXPECT_EQ(d.draft().settings().seedGoal, 2);
    EXPECT_TRUE(hoursField->isEnabled());
    EXPECT_FALSE(ratioField->isEnabled());
}

TEST_F(PreferencesFixture, ADisabledScheduleIsDimmedWithItsControlsOff)
{
    openDialog(6);
    auto* block = find<QWidget>(QStringLiteral("downloading-block"));
    auto* start = find<QPushButton>(QStringLiteral("downloading-start"));
    auto* end = find<QPushButton>(QStringLiteral("downloading-end"));
    auto* unlimited = find<ToggleSwitch>(QStringLiteral("downloading-unlimited"));
    auto* limit = find<NumField>(QStringLiteral("downloading-limit"));
    auto* outside = find<QComboBox>(QStringLiteral("downloading-outside"));
    ASSERT_TRUE(block && start && end && unlimited && limit && outside);
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(block->graphicsEffect());
    ASSERT_NE(dim, nullptr);

    // A disabled schedule shows its block at half opacity with every control off.
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.5);
    for (QWidget* w : QList<QWidget*>{start, end, unlimited, limit, outside})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // The enable switch stays usable, so the schedule can be turned back on.
    EXPECT_TRUE(switchRow(QStringLiteral("Enable downloading schedule"))->toggleSwitch()->isEnabled());
    // Defaults are a 01:00 to 07:00 window with pausing as the action outside it; the second entry
    // is the bandwidth-limits choice.
    EXPECT_EQ(start->text(), QStringLiteral("01:00"));
    EXPECT_EQ(end->text(), QStringLiteral("07:00"));
    EXPECT_EQ(outside->currentText(), QStringLiteral("Pause downloading"));
    EXPECT_EQ(outside->itemText(1), QStringLiteral("Use the Bandwidth limits"));

    flip(QStringLiteral("Enable downloading schedule"));
    EXPECT_DOUBLE_EQ(dim->opacity(), 1.0);
    for (QWidget* w : QList<QWidget*>{start, end, unlimited, outside})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // The limit field needs both conditions: the schedule on and unlimited off.
    EXPECT_FALSE(limit->isEnabled()); // still unlimited
    // The seed block is its own.
    auto* seedLimit = find<NumField>(QStringLiteral("seeding-limit"));
    ASSERT_NE(seedLimit, nullptr);
    // Enabling the downloading schedule leaves the seeding block's limit disabled.
    EXPECT_FALSE(seedLimit->isEnabled());
}

TEST_F(PreferencesFixture, UnlimitedOffEnablesTheLimitWhichKeepsItsValue)
{
    AppSettings initial = baseSettings();
    initial.seedScheduleEnabled = true;
    // The 250 KB/s limit is kept while unlimited is on, so the field shows it even while disabled.
    initial.seedScheduleLimitKBs = 250;
    started(initial);
    PreferencesDialog& d = openDialog(6);
    auto* unlimited = find<ToggleSwitch>(QStringLiteral("seeding-unlimited"));
    auto* limit = find<NumField>(QStringLiteral("seeding-limit"));
    ASSERT_TRUE(unlimited && limit);
    EXPECT_TRUE(unlimited->isChecked());
    EXPECT_FALSE(limit->isEnabled());
    EXPECT_EQ(limit->text(), QStringLiteral("250"));

    // Turning unlimited off enables the field with 250 still in the draft; retyping then stores
    // 400.
    QTest::mouseClick(unlimited, Qt::LeftButton);
    EXPECT_FALSE(d.draft().settings().seedScheduleUnlimited);
    EXPECT_TRUE(limit->isEnabled());
    EXPECT_EQ(d.draft().settings().seedScheduleLimitKBs, 250);
    retype(limit->lineEdit(), QStringLiteral("400"));
    EXPECT_EQ(d.draft().settings().seedScheduleLimitKBs, 400);

    QComboBox* outside = find<QComboBox>(QStringLiteral("seeding-outside"));
    // One step down moves the outside choice from pausing to the bandwidth limits, which clears
    // seedSchedulePauseOutside.
    QTest::keyClick(outside, Qt::Key_Down);
    EXPECT_FALSE(d.draft().settings().seedSchedulePauseOutside);
}

TEST_F(PreferencesFixture, TimeButtonsPickTheWindow)
{
    AppSettings initial = baseSettings();
    initial.dlScheduleEnabled = true;
    started(initial);
    QList<int> asked;
    std::optional<int> answer;
    // The fake picker records the minutes each button offers and returns whatever answer holds
    // when the button is clicked.
    time_picker::setPicker([&](QWidget*, int minutes) {
        asked.append(minutes);
        return answer;
    });
    PreferencesDialog& d = openDialog(6);
    auto* start = find<QPushButton>(QStringLiteral("downloading-start"));
    auto* end = find<QPushButton>(QStringLiteral("downloading-end"));
    ASSERT_TRUE(start && end);

    answer = 22 * 60;
    click(start);
    answer = 6 * 60;
    click(end);
    // Each button offers its current time in minutes from midnight: start 01:00 is 60 and end
    // 07:00 is 420. The answers 22*60 = 1320 and 6*60 = 360 become 22:00 and 06:00, and a start
    // later than the end is accepted.
    EXPECT_EQ(asked, (QList<int>{60, 420}));
    EXPECT_EQ(d.draft().settings().dlScheduleStart, 1320);
    EXPECT_EQ(d.draft().settings().dlScheduleEnd, 360);
    EXPECT_EQ(start->text(), QStringLiteral("22:00"));
    EXPECT_EQ(end->text(), QStringLiteral("06:00"));

    answer.reset(); // dismissed
    click(start);
    // The picker is offered the new value, 1320, and an empty answer leaves the start unchanged.
    EXPECT_EQ(asked.last(), 1320);
    EXPECT_EQ(d.draft().settings().dlScheduleStart, 1320);
}

TEST_F(PreferencesFixture, EncryptionIsChosenFromTheDropDown)
{
    PreferencesDialog& d = openDialog(7);
    QComboBox* encryption = find<QComboBox>(QStringLiteral("encryption"));
    ASSERT_NE(encryption, nullptr);
    EXPECT_EQ(encryption->currentText(), QStringLiteral("Enabled"));
    // The drop-down starts on "Enabled"; one step down is "Forced", which is stored as 2.
    QTest::keyClick(encryption, Qt::Key_Down);
    EXPECT_EQ(encryption->currentText(), QStringLiteral("Forced"));
    EXPECT_EQ(d.draft().settings().encryption, 2);
}

