/*
 * Runs SiteBrowser against the fixture's local tracker page through the shared relay, plus one
 * plain test of the load-error text. The tests cover scanning and merging of links, and opening
 * the add dialog from a user's click, a list row or a typed magnet. They also cover refusing adds
 * started by script, highlighting rows, reloading on a route change, load errors, previews, and
 * loading nothing when there is no relay.
 */
#include "browser_fixture.h"

#include "app/ui/dialogs/add_url_dialog.h"
#include "app/ui/dialogs/elided_label.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/sites/site_network_badge.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QWebEngineHistory>

using namespace hl;
using namespace hl::test;

namespace {

// Registered at namespace scope so it exists before the tests run; gtest owns the environment and
// calls its TearDown once all tests have finished.
const auto* const kWorldEnvironment = ::testing::AddGlobalTestEnvironment(new BrowserWorldEnvironment);

class SiteBrowserTest : public BrowserFixture {
protected:
    // Clicks the link with that address as a user would, with the mouse.
    void clickLink(const QString& url)
    {
        // The page script answers with the link's centre as a two-element list; any other answer
        // means no link with that address was found.
        const QVariant centre = inPage(page_scripts::linkCentre(url));
        const QVariantList point = centre.toList();
        ASSERT_EQ(point.size(), 2) << "link not found on the page";
        // Mouse events go to the view's focus proxy, the widget that receives input, so the page
        // sees a real user gesture and not a scripted one.
        QWidget* target = browser->webView()->focusProxy();
        ASSERT_NE(target, nullptr);
        const QPoint at(point[0].toInt(), point[1].toInt());
        // The move comes first so the page gets a hover before the click, as it would from a real
        // user.
        QTest::mouseMove(target, at);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
    }

    QStringList addDialogLines(FormDialog* dialog)
    {
        // Gives an empty list for any other dialog type, so the comparison fails instead of
        // crashing.
        auto* add = qobject_cast<AddUrlDialog*>(dialog);
        return add ? add->addresses() : QStringList();
    }
};

TEST_F(SiteBrowserTest, LoadsThePageThroughTheRelayAndListsItsTorrentsMerged)
{
    // Read before opening, so the check below counts only connections made for this page.
    const qint64 relayedBefore = world->network->proxy()->acceptedConnections();
    SiteBrowser& b = open(localSite());
    ASSERT_TRUE(linksShown(2)) << b.errorText().toStdString();

    EXPECT_GT(world->network->proxy()->acceptedConnections(), relayedBefore) << "the page came through the relay";
    const QList<PageTorrentLink>& links = b.linkList()->links();
    EXPECT_EQ(links[0].title(), QStringLiteral("Big Buck Bunny"));
    EXPECT_EQ(links[0].magnet, magnetOne());
    EXPECT_EQ(links[0].torrentUrl, server.url(QStringLiteral("/files/bbb.torrent")));
    EXPECT_EQ(links[1].title(), QStringLiteral("Sintel"));
    // t2 is in a separate paragraph from m2; it is paired with it through the shared name.
    EXPECT_EQ(links[1].torrentUrl, server.url(QStringLiteral("/files/sintel.torrent"))) << "paired by name";
    EXPECT_EQ(b.linkList()->headerLabel()->text(), QStringLiteral("2 torrents on this page"));
    EXPECT_EQ(b.addressField()->text(), server.url(QStringLiteral("/")));
    EXPECT_TRUE(b.errorBox()->isHidden());
    EXPECT_EQ(b.siteNameLabel()->text(), QStringLiteral("Local tracker"));
    // BrowserWorld::get applied the default config, and the badge is expected to show it as a
    // direct route.
    EXPECT_EQ(b.networkBadge()->text(), QStringLiteral("Direct"));
}

TEST_F(SiteBrowserTest, ClickingATorrentLinkOpensTheAddDialogInsteadOfNavigating)
{
    // Even with the add dialog switched off, a page's link is never added unseen.
    update([](AppSettings& s) { s.showAddDialog = false; });
    SiteBrowser& b = open(localSite());
    ASSERT_TRUE(linksShown(2));
    const QUrl before = b.page()->url();

    clickLink(server.url(QStringLiteral("/files/bbb.torrent")));
    FormDialog* dialog = addDialog();
    ASSERT_NE(dialog, nullptr) << "no add dialog";
    EXPECT_EQ(addDialogLines(dialog), QStringList{server.url(QStringLiteral("/files/bbb.torrent"))});
    EXPECT_EQ(b.page()->url(), before) << "the page stays";
    EXPECT_EQ(b.addressField()->text(), before.toString()) << "and so does its address";
    EXPECT_EQ(b.linkList()->links().size(), 2);
    // Neither engine call ran, so nothing was added behind the dialog.
    EXPECT_EQ(engine.countOf(QStringLiteral("addTorrentFile")) + engine.countOf(QStringLiteral("addMagnet")), 0);
}

TEST_F(SiteBrowserTest, APageCannotStartAnAddByScript)
{
    SiteBrowser& b = open(localSite());
    ASSERT_TRUE(linksShown(2));
    QSignalSpy refused(b.page(), &SiteWebPage::torrentLinkRefused);

    // A scripted click, then a scripted navigation; a magnet by script
    // (location.href = "magnet:...") Chromium itself refuses without a gesture.
    inPage(QStringLiteral("document.getElementById('t1').click(); "
                          "setTimeout(function () { location.href = '/files/sintel.torrent'; }, 50);"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return refused.size() >= 2; }, 5000)) << refused.size();
    // A short extra wait, so a dialog that opened late would still be caught.
    QTest::qWait(200);
    EXPECT_EQ(AddQueue::of(context()).dialog(), nullptr) << "no dialog for a script's navigation";
}

TEST_F(SiteBrowserTest, TheListsDownloadButtonOpensTheAddDialogWithTheMagnet)
{
    SiteBrowser& b = open(localSite());
    ASSERT_TRUE(linksShown(2));
    // Row 1 is the Sintel entry, whose magnet is magnetTwo.
    PageLinkRow* row = b.linkList()->rows().at(1);
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Sintel"));
    QTest::mouseClick(row->downloadButton(), Qt::LeftButton);
    FormDialog* dialog = addDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(addDialogLines(dialog), QStringList{magnetTwo()});
}

TEST_F(SiteBrowserTest, TypedAddressesGetHttpsAndMagnetsGoToTheAddDialog)
{
    SiteBrowser& b = open(localSite());
    ASSERT_TRUE(linksShown(2));

    // Surrounding spaces and no scheme; the expected address shows the text is trimmed and https
    // is put in front. requestedUrl is checked because it holds the address that was asked for,
    // whatever becomes of the load.
    b.addressField()->setText(QStringLiteral("  127.0.0.1:%1/about ").arg(server.port()));
    QTest::keyClick(b.addressField(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return b.page()->requestedUrl().toString() == QStringLiteral("https://127.0.0.1:%1/about").arg(server.port()); },
        5000))
        << b.page()->requestedUrl().toString().toStdString();

    // go() with a magnet is expected to open the add dialog instead of navigating.
    b.go(magnetOne());
    FormDialog* dialog = addDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(addDialogLines(dialog), QStringList{magnetOne()});
}

TEST_F(SiteBrowserTest, ARescanFindingTheSameLinksKeepsTheList)
{
    SiteBrowser& b = open(localSite());
    ASSERT_TRUE(linksShown(2));
    // The build count must not change when a scan finds the same links, so rows are not rebuilt
    // without need.
    const int builds = b.linkList()->buildCount();
    QSignalSpy scanned(&b, &SiteBrowser::scanned);
    b.scan();
    ASSERT_TRUE(scanned.wait(5000));
    EXPECT_EQ(b.linkList()->buildCount(), builds);

    // A new link on the page shows after the next scan.
    inPage(QStringLiteral("var a = document.createElement('a'); a.href = '/files/new.torrent'; a.textContent = 'New "
                          "release'; document.body.appendChild(a);"));
    b.linkList()->rescanButton()->click();
    ASSERT_TRUE(linksShown(3));
    EXPECT_EQ(b.linkList()->links().last().title(), QStringLiteral("New release"));
}

TEST_F(SiteBrowserTest, HoveringAnEntryHighlightsItsRowOnThePage)
{
    SiteBrowser& b = open(localSite());
    ASSERT_TRUE(linksShown(2));
    PageLinkRow* row = b.linkList()->rows().at(0);
    // The event is built by hand because the mouse never moves over the row; sendEvent delivers it
    // at once.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->isHovered());

    // Looks for page elements carrying the highlight classes; row1 holding both m1 and t1 gives
    // "row1:2".
    const QString query = QStringLiteral(
        "(function(){ var r = document.querySelector('.harborline-hl-row'); var l = "
        "document.querySelectorAll('.harborline-hl-link'); return r ? r.id + ':' + l.length : ''; })()");
    EXPECT_TRUE(QTest::qWaitFor([&] { return inPage(query).toString() == QStringLiteral("row1:2"); }, 5000))
        << inPage(query).toString().toStdString();
}

TEST_F(SiteBrowserTest, ARouteChangeReloadsThePage)
{
    open(localSite());
    ASSERT_TRUE(linksShown(2));
    // Counts requests for the root page, since each reload of it adds one.
    const auto pageRequests = [&] {
        int n = 0;
        for (const HttpRequestRecord& r : server.requests())
            n += r.path == "/" ? 1 : 0;
        return n;
    };
    const int before = pageRequests();

    // Turning on plain DNS changes the route, and the page is expected to reload; restoring the
    // default config should reload it once more.
    SiteNetworkConfig withDns;
    withDns.dnsEnabled = true;
    withDns.dnsMode = SiteDnsMode::plain;
    withDns.dnsServer = QStringLiteral("127.0.0.1:43351");
    test::await(world->network->apply(withDns));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pageRequests() > before; }, 10000)) << "no reload";
    test::await(world->network->apply(SiteNetworkConfig()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pageRequests() > before + 1; }, 10000)) << "no reload going back";
    EXPECT_TRUE(linksShown(2));
}

TEST_F(SiteBrowserTest, AFailedLoadShowsTheErrorWithTheHint)
{
    SiteBrowser& b = open(localSite(QStringLiteral("c_missing"), QStringLiteral("/")));
    ASSERT_TRUE(linksShown(2));
    // An address expected to fail, so the browser shows its load error.
    b.go(QStringLiteral("http://127.0.0.1:9/nothing"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.errorText().isEmpty(); }, 15000));
    EXPECT_TRUE(b.errorText().startsWith(QStringLiteral("Could not load the page: "))) << b.errorText().toStdString();
    EXPECT_TRUE(b.errorText().endsWith(
        QStringLiteral("\n\nIf this site is blocked on your network, turn on a proxy or custom DNS in Preferences ▸ "
                       "Torrent Sites.")));
    EXPECT_TRUE(b.errorBox()->isVisible());
    EXPECT_EQ(b.errorLabel()->text(), b.errorText());

    // The next page that loads clears it.
    b.go(server.url(QStringLiteral("/about")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return b.errorText().isEmpty(); }, 10000));
    EXPECT_TRUE(b.errorBox()->isHidden());
}

TEST(SiteBrowserErrors, TheErrorNamesTheRelaysReportAndWhereToSetARouteUp)
{
    const QString hint =
        QStringLiteral("\n\nIf this site is blocked on your network, turn on a proxy or custom DNS in Preferences ▸ "
                       "Torrent Sites.");
    const QString report = QStringLiteral("Could not reach 127.0.0.1:9: Connection refused");
    struct Case {
        QString failure;
        bool relayRunning;
        bool routeConfigured;
        QString text;
    };
    // The relay's report line appears only when the relay is running and the report is not empty;
    // the hint appears only when no route is configured.
    const Case cases[] = {
        {report, true, false, QStringLiteral("Could not load the page: refused\n") + report + hint},
        {report, true, true, QStringLiteral("Could not load the page: refused\n") + report},
        {report, false, true, QStringLiteral("Could not load the page: refused")},
        {QString(), true, false, QStringLiteral("Could not load the page: refused") + hint},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SiteBrowser::loadErrorText(QStringLiteral("refused"), c.failure, c.relayRunning, c.routeConfigured), c.text);
}

TEST_F(SiteBrowserTest, TheFirstVisitTakesAPreviewButATemporarySiteDoesNot)
{
    SiteBrowser& b = open(localSite(QStringLiteral("c_preview")));
    QSignalSpy saved(&b, &SiteBrowser::previewSaved);
    ASSERT_TRUE(saved.wait(20000)) << "no preview";
    ASSERT_TRUE(sites->hasPreview(QStringLiteral("c_preview")));
    const QImage picture(sites->previewFile(QStringLiteral("c_preview")));
    // The first preview is expected to be 640 pixels wide and to be saved as version 1.
    EXPECT_EQ(picture.width(), 640);
    EXPECT_EQ(sites->previewVersion(QStringLiteral("c_preview")), 1);

    // Replaces the first browser; a site whose id starts with tmp_ is expected to get no preview.
    SiteBrowser& temporary = open(localSite(QStringLiteral("tmp_12345")));
    QSignalSpy tempSaved(&temporary, &SiteBrowser::previewSaved);
    ASSERT_TRUE(linksShown(2));
    // 600 ms is well past the 100 ms preview delay from fastOptions, so a preview would have been
    // saved by then.
    EXPECT_FALSE(tempSaved.wait(600));
    EXPECT_FALSE(sites->hasPreview(QStringLiteral("tmp_12345")));
}

TEST_F(SiteBrowserTest, WithoutARunningRelayNothingLoads)
{
    // A web host that never got a proxy: the page must not go out directly.
    TorrentSite site = localSite();
    UiContext ctx = context();
    ctx.siteNetwork = nullptr;
    // Built directly rather than through open(), so the fixture's browser stays empty, and its
    // helpers that use browser cannot be used in this test.
    SiteBrowser b(ctx, site, sites.get(), *world->host, fastOptions(), screen.get());
    b.show();
    EXPECT_FALSE(b.routeReady());
    EXPECT_EQ(b.errorText(), SiteBrowser::routeMissingText());
    // Gives the browser time to try a request; the server must have received none.
    QTest::qWait(300);
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
