/*
 * Exercises RulesView: rule rows with summary text, the per-row enable switch, the auto-download
 * switch, the recent-activity list, and the buttons that open a RuleDialog. The RulesScreen
 * fixture shows a parent widget and builds the view from a UiContext of fixture objects; showView
 * must run after startWith has seeded providers and rules. Tests find row parts by object name,
 * and textOf reads an ElidedLabel or a QLabel. Changes made through the aggregator or the settings
 * are expected to reach the view, which is checked after awaiting or processing events.
 */
#include "support/aggregator_fixture.h"

#include "app/ui/dialogs/elided_label.h"
#include "app/ui/icons/icons.h"
#include "app/ui/preferences/toggle_switch.h"
#include "app/ui/providers/rule_dialog.h"
#include "app/ui/providers/rules_view.h"
#include "app/ui/ui_context.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <memory>

using namespace hl;
using namespace hl::test;

namespace {

FollowRule rule(const QString& id, const QString& name, const QString& pattern)
{
    FollowRule r;
    r.id = id;
    r.name = name;
    r.pattern = pattern;
    return r;
}

class RulesScreen : public AggregatorFixture {
protected:
    void SetUp() override
    {
        AggregatorFixture::SetUp();
        screen = std::make_unique<QWidget>();
        screen->resize(900, 600);
        screen->show();
    }

    void TearDown() override
    {
        // The view is destroyed first, then any editor it opened under the screen, then the base
        // fixture and finally the screen.
        view.reset();
        qDeleteAll(screen->findChildren<RuleDialog*>());
        AggregatorFixture::TearDown();
        screen.reset();
    }

    UiContext context() const
    {
        UiContext c;
        c.torrents = controller.get();
        c.settings = settings.get();
        c.aggregator = aggregator.get();
        c.screen = screen.get();
        return c;
    }

    RulesView& showView()
    {
        // The view is made without a parent, while the editors it opens end up under the screen,
        // where openDialogs looks.
        view = std::make_unique<RulesView>(context());
        view->resize(900, 600);
        view->show();
        QCoreApplication::processEvents();
        return *view;
    }

    static QString textOf(QWidget* row, const char* name)
    {
        if (auto* label = row->findChild<ElidedLabel*>(QLatin1String(name)))
            return label->text();
        if (auto* label = row->findChild<QLabel*>(QLatin1String(name)))
            return label->text();
        // A missing child gives a readable "<missing …>" value that fails the comparison, instead
        // of a null dereference.
        return QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }

    QStringList summaries() const
    {
        QStringList out;
        for (QWidget* row : view->ruleRows())
            out.append(textOf(row, "ruleSummary"));
        return out;
    }

    QList<RuleDialog*> openDialogs() const { return screen->findChildren<RuleDialog*>(); }

    TorrentProvider alpha = provider(QStringLiteral("a"), QStringLiteral("Alpha"));
    TorrentProvider beta = provider(QStringLiteral("b"), QStringLiteral("Beta"));
    std::unique_ptr<QWidget> screen;
    std::unique_ptr<RulesView> view;
};

} // namespace

TEST_F(RulesScreen, WithoutRulesShowsTheTwoLineHelpAndNoActivity)
{
    startWith({alpha});
    showView();
    EXPECT_TRUE(view->ruleRows().isEmpty());
    auto* help = view->findChild<QLabel*>(QStringLiteral("rulesEmptyText"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->text(), QStringLiteral("Rules watch your followed providers and add matching torrents automatically\n"
                                           "(e.g. \"ubuntu desktop amd64\", min. 10 seeds, label \"Linux\")."));
    auto* noActivity = view->findChild<QLabel*>(QStringLiteral("activityEmptyText"));
    ASSERT_NE(noActivity, nullptr);
    EXPECT_TRUE(noActivity->isVisible());
    EXPECT_EQ(noActivity->text(), QStringLiteral("Nothing added by rules this session"));
    EXPECT_TRUE(view->activityRows().isEmpty());
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("rulesTitle"))->text(), QStringLiteral("Follow rules"));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("activityHeading"))->text(), QStringLiteral("Recent activity"));
    // The activity band has the fixed height kActivityHeight.
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("activityBand"))->height(), RulesView::kActivityHeight);
    EXPECT_EQ(view->newRuleButton()->text(), QStringLiteral("New rule"));
}

TEST_F(RulesScreen, EachRuleRowSummarisesWhatItMatches)
{
    struct Case {
        FollowRule rule;
        QString summary;
    };
    auto with = [](FollowRule r, const std::function<void(FollowRule&)>& change) {
        change(r);
        return r;
    };
    // Summary parts are joined with " · ". A regex appears between slashes, and non-zero limits
    // appear as "≥ n seeds" and "≤ n MB". Providers are named in providerIds order, an unknown id
    // shows as "?", and an empty list reads "all followed providers". The label and "one per
    // episode" come last.
    const QList<Case> cases = {
        {rule("1", "Plain", "ubuntu desktop"), "words: ubuntu desktop · all followed providers"},
        {with(rule("2", "Regex", "^Show\\.S\\d+"), [](FollowRule& r) { r.useRegex = true; }),
         "regex /^Show\\.S\\d+/ · all followed providers"},
        {with(rule("3", "Everything", "debian"),
              [](FollowRule& r) {
                  // Setting exclude, both limits, two providers and a label shows every part at
                  // once. In the first case, zero limits and an empty label leave those parts out.
                  r.exclude = "beta, rc";
                  r.minSeeders = 10;
                  r.maxSizeMB = 700;
                  r.providerIds = {"b", "a"};
                  r.label = "Linux";
              }),
         "words: debian · excluding beta, rc · ≥ 10 seeds · ≤ 700 MB · Beta, Alpha · label Linux"},
        {with(rule("4", "Gone", "x"), [](FollowRule& r) { r.providerIds = {"a", "deleted"}; }),
         "words: x · Alpha, ?"},
        {with(rule("5", "Episodes", "show"),
              [](FollowRule& r) {
                  r.onePerEpisode = true;
                  r.label = "TV";
              }),
         "words: show · all followed providers · label TV · one per episode"},
    };
    QList<FollowRule> rules;
    QStringList expected;
    for (const Case& c : cases) {
        rules.append(c.rule);
        expected.append(c.summary);
    }
    startWith({alpha, beta}, rules);
    showView();
    EXPECT_EQ(summaries(), expected);
    ASSERT_EQ(view->ruleRows().size(), cases.size());
    EXPECT_EQ(textOf(view->ruleRows()[2], "ruleName"), QStringLiteral("Everything"));
    // The static summaryFor produces the same text as the rows, taking the aggregator to resolve
    // provider names.
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(RulesView::summaryFor(cases[i].rule, *aggregator), cases[i].summary);
}

TEST_F(RulesScreen, DeletingAProviderChangesTheSummaryOfItsRules)
{
    FollowRule both = rule("1", "Both", "ubuntu");
    both.providerIds = {"a", "b"};
    startWith({alpha, beta}, {both});
    showView();
    EXPECT_EQ(summaries(), QStringList{"words: ubuntu · Alpha, Beta"});
    test::await(aggregator->removeProvider("b"));
    // After provider "b" is removed, the summary lists only Alpha, not "?".
    EXPECT_EQ(summaries(), QStringList{"words: ubuntu · Alpha"});
}

TEST_F(RulesScreen, TheRowSwitchSavesTheRuleWithItsNewState)
{
    FollowRule first = rule("1", "First", "ubuntu");
    first.label = "Linux";
    first.minSeeders = 5;
    const FollowRule second = rule("2", "Second", "debian");
    startWith({alpha}, {first, second});
    showView();
    ASSERT_EQ(view->ruleRows().size(), 2);
    auto* toggle = view->ruleRows()[0]->findChild<ToggleSwitch*>(QStringLiteral("ruleSwitch"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());

    // Clicking the switch saves only the enabled flag. The label, the minimum and the second rule
    // stay as they were.
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !aggregator->rules()[0].enabled; }));
    FollowRule expected = first;
    expected.enabled = false;
    EXPECT_EQ(aggregator->rules(), (QList<FollowRule>{expected, second}));
    settleWrites();
    EXPECT_EQ(readJson("providers.json")["rules"][0]["enabled"], false);
    // The same rows stay, showing the new state.
    ASSERT_EQ(view->ruleRows().size(), 2);
    // The rows stay, and the first switch now shows the new state.
    EXPECT_FALSE(view->ruleRows()[0]->findChild<ToggleSwitch*>(QStringLiteral("ruleSwitch"))->isChecked());

    QTest::mouseClick(view->ruleRows()[0]->findChild<ToggleSwitch*>(QStringLiteral("ruleSwitch")), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return aggregator->rules()[0].enabled; }));
    EXPECT_EQ(aggregator->rules(), (QList<FollowRule>{first, second}));
}

TEST_F(RulesScreen, RowsFollowTheRulesOfTheAggregator)
{
    startWith({alpha}, {rule("1", "First", "ubuntu")});
    showView();
    test::await(aggregator->upsertRule(rule("2", "Second", "debian")));
    QCoreApplication::processEvents();
    ASSERT_EQ(view->ruleRows().size(), 2);
    EXPECT_EQ(textOf(view->ruleRows()[1], "ruleName"), QStringLiteral("Second"));
    // Upserting an existing id replaces the row in place, keeping its position.
    test::await(aggregator->upsertRule(rule("1", "Renamed", "ubuntu lts")));
    EXPECT_EQ(textOf(view->ruleRows()[0], "ruleName"), QStringLiteral("Renamed"));
    EXPECT_EQ(summaries(), (QStringList{"words: ubuntu lts · all followed providers",
                                        "words: debian · all followed providers"}));
    test::await(aggregator->removeRule("1"));
    test::await(aggregator->removeRule("2"));
    QCoreApplication::processEvents();
    // Once the last rule goes, the help text appears again.
    EXPECT_TRUE(view->ruleRows().isEmpty());
    EXPECT_TRUE(view->findChild<QLabel*>(QStringLiteral("rulesEmptyText"))->isVisible());
}

TEST_F(RulesScreen, TheAutoDownloadSwitchShowsAndChangesTheSetting)
{
    AppSettings initial = baseSettings();
    initial.autoDownloadEnabled = false;
    startWith({alpha}, {}, initial);
    showView();
    ToggleSwitch* toggle = view->autoDownloadSwitch();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("autoDownloadLabel"))->text(), QStringLiteral("Auto-download"));

    // The setting changes at once on click, with no polling, and writes settle between clicks.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(settings->settings().autoDownloadEnabled);
    settleWrites();
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(settings->settings().autoDownloadEnabled);
    settleWrites();

    // A change made elsewhere (the preferences) shows at once.
    update([](AppSettings& s) { s.autoDownloadEnabled = true; });
    // A settings change made through update shows on the switch without any click.
    EXPECT_TRUE(toggle->isChecked());
}

TEST_F(RulesScreen, RecentActivityListsWhatTheRulesAddedNewestFirst)
{
    startWith({alpha}, {rule("1", "Distros", "ubuntu")});
    showView();
    take("a", {item(alpha, "Ubuntu 24.04 Desktop amd64 with a rather long title that goes on", 1)});
    // From here, adding a magnet fails, so the second item is logged as a failure.
    engine.failOn(QStringLiteral("addMagnet"), QStringLiteral("disk full"));
    // Moving the clock 90 seconds changes the shown time by one minute.
    clockNow = clockNow.addSecs(90);
    take("a", {item(alpha, "Ubuntu 24.10 Server", 2)});
    QCoreApplication::processEvents();

    ASSERT_EQ(view->activityRows().size(), 2);
    EXPECT_FALSE(view->findChild<QLabel*>(QStringLiteral("activityEmptyText"))->isVisible());
    struct Expected {
        QString title;
        QString detail;
        Icon icon;
        QColor colour;
    };
    // The newest entry comes first. A failure shows the error icon in red with "failed to add"; a
    // success shows the check icon in green.
    const QList<Expected> expected = {
        {"Ubuntu 24.10 Server", "2024-03-05 12:01 · Distros · Alpha · failed to add", Icon::error, QColor(0xD9443C)},
        {"Ubuntu 24.04 Desktop amd64 with a rather long title that goes on", "2024-03-05 12:00 · Distros · Alpha",
         Icon::checkCircle, QColor(0x3FA34D)},
    };
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        QWidget* row = view->activityRows()[i];
        EXPECT_EQ(textOf(row, "activityTitle"), expected[i].title);
        EXPECT_EQ(textOf(row, "activityDetail"), expected[i].detail);
        QWidget* icon = row->findChild<QWidget*>(QStringLiteral("activityIcon"));
        ASSERT_NE(icon, nullptr);
        // The icon widget exposes the icon and its colour as the dynamic properties "hlIcon" and
        // "hlColor".
        EXPECT_EQ(icon->property("hlIcon").toInt(), int(expected[i].icon));
        EXPECT_EQ(icon->property("hlColor").value<QColor>(), expected[i].colour);
    }
    // A narrow window cuts the long title with an ellipsis.
    view->resize(420, 600);
    // At a width of 420 px, the long title fits one visible line that ends with an ellipsis.
    QCoreApplication::processEvents();
    auto* longTitle = view->activityRows()[1]->findChild<ElidedLabel*>(QStringLiteral("activityTitle"));
    const QStringList lines = longTitle->visibleLines(longTitle->width());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("…")));
}

TEST_F(RulesScreen, NewRuleAndEditOpenTheEditor)
{
    startWith({alpha}, {rule("1", "Distros", "ubuntu")});
    showView();
    QTest::mouseClick(view->newRuleButton(), Qt::LeftButton);
    ASSERT_EQ(openDialogs().size(), 1);
    RuleDialog* added = openDialogs().first();
    EXPECT_TRUE(added->isVisible());
    EXPECT_FALSE(added->isModal());
    EXPECT_EQ(added->windowTitle(), QStringLiteral("New Follow Rule"));
    EXPECT_TRUE(added->patternField()->text().isEmpty());
    added->close();
    // A closed editor is deleted, so it no longer appears among the screen's children.
    EXPECT_TRUE(eventually([&] { return openDialogs().isEmpty(); })) << "a closed editor is deleted";

    auto* edit = view->ruleRows()[0]->findChild<QToolButton*>(QStringLiteral("ruleEdit"));
    ASSERT_NE(edit, nullptr);
    // The row's edit button opens an editor filled from that row's rule.
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_EQ(openDialogs().size(), 1);
    RuleDialog* editing = openDialogs().first();
    EXPECT_EQ(editing->windowTitle(), QStringLiteral("Edit Follow Rule"));
    EXPECT_EQ(editing->nameField()->text(), QStringLiteral("Distros"));
    EXPECT_EQ(editing->patternField()->text(), QStringLiteral("ubuntu"));
}
