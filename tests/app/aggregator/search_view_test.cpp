/*
 * Drives the aggregated search screen end to end against a local HTTP server that answers as
 * Torznab providers. Each test registers providers through startWith and routes the exact request
 * path a provider would hit, which searchPath rebuilds from buildProviderUri. It then opens a
 * SearchView with show(), types or clicks, and waits until the aggregator stops searching before
 * it reads the table, the chips and the error line. Views pile up in a vector, so a second show()
 * opens a fresh view over the same aggregator, which is how the tests check that the last search
 * survives reopening.
 */
#include "app/ui/details/details_elided_text.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/progress_ring.h"
#include "app/ui/feeds/feed_table.h"
#include "app/ui/widgets/filter_chip.h"
#include "app/ui/feeds/search_view.h"
#include "feed_screen_fixture.h"
#include "services/provider_uri.h"
#include "support/local_http_server.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace hl;
using hl::test::HttpRoute;
using hl::test::LocalHttpServer;

namespace {

// A valid RSS document with a channel but no items, so a search that receives it succeeds with
// zero results rather than failing.
const QByteArray kEmptyFeed = R"(<?xml version="1.0"?><rss version="2.0"><channel><title>x</title></channel></rss>)";

QByteArray fixture(const QString& name)
{
    // Feed fixtures are read from the feeds folder under the directory named by the
    // HARBORLINE_FIXTURES environment variable.
    QFile file(qEnvironmentVariable("HARBORLINE_FIXTURES") + QStringLiteral("/feeds/") + name);
    // A missing or unreadable file yields an empty byte array, which is why a caller that needs
    // the body asserts it is non-empty before routing it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SearchViewTest : public hl::test::FeedScreenFixture {
protected:
    void TearDown() override
    {
        // Views are destroyed first, then the aggregator is polled until no search runs, which
        // also records a failure if a search never ends before the base fixture tears down.
        views.clear();
        if (aggregator) {
            EXPECT_TRUE(eventually([this] { return !aggregator->searching(); }));
        }
        FeedScreenFixture::TearDown();
    }

    SearchView& show()
    {
        // Each call adds a new view over the same context and keeps the earlier ones alive, so a
        // test can compare a reopened view with the first.
        views.push_back(std::make_unique<SearchView>(context()));
        SearchView& view = *views.back();
        view.resize(1200, 600);
        view.show();
        return view;
    }

    // The request path a Torznab provider searches at.
    static QByteArray searchPath(const TorrentProvider& p, const QString& query)
    {
        const QUrl url = buildProviderUri(p, query);
        // Dropping scheme and authority leaves the encoded path and query, which is what the local
        // server matches routes against and records for each request.
        return url.toString(QUrl::FullyEncoded | QUrl::RemoveScheme | QUrl::RemoveAuthority).toUtf8();
    }

    int requestsTo(const QByteArray& prefix) const
    {
        // Counts recorded requests whose path begins with the prefix, so a provider's base path
        // such as "/good" matches whatever query was appended to it.
        int count = 0;
        for (const test::HttpRequestRecord& r : server.requests())
            count += r.path.startsWith(prefix) ? 1 : 0;
        return count;
    }

    static QStringList chipTexts(const SearchView& view)
    {
        QStringList out;
        for (const auto& [id, chip] : view.chips())
            out.append(chip->text());
        return out;
    }

    static QStringList checkedChips(const SearchView& view)
    {
        QStringList out;
        // Collects the provider ids (the map keys), not the labels, of the checked chips, in the
        // view's own order.
        for (const auto& [id, chip] : view.chips())
            if (chip->isChecked())
                out.append(id);
        return out;
    }

    static int rows(const SearchView& view) { return view.table()->table()->displayedRowCount(); }
    static QString emptyText(const SearchView& view) { return view.table()->table()->emptyText(); }
    static bool spinning(const SearchView& view)
    {
        const FilledButton* button = view.searchButton();
        // A running search shows as a disabled button with its progress ring visible; both must
        // hold, so a button that is merely disabled is not reported as spinning.
        return !button->isEnabled() && button->findChild<ProgressRing*>()->isVisibleTo(button);
    }

    void waitUntilDone(const SearchView&)
    {
        // Waits on the aggregator rather than the view, then settles so the view has handled the
        // finished results before assertions read it.
        ASSERT_TRUE(eventually([this] { return !aggregator->searching(); }));
        settle();
    }

    LocalHttpServer server;
    std::vector<std::unique_ptr<SearchView>> views;
};

} // namespace

// Only enabled providers get chips, in registration order, with the RSS one labelled local; the
// followed ones start checked, and chipSelection holds no value while no chip has been changed.
TEST_F(SearchViewTest, ChipsListEnabledProvidersAndStartWithTheFollowedOnes)
{
    TorrentProvider torznab = provider(QStringLiteral("t"), QStringLiteral("Indexer"));
    TorrentProvider rss = provider(QStringLiteral("r"), QStringLiteral("Distros"), ProviderKind::rss);
    // Passing nullopt first and false second leaves the provider enabled but unfollowed, so it
    // gets a chip that starts unchecked.
    TorrentProvider unfollowed = provider(QStringLiteral("u"), QStringLiteral("Other")).copyWith(std::nullopt, false);
    // A false first argument disables the provider, which removes it from the chips altogether.
    TorrentProvider disabled = provider(QStringLiteral("d"), QStringLiteral("Off")).copyWith(false);
    startWith({torznab, rss, unfollowed, disabled});
    SearchView& view = show();
    EXPECT_EQ(chipTexts(view), (QStringList{"Indexer", "Distros (local)", "Other"}));
    EXPECT_EQ(checkedChips(view), (QStringList{"t", "r"}));
    EXPECT_FALSE(view.chipSelection().has_value());
    EXPECT_TRUE(view.chipRow()->isVisibleTo(&view));
}

TEST_F(SearchViewTest, TogglingAChipChangesOnlyThatChip)
{
    const TorrentProvider a = provider(QStringLiteral("a"), QStringLiteral("A"));
    const TorrentProvider b = provider(QStringLiteral("b"), QStringLiteral("B"));
    const TorrentProvider c = provider(QStringLiteral("c"), QStringLiteral("C")).copyWith(std::nullopt, false);
    struct Case {
        const char* name;
        QString toggled;
        QStringList checked;
    };
    // From an untouched selection: the followed a and b are on, c is off.
    const Case cases[] = {
        {"turn a followed one off", "a", {"b"}},
        {"turn an unfollowed one on", "c", {"a", "b", "c"}},
    };
    startWith({a, b, c});
    // Each case opens a new view, and the previous case ended by toggling its chip back, so every
    // case starts from a and b checked.
    for (const Case& k : cases) {
        SearchView& view = show();
        QTest::mouseClick(view.chip(k.toggled), Qt::LeftButton);
        EXPECT_EQ(checkedChips(view), k.checked) << k.name;
        // Any toggle makes the selection explicit, so chipSelection now holds a value.
        ASSERT_TRUE(view.chipSelection()) << k.name;
        // Toggling back restores the chip and keeps the rest.
        QTest::mouseClick(view.chip(k.toggled), Qt::LeftButton);
        EXPECT_EQ(checkedChips(view), (QStringList{"a", "b"})) << k.name;
    }
}

TEST_F(SearchViewTest, NoChipRowWithoutEnabledProviders)
{
    startWith({provider(QStringLiteral("d"), QStringLiteral("Off")).copyWith(false)});
    SearchView& view = show();
    EXPECT_TRUE(view.chips().isEmpty());
    // With no chips the whole row is hidden rather than shown empty.
    EXPECT_FALSE(view.chipRow()->isVisibleTo(&view));
}

// Only the good provider gets a route, so the broken one receives the server's 404 and its failure
// appears on the error line while the good results still fill the table.
TEST_F(SearchViewTest, SearchesWithTheFieldAndShowsResultsAndFailures)
{
    TorrentProvider good = provider(QStringLiteral("g"), QStringLiteral("Jackett"));
    good.url = server.url(QStringLiteral("/good"));
    TorrentProvider bad = provider(QStringLiteral("b"), QStringLiteral("Broken"));
    bad.url = server.url(QStringLiteral("/broken"));
    HttpRoute results = HttpRoute::ok(fixture(QStringLiteral("torznab.xml")), "application/rss+xml");
    ASSERT_FALSE(results.body.isEmpty());
    // The 800 ms delay keeps the search running long enough to observe the spinning button and the
    // "Searching…" text.
    results.delayMs = 800;
    // The route is keyed on the bare query, so typing " ubuntu " with spaces only reaches it if
    // the view trims the text before searching.
    server.route(searchPath(good, QStringLiteral("ubuntu")), results);
    startWith({good, bad});

    SearchView& view = show();
    EXPECT_EQ(view.searchField()->placeholderText(), "Search all followed providers…");
    EXPECT_EQ(view.focusWidget(), view.searchField());
    EXPECT_EQ(emptyText(view), "Search Torznab indexers (Jackett, Prowlarr…) and your RSS feeds at once.");
    EXPECT_EQ(view.searchButton()->text(), "Search");
    EXPECT_FALSE(view.errorLine()->isVisibleTo(&view));

    QTest::keyClicks(view.searchField(), QStringLiteral(" ubuntu "));
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(spinning(view));
    EXPECT_EQ(emptyText(view), "Searching…");

    waitUntilDone(view);
    EXPECT_FALSE(spinning(view));
    EXPECT_TRUE(view.searchButton()->isEnabled());
    // The torznab fixture yields three rows, and results open sorted by seeders, highest first.
    EXPECT_EQ(rows(view), 3);
    EXPECT_EQ(view.table()->countLabel()->text(), "3 items");
    EXPECT_EQ(view.table()->table()->sortColumn(), "seeders");
    EXPECT_FALSE(view.table()->table()->sortAscending());
    ASSERT_TRUE(view.errorLine()->isVisibleTo(&view));
    EXPECT_EQ(view.errorLine()->text(), "Broken: HTTP 404");

    // Reopened, the view shows the last search again.
    SearchView& again = show();
    // The reopened field holds the trimmed query, not the text as typed.
    EXPECT_EQ(again.searchField()->text(), "ubuntu");
    EXPECT_EQ(rows(again), 3);
    EXPECT_EQ(again.errorLine()->text(), "Broken: HTTP 404");
}

TEST_F(SearchViewTest, EmptyTextNamesTheQueryWithoutResults)
{
    TorrentProvider good = provider(QStringLiteral("g"), QStringLiteral("Jackett"));
    good.url = server.url(QStringLiteral("/good"));
    // A query with a space must match the encoded path buildProviderUri produces, which searchPath
    // reproduces for the route.
    server.route(searchPath(good, QStringLiteral("nothing here")), HttpRoute::ok(kEmptyFeed, "application/rss+xml"));
    startWith({good});
    SearchView& view = show();
    QTest::keyClicks(view.searchField(), QStringLiteral("nothing here"));
    QTest::mouseClick(view.searchButton(), Qt::LeftButton);
    waitUntilDone(view);
    EXPECT_EQ(rows(view), 0);
    EXPECT_EQ(emptyText(view), "No results for \"nothing here\"");
    EXPECT_FALSE(view.errorLine()->isVisibleTo(&view));

    // Searching for nothing brings the introduction back.
    view.searchField()->clear();
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(emptyText(view), "Search Torznab indexers (Jackett, Prowlarr…) and your RSS feeds at once.");
    // Still one request: clearing the field and pressing Return resets the view without contacting
    // the provider.
    EXPECT_EQ(requestsTo("/good"), 1);
}

TEST_F(SearchViewTest, EnterSearchesAgainWhileASearchRuns)
{
    TorrentProvider good = provider(QStringLiteral("g"), QStringLiteral("Jackett"));
    good.url = server.url(QStringLiteral("/good"));
    HttpRoute slow = HttpRoute::ok(fixture(QStringLiteral("torznab.xml")), "application/rss+xml");
    slow.delayMs = 800;
    server.route(searchPath(good, QStringLiteral("ubuntu")), slow);
    // The newer search finds nothing; the older one's late results do not count.
    server.route(searchPath(good, QStringLiteral("kubuntu")), HttpRoute::ok(kEmptyFeed, "application/rss+xml"));
    startWith({good});
    SearchView& view = show();
    QTest::keyClicks(view.searchField(), QStringLiteral("ubuntu"));
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(spinning(view));
    view.searchField()->setText(QStringLiteral("kubuntu"));
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    // Waiting for both requests and an idle aggregator makes sure the second search was sent; the
    // expectations then show the slow ubuntu results did not replace the empty kubuntu ones.
    ASSERT_TRUE(eventually([this] { return server.requests().size() == 2 && !aggregator->searching(); }));
    settle();
    EXPECT_EQ(aggregator->searchQuery(), "kubuntu");
    EXPECT_EQ(rows(view), 0);
    EXPECT_EQ(emptyText(view), "No results for \"kubuntu\"");
}

TEST_F(SearchViewTest, ChosenChipsDecideWhichProvidersAreSearched)
{
    TorrentProvider good = provider(QStringLiteral("g"), QStringLiteral("Jackett"));
    good.url = server.url(QStringLiteral("/good"));
    TorrentProvider bad = provider(QStringLiteral("b"), QStringLiteral("Broken"));
    bad.url = server.url(QStringLiteral("/broken"));
    TorrentProvider extra = provider(QStringLiteral("x"), QStringLiteral("Extra")).copyWith(std::nullopt, false);
    extra.url = server.url(QStringLiteral("/extra"));
    server.route(searchPath(good, QStringLiteral("ubuntu")),
                 HttpRoute::ok(fixture(QStringLiteral("torznab.xml")), "application/rss+xml"));
    startWith({good, bad, extra});
    SearchView& view = show();
    // Unchecking the followed bad provider and checking the unfollowed extra one leaves g and x
    // selected.
    QTest::mouseClick(view.chip(bad.id), Qt::LeftButton);
    QTest::mouseClick(view.chip(extra.id), Qt::LeftButton);
    EXPECT_EQ(checkedChips(view), (QStringList{"g", "x"}));

    QTest::keyClicks(view.searchField(), QStringLiteral("ubuntu"));
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    waitUntilDone(view);
    EXPECT_EQ(requestsTo("/good"), 1);
    EXPECT_EQ(requestsTo("/broken"), 0);
    // Extra is searched despite being unfollowed because its chip is checked; it has no route, so
    // its 404 is the only failure reported.
    EXPECT_EQ(requestsTo("/extra"), 1);
    EXPECT_EQ(view.errorLine()->text(), "Extra: HTTP 404");
}
