/*
 * Runs one end-to-end pass from a torrent site page to a finished download in a real web view. A
 * local HTTP server serves a page with a single magnet link that names a loopback seeder, and a
 * DoH server answers every name with 127.0.0.1. The settings switch on a SOCKS5 proxy and DoH; the
 * site network applies them and passes its relay address to the web views. The test checks the DoH
 * and proxy logs, clicks the link at its on-page coordinates, confirms the add dialog, and waits
 * for the engine to finish. Finally the page's link list must mark the release as added.
 */
#include "app/ui/dialogs/add_queue.h"
#include "app/ui/dialogs/add_url_dialog.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/sites/page_link_list.h"
#include "app/ui/sites/page_scripts.h"
#include "app/ui/sites/site_browser.h"
#include "app/ui/sites/site_web_host.h"
#include "app/ui/sites/site_web_page.h"
#include "net/site_network.h"
#include "services/settings_store.h"
#include "state/settings_controller.h"
#include "state/sites_controller.h"
#include "state/torrent_controller.h"
#include "support/coro.h"
#include "support/dns_test_servers.h"
#include "support/local_http_server.h"
#include "support/proxy_servers.h"
#include "swarm_support.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace hl;
using namespace hl::test;
using namespace std::chrono_literals;

namespace {

// Fixed ports for the engine, the seeder, the SOCKS5 proxy and the DoH server.
constexpr int kEnginePort = 42945;
constexpr int kSeederPort = 42947;
constexpr int kSocksPort = 43391;
constexpr int kDohPort = 43392;
// This name exists only in the DoH server's answers, so loading the site shows it was resolved
// through the site network.
const QString kSiteHost = QStringLiteral("releases.harbor.test");
const QString kSeederAddress = QStringLiteral("127.0.0.5");

// Runs a script in the page's main world and waits up to 10 s, pumping events, for its result. An
// invalid QVariant comes back if no result arrives.
QVariant inPage(QWebEnginePage* page, const QString& script)
{
    QVariant answer;
    bool done = false;
    page->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant& v) {
        answer = v;
        done = true;
    });
    pollUntil([&] { return done; }, 10s);
    return answer;
}

} // namespace

// The whole way from a torrent site to a download: the site network routes
// the browser through the local relay and a SOCKS5 proxy, with the site's
// name resolved over DNS-over-HTTPS (itself through the proxy); the engine plug-in
// points the web view at the relay, the user clicks a magnet link on the
// page, confirms the add dialog, and the real engine downloads the torrent
// from the peer the magnet names.
TEST(SiteBrowserDownload, AMagnetClickedOnASiteDownloadsThroughTheAddDialog)
{
    if (!ProxyServer::available(ProxyServer::Kind::socks5) || !dns::DohTestServer::available())
        GTEST_SKIP() << "dante-server or openssl is not installed";
    // The web engine's sandbox does not run as root, so it is switched off there unless the
    // environment already sets the variable.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    QTemporaryDir dir;
    // 1 MiB plus 777 bytes, so the last piece is partial.
    writeContent(dir.filePath("seed/harbor-site-release.iso"), (1 << 20) + 777, 33);
    auto ti = makeTorrent(dir.filePath("seed/harbor-site-release.iso"), dir.filePath("release.torrent"));
    const QString hash = hashOf(*ti);
    TestPeer seeder(kSeederAddress, kSeederPort);
    seeder.addSeed(ti, dir.filePath("seed"));
    // x.pe names the seeder's address and port, the only way the engine learns of a peer while
    // discovery is off.
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:%1&dn=harbor-site-release.iso&x.pe=%2:%3")
                               .arg(hash, kSeederAddress)
                               .arg(kSeederPort);

    LocalHttpServer site;
    // The magnet is HTML-escaped because its & separators sit inside an href.
    site.route("/", HttpRoute::ok(QStringLiteral("<!doctype html><html><body><h1>Releases</h1><ul>"
                                                 "<li>Harbor site release <a id=\"get\" href=\"%1\">magnet</a></li>"
                                                 "</ul></body></html>")
                                      .arg(magnet.toHtmlEscaped())
                                      .toUtf8(),
                                  "text/html; charset=utf-8"));
    ProxyServer socks(ProxyServer::Kind::socks5, kSocksPort);
    ASSERT_TRUE(socks.running());
    QList<QByteArray> askedNames;
    dns::DohTestServer doh(kDohPort, [&askedNames](const auto&, const QByteArray& query) {
        askedNames.append(dns::askedIn(query).name);
        dns::DohTestServer::Response response;
        response.body = dns::answerFor(query, {QHostAddress(QHostAddress::LocalHost)});
        return response;
    });
    ASSERT_TRUE(doh.listening());

    const QString app = dir.filePath("app");
    std::unique_ptr<SettingsStore> store = openTestStore(app);
    EngineHarness harness(dir.filePath("unused"));
    AppSettings prefs = loopbackPrefs(dir.filePath("down"), kEnginePort);
    prefs.siteProxyEnabled = true;
    prefs.siteProxyType = 1; // SOCKS5
    prefs.siteProxyHost = QStringLiteral("127.0.0.1");
    prefs.siteProxyPort = kSocksPort;
    prefs.siteDnsEnabled = true;
    prefs.siteDnsMode = 1; // DNS-over-HTTPS
    prefs.siteDnsServer = QStringLiteral("https://127.0.0.1:%1/dns-query").arg(kDohPort);
    SettingsController settings(*store, prefs);
    TorrentController torrents(harness.engine(), settings, *store);
    SitesController sites(app);
    await(sites.load());
    SiteWebHost webHost(dir.filePath("web"));
    SiteNetworkOptions networkOptions;
    // The site, the proxy and the DoH server are all on loopback, which the relay must be allowed
    // to reach.
    networkOptions.relayLimits.allowLoopbackTargets = true;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The DoH server's own certificate is trusted for its TLS.
    tls.setCaCertificates({doh.certificate()});
    networkOptions.dnsOptions.dohTls = tls;
    SiteNetwork network(&harness.engine(), networkOptions);
    auto screen = std::make_unique<QWidget>();
    // Runs on every exit, assertion failures included. The browser goes with its parent widget and
    // deferred deletes are flushed; then the network and the controller are disposed and given
    // time to finish writing.
    const auto settle = qScopeGuard([&] {
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        network.dispose();
        torrents.dispose();
        pollUntil([&] { return !torrents.busy() && !store->writer().isWriting(); });
    });
    await(torrents.init());
    ASSERT_TRUE(torrents.started());
    // The proxy and DNS choices in the settings become the site network's config, and the label
    // must name both.
    await(network.apply(SiteNetworkConfig::fromSettings(settings.settings())));
    ASSERT_EQ(network.error(), QString());
    ASSERT_EQ(network.label(), QStringLiteral("SOCKS5 + DoH"));
    // The relay's port must reach the web views' proxy address.
    ASSERT_EQ(webHost.proxyAddress(), QStringLiteral("127.0.0.1:%1").arg(network.proxy()->port()))
        << "the engine's setWebProxy reached the web views";

    TorrentSite local;
    local.id = QStringLiteral("c_releases");
    local.name = QStringLiteral("Releases");
    // The URL uses the DoH-only name together with the local server's port.
    local.url = QStringLiteral("http://%1:%2/").arg(kSiteHost).arg(site.port());
    local.category = SiteCategory::custom;
    UiContext context{&torrents, &settings, screen.get(), nullptr};
    context.siteNetwork = &network;
    context.sites = &sites;
    screen->resize(1200, 800);
    screen->show();
    // Owned by screen, so the guard's reset deletes it.
    auto* browser = new SiteBrowser(context, local, &sites, webHost, {}, screen.get());
    browser->resize(screen->size());
    browser->show();
    // The page holds one link, the magnet. The 30 s deadline covers DoH, the proxy and the page
    // load.
    ASSERT_TRUE(pollUntil([&] { return browser->linkList()->links().size() == 1; }, 30s)) << browser->errorText().toStdString();
    EXPECT_TRUE(askedNames.contains(kSiteHost.toLatin1())) << "the site's name was resolved over DoH";
    // Both the site and the DoH server must appear in the proxy log, with the port written after
    // either a dot or a colon.
    for (int port : {int(site.port()), kDohPort})
        EXPECT_TRUE(socks.log().contains(QStringLiteral("127.0.0.1.%1").arg(port))
                    || socks.log().contains(QStringLiteral("127.0.0.1:%1").arg(port)))
            << "port " << port << " was reached through the SOCKS5 proxy:\n" << socks.log().toStdString();

    // The user clicks the magnet link on the page.
    const QVariantList point = inPage(browser->page(), page_scripts::linkCentre(magnet)).toList();
    ASSERT_EQ(point.size(), 2);
    // Mouse events go to the view's focus proxy, the widget that actually receives input.
    QWidget* target = browser->webView()->focusProxy();
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(point[0].toInt(), point[1].toInt()));
    AddUrlDialog* dialog = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        // The click queues an add dialog; wait until it exists and is shown.
        dialog = qobject_cast<AddUrlDialog*>(AddQueue::of(context).dialog());
        return dialog && dialog->isVisible();
    }, 10s));
    EXPECT_EQ(dialog->addresses(), QStringList{magnet});
    // Confirming the dialog adds the magnet to the controller.
    dialog->addButton()->click();

    ASSERT_TRUE(pollUntil([&] { return torrents.byHash(hash) != nullptr; }, 10s));
    // 60 s for the engine to fetch the metadata and the data from the seeder.
    ASSERT_TRUE(pollUntil([&] {
        const TorrentStatus* status = torrents.byHash(hash);
        return status && status->isFinished;
    }, 60s)) << "progress " << (torrents.byHash(hash) ? torrents.byHash(hash)->progress : -1.0);
    EXPECT_EQ(fileBytes(dir.filePath("down/harbor-site-release.iso")), fileBytes(dir.filePath("seed/harbor-site-release.iso")));
    // The list marks the release as already added.
    ASSERT_TRUE(pollUntil([&] { return browser->linkList()->rows().value(0) && browser->linkList()->rows()[0]->isInList(); }, 10s));

    await(torrents.shutdown());
}
