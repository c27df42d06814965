/*
 * Drives a RuleDialog through simulated typing and clicks, then checks the form's state, the live
 * preview of matching cached items, the provider chips, and what the aggregator stores on save,
 * delete or cancel. The RuleEditor fixture shows a parent widget and swaps the folder picker for
 * one that returns no folder. It also builds a UiContext that points at the fixture's controller,
 * settings and aggregator. Each test seeds providers and feed items with startWithItems, opens an
 * editor with openEditor, edits it, and reads results back through the dialog's accessors. Rules
 * are stored asynchronously, so tests poll with eventually and call settleWrites before reading
 * providers.json.
 */
#include "support/aggregator_fixture.h"

#include "app/ui/dialogs/filled_button.h"
#include "app/ui/pickers.h"
#include "app/ui/providers/rule_dialog.h"
#include "app/ui/ui_context.h"
#include "app/ui/widgets/folder_field.h"
#include "app/ui/widgets/label_field.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

using namespace hl;
using namespace hl::test;

namespace {

class RuleEditor : public AggregatorFixture {
protected:
    // The parent is shown before any dialog is created. Qt reports a child as visible only when
    // every ancestor is visible, and the isVisible checks depend on that.
    void SetUp() override
    {
        AggregatorFixture::SetUp();
        screen = std::make_unique<QWidget>();
        screen->resize(900, 700);
        screen->show();
        // Every folder request gets an empty optional, so no test can stop on a real folder
        // chooser.
        pickers::setFolderPicker([](QWidget*, QString, QString) { return std::optional<QString>(); });
    }

    void TearDown() override
    {
        pickers::setFolderPicker(nullptr);
        // Dialogs still parented to the screen are deleted before the base TearDown runs, because
        // each one holds a UiContext built from the fixture's objects.
        qDeleteAll(screen->findChildren<RuleDialog*>());
        AggregatorFixture::TearDown();
        screen.reset();
    }

    // The context holds raw, non-owning pointers, and the fixture keeps ownership of everything it
    // points at.
    UiContext context() const
    {
        UiContext c;
        c.torrents = controller.get();
        c.settings = settings.get();
        c.aggregator = aggregator.get();
        c.screen = screen.get();
        return c;
    }

    // Alpha and Beta are followed, Gamma is not; each holds a few items.
    void startWithItems(const QList<FollowRule>& rules = {})
    {
        // Gamma is set to unfollowed before startWith stores it. The tests then expect no chip for
        // Gamma, while its item still shows in the word preview.
        gamma.followed = false;
        startWith({alpha, beta, gamma}, rules);
        take("a", {item(alpha, "Ubuntu 24.04 Desktop", 1, 10), item(alpha, "Ubuntu 24.04 Server", 2, 3),
                   item(alpha, "Debian 12 netinst", 3, 40)});
        // Seeders of -1 and a size of 0 leave this item's seeders and size unknown. Its preview
        // line then names only the provider, "(Beta)", and it passes both the minimum-seeders and
        // the maximum-size filters.
        FeedItem unknownSize = item(beta, "ubuntu-24.04-desktop-arm64", 4, -1);
        unknownSize.size = 0;
        take("b", {unknownSize});
        take("c", {item(gamma, "Ubuntu Gamma Edition (beta)", 5, 7)});
    }

    RuleDialog* openEditor(std::optional<FollowRule> rule = std::nullopt)
    {
        // The dialog is parented to the screen, so Qt owns it. TearDown deletes any dialog that is
        // still open; processEvents lets the show events run before assertions.
        auto* dialog = new RuleDialog(context(), std::move(rule), screen.get());
        dialog->show();
        QCoreApplication::processEvents();
        return dialog;
    }

    // Select-all plus Backspace clears the field with key events, so every change reaches the
    // dialog as user edits. With an empty text, only the clearing happens.
    static void retype(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    static void tick(QAbstractButton* box)
    {
        // A fatal assertion inside a helper returns only from the helper, so the calling test
        // carries on after a null button.
        ASSERT_NE(box, nullptr);
        // The click lands 6 px from the left at mid-height, where a check box's indicator sits.
        // That point is still inside a chip or push button.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }

    static QStringList previewLines(RuleDialog* dialog)
    {
        QStringList out;
        for (int i = 0; i < dialog->previewList()->count(); ++i)
            out.append(dialog->previewList()->item(i)->text());
        return out;
    }

    // Each entry reads "text:checked", with the state as 1 or 0, for example "Beta:1". The
    // all-followed chip comes first, then the provider chips in dialog order.
    static QStringList chipStates(RuleDialog* dialog)
    {
        QStringList out{QStringLiteral("%1:%2").arg(dialog->allFollowedChip()->text()).arg(
            dialog->allFollowedChip()->isChecked())};
        for (QPushButton* chip : dialog->providerChips())
            out.append(QStringLiteral("%1:%2").arg(chip->text()).arg(chip->isChecked()));
        return out;
    }

    // The ids "a", "b" and "c" are what take() and FollowRule::providerIds refer to.
    TorrentProvider alpha = provider(QStringLiteral("a"), QStringLiteral("Alpha"));
    TorrentProvider beta = provider(QStringLiteral("b"), QStringLiteral("Beta"));
    TorrentProvider gamma = provider(QStringLiteral("c"), QStringLiteral("Gamma"));
    std::unique_ptr<QWidget> screen;
};

// Every form field here differs from a new rule's default. The rule limits itself to Beta and
// carries onlyNewSince, and tests compare it whole with ==.
FollowRule storedRule()
{
    FollowRule r;
    r.id = "r1";
    r.name = "Distros";
    r.pattern = "ubuntu";
    r.exclude = "server";
    r.providerIds = {"b"};
    r.minSeeders = 5;
    r.maxSizeMB = 4000;
    r.savePath = "/media/linux";
    r.label = "Linux";
    r.startPaused = true;
    r.onlyNewSince = QDateTime(QDate(2024, 3, 1), QTime(8, 0));
    r.onePerEpisode = true;
    return r;
}

} // namespace

TEST_F(RuleEditor, ANewRuleStartsEmptyWithTheBacklogSkipped)
{
    startWithItems();
    RuleDialog* dialog = openEditor();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("New Follow Rule"));
    // The content area has a fixed 620 by 520 size.
    EXPECT_EQ(dialog->contentArea()->size(), QSize(620, 520));
    EXPECT_TRUE(dialog->nameField()->text().isEmpty());
    EXPECT_TRUE(dialog->patternField()->text().isEmpty());
    EXPECT_EQ(dialog->minSeedsField()->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog->maxSizeField()->text(), QStringLiteral("0"));
    EXPECT_TRUE(dialog->enabledCheck()->isChecked());
    EXPECT_FALSE(dialog->regexCheck()->isChecked());
    EXPECT_FALSE(dialog->pausedCheck()->isChecked());
    EXPECT_FALSE(dialog->onePerEpisodeCheck()->isChecked());
    EXPECT_FALSE(dialog->onePerEpisodeCheck()->toolTip().isEmpty());
    ASSERT_NE(dialog->onlyNewCheck(), nullptr);
    EXPECT_TRUE(dialog->onlyNewCheck()->isVisible());
    // For a new rule, skipping the backlog is ticked by default.
    EXPECT_TRUE(dialog->onlyNewCheck()->isChecked());
    EXPECT_EQ(dialog->onlyNewCheck()->text(),
              QStringLiteral("Only items published from now on (skip the current backlog)"));
    EXPECT_EQ(dialog->deleteButton(), nullptr);
    // With an empty pattern, Save stays disabled.
    EXPECT_FALSE(dialog->saveButton()->isEnabled()) << "nothing to match yet";
    EXPECT_EQ(dialog->previewCaption()->text(), QStringLiteral("Currently matching 0 cached item(s):"));
    // Only followed providers get chips, so Gamma has none. With no provider chosen, "All
    // followed" is the checked chip.
    EXPECT_EQ(chipStates(dialog), (QStringList{"All followed:1", "Alpha:0", "Beta:0"}));
}

TEST_F(RuleEditor, EditingShowsTheRuleAndOffersDeleteButNotTheBacklogChoice)
{
    startWithItems({storedRule()});
    RuleDialog* dialog = openEditor(storedRule());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit Follow Rule"));
    // When editing, the backlog check box is never created; both the accessor and a search by
    // object name find nothing.
    EXPECT_EQ(dialog->onlyNewCheck(), nullptr);
    EXPECT_EQ(dialog->findChildren<QCheckBox*>(QStringLiteral("onlyNewCheck")).size(), 0);
    ASSERT_NE(dialog->deleteButton(), nullptr);
    EXPECT_TRUE(dialog->deleteButton()->isVisible());
    EXPECT_EQ(dialog->deleteButton()->text(), QStringLiteral("Delete"));
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Distros"));
    EXPECT_EQ(dialog->excludeField()->text(), QStringLiteral("server"));
    EXPECT_EQ(dialog->minSeedsField()->text(), QStringLiteral("5"));
    EXPECT_EQ(dialog->maxSizeField()->text(), QStringLiteral("4000"));
    EXPECT_EQ(dialog->folderField()->text(), QStringLiteral("/media/linux"));
    EXPECT_EQ(dialog->labelField()->text(), QStringLiteral("Linux"));
    EXPECT_TRUE(dialog->pausedCheck()->isChecked());
    EXPECT_TRUE(dialog->onePerEpisodeCheck()->isChecked());
    // The chip states come from the rule's providerIds of {"b"}.
    EXPECT_EQ(chipStates(dialog), (QStringList{"All followed:0", "Alpha:0", "Beta:1"}));
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
}

TEST_F(RuleEditor, RegexSwitchesTheLabelAndShowsTheCompilerMessage)
{
    startWithItems();
    RuleDialog* dialog = openEditor();
    QTest::keyClicks(dialog->patternField(), QStringLiteral("("));
    EXPECT_EQ(dialog->patternCaption()->text(), QStringLiteral("Must contain all words"));
    EXPECT_FALSE(dialog->patternError()->isVisible());
    EXPECT_TRUE(dialog->saveButton()->isEnabled()) << "as words, ( is a plain character";
    // Only Gamma's title contains "(", so in word mode the preview holds that single item.
    EXPECT_EQ(previewLines(dialog), QStringList{"• Ubuntu Gamma Edition (beta)  (Gamma, 7 seeds)"});

    tick(dialog->regexCheck());
    ASSERT_TRUE(dialog->regexCheck()->isChecked());
    EXPECT_EQ(dialog->patternCaption()->text(), QStringLiteral("Regular expression"));
    // The expected text comes from QRegularExpression itself, so the test does not hard-code Qt's
    // wording.
    const QString message = QRegularExpression(QStringLiteral("(")).errorString();
    ASSERT_FALSE(message.isEmpty());
    EXPECT_TRUE(dialog->patternError()->isVisible());
    EXPECT_EQ(dialog->patternError()->text(), message);
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    // While the regex is invalid, the preview is empty and the caption reads 0.
    EXPECT_TRUE(previewLines(dialog).isEmpty());
    EXPECT_EQ(dialog->previewCaption()->text(), QStringLiteral("Currently matching 0 cached item(s):"));

    // Return does not save what cannot be saved.
    QTest::keyClick(dialog->patternField(), Qt::Key_Return);
    // With Save disabled, Return leaves the dialog open.
    EXPECT_TRUE(dialog->isVisible());

    // Matching ignores case here: "^ubuntu\s24" matches both "Ubuntu 24.04" titles. It misses
    // "ubuntu-24.04…", because a hyphen is not whitespace.
    retype(dialog->patternField(), QStringLiteral("^ubuntu\\s24"));
    EXPECT_FALSE(dialog->patternError()->isVisible());
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_EQ(previewLines(dialog), (QStringList{"• Ubuntu 24.04 Desktop  (Alpha, 10 seeds)",
                                                 "• Ubuntu 24.04 Server  (Alpha, 3 seeds)"}));
    // A whitespace-only pattern disables Save, yet shows no error, since it is not a regex fault.
    retype(dialog->patternField(), QStringLiteral("   "));
    EXPECT_FALSE(dialog->saveButton()->isEnabled()) << "a blank pattern matches nothing";
    EXPECT_FALSE(dialog->patternError()->isVisible());
}

TEST_F(RuleEditor, ThePreviewFollowsEveryEdit)
{
    startWithItems();
    RuleDialog* dialog = openEditor();
    struct Step {
        const char* what;
        std::function<void()> edit;
        QStringList lines;
    };
    const QString desktop = "• Ubuntu 24.04 Desktop  (Alpha, 10 seeds)";
    const QString server = "• Ubuntu 24.04 Server  (Alpha, 3 seeds)";
    const QString arm = "• ubuntu-24.04-desktop-arm64  (Beta)";
    const QString gammaLine = "• Ubuntu Gamma Edition (beta)  (Gamma, 7 seeds)";
    // The edits accumulate. For example, after "ubuntu" and " desktop" the pattern is "ubuntu
    // desktop", which keeps only the two desktop titles. Later, a minimum of 11 seeders drops
    // Desktop (10 seeds) but keeps arm64, whose seeders are unknown.
    const QList<Step> steps = {
        {"one word, every provider followed or not",
         [&] { QTest::keyClicks(dialog->patternField(), "ubuntu"); },
         {desktop, server, arm, gammaLine}},
        {"all words must occur", [&] { QTest::keyClicks(dialog->patternField(), " desktop"); }, {desktop, arm}},
        {"excluded words", [&] { QTest::keyClicks(dialog->excludeField(), "zzz, ARM"); }, {desktop}},
        {"no exclusion", [&] { retype(dialog->excludeField(), ""); }, {desktop, arm}},
        {"unknown seeders pass a minimum", [&] { retype(dialog->minSeedsField(), "11"); }, {arm}},
        {"letters are not taken", [&] { retype(dialog->minSeedsField(), "x9"); }, {desktop, arm}},
        {"a chosen provider", [&] { tick(dialog->providerChips()[0]); }, {desktop}},
        {"all followed again", [&] { tick(dialog->allFollowedChip()); }, {desktop, arm}},
        {"size limit below the items; unknown sizes pass", [&] { retype(dialog->maxSizeField(), "699"); }, {arm}},
        {"a disabled rule matches nothing", [&] { tick(dialog->enabledCheck()); }, {}},
        {"enabled again", [&] { tick(dialog->enabledCheck()); }, {arm}},
    };
    // Every step sees the form as the previous step left it. All lists stay under the preview
    // limit, so the caption count equals the number of lines.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.edit();
        EXPECT_EQ(previewLines(dialog), step.lines);
        EXPECT_EQ(dialog->previewCaption()->text(),
                  QStringLiteral("Currently matching %1 cached item(s):").arg(step.lines.size()));
    }
    // After "x9" was typed into a cleared field, the field holds "9", so letters are refused as
    // they are typed. The minimum of 9 is why Desktop, with 10 seeds, came back in that step.
    EXPECT_EQ(dialog->minSeedsField()->text(), QStringLiteral("9"));
}

TEST_F(RuleEditor, ThePreviewListsAtMostFiftyItemsAndRefreshesWithTheFeeds)
{
    startWithItems();
    RuleDialog* dialog = openEditor();
    // None of the seeded titles contains "episode", so the preview starts empty.
    QTest::keyClicks(dialog->patternField(), "episode");
    EXPECT_TRUE(previewLines(dialog).isEmpty());
    QList<FeedItem> many;
    // Item n gets n seeders, so the seed count in each line shows its position.
    for (int n = 0; n < 60; ++n)
        many.append(item(alpha, QStringLiteral("Episode %1").arg(n), 100 + n, n));
    take("a", many);
    // New feed items refresh the preview without any edit. The caption counts all 60 matches, but
    // the list stops at kPreviewLimit; lines keep cached order, so "Episode 49" is last.
    EXPECT_EQ(dialog->previewCaption()->text(), QStringLiteral("Currently matching 60 cached item(s):"));
    const QStringList lines = previewLines(dialog);
    ASSERT_EQ(lines.size(), RuleDialog::kPreviewLimit);
    // Zero seeders still prints "0 seeds", unlike unknown seeders, which print none.
    EXPECT_EQ(lines.first(), QStringLiteral("• Episode 0  (Alpha, 0 seeds)"));
    EXPECT_EQ(lines.last(), QStringLiteral("• Episode 49  (Alpha, 49 seeds)"));
}

TEST_F(RuleEditor, ProviderChipsChooseTheProvidersAndAllFollowedClearsThem)
{
    startWithItems();
    RuleDialog* dialog = openEditor();
    ASSERT_EQ(dialog->providerChips().size(), 2) << "Gamma is not followed";
    struct Step {
        const char* what;
        QAbstractButton* chip;
        QStringList states;
        QStringList chosen;
    };
    QPushButton* all = dialog->allFollowedChip();
    QPushButton* alphaChip = dialog->providerChips()[0];
    QPushButton* betaChip = dialog->providerChips()[1];
    // The steps run in order on shared chip state. Chosen ids follow click order ({"b", "a"}), and
    // unticking the last provider chip turns "All followed" back on.
    const QList<Step> steps = {
        {"all followed stays chosen", all, {"All followed:1", "Alpha:0", "Beta:0"}, {}},
        {"beta", betaChip, {"All followed:0", "Alpha:0", "Beta:1"}, {"b"}},
        {"alpha as well", alphaChip, {"All followed:0", "Alpha:1", "Beta:1"}, {"b", "a"}},
        {"beta off", betaChip, {"All followed:0", "Alpha:1", "Beta:0"}, {"a"}},
        {"all followed", all, {"All followed:1", "Alpha:0", "Beta:0"}, {}},
        {"alpha", alphaChip, {"All followed:0", "Alpha:1", "Beta:0"}, {"a"}},
        {"alpha off leaves all followed", alphaChip, {"All followed:1", "Alpha:0", "Beta:0"}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        tick(step.chip);
        EXPECT_EQ(chipStates(dialog), step.states);
        EXPECT_EQ(dialog->chosenProviders(), step.chosen);
    }

    // A provider followed meanwhile gets its chip.
    TorrentProvider followed = gamma;
    // The provider is followed but disabled. It still gets a chip, appended after the others, so
    // chips depend on being followed rather than on being enabled.
    followed.followed = true;
    followed.enabled = false;
    test::await(aggregator->upsertProvider(followed));
    EXPECT_EQ(chipStates(dialog), (QStringList{"All followed:1", "Alpha:0", "Beta:0", "Gamma:0"}));
}

TEST_F(RuleEditor, SaveStoresTheRuleBuiltFromTheForm)
{
    startWithItems();
    RuleDialog* dialog = openEditor();
    // The text is padded with spaces on purpose: the stored rule trims the pattern, exclude,
    // folder and label at both ends. Inner text such as "beta, rc" is kept as typed.
    QTest::keyClicks(dialog->patternField(), "  ubuntu desktop  ");
    QTest::keyClicks(dialog->excludeField(), " beta, rc ");
    retype(dialog->minSeedsField(), "10");
    // An empty maximum size is stored as 0.
    retype(dialog->maxSizeField(), "");
    tick(dialog->providerChips()[0]);
    QTest::keyClicks(dialog->folderField()->lineEdit(), " /media/linux ");
    QTest::keyClicks(dialog->labelField()->lineEdit(), " Linux ");
    tick(dialog->pausedCheck());
    tick(dialog->onePerEpisodeCheck());
    // Unticking the backlog option means the rule also applies to items already cached.
    tick(dialog->onlyNewCheck());
    ASSERT_FALSE(dialog->onlyNewCheck()->isChecked());
    tick(dialog->saveButton());
    EXPECT_TRUE(dialog->isClosed());
    EXPECT_FALSE(dialog->isVisible());

    // Saving reaches the aggregator asynchronously, so the test polls until the rule appears.
    ASSERT_TRUE(eventually([&] { return aggregator->rules().size() == 1; }));
    const FollowRule saved = aggregator->rules().first();
    EXPECT_FALSE(saved.id.isEmpty());
    EXPECT_EQ(saved.name, QStringLiteral("ubuntu desktop")) << "an empty name falls back to the pattern";
    EXPECT_EQ(saved.pattern, QStringLiteral("ubuntu desktop"));
    EXPECT_FALSE(saved.useRegex);
    EXPECT_EQ(saved.exclude, QStringLiteral("beta, rc"));
    EXPECT_EQ(saved.providerIds, QStringList{"a"});
    EXPECT_EQ(saved.minSeeders, 10);
    EXPECT_EQ(saved.maxSizeMB, 0);
    EXPECT_EQ(saved.savePath, QStringLiteral("/media/linux"));
    EXPECT_EQ(saved.label, QStringLiteral("Linux"));
    EXPECT_TRUE(saved.startPaused);
    EXPECT_TRUE(saved.enabled);
    EXPECT_TRUE(saved.onePerEpisode);
    EXPECT_FALSE(saved.onlyNewSince.has_value()) << "the backlog is taken";
    // With the backlog taken, an item that already matched is not marked seen, so the rule can
    // still act on it.
    EXPECT_FALSE(aggregator->isSeen(item(alpha, "Ubuntu 24.04 Desktop", 1, 10)));
    settleWrites();
    // The rule is written under "rules" in providers.json once pending writes settle.
    EXPECT_EQ(readJson("providers.json")["rules"][0]["name"], "ubuntu desktop");
}

TEST_F(RuleEditor, SavingANewRuleForNewItemsOnlySkipsTheBacklog)
{
    startWithItems();
    RuleDialog* dialog = openEditor();
    QTest::keyClicks(dialog->nameField(), "  Desktops ");
    QTest::keyClicks(dialog->patternField(), "desktop");
    ASSERT_TRUE(dialog->onlyNewCheck()->isChecked());
    // Return in the pattern field saves, since the pattern is valid.
    QTest::keyClick(dialog->patternField(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isClosed());

    ASSERT_TRUE(eventually([&] { return aggregator->rules().size() == 1; }));
    const FollowRule saved = aggregator->rules().first();
    EXPECT_EQ(saved.name, QStringLiteral("Desktops"));
    EXPECT_EQ(saved.minSeeders, 0);
    // The start time is the fixture's clock at the moment of saving.
    EXPECT_EQ(saved.onlyNewSince, std::optional(clockNow));
    // Items that match at save time are marked seen: "desktop" matches the Alpha desktop item and
    // the Beta arm64 item, regardless of case. The Server item does not match and stays unseen.
    EXPECT_TRUE(aggregator->isSeen(item(alpha, "Ubuntu 24.04 Desktop", 1, 10)));
    EXPECT_TRUE(aggregator->isSeen(item(beta, "ubuntu-24.04-desktop-arm64", 4, -1)));
    EXPECT_FALSE(aggregator->isSeen(item(alpha, "Ubuntu 24.04 Server", 2, 3)));
}

TEST_F(RuleEditor, SavingAnEditKeepsTheIdAndTheStartOfTheRule)
{
    const FollowRule stored = storedRule();
    startWithItems({stored, [] {
                        FollowRule other;
                        other.id = "r2";
                        other.name = "Other";
                        other.pattern = "debian";
                        return other;
                    }()});
    RuleDialog* dialog = openEditor(stored);
    // An empty name falls back to the pattern, and an empty minimum becomes 0. The id, the
    // onlyNewSince and every other field of the stored rule are kept.
    retype(dialog->nameField(), "");
    retype(dialog->minSeedsField(), "");
    tick(dialog->regexCheck());
    tick(dialog->saveButton());
    EXPECT_TRUE(dialog->isClosed());

    // Polling on useRegex waits for the edited rule to replace the old one, which is already
    // present.
    ASSERT_TRUE(eventually([&] { return aggregator->rules().first().useRegex; }));
    FollowRule expected = stored;
    expected.name = "ubuntu";
    expected.minSeeders = 0;
    expected.useRegex = true;
    // The edited rule keeps its place ahead of "Other" instead of moving to the end.
    ASSERT_EQ(aggregator->rules().size(), 2);
    EXPECT_EQ(aggregator->rules().first(), expected);
    EXPECT_EQ(aggregator->rules()[1].name, QStringLiteral("Other"));
}

TEST_F(RuleEditor, DeleteRemovesTheRuleAndCancelChangesNothing)
{
    startWithItems({storedRule()});
    RuleDialog* cancelled = openEditor(storedRule());
    retype(cancelled->patternField(), "something else");
    // The cancel button is found by its object name, since the dialog has no accessor for it.
    tick(cancelled->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    EXPECT_TRUE(cancelled->isClosed());
    // Pending events run before the check, so any queued change from the cancel would already
    // show.
    QCoreApplication::processEvents();
    EXPECT_EQ(aggregator->rules(), QList<FollowRule>{storedRule()});

    RuleDialog* dialog = openEditor(storedRule());
    tick(dialog->deleteButton());
    EXPECT_TRUE(dialog->isClosed());
    // Deleting is asynchronous, and the file is checked only after writes settle.
    ASSERT_TRUE(eventually([&] { return aggregator->rules().isEmpty(); }));
    settleWrites();
    EXPECT_TRUE(readJson("providers.json")["rules"].empty());
}

TEST_F(RuleEditor, OpensWithoutBlockingOverTheWindowAndGoesAwayWhenClosed)
{
    startWithItems();
    // openRuleDialog creates the dialog itself, as a child of the context's screen.
    openRuleDialog(context(), std::nullopt);
    const QList<RuleDialog*> open = screen->findChildren<RuleDialog*>();
    ASSERT_EQ(open.size(), 1);
    QPointer<RuleDialog> dialog(open.first());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->parentWidget(), screen.get());
    QTest::keyClick(dialog, Qt::Key_Escape);
    // A QPointer turns null once the dialog is deleted, which shows that Escape closes the dialog
    // and frees it.
    ASSERT_TRUE(eventually([&] { return dialog.isNull(); }));
    EXPECT_TRUE(aggregator->rules().isEmpty());
}
