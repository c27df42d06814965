/*
 * Shared scaffolding for the site browser tests. BrowserWorld holds the process's single web host
 * and site network; get() builds it on first use and release() destroys it, which
 * BrowserWorldEnvironment does after all tests. BrowserFixture extends ControllerFixture: SetUp
 * joins that world, loads a SitesController from a temporary directory, serves a small tracker
 * page from a local HTTP server and shows a 1200x800 screen widget. open() creates a SiteBrowser
 * on that screen, and the helpers wait on its link list, run page scripts and find the add dialog.
 */
#pragma once

#include "support/controller_fixture.h"
#include "support/local_http_server.h"

#include "app/ui/dialogs/add_queue.h"
#include "app/ui/dialogs/form_dialog.h"
#include "app/ui/sites/page_link_list.h"
#include "app/ui/sites/page_scripts.h"
#include "app/ui/sites/site_browser.h"
#include "app/ui/sites/site_web_host.h"
#include "app/ui/sites/site_web_page.h"
#include "net/local_web_proxy.h"
#include "net/site_network.h"
#include "state/sites_controller.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>

namespace hl::test {

// The web engine takes its proxy once per process, so every browser test of
// this program shares one web host and one site network with its relay.
// Loopback targets are let through, since the test sites are local.
struct BrowserWorld {
    // The host's web data directory; declared first so it is destroyed after host and network.
    QTemporaryDir webDir;
    std::unique_ptr<SiteWebHost> host;
    std::unique_ptr<SiteNetwork> network;

    static BrowserWorld& get();
    static void release();
};

// A function-local static, so the world is created on first use rather than during static
// initialisation, and only once per process.
inline std::unique_ptr<BrowserWorld>& browserWorldSlot()
{
    static std::unique_ptr<BrowserWorld> world;
    return world;
}

inline BrowserWorld& BrowserWorld::get()
{
    auto& slot = browserWorldSlot();
    if (!slot) {
        // When running as root with no explicit choice, the web engine's sandbox is turned off
        // through its environment variable; this has to happen before the host is built.
        if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        slot = std::make_unique<BrowserWorld>();
        slot->host = std::make_unique<SiteWebHost>(slot->webDir.path());
        SiteNetworkOptions options;
        options.relayLimits.allowLoopbackTargets = true;
        SiteWebHost* host = slot->host.get();
        // The network passes its relay address to the web host through this callback. The raw host
        // pointer stays usable because release() resets the network before the host.
        options.browserProxy = [host](std::optional<QString> proxyHost, std::int64_t port) -> QCoro::Task<bool> {
            co_return host->setProxy(std::move(proxyHost), port);
        };
        slot->network = std::make_unique<SiteNetwork>(nullptr, options);
        // Applying the default config sets up the route before any test opens a page; await blocks
        // until that finishes.
        test::await(slot->network->apply(SiteNetworkConfig()));
    }
    return *slot;
}

inline void BrowserWorld::release()
{
    auto& slot = browserWorldSlot();
    if (!slot)
        return;
    // dispose() runs while the host still exists, since the network's callback calls into it.
    slot->network->dispose();
    slot->network.reset();
    slot->host.reset();
    slot.reset();
}

// Tears the shared world down before the application goes.
class BrowserWorldEnvironment : public ::testing::Environment {
public:
    void TearDown() override { BrowserWorld::release(); }
};

// A torrent controller over a scripted engine, the sites controller, a shown
// screen and a local site with torrent links.
class BrowserFixture : public ControllerFixture {
protected:
    // Forty hex characters each, the length of a hex info-hash, so the magnets below have the form
    // of real links.
    static QString hashOne() { return QStringLiteral("0123456789abcdef0123456789abcdef01234567"); }
    static QString hashTwo() { return QStringLiteral("89abcdef0123456789abcdef0123456789abcdef"); }
    static QString magnetOne() { return QStringLiteral("magnet:?xt=urn:btih:%1&dn=Big+Buck+Bunny").arg(hashOne()); }
    static QString magnetTwo() { return QStringLiteral("magnet:?xt=urn:btih:%1&dn=Sintel").arg(hashTwo()); }

    void SetUp() override
    {
        ControllerFixture::SetUp();
        world = &BrowserWorld::get();
        engine.webViewsFromHost = true;
        started();
        ASSERT_TRUE(sitesDir.isValid());
        sites = std::make_unique<SitesController>(sitesDir.path());
        test::await(sites->load());
        // Row 1 holds magnet m1 and torrent t1 together, while m2 and t2 sit in separate elements,
        // and /about is a page with no links; the browser tests expect two merged entries. The
        // magnets are HTML-escaped because they contain '&'.
        const QByteArray page = QStringLiteral(R"(<!doctype html><html><head><title>Local tracker</title></head>
<body style="font: 14px sans-serif">
<table>
<tr id="row1" class="row"><td>Big Buck Bunny 1080p</td>
  <td><a id="m1" href="%1">Magnet</a></td><td><a id="t1" href="/files/bbb.torrent">Download</a></td></tr>
<tr id="row2"><td><a id="m2" href="%2">Sintel</a></td></tr>
</table>
<p><a id="t2" href="/files/sintel.torrent">sintel.torrent</a></p>
<p><a id="about" href="/about">About</a></p>
</body></html>)")
                                     .arg(magnetOne().toHtmlEscaped(), magnetTwo().toHtmlEscaped())
                                     .toUtf8();
        server.route("/", HttpRoute::ok(page, "text/html; charset=utf-8"));
        server.route("/about", HttpRoute::ok("<html><body><p>About</p></body></html>", "text/html"));
        screen = std::make_unique<QWidget>();
        screen->resize(1200, 800);
        screen->show();
    }

    void TearDown() override
    {
        // Visible dialogs are rejected first, so no dialog outlives the browser that opened it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                d->reject();
        QCoreApplication::processEvents();
        browser.reset();
        screen.reset();
        // Runs deferred deletions left by the destroyed widgets while the sites controller still
        // exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sites.reset();
        ControllerFixture::TearDown();
    }

    UiContext context()
    {
        // Fills the first three members and leaves the fourth null, then points the context at the
        // shared site network and this test's sites controller.
        UiContext ctx{controller.get(), settings.get(), screen.get(), nullptr};
        ctx.siteNetwork = world->network.get();
        ctx.sites = sites.get();
        return ctx;
    }

    // Builds a custom-category site on the local server; tests pass other ids, such as a tmp_
    // prefix, and other paths.
    TorrentSite localSite(const QString& id = QStringLiteral("c_local"), const QString& path = QStringLiteral("/"))
    {
        TorrentSite site;
        site.id = id;
        site.name = QStringLiteral("Local tracker");
        site.url = server.url(path);
        site.category = SiteCategory::custom;
        return site;
    }

    SiteBrowser& open(TorrentSite site, SiteBrowserOptions options = fastOptions())
    {
        // Assigning here destroys any earlier browser, so each test has at most one browser from
        // open(). The new one is parented to the screen and sized to fill it.
        browser = std::make_unique<SiteBrowser>(context(), std::move(site), sites.get(), *world->host, options);
        browser->setParent(screen.get());
        browser->resize(screen->size());
        browser->show();
        return *browser;
    }

    static SiteBrowserOptions fastOptions()
    {
        SiteBrowserOptions options;
        // A 60 s timer does not fire within a test, so the scans seen come from page loads and
        // explicit calls; previews start after 100 ms.
        options.rescanMs = 60000; // scans come from page loads and the tests
        options.previewDelayMs = 100;
        return options;
    }

    // Waits until the link list shows `count` entries.
    bool linksShown(int count, int timeoutMs = 20000)
    {
        // Compares for an exact count, so a list that holds more entries keeps the wait going
        // until the timeout. The 20 s limit allows for a first page load through the relay.
        return QTest::qWaitFor([&] { return browser->linkList()->links().size() == count; }, timeoutMs);
    }

    // Runs a script in the page's own world and waits for its answer.
    QVariant inPage(const QString& script)
    {
        QVariant answer;
        bool done = false;
        // MainWorld runs the script in the page's own context. If no answer arrives within 10 s,
        // the function returns an invalid QVariant.
        browser->page()->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant& v) {
            answer = v;
            done = true;
        });
        QTest::qWaitFor([&] { return done; }, 10000);
        return answer;
    }

    // The shown add dialog, waiting for one to open.
    FormDialog* addDialog(int timeoutMs = 5000)
    {
        FormDialog* found = nullptr;
        // The add queue is looked up again on each poll. The result is null unless a visible
        // dialog shows up before the timeout.
        QTest::qWaitFor(
            [&] {
                found = AddQueue::of(context()).dialog();
                return found != nullptr && found->isVisible();
            },
            timeoutMs);
        return found != nullptr && found->isVisible() ? found : nullptr;
    }

    BrowserWorld* world = nullptr;
    QTemporaryDir sitesDir;
    std::unique_ptr<SitesController> sites;
    LocalHttpServer server;
    std::unique_ptr<QWidget> screen;
    std::unique_ptr<SiteBrowser> browser;
};

} // namespace hl::test
