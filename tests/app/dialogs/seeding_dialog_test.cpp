/*
 * Tests SeedingDialog against a controller and scripted engine supplied by DialogFixture. SetUp
 * loads seven seeding torrents and sets a global goal of ratio 1.5 with 36 hours, and every test
 * builds on those numbers. Each test first stores per-torrent overrides through the controller,
 * then opens the dialog for a list of hashes. It then checks the preselected option, the field
 * texts and which fields are enabled, the labels, or what Apply and Cancel leave in the
 * controller. Overrides stay on the controller between loop cases, so each case clears them
 * afterwards or overwrites them before it starts.
 */
#include "dialog_fixture.h"

#include "app/ui/dialogs/elided_label.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/seeding_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace hl;
using namespace hl::test;

namespace {

// Builds a 40-character hash from one repeated letter, 'a' for 0, 'b' for 1 and so on, so each
// index up to 6 gives a distinct hash that matches a torrent from SetUp.
QString hashOf(int i)
{
    return QString(40, QChar(QLatin1Char('a' + i)));
}

// A goal of std::nullopt with nonzero numbers is how these tests write "follow the global goal but
// keep this torrent's own values", as in the "upload cap only" and "global with cap" cases.
SeedOverride override(std::optional<SeedGoal> goal, double ratio, std::int64_t hours, std::int64_t upload)
{
    SeedOverride o;
    o.goal = goal;
    o.ratio = ratio;
    o.hours = hours;
    o.uploadKBs = upload;
    return o;
}

class Seeding : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // Seven torrents are enough for the label test to list three names and elide the rest.
        for (int i = 0; i < 7; ++i)
            engine.list.append(ScriptedEngine::torrent(hashOf(i), QStringLiteral("Torrent %1").arg(i),
                                                       TorrentState::seeding));
        AppSettings s = baseSettings();
        // A seedGoal of 1 reads as "stop at ratio" (see ReadsTheModeOfTheSettings), so the global
        // option reads "stop at ratio 1.5". The 1.5 and 36 are also the values the fields fall
        // back to when no override fills them.
        s.seedGoal = 1;
        s.seedRatio = 1.5;
        s.seedHours = 36;
        startWithPreviews(s);
    }

    void setOverride(const std::optional<SeedOverride>& o, const QList<QString>& hashes)
    {
        // Waits for the controller's asynchronous store to finish, so the dialog built next sees
        // the new state. A nullopt override, given for a whole hash list, removes the override of
        // each of those torrents.
        test::await(controller->setSeedOverride(o, hashes));
    }

    SeedingDialog* openDialog(const QList<QString>& hashes)
    {
        // The dialog is parented to the screen, which owns it, and is shown through open() so that
        // result() can later report whether it was accepted or rejected.
        auto* dialog = new SeedingDialog(context(), hashes, screen.get());
        open(dialog);
        return dialog;
    }

    // Types into a field after clearing it; a disabled field takes no keys.
    static void retype(QLineEdit* field, const QString& text)
    {
        if (!field->isEnabled())
            return;
        // Select-all followed by Backspace empties the field. An empty text then types nothing,
        // which is how the "emptied" cases leave a field blank.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
};

} // namespace

TEST_F(Seeding, StartsFromTheSharedOverrideOrTheGlobalGoal)
{
    struct Case {
        const char* name;
        QList<std::optional<SeedOverride>> overrides; // of torrents 0, 1, ...
        std::optional<SeedGoal> goal;
        QString ratio, hours, upload;
    };
    // Each torrent gets its own override, or none. The dialog preselects a goal only when all
    // torrents share one goal and the same ratio and hours. Upload may differ, in which case the
    // first torrent's value is shown (40 rather than 90). A torrent without an override, or a
    // shared override with no goal, selects the global option. In the "upload cap only" case the
    // fields still take the shared 2.0, 24 and 50.
    const QList<Case> cases = {
        {"no overrides", {std::nullopt, std::nullopt}, std::nullopt, "1.5", "36", "0"},
        {"one torrent", {override(SeedGoal::time, 2.0, 12, 50)}, SeedGoal::time, "2.0", "12", "50"},
        {"different overrides",
         {override(SeedGoal::ratio, 3.0, 24, 0), override(SeedGoal::time, 3.0, 24, 0)},
         std::nullopt, "1.5", "36", "0"},
        {"differ only in upload",
         {override(SeedGoal::ratio, 1.25, 24, 40), override(SeedGoal::ratio, 1.25, 24, 90)},
         SeedGoal::ratio, "1.25", "24", "40"},
        {"one without override", {override(SeedGoal::indefinitely, 2.0, 24, 0), std::nullopt},
         std::nullopt, "1.5", "36", "0"},
        {"first without override", {std::nullopt, override(SeedGoal::indefinitely, 2.0, 24, 0)},
         std::nullopt, "1.5", "36", "0"},
        {"upload cap only", {override(std::nullopt, 2.0, 24, 50), override(std::nullopt, 2.0, 24, 50)},
         std::nullopt, "2.0", "24", "50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QString> hashes;
        // Overrides are set one hash at a time so that torrents in one case can hold different
        // overrides.
        for (int i = 0; i < c.overrides.size(); ++i) {
            hashes.append(hashOf(i));
            setOverride(c.overrides[i], {hashOf(i)});
        }
        // Built on the stack and never shown: only the state taken at construction is checked.
        SeedingDialog dialog(context(), hashes, screen.get());
        EXPECT_EQ(dialog.chosenGoal(), c.goal);
        EXPECT_TRUE(dialog.optionFor(c.goal)->isChecked());
        EXPECT_EQ(dialog.ratioField()->text(), c.ratio);
        EXPECT_EQ(dialog.hoursField()->text(), c.hours);
        EXPECT_EQ(dialog.uploadField()->text(), c.upload);
        // Only the field that belongs to the chosen goal is editable. The upload field stays
        // editable for every goal, the global one included.
        EXPECT_EQ(dialog.ratioField()->isEnabled(), c.goal == SeedGoal::ratio);
        EXPECT_EQ(dialog.hoursField()->isEnabled(), c.goal == SeedGoal::time);
        EXPECT_TRUE(dialog.uploadField()->isEnabled());
        // Removes the overrides of this case so the next one starts with none.
        setOverride(std::nullopt, hashes);
    }
}

TEST_F(Seeding, NamesTheTorrentsAndTheGlobalGoal)
{
    struct Case {
        int count;
        QString text;
    };
    // One torrent is named plainly. Several are counted and the first three are named. Beyond
    // three, an ellipsis follows the third name, so seven torrents still show only Torrent 0 to
    // Torrent 2.
    for (const Case& c : {Case{1, "Torrent 0"}, Case{3, "3 torrents: Torrent 0, Torrent 1, Torrent 2"},
                          Case{7, "7 torrents: Torrent 0, Torrent 1, Torrent 2…"}}) {
        QList<QString> hashes;
        for (int i = 0; i < c.count; ++i)
            hashes.append(hashOf(i));
        SeedingDialog dialog(context(), hashes, screen.get());
        EXPECT_EQ(dialog.findChild<ElidedLabel*>(QStringLiteral("torrentsText"))->text(), c.text);
    }
    // A hash that matches no torrent is shown as the hash itself.
    const QString gone = QString(40, QLatin1Char('0'));
    SeedingDialog dialog(context(), {gone}, screen.get());
    EXPECT_EQ(dialog.findChild<ElidedLabel*>(QStringLiteral("torrentsText"))->text(), gone);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Seeding options"));
    // The global option embeds globalGoalText of the fixture's settings: goal 1 with ratio 1.5.
    EXPECT_EQ(dialog.optionFor(std::nullopt)->text(), QStringLiteral("Use the global setting (stop at ratio 1.5)"));
    EXPECT_EQ(dialog.optionFor(SeedGoal::indefinitely)->text(), QStringLiteral("Seed indefinitely (never stop)"));
    EXPECT_EQ(dialog.optionFor(SeedGoal::ratio)->text(), QStringLiteral("Stop when the share ratio reaches"));
    EXPECT_EQ(dialog.optionFor(SeedGoal::time)->text(), QStringLiteral("Stop after seeding for"));
}

// Needs no fixture: the text depends only on the settings. Goal 0 means indefinitely, 1 ratio, 2
// time, and an unknown mode such as 9 falls back to "seed indefinitely".
TEST(SeedingGlobalGoal, ReadsTheModeOfTheSettings)
{
    AppSettings s;
    s.seedRatio = 2.0;
    s.seedHours = 24;
    s.seedGoal = 0;
    EXPECT_EQ(SeedingDialog::globalGoalText(s), QStringLiteral("seed indefinitely"));
    s.seedGoal = 1;
    EXPECT_EQ(SeedingDialog::globalGoalText(s), QStringLiteral("stop at ratio 2.0"));
    s.seedGoal = 2;
    EXPECT_EQ(SeedingDialog::globalGoalText(s), QStringLiteral("stop after 24 h"));
    s.seedGoal = 9;
    EXPECT_EQ(SeedingDialog::globalGoalText(s), QStringLiteral("seed indefinitely"));
}

TEST_F(Seeding, ApplyStoresWhatWasChosen)
{
    struct Case {
        const char* name;
        std::optional<SeedGoal> goal;
        QString ratio, hours, upload; // typed into the fields
        std::optional<SeedOverride> expected;
    };
    // Inputs are checked after Apply. An empty, zero or lone-dot ratio falls back to the global
    // 1.5. The field refuses a third decimal, so "1.234" is stored as 1.23. Zero hours rise to 1.
    // Letters are refused as they are typed, so "1x2" becomes 12 and "5k" becomes 5. Hours too
    // large are capped at kMaxValue. The global option with upload 0 removes the override instead
    // of storing one.
    const QList<Case> cases = {
        {"global without cap removes", std::nullopt, "", "", "0", std::nullopt},
        {"global with cap", std::nullopt, "", "", "50", override(std::nullopt, 1.5, 36, 50)},
        {"indefinitely", SeedGoal::indefinitely, "", "", "", override(SeedGoal::indefinitely, 1.5, 36, 0)},
        {"ratio", SeedGoal::ratio, "3.25", "", "0", override(SeedGoal::ratio, 3.25, 36, 0)},
        {"emptied ratio", SeedGoal::ratio, "", "", "0", override(SeedGoal::ratio, 1.5, 36, 0)},
        {"zero ratio", SeedGoal::ratio, "0.00", "", "0", override(SeedGoal::ratio, 1.5, 36, 0)},
        {"dot ratio", SeedGoal::ratio, ".", "", "0", override(SeedGoal::ratio, 1.5, 36, 0)},
        {"three decimals refused", SeedGoal::ratio, "1.234", "", "0", override(SeedGoal::ratio, 1.23, 36, 0)},
        {"time", SeedGoal::time, "", "48", "20", override(SeedGoal::time, 1.5, 48, 20)},
        {"zero hours raised", SeedGoal::time, "", "0", "0", override(SeedGoal::time, 1.5, 1, 0)},
        {"letters refused", SeedGoal::time, "", "1x2", "5k", override(SeedGoal::time, 1.5, 12, 5)},
        {"huge hours capped", SeedGoal::time, "", "999999999999", "0",
         override(SeedGoal::time, 1.5, SeedingDialog::kMaxValue, 0)},
    };
    const QList<QString> hashes = {hashOf(0), hashOf(1)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same shared override. Its upload of 7 makes a cleared upload
        // field show up as 0, as in the "indefinitely" case.
        setOverride(override(SeedGoal::indefinitely, 1.5, 36, 7), hashes);
        SeedingDialog* dialog = openDialog(hashes);
        // The option is chosen before typing, because retype skips disabled fields and only the
        // chosen goal's field is enabled.
        click(dialog->optionFor(c.goal));
        retype(dialog->ratioField(), c.ratio);
        retype(dialog->hoursField(), c.hours);
        retype(dialog->uploadField(), c.upload);
        click(dialog->applyButton());
        EXPECT_EQ(result(), QDialog::Accepted);
        // Apply writes one identical override to every hash the dialog was opened for.
        for (const QString& hash : hashes)
            EXPECT_EQ(controller->seedOverrideFor(hash), c.expected);
    }
}

TEST_F(Seeding, FieldsFollowTheChosenOption)
{
    // The fixture starts with no overrides, so an empty override list after Cancel shows that
    // Cancel stored nothing.
    SeedingDialog* dialog = openDialog({hashOf(0)});
    click(dialog->optionFor(SeedGoal::ratio));
    EXPECT_TRUE(dialog->ratioField()->isEnabled());
    EXPECT_FALSE(dialog->hoursField()->isEnabled());
    click(dialog->optionFor(SeedGoal::time));
    EXPECT_FALSE(dialog->ratioField()->isEnabled());
    EXPECT_TRUE(dialog->hoursField()->isEnabled());
    click(dialog->optionFor(std::nullopt));
    EXPECT_FALSE(dialog->ratioField()->isEnabled());
    EXPECT_FALSE(dialog->hoursField()->isEnabled());
    EXPECT_TRUE(dialog->uploadField()->isEnabled());
    click(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    EXPECT_EQ(result(), QDialog::Rejected);
    EXPECT_TRUE(controller->seedOverrides().isEmpty());
}

// The first torrent leaves the engine and the controller ticks while the dialog is open. Apply
// still accepts, and torrent 1 gets the chosen goal with the untouched global 1.5 and 36 and
// upload 0.
TEST_F(Seeding, ATorrentRemovedWhileOpenIsStillApplied)
{
    SeedingDialog* dialog = openDialog({hashOf(0), hashOf(1)});
    engine.list.removeFirst();
    test::await(controller->tick());
    click(dialog->optionFor(SeedGoal::indefinitely));
    click(dialog->applyButton());
    EXPECT_EQ(result(), QDialog::Accepted);
    EXPECT_EQ(controller->seedOverrideFor(hashOf(1)), override(SeedGoal::indefinitely, 1.5, 36, 0));
}
