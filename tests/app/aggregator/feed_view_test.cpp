/*
 * Exercises FeedView, the screen around a FeedTable for one provider or for all followed feeds:
 * its title, last-check line, filter, refresh and edit buttons, and empty text. Views are built
 * over the fixture's controllers and kept until teardown. Items arrive through take, the
 * aggregator, or a LocalHttpServer serving a small RSS feed. Changes reach a view through queued
 * notifications, so tests call settle before reading it, except where filtering applies at once.
 */
#include "app/ui/details/details_elided_text.h"
#include "app/ui/dialogs/progress_ring.h"
#include "app/ui/feeds/busy_tool_button.h"
#include "app/ui/feeds/feed_table.h"
#include "app/ui/feeds/feed_view.h"
#include "feed_screen_fixture.h"
#include "support/local_http_server.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace hl;
using hl::test::HttpRoute;

namespace {

// An RSS channel whose two items link to magnets; both routes in the all-feeds test serve this
// same body.
const QByteArray kTwoItemFeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>Distros</title>
<item><title>Ubuntu 24.04 Desktop</title>
  <link>magnet:?xt=urn:btih:1111111111111111111111111111111111111111</link></item>
<item><title>Fedora 40 Workstation</title>
  <link>magnet:?xt=urn:btih:2222222222222222222222222222222222222222</link></item>
</channel></rss>)";

class FeedViewTest : public hl::test::FeedScreenFixture {
protected:
    void TearDown() override
    {
        // Views are destroyed first, as their UiContext points at the fixture's controllers.
        views.clear();
        // A refresh still in flight finishes before the controllers go.
        if (aggregator) {
            EXPECT_TRUE(eventually([this] { return aggregator->refreshing().isEmpty(); }));
        }
        FeedScreenFixture::TearDown();
    }

    FeedView& show(std::optional<QString> providerId)
    {
        // views owns every view until teardown. It stores pointers, so references returned earlier
        // survive the vector's growth.
        views.push_back(std::make_unique<FeedView>(context(), std::move(providerId)));
        FeedView& view = *views.back();
        view.resize(1200, 600);
        view.show();
        return view;
    }

    static int rows(const FeedView& view) { return view.table()->table()->displayedRowCount(); }
    static QString footer(const FeedView& view) { return view.table()->countLabel()->text(); }
    static bool spinning(const FeedView& view)
    {
        const BusyToolButton* button = view.refreshButton();
        // Spinning means the refresh button is disabled and its ring is shown within it.
        return !button->isEnabled() && button->ring()->isVisibleTo(button);
    }

    const TorrentProvider alpha = provider(QStringLiteral("a"), QStringLiteral("Alpha"));
    const TorrentProvider beta = provider(QStringLiteral("b"), QStringLiteral("Beta"));
    std::vector<std::unique_ptr<FeedView>> views;
};

} // namespace

TEST_F(FeedViewTest, ViewOfARemovedProviderShowsAllFeedsTitleAndNoRows)
{
    startWith({alpha});
    take(alpha.id, {item(alpha, QStringLiteral("Ubuntu"), 1)});
    // An unknown provider id falls back to the all-feeds title, yet shows no rows, hides the edit
    // button and cannot refresh.
    FeedView& gone = show(QStringLiteral("removed"));
    EXPECT_EQ(gone.titleLabel()->text(), "All followed feeds");
    EXPECT_EQ(rows(gone), 0);
    EXPECT_FALSE(gone.editButton()->isVisibleTo(&gone));
    EXPECT_FALSE(gone.refreshButton()->isEnabled());

    FeedView& one = show(alpha.id);
    EXPECT_EQ(one.titleLabel()->text(), "Alpha");
    EXPECT_EQ(rows(one), 1);
    // A provider's table id is "feed-" followed by the provider id.
    EXPECT_EQ(one.table()->tableId(), "feed-a");

    // The provider goes while its view is shown.
    test::await(aggregator->removeProvider(alpha.id));
    settle();
    EXPECT_EQ(one.titleLabel()->text(), "All followed feeds");
    EXPECT_EQ(rows(one), 0);
}

TEST_F(FeedViewTest, HeaderShowsTheProvidersLastCheck)
{
    const TorrentProvider never = provider(QStringLiteral("n"), QStringLiteral("Never"));
    const TorrentProvider good = provider(QStringLiteral("g"), QStringLiteral("Good"));
    const TorrentProvider bad = provider(QStringLiteral("f"), QStringLiteral("Failing"));
    startWith({never, good, bad});
    // good gets a successful check of 240 ms, bad a failed one, never no check at all. The
    // patterns are anchored, so stray text fails them.
    take(good.id, {}, 240);
    takeFailure(bad.id, QStringLiteral("Timed out"));
    struct Case {
        TorrentProvider provider;
        QString pattern;
    };
    const Case cases[] = {
        {never, "^$"},
        {good, "^checked .+ · 240 ms$"},
        {bad, "^last check failed: Timed out$"},
    };
    for (const Case& c : cases) {
        FeedView& view = show(c.provider.id);
        EXPECT_EQ(view.titleLabel()->text(), c.provider.name);
        const QString text = view.lastCheckText()->text();
        EXPECT_TRUE(QRegularExpression(c.pattern).match(text).hasMatch()) << c.provider.name.toStdString() << ": "
                                                                          << text.toStdString();
    }
    // The all-feeds view has no single check to show.
    EXPECT_EQ(show(std::nullopt).lastCheckText()->text(), QString());
}

TEST_F(FeedViewTest, FilterNarrowsRowsAtOnceAndTheFooterFollows)
{
    startWith({alpha, beta});
    take(alpha.id,
         {item(alpha, QStringLiteral("Ubuntu 24.04 Desktop"), 1), item(alpha, QStringLiteral("Fedora 40"), 2)});
    take(beta.id, {item(beta, QStringLiteral("Kubuntu 24.04"), 3)});
    FeedView& view = show(std::nullopt);
    EXPECT_EQ(view.titleLabel()->text(), "All followed feeds");
    EXPECT_EQ(view.filterField()->placeholderText(), "Filter items");
    EXPECT_EQ(view.filterField()->size(), QSize(220, 30));
    EXPECT_EQ(rows(view), 3);
    EXPECT_EQ(footer(view), "3 items");

    // Matching ignores case and needs no settle: the rows and footer change at once. Appended text
    // narrows the rows further.
    QTest::keyClicks(view.filterField(), QStringLiteral("UBUNTU"));
    EXPECT_EQ(rows(view), 2);
    EXPECT_EQ(footer(view), "2 items");
    QTest::keyClicks(view.filterField(), QStringLiteral(" 24.04 d"));
    EXPECT_EQ(rows(view), 1);

    view.filterField()->clear();
    EXPECT_EQ(rows(view), 3);
}

TEST_F(FeedViewTest, RefreshButtonSpinsWhileItsProviderRefreshes)
{
    test::LocalHttpServer server;
    HttpRoute slow = HttpRoute::ok(kTwoItemFeed, "application/rss+xml");
    // The 1500 ms delay keeps alpha's refresh running while the buttons are checked.
    slow.delayMs = 1500;
    server.route("/alpha.xml", slow);
    TorrentProvider a = provider(QStringLiteral("a"), QStringLiteral("Alpha"), ProviderKind::rss);
    a.url = server.url(QStringLiteral("/alpha.xml"));
    startWith({a, beta});
    FeedView& all = show(std::nullopt);
    FeedView& ofAlpha = show(a.id);
    FeedView& ofBeta = show(beta.id);
    EXPECT_EQ(ofAlpha.refreshButton()->toolTip(), "Refresh now");
    for (const FeedView* view : {&all, &ofAlpha, &ofBeta})
        EXPECT_FALSE(spinning(*view));

    QTest::mouseClick(ofAlpha.refreshButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(aggregator->isRefreshing(a.id));
    // The all-feeds view spins while any of its providers refreshes, while beta's view stays
    // usable.
    EXPECT_TRUE(spinning(ofAlpha));
    EXPECT_TRUE(spinning(all));
    EXPECT_FALSE(spinning(ofBeta));
    EXPECT_TRUE(ofBeta.refreshButton()->isEnabled());

    ASSERT_TRUE(eventually([&] { return !aggregator->isRefreshing(a.id); }));
    settle();
    for (const FeedView* view : {&all, &ofAlpha, &ofBeta})
        EXPECT_FALSE(spinning(*view));
    // Both views now show the feed's two items, fetched by one request.
    EXPECT_EQ(rows(ofAlpha), 2);
    EXPECT_EQ(rows(all), 2);
    const QString checked = ofAlpha.lastCheckText()->text();
    EXPECT_TRUE(checked.startsWith(QStringLiteral("checked "))) << checked.toStdString();
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(FeedViewTest, AllFeedsRefreshButtonRefreshesEveryEnabledProvider)
{
    test::LocalHttpServer server;
    QList<TorrentProvider> providers;
    for (const char* id : {"a", "b"}) {
        TorrentProvider p = provider(QString::fromLatin1(id), QStringLiteral("Feed ") + id, ProviderKind::rss);
        p.url = server.url(QStringLiteral("/%1.xml").arg(id));
        server.route(QByteArray("/") + id + ".xml", HttpRoute::ok(kTwoItemFeed, "application/rss+xml"));
        providers.append(p);
    }
    startWith(providers);
    FeedView& all = show(std::nullopt);
    // The all-feeds button refreshes both providers from a single click.
    QTest::mouseClick(all.refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return server.requests().size() == 2 && aggregator->refreshing().isEmpty(); }));
    settle();
    EXPECT_FALSE(spinning(all));
    // Both list the same two torrents: merged into two rows, each naming the other feed.
    EXPECT_EQ(rows(all), 2);
    EXPECT_EQ(all.table()->items().first().alsoOn.size(), 1);
}

TEST_F(FeedViewTest, EmptyTextSaysWhetherThereAreProvidersAtAll)
{
    startWith({});
    FeedView& none = show(std::nullopt);
    // With no providers the text points to adding one. Once a provider exists, both the all-feeds
    // view and that provider's view say that items come with the schedule or a refresh.
    EXPECT_EQ(none.table()->table()->emptyText(), "No providers yet — add one from Providers ▸ Monitor.");

    test::await(aggregator->upsertProvider(alpha.copyWith(false)));
    settle();
    EXPECT_EQ(none.table()->table()->emptyText(),
              "No items yet. Feeds refresh on their schedule, or press refresh.");
    EXPECT_EQ(show(alpha.id).table()->table()->emptyText(),
              "No items yet. Feeds refresh on their schedule, or press refresh.");
}

TEST_F(FeedViewTest, EditButtonAsksToEditTheShownProvider)
{
    startWith({alpha});
    FeedView& view = show(alpha.id);
    ASSERT_TRUE(view.editButton()->isVisibleTo(&view));
    EXPECT_EQ(view.editButton()->toolTip(), "Edit provider");
    // The signal carries the shown provider's id. The all-feeds view has no single provider to
    // edit, so its button is hidden.
    QSignalSpy asked(&view, &FeedView::editProviderRequested);
    QTest::mouseClick(view.editButton(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().first().toString(), alpha.id);

    EXPECT_FALSE(show(std::nullopt).editButton()->isVisibleTo(views.back().get()));
}

TEST_F(FeedViewTest, FollowsNewItemsAndDownloadsOnceTheLoopTurns)
{
    startWith({alpha});
    FeedView& view = show(alpha.id);
    EXPECT_EQ(rows(view), 0);
    const FeedItem one = item(alpha, QStringLiteral("Ubuntu"), 1);
    // take delivers items to a view already open, and settle lets it rebuild with both rows.
    take(alpha.id, {one, item(alpha, QStringLiteral("Fedora"), 2)});
    settle();
    EXPECT_EQ(rows(view), 2);

    // A download marks the item seen, and the row's icon follows.
    ASSERT_TRUE(test::await(aggregator->download(one)));
    settle();
    EXPECT_EQ(stateTooltip(*view.table(), one.key()), "Added before");
    // The torrent itself shows up in the list: the green check wins.
    engine.list.append(test::ScriptedEngine::torrent(one.infoHash, QStringLiteral("Ubuntu")));
    // tick() lets the controller read the engine's list before the icon is checked again.
    tick();
    settle();
    EXPECT_EQ(stateTooltip(*view.table(), one.key()), "In your torrent list");
}
