/*
 * Tests the network badge: its text, icon, colour and tooltip, taken from SiteNetwork's state;
 * that it rebuilds when the network changes; and that a click opens the preferences. The fixture
 * builds the network with a browserProxy hook that returns browserTakesProxy, so a test can make
 * applying a proxy route fail by clearing that flag first. A local QTcpServer gives the proxy
 * configuration a real listening port.
 */
#include "sites_fixture.h"

#include "app/ui/actions/hl_actions.h"
#include "app/ui/sites/site_network_badge.h"
#include "app/ui/sites/sites_view.h"
#include "app/ui/theme.h"
#include "net/site_network.h"

#include <QTcpServer>

using namespace hl;
using namespace hl::test;

namespace {

class SiteNetworkBadgeTest : public SitesFixture {
protected:
    void SetUp() override
    {
        SitesFixture::SetUp();
        SiteNetworkOptions options;
        // The hook ignores its arguments; the flag is read when apply runs, so tests set it before
        // applying.
        options.browserProxy = [this](std::optional<QString>, std::int64_t) -> QCoro::Task<bool> {
            co_return browserTakesProxy;
        };
        network = std::make_unique<SiteNetwork>(nullptr, options);
        // Something listens where the proxy is said to be; the badge never connects.
        ASSERT_TRUE(proxyPlace.listen(QHostAddress::LocalHost));
    }

    void TearDown() override
    {
        // Clears the opener installed by the click test, whose lambda captures a local list by
        // reference.
        HlActions::setPreferencesOpener(nullptr);
        SitesFixture::TearDown();
        network.reset();
    }

    // A SOCKS5 proxy at the local listener, with DNS over HTTPS turned on.
    SiteNetworkConfig socksWithDoh() const
    {
        SiteNetworkConfig config;
        config.proxyEnabled = true;
        config.proxyType = SiteProxyType::socks5;
        config.proxyHost = QStringLiteral("127.0.0.1");
        // The port is only valid because listen succeeded in SetUp.
        config.proxyPort = proxyPlace.serverPort();
        config.dnsEnabled = true;
        config.dnsMode = SiteDnsMode::https;
        config.dnsServer = QStringLiteral("https://127.0.0.1:9/dns-query");
        return config;
    }

    static QString clickHint() { return QStringLiteral("Click to change in Preferences ▸ Torrent Sites"); }

    bool browserTakesProxy = true;
    QTcpServer proxyPlace;
    std::unique_ptr<SiteNetwork> network;
};

TEST_F(SiteNetworkBadgeTest, ShowsHowTheBrowserReachesTheSitesAndFollowsChanges)
{
    // An empty configuration is the direct route.
    test::await(network->apply(SiteNetworkConfig{}));
    SiteNetworkBadge badge(context(), network.get(), screen.get());
    badge.show();
    EXPECT_EQ(badge.text(), QStringLiteral("Direct"));
    EXPECT_EQ(badge.lineIcon(), Icon::globe);
    EXPECT_EQ(badge.badgeColor(), secondaryText(badge.palette()));
    // The tooltip is the network's description, a blank line, then the hint.
    EXPECT_EQ(badge.toolTip(), network->description() + QStringLiteral("\n\n") + clickHint());
    EXPECT_EQ(badge.height(), SiteNetworkBadge::kHeight);

    // The badge rebuilds when the network notifies.
    test::await(network->apply(socksWithDoh()));
    ASSERT_TRUE(network->error().isEmpty()) << network->error().toStdString();
    EXPECT_EQ(badge.text(), QStringLiteral("SOCKS5 + DoH"));
    EXPECT_EQ(badge.lineIcon(), Icon::shield);
    // A fixed colour for a working protected route, unlike the theme colour used for Direct.
    EXPECT_EQ(badge.badgeColor(), QColor(0x43, 0xA0, 0x47));
    EXPECT_EQ(badge.toolTip(), network->description() + QStringLiteral("\n\n") + clickHint());
    EXPECT_TRUE(badge.toolTip().startsWith(QStringLiteral("Proxy: SOCKS5 127.0.0.1:")));
}

TEST_F(SiteNetworkBadgeTest, AProblemOfTheRouteShowsAWarningShieldAndTheError)
{
    // The hook now refuses the proxy, so apply records an error.
    browserTakesProxy = false;
    test::await(network->apply(socksWithDoh()));
    ASSERT_FALSE(network->error().isEmpty());
    SiteNetworkBadge badge(context(), network.get(), screen.get());
    EXPECT_EQ(badge.text(), network->label());
    EXPECT_EQ(badge.lineIcon(), Icon::shieldWarning);
    EXPECT_EQ(badge.badgeColor(), HlColors::error);
    // With an error, the error sits between the description and the hint, each part separated by a
    // blank line.
    EXPECT_EQ(badge.toolTip(),
              network->description() + QStringLiteral("\n\n") + network->error() + QStringLiteral("\n\n") + clickHint());
    EXPECT_EQ(SiteNetworkBadge::tooltipText(QStringLiteral("Line one"), QStringLiteral("Broken")),
              QStringLiteral("Line one\n\nBroken\n\n") + clickHint());
}

TEST_F(SiteNetworkBadgeTest, AClickOpensThePreferencesAtTheTorrentSitesPage)
{
    QList<int> pages;
    // The opener only records the requested page; TearDown removes it.
    HlActions::setPreferencesOpener([&pages](UiContext, int page) -> QCoro::Task<void> {
        pages.append(page);
        co_return;
    });
    test::await(network->apply(SiteNetworkConfig{}));
    SitesView view(context(), *sites, network.get(), screen.get());
    view.resize(1000, 600);
    view.show();
    SiteNetworkBadge* badge = view.networkBadge();
    ASSERT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), QStringLiteral("Direct"));
    QTest::mouseClick(badge, Qt::LeftButton);
    // The opener runs after the click, so the test polls for up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&pages] { return !pages.isEmpty(); }, 5000));
    // Exactly one opening, at page 10.
    EXPECT_EQ(pages, QList<int>{10});
}

} // namespace
