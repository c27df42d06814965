/*
 * Tests the providers part of the home page: the sidebar items for the providers, rules and search
 * views and for each followed provider, the clicks that switch the main view, the Providers menu
 * actions and the path from a feed view to the provider editor. The fixture starts the page with
 * three providers, one of them unfollowed, and two rules, one of them disabled, and gives the
 * provider with id "a" two items before showing the page. A second fixture starts without an
 * aggregator and checks that the whole section and its menu are absent.
 */
#include "app/ui/feeds/feed_view.h"
#include "app/ui/feeds/search_view.h"
#include "app/ui/home/home_menu_bar.h"
#include "app/ui/home/sidebar.h"
#include "app/ui/home/sidebar_item.h"
#include "app/ui/providers/provider_dialog.h"
#include "app/ui/providers/providers_view.h"
#include "app/ui/providers/rules_view.h"
#include "home_fixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace hl::test {
namespace {

class ProvidersSectionTest : public HomeFixture {
protected:
    // Builds the starting state before show(), so the sidebar is first drawn with these providers,
    // rules and items already in place.
    void SetUp() override
    {
        HomeFixture::SetUp();
        alpha = provider(QStringLiteral("a"), QStringLiteral("Alpha"));
        beta = provider(QStringLiteral("b"), QStringLiteral("Beta"));
        unfollowed = provider(QStringLiteral("c"), QStringLiteral("Gamma"));
        // Gamma stays in the provider list but is not followed, so it counts towards the providers
        // total and has no sidebar row of its own.
        unfollowed.followed = false;
        FollowRule on;
        on.id = QStringLiteral("r1");
        on.pattern = QStringLiteral("x");
        // The second rule is a copy of the first with a different id and enabled set to false, so
        // only one of the two rules is enabled.
        FollowRule off = on;
        off.id = QStringLiteral("r2");
        off.enabled = false;
        startWith({alpha, beta, unfollowed}, {on, off});
        // Alpha gets two items, which its sidebar row shows as the count "2".
        take(alpha.id, {item(alpha, QStringLiteral("One"), 1), item(alpha, QStringLiteral("Two"), 2)});
        show();
    }

    // Clicks 20 pixels in from the item's left edge at half its height, then processes events so
    // the view switch and the selection change have happened before the caller checks them.
    static void click(SidebarItem* item)
    {
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(20, item->height() / 2));
        QApplication::processEvents();
    }

    TorrentProvider alpha, beta, unfollowed;
};

TEST_F(ProvidersSectionTest, ListsTheViewsWithCountsAndTheFollowedProviders)
{
    Sidebar& sidebar = *page->sidebar();
    // The providers total is 3 because it includes the unfollowed provider, while shownProviders
    // below lists only the two followed ones.
    EXPECT_EQ(sidebar.providersItem(ViewKind::providers)->countText(), QStringLiteral("3"));
    EXPECT_EQ(sidebar.providersItem(ViewKind::rules)->countText(), QStringLiteral("1")) << "enabled rules only";
    // The search item shows no count at all, not even "0".
    EXPECT_EQ(sidebar.providersItem(ViewKind::search)->countText(), QString());
    EXPECT_EQ(sidebar.shownProviders(), (QList<QString>{alpha.id, beta.id}));
    EXPECT_EQ(sidebar.providerItem(alpha.id)->countText(), QStringLiteral("2"));
    EXPECT_EQ(sidebar.providerItem(alpha.id)->text(), QStringLiteral("Alpha"));

    // A provider switched off for monitoring leaves the list.
    test::await(aggregator->upsertProvider(beta.copyWith(false)));
    // Lets the sidebar handle the change signalled by the upsert before the list is checked again.
    QApplication::processEvents();
    EXPECT_EQ(sidebar.shownProviders(), QList<QString>{alpha.id});
}

TEST_F(ProvidersSectionTest, ItemsSwitchTheMainViewAndShowTheirSelection)
{
    Sidebar& sidebar = *page->sidebar();
    click(sidebar.providersItem(ViewKind::providers));
    EXPECT_NE(qobject_cast<ProvidersView*>(page->currentAggregatorView()), nullptr);
    EXPECT_TRUE(sidebar.providersItem(ViewKind::providers)->isSelected());

    click(sidebar.providersItem(ViewKind::rules));
    EXPECT_NE(qobject_cast<RulesView*>(page->currentAggregatorView()), nullptr);

    click(sidebar.providerItem(alpha.id));
    // Clicking a provider row opens the feed view filtered to that provider, and its row takes the
    // selection away from "All feeds".
    EXPECT_EQ(page->mainView(), (MainView{ViewKind::feed, alpha.id}));
    EXPECT_NE(qobject_cast<FeedView*>(page->currentAggregatorView()), nullptr);
    EXPECT_TRUE(sidebar.providerItem(alpha.id)->isSelected());
    EXPECT_FALSE(sidebar.allFeedsItem()->isSelected());

    click(sidebar.allFeedsItem());
    // "All feeds" is the feed view with no provider, that is, a provider of std::nullopt.
    EXPECT_EQ(page->mainView(), (MainView{ViewKind::feed, std::nullopt}));
    EXPECT_TRUE(sidebar.allFeedsItem()->isSelected());

    click(sidebar.categoryItem(TorrentCategory::all));
    EXPECT_EQ(page->mainView().kind, ViewKind::torrents);
    // Moving to a torrent category clears the feed selection in the sidebar.
    EXPECT_FALSE(sidebar.allFeedsItem()->isSelected());
}

TEST_F(ProvidersSectionTest, TheProvidersMenuAndTheViewShortcuts)
{
    HomeMenuBar& menus = *page->menus();
    ASSERT_NE(menus.action(QStringLiteral("menuProviderMonitor")), nullptr);
    EXPECT_EQ(menus.action(QStringLiteral("menuSearchProviders"))->shortcut(),
              QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F));
    menus.action(QStringLiteral("menuSearchProviders"))->trigger();
    EXPECT_NE(qobject_cast<SearchView*>(page->currentAggregatorView()), nullptr);

    menus.action(QStringLiteral("menuFeedView"))->trigger();
    EXPECT_EQ(page->mainView(), (MainView{ViewKind::feed, std::nullopt}));

    menus.action(QStringLiteral("menuCheckAllProviders"))->trigger();
    EXPECT_TRUE(aggregator->isRefreshing(alpha.id));
    // Check-all starts a refresh for the unfollowed provider too, so it refreshes all enabled
    // providers and not only the ones shown in the sidebar.
    EXPECT_TRUE(aggregator->isRefreshing(unfollowed.id)) << "every enabled provider, followed or not";
    // Waits until nothing is refreshing, so no refresh is still running when the test ends.
    EXPECT_TRUE(eventually([this] { return aggregator->refreshing().isEmpty(); }));
}

TEST_F(ProvidersSectionTest, TheFeedViewsEditButtonOpensTheProviderEditor)
{
    page->showView(MainView{ViewKind::feed, alpha.id});
    auto* feed = qobject_cast<FeedView*>(page->currentAggregatorView());
    ASSERT_NE(feed, nullptr);
    // Emits the feed view's own signal directly rather than clicking its button; the page has to
    // answer by opening a ProviderDialog.
    emit feed->editProviderRequested(alpha.id);
    EXPECT_NE(openDialog<ProviderDialog>(), nullptr);
}

// Never calls startWith, so the page is built with no aggregator; each test sets up its own state
// before show().
class NoAggregatorHomeTest : public HomeFixture {};

TEST_F(NoAggregatorHomeTest, WithoutAnAggregatorThereIsNoProvidersSectionOrMenu)
{
    withTorrents(1);
    show();
    EXPECT_EQ(page->sidebar()->providersItem(ViewKind::providers), nullptr);
    EXPECT_EQ(page->menus()->action(QStringLiteral("menuProviderMonitor")), nullptr);
    page->showView(MainView{ViewKind::search, std::nullopt});
    // A request for the search view is not honoured without an aggregator, and the page stays on
    // the torrents view.
    EXPECT_EQ(page->mainView().kind, ViewKind::torrents);
}

} // namespace
} // namespace hl::test
