/*
 * Covers the Torrent Sites page. Its proxy and custom-DNS fields edit the draft and are saved on
 * Apply, with the proxy password going to the credential store instead of the settings file. Its
 * controls follow their switches, and its test buttons report whether a proxy or DNS server works.
 * setProbe aims those buttons at a local HTTP site through sites_page::setTestProbe. The probes
 * run against real local processes: a DNS server started once per suite, SOCKS5 and HTTP proxy
 * servers, and sockets bound to fixed ports that never answer, which cover the time-outs. A test
 * skips when its server program is missing, and a SiteNetwork built inside a test drives the
 * applied-status line.
 */
#include "preferences_fixture.h"

#include "app/ui/preferences/segmented_control.h"
#include "app/ui/preferences/sites_page.h"
#include "app/ui/theme.h"
#include "net/site_network.h"
#include "services/credential_store.h"
#include "services/settings_store.h"
#include "support/local_http_server.h"
#include "support/port_wait.h"
#include "support/proxy_servers.h"

#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUdpSocket>

#include <pwd.h>
#include <unistd.h>

namespace hl {
namespace {

using namespace std::chrono_literals;
using test::ProxyServer;

// Fixed local ports, one per server role, so each test knows where to point the fields.
constexpr int kSitesPage = 10;
constexpr int kDnsmasqPort = 43401;
constexpr int kDantePort = 43402;
constexpr int kTinyproxyPort = 43403;
constexpr int kSilentDnsPort = 43404;
constexpr int kSilentProxyPort = 43405;
constexpr int kClosedPort = 43449; // nothing listens here

const QString kProxySwitch = QStringLiteral("Access torrent sites through a proxy");
const QString kDnsSwitch = QStringLiteral("Resolve site addresses with a custom DNS server");
const QString kLocalhost = QStringLiteral("127.0.0.1");
// Passing results are drawn in this colour; failures use HlColors::error.
const QColor kGreen{0x38, 0x8E, 0x3C};

// dnsmasq on 127.0.0.1 answering only for the names given.
class Dnsmasq {
public:
    // The program is looked for only at this path; if it is absent the constructor does nothing
    // and running() stays false.
    static constexpr const char* kProgram = "/usr/sbin/dnsmasq";

    Dnsmasq(int port, const QStringList& records)
    {
        if (!available())
            return;
        QStringList arguments{QStringLiteral("--keep-in-foreground"), QStringLiteral("--no-resolv"),
                              QStringLiteral("--no-hosts"), QStringLiteral("--conf-file=/dev/null"),
                              QStringLiteral("--port=%1").arg(port), QStringLiteral("--listen-address=127.0.0.1"),
                              QStringLiteral("--bind-interfaces"), QStringLiteral("--pid-file="),
                              QStringLiteral("--log-facility=/dev/null")};
        // Run as whoever runs the tests: dnsmasq would otherwise switch to its own user.
        if (const passwd* user = getpwuid(getuid()))
            arguments.append(QStringLiteral("--user=%1").arg(QString::fromLocal8Bit(user->pw_name)));
        // Records are passed through as raw command-line arguments.
        arguments += records;
        m_process.setProgram(QString::fromLatin1(kProgram));
        m_process.setArguments(arguments);
        // The child's error output is forwarded to the test's own error output, so startup errors
        // appear in the test log.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        // It serves TCP on the same port once it is ready.
        m_running = m_process.waitForStarted(5000) && test::waitUntilListening(port);
    }
    ~Dnsmasq()
    {
        // There is nothing to stop when the process never started or has already exited.
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Asks the process to terminate first, and kills it only if it has not exited within 3
        // seconds.
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    // Copying is deleted because each instance owns one child process.
    Dnsmasq(const Dnsmasq&) = delete;
    Dnsmasq& operator=(const Dnsmasq&) = delete;

    static bool available() { return QFileInfo::exists(QString::fromLatin1(kProgram)); }
    bool running() const { return m_running; }

private:
    QProcess m_process;
    bool m_running = false;
};

// Used as SiteNetworkOptions::browserProxy; it ignores both arguments and completes with true at
// once.
QCoro::Task<bool> noBrowser(std::optional<QString>, std::int64_t)
{
    co_return true;
}

class SitesPageTest : public test::PreferencesFixture {
protected:
    void SetUp() override
    {
        PreferencesFixture::SetUp();
        // The local site answers "/" with a plain-text body, so a probe that gets through has a
        // page to fetch.
        site.route("/", test::HttpRoute::ok("site", "text/plain"));
        setProbe(QStringLiteral("site.test"));
    }

    void TearDown() override
    {
        // Clears the probe so it does not carry over into later tests.
        sites_page::setTestProbe(std::nullopt);
        PreferencesFixture::TearDown();
    }

    // Points the test buttons at `host` on the local site.
    void setProbe(const QString& host, std::chrono::milliseconds dnsAllowance = 15s,
                  std::vector<std::chrono::milliseconds> udpWaits = {300ms, 300ms, 300ms})
    {
        sites_page::TestProbe probe;
        probe.route.host = host;
        probe.route.port = site.port();
        probe.route.relayLimits.allowLoopbackTargets = true; // the servers live on 127.0.0.1
        // Two-second connect and upstream time-outs keep a dead proxy from stalling a test.
        probe.route.relayLimits.connectTimeout = 2000ms;
        probe.route.relayLimits.upstreamTimeout = 2000ms;
        probe.route.dnsOptions.udpWaits = std::move(udpWaits);
        // dnsAllowance caps the whole DNS test, and the UDP waits go to the lookup itself; a test
        // sets the allowance below the wait to force the page's time-out.
        probe.dnsAllowance = dnsAllowance;
        sites_page::setTestProbe(probe);
    }

    MemoryCredentialStore& credentials() const
    {
        // Tests read and alter the in-memory credential entries through this.
        return *dynamic_cast<MemoryCredentialStore*>(&store->credentials());
    }

    QLineEdit* edit(const QString& name) const { return find<QLineEdit>(name); }

    QPushButton* button(const QString& name) const { return find<QPushButton>(name); }

    QLabel* result(const QString& line) const
    {
        // Each test line is a container whose result label is named testResult; the result is null
        // if either is missing.
        QWidget* box = find<QWidget>(line);
        return box ? box->findChild<QLabel*>(QStringLiteral("testResult")) : nullptr;
    }

    // The test's result once it has one.
    QString resultOf(const QString& line) const
    {
        QLabel* label = result(line);
        if (!label)
            return {};
        // Waits for the label to show, then returns its text even if the wait ran out, so a
        // missing result appears as a mismatch in the caller's check.
        eventually([label] { return label->isVisibleTo(label->window()); });
        return label->text();
    }

    bool isTesting(const QString& line) const
    {
        QWidget* box = find<QWidget>(line);
        QWidget* progress = box ? box->findChild<QWidget*>(QStringLiteral("testProgress")) : nullptr;
        // A test counts as running while the line's testProgress widget is visible.
        return progress && progress->isVisibleTo(box->window());
    }

    // The page marks pass and fail through the label's WindowText colour.
    static QColor colourOf(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

    void choosePlainDns()
    {
        auto* mode = find<SegmentedControl>(QStringLiteral("siteDnsMode"));
        ASSERT_NE(mode, nullptr);
        // Segment 1 is plain DNS, which is stored as siteDnsMode 0, so segment order and stored
        // mode differ.
        QTest::mouseClick(mode, Qt::LeftButton, {}, mode->segmentRect(1).center());
    }

    void typeProxy(int typeIndex, const QString& host, int port, const QString& user = {}, const QString& password = {})
    {
        // The proxy switch is turned on first, because the controls stay disabled until then.
        flip(kProxySwitch);
        auto* type = find<QComboBox>(QStringLiteral("siteProxyType"));
        ASSERT_NE(type, nullptr);
        // typeIndex counts Key_Down presses from the first entry: 0 keeps the first type, and 1
        // picks the next.
        for (int i = 0; i < typeIndex; ++i)
            QTest::keyClick(type, Qt::Key_Down);
        QTest::keyClicks(edit(QStringLiteral("siteProxyHost")), host);
        retype(numEdit(QStringLiteral("siteProxyPort")), QString::number(port));
        // An empty user or password types nothing and leaves the field empty.
        QTest::keyClicks(edit(QStringLiteral("siteProxyUser")), user);
        QTest::keyClicks(edit(QStringLiteral("siteProxyPass")), password);
    }

    // The page over a context that offers the site network.
    void openWithNetwork(SiteNetwork& network)
    {
        // The dialog is built here instead of through openDialog, because it needs a context with
        // siteNetwork set, which context() leaves empty.
        started();
        UiContext withNetwork = context();
        withNetwork.siteNetwork = &network;
        dialog = std::make_unique<PreferencesDialog>(withNetwork, kSitesPage, screen.get());
        dialog->show();
        QApplication::processEvents();
    }

    test::LocalHttpServer site;
};

TEST_F(SitesPageTest, FieldsEditTheWorkingCopyAndApplySavesThem)
{
    openDialog(kSitesPage);
    EXPECT_EQ(dialog->pageTitle(kSitesPage), QStringLiteral("Torrent Sites"));
    // The host and password are typed with spaces; after Apply the host is trimmed and the
    // password is kept exactly as typed.
    typeProxy(1, QStringLiteral(" proxy.test "), 1080, QStringLiteral("me"), QStringLiteral(" site-secret "));
    flip(kDnsSwitch);
    choosePlainDns();
    QTest::keyClicks(edit(QStringLiteral("siteDnsServer")), QStringLiteral(" 9.9.9.9 "));

    const AppSettings& working = dialog->draft().settings();
    EXPECT_TRUE(working.siteProxyEnabled);
    EXPECT_EQ(working.siteProxyType, 1);
    EXPECT_EQ(working.siteProxyPort, 1080);
    EXPECT_TRUE(working.siteDnsEnabled);
    EXPECT_EQ(working.siteDnsMode, 0);
    EXPECT_FALSE(settings->settings().siteProxyEnabled) << "nothing reaches the app before Apply";

    clickApply();
    ASSERT_TRUE(applied());
    const AppSettings& saved = settings->settings();
    EXPECT_TRUE(saved.siteProxyEnabled);
    EXPECT_EQ(saved.siteProxyType, 1);
    EXPECT_EQ(saved.siteProxyHost, QStringLiteral("proxy.test"));
    EXPECT_EQ(saved.siteProxyPort, 1080);
    EXPECT_EQ(saved.siteProxyUser, QStringLiteral("me"));
    EXPECT_EQ(saved.siteProxyPass, QStringLiteral(" site-secret "));
    EXPECT_TRUE(saved.siteDnsEnabled);
    EXPECT_EQ(saved.siteDnsMode, 0);
    EXPECT_EQ(saved.siteDnsServer, QStringLiteral("9.9.9.9"));

    // The file is written some time after Apply. It holds the host but not the proxy password,
    // which goes to the credential store under its own key.
    ASSERT_TRUE(eventually([this] { return readFile(QStringLiteral("settings.json")).contains("proxy.test"); }));
    EXPECT_FALSE(readFile(QStringLiteral("settings.json")).contains("site-secret"));
    EXPECT_TRUE(eventually([this] {
        return credentials().entries().value(CredentialStore::siteProxyPasswordKey()) == QStringLiteral(" site-secret ");
    }));
}

TEST_F(SitesPageTest, ControlsFollowTheirSwitches)
{
    openDialog(kSitesPage);
    const QStringList proxyControls = {QStringLiteral("siteProxyType"), QStringLiteral("siteProxyHost"),
                                       QStringLiteral("siteProxyPort"), QStringLiteral("siteProxyUser"),
                                       QStringLiteral("siteProxyPass"), QStringLiteral("testProxyButton")};
    const QStringList dnsControls = {QStringLiteral("siteDnsMode"), QStringLiteral("siteDnsServer"),
                                     QStringLiteral("testDnsButton")};
    // Counts the named widgets that exist and are enabled.
    auto enabled = [this](const QStringList& names) {
        int count = 0;
        for (const QString& name : names) {
            if (QWidget* w = find<QWidget>(name); w && w->isEnabled())
                ++count;
        }
        return count;
    };
    auto enabledChips = [this] {
        int count = 0;
        // The quick-fill chips share the object name dnsChip; three are expected, and the DNS
        // switch enables all of them.
        for (QPushButton* chip : dialog->pageContent()->findChildren<QPushButton*>(QStringLiteral("dnsChip")))
            count += chip->isEnabled() ? 1 : 0;
        return count;
    };
    EXPECT_EQ(enabled(proxyControls), 0);
    EXPECT_EQ(enabled(dnsControls), 0);
    EXPECT_EQ(enabledChips(), 0);

    flip(kProxySwitch);
    EXPECT_EQ(enabled(proxyControls), proxyControls.size());
    EXPECT_EQ(enabled(dnsControls), 0);

    flip(kDnsSwitch);
    EXPECT_EQ(enabled(dnsControls), dnsControls.size());
    EXPECT_EQ(enabledChips(), 3);

    // The server hint follows the protocol.
    QLineEdit* server = edit(QStringLiteral("siteDnsServer"));
    // In the default mode the hint asks for an IP address or an https URL ending in /dns-query;
    // plain mode asks for an IP address only.
    EXPECT_TRUE(server->placeholderText().startsWith(QStringLiteral("IP or URL, e.g. 1.1.1.1 or https://")));
    EXPECT_TRUE(server->placeholderText().endsWith(QStringLiteral("/dns-query")));
    choosePlainDns();
    EXPECT_EQ(server->placeholderText(), QStringLiteral("IP address, e.g. 1.1.1.1"));
}

TEST_F(SitesPageTest, QuickFillChipsPutTheirAddressIntoTheServerField)
{
    openDialog(kSitesPage);
    flip(kDnsSwitch);
    struct Case {
        const char* chip;
        const char* address;
    };
    const Case cases[] = {{"Google 8.8.8.8", "8.8.8.8"}, {"Quad9 9.9.9.9", "9.9.9.9"}, {"Cloudflare 1.1.1.1", "1.1.1.1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        QPushButton* chip = nullptr;
        // The chip is picked by its label; if none matches, chip stays null and the ASSERT in
        // click fails this case.
        for (QPushButton* candidate : dialog->pageContent()->findChildren<QPushButton*>(QStringLiteral("dnsChip"))) {
            if (candidate->text() == QString::fromUtf8(c.chip))
                chip = candidate;
        }
        click(chip);
        EXPECT_EQ(edit(QStringLiteral("siteDnsServer"))->text(), QString::fromLatin1(c.address));
        // A chip fills both the field and the draft's siteDns editor text.
        EXPECT_EQ(dialog->draft().text(PreferencesDraft::Editor::siteDns), QString::fromLatin1(c.address));
    }
}

TEST_F(SitesPageTest, SaysPasswordsAreNotRememberedWhileTheKeyringIsUnavailable)
{
    // The keyring is reported unavailable before the page opens, so the note shows from the start;
    // the next test covers a report made after opening.
    credentials().reportUnavailable();
    openDialog(kSitesPage);
    QLabel* note = find<QLabel>(QStringLiteral("passwordsNotRemembered"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("The system keyring is not available: passwords will not be remembered "
                                           "after a restart."));
    EXPECT_TRUE(note->isVisibleTo(dialog.get()));
}

TEST_F(SitesPageTest, SaysPasswordsAreNotRememberedOnceTheKeyringIsLost)
{
    openDialog(kSitesPage);
    QLabel* note = find<QLabel>(QStringLiteral("passwordsNotRemembered"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisibleTo(dialog.get()));
    credentials().reportUnavailable();
    // The note reacts to the store's report while the dialog is open.
    EXPECT_TRUE(note->isVisibleTo(dialog.get()));
}

TEST_F(SitesPageTest, ATestWithoutItsFieldsSaysWhatIsMissing)
{
    openDialog(kSitesPage);
    flip(kProxySwitch);
    flip(kDnsSwitch);
    const QString proxyMissing = QStringLiteral("✗ Enter the proxy address and port first");
    struct Case {
        const char* host;
        const char* port;
    };
    // The cases are a host with no port and a blank host with a port; both give the same message
    // and start no test.
    for (const Case& c : {Case{"203.0.113.10", ""}, Case{"  ", "8080"}}) {
        SCOPED_TRACE(c.host);
        retype(edit(QStringLiteral("siteProxyHost")), QString::fromLatin1(c.host));
        retype(numEdit(QStringLiteral("siteProxyPort")), QString::fromLatin1(c.port));
        click(button(QStringLiteral("testProxyButton")));
        EXPECT_FALSE(isTesting(QStringLiteral("proxyTestLine")));
        EXPECT_EQ(resultOf(QStringLiteral("proxyTestLine")), proxyMissing);
        EXPECT_EQ(colourOf(result(QStringLiteral("proxyTestLine"))), HlColors::error);
    }
    click(button(QStringLiteral("testDnsButton")));
    // With the DNS server field empty, the DNS test also refuses to run.
    EXPECT_EQ(resultOf(QStringLiteral("dnsTestLine")), QStringLiteral("✗ Enter a DNS server first"));

    // The results stay with the dialog when the page is shown again.
    showPage(3);
    showPage(kSitesPage);
    EXPECT_EQ(resultOf(QStringLiteral("proxyTestLine")), proxyMissing);
    EXPECT_EQ(resultOf(QStringLiteral("dnsTestLine")), QStringLiteral("✗ Enter a DNS server first"));
}

class SitesPageDnsmasqTest : public SitesPageTest {
protected:
    static void SetUpTestSuite()
    {
        s_dnsmasq = new Dnsmasq(kDnsmasqPort, {QStringLiteral("--host-record=site.test,127.0.0.1"),
                                               QStringLiteral("--address=/nx.test/")});
    }
    static void TearDownTestSuite()
    {
        delete s_dnsmasq;
        s_dnsmasq = nullptr;
    }
    void SetUp() override
    {
        SitesPageTest::SetUp();
        // When the program is missing the shared object still exists but is not running, so the
        // test skips before the running check.
        if (!Dnsmasq::available())
            GTEST_SKIP() << "dnsmasq not installed";
        ASSERT_TRUE(s_dnsmasq->running());
    }
    static Dnsmasq* s_dnsmasq;
};

Dnsmasq* SitesPageDnsmasqTest::s_dnsmasq = nullptr;

TEST_F(SitesPageDnsmasqTest, TestsTheTypedDnsServer)
{
    openDialog(kSitesPage);
    flip(kDnsSwitch);
    choosePlainDns();
    struct Case {
        QString server;
        QString host;
        QString pattern;
        bool passes;
    };
    // A known name passes, showing its address and a time in ms. An unknown name fails and names
    // the server. A padded address of a closed port fails as unanswered. A host name given as the
    // server fails because an IP address is required.
    const Case cases[] = {
        {QStringLiteral("127.0.0.1:%1").arg(kDnsmasqPort), QStringLiteral("site.test"),
         QStringLiteral("^✓ site\\.test → 127\\.0\\.0\\.1 \\(\\d+ ms\\)$"), true},
        {QStringLiteral("127.0.0.1:%1").arg(kDnsmasqPort), QStringLiteral("nx.test"),
         QStringLiteral("^✗ Custom DNS \\(127\\.0\\.0\\.1:%1\\) has no address for nx\\.test").arg(kDnsmasqPort), false},
        {QStringLiteral(" 127.0.0.1:%1 ").arg(kClosedPort), QStringLiteral("site.test"),
         QStringLiteral("^✗ .*DNS server 127\\.0\\.0\\.1 did not answer"), false},
        {QStringLiteral("dns.example"), QStringLiteral("site.test"), QStringLiteral("^✗ .*IP address"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server.toStdString() + " " + c.host.toStdString());
        setProbe(c.host);
        retype(edit(QStringLiteral("siteDnsServer")), c.server);
        click(button(QStringLiteral("testDnsButton")));
        const QString text = resultOf(QStringLiteral("dnsTestLine"));
        EXPECT_TRUE(QRegularExpression(c.pattern).match(text).hasMatch()) << text.toStdString();
        EXPECT_EQ(colourOf(result(QStringLiteral("dnsTestLine"))), c.passes ? kGreen : HlColors::error);
        EXPECT_FALSE(isTesting(QStringLiteral("dnsTestLine")));
        // After each result the progress is gone and the button is usable again, so the next case
        // can click it.
        EXPECT_TRUE(button(QStringLiteral("testDnsButton"))->isEnabled());
    }
    // Testing uses the typed server without saving it.
    EXPECT_TRUE(settings->settings().siteDnsServer.isEmpty()) << "testing saves nothing";
}

TEST_F(SitesPageTest, ADnsTestPastItsAllowanceTimesOut)
{
    QUdpSocket silent; // reads nothing, answers nothing
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, kSilentDnsPort));
    // The single 2500 ms UDP wait outlasts the 1500 ms allowance, so the page's time-out fires
    // first; the message reads 2 seconds for that allowance.
    setProbe(QStringLiteral("site.test"), 1500ms, {2500ms});
    openDialog(kSitesPage);
    flip(kDnsSwitch);
    choosePlainDns();
    QTest::keyClicks(edit(QStringLiteral("siteDnsServer")), QStringLiteral("127.0.0.1:%1").arg(kSilentDnsPort));
    click(button(QStringLiteral("testDnsButton")));
    EXPECT_TRUE(isTesting(QStringLiteral("dnsTestLine")));
    EXPECT_FALSE(button(QStringLiteral("testDnsButton"))->isEnabled());
    const QString timedOut = QStringLiteral("✗ No answer within 2 seconds");
    EXPECT_EQ(resultOf(QStringLiteral("dnsTestLine")), timedOut);
    EXPECT_TRUE(button(QStringLiteral("testDnsButton"))->isEnabled());
    // The lookup's own failure, later, does not replace the time-out.
    QTest::qWait(1500);
    EXPECT_EQ(resultOf(QStringLiteral("dnsTestLine")), timedOut);
}

TEST_F(SitesPageTest, AnAnswerAfterTheDialogClosedIsDropped)
{
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, kSilentDnsPort));
    // A single 400 ms UDP wait, far below the 15 s allowance, makes the lookup fail on its own
    // shortly after the dialog is gone.
    setProbe(QStringLiteral("site.test"), 15s, {400ms});
    AppSettings initial = baseSettings();
    initial.siteDnsEnabled = true;
    initial.siteDnsMode = 0;
    // The settings start with plain custom DNS pointed at the silent socket, so the button can be
    // clicked without typing anything.
    initial.siteDnsServer = QStringLiteral("127.0.0.1:%1").arg(kSilentDnsPort);
    openDialog(kSitesPage, initial);
    click(button(QStringLiteral("testDnsButton")));
    EXPECT_TRUE(isTesting(QStringLiteral("dnsTestLine")));
    dialog->reject();
    dialog.reset();
    // The lookup fails after its wait, with nobody left to tell.
    QTest::qWait(1000);

    // A new dialog on the same page starts with no progress and no result, which shows the late
    // failure reached neither dialog.
    dialog = std::make_unique<PreferencesDialog>(context(), kSitesPage, screen.get());
    dialog->show();
    QApplication::processEvents();
    EXPECT_FALSE(isTesting(QStringLiteral("dnsTestLine")));
    QLabel* label = result(QStringLiteral("dnsTestLine"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_FALSE(label->isVisibleTo(dialog.get()));
}

TEST_F(SitesPageTest, TestsATypedSocksProxy)
{
    if (!ProxyServer::available(ProxyServer::Kind::socks5))
        GTEST_SKIP() << "dante not installed";
    ProxyServer dante(ProxyServer::Kind::socks5, kDantePort);
    ASSERT_TRUE(dante.running());
    // Incoming connections are queued and never read, so nothing is sent back.
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, kSilentProxyPort));
    setProbe(kLocalhost);
    openDialog(kSitesPage);
    typeProxy(1, kLocalhost, kDantePort);
    struct Case {
        int port;
        QString pattern;
        bool passes;
        // For the silent port, the progress and the disabled button can still be seen right after
        // the click.
        bool slow = false; // still running once the click is handled
    };
    const Case cases[] = {
        {kSilentProxyPort, QStringLiteral("^✗ "), false, true},
        {kDantePort, QStringLiteral("^✓ Connected through 127\\.0\\.0\\.1:%1 \\(\\d+ ms\\)$").arg(kDantePort), true},
        {kClosedPort, QStringLiteral("^✗ Could not connect to the proxy 127\\.0\\.0\\.1:%1").arg(kClosedPort), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        retype(numEdit(QStringLiteral("siteProxyPort")), QString::number(c.port));
        click(button(QStringLiteral("testProxyButton")));
        if (c.slow) {
            EXPECT_TRUE(isTesting(QStringLiteral("proxyTestLine")));
            EXPECT_FALSE(button(QStringLiteral("testProxyButton"))->isEnabled());
        }
        const QString text = resultOf(QStringLiteral("proxyTestLine"));
        EXPECT_TRUE(QRegularExpression(c.pattern).match(text).hasMatch()) << text.toStdString();
        EXPECT_EQ(colourOf(result(QStringLiteral("proxyTestLine"))), c.passes ? kGreen : HlColors::error);
    }
    // The connection went through Dante to the local site.
    EXPECT_TRUE(eventually([&] { return dante.log().contains(QString::number(site.port())); }))
        << dante.log().toStdString();
}

TEST_F(SitesPageTest, TestsAnHttpProxyWithTheTypedLoginBeforeApply)
{
    if (!ProxyServer::available(ProxyServer::Kind::http))
        GTEST_SKIP() << "tinyproxy not installed";
    const QString user = QStringLiteral("siteuser");
    const QString password = QStringLiteral("typed-pa55");
    ProxyServer tinyproxy(ProxyServer::Kind::http, kTinyproxyPort, user, password);
    ASSERT_TRUE(tinyproxy.running());
    setProbe(kLocalhost);
    openDialog(kSitesPage);
    // Type index 0 is the HTTP proxy; the login is typed but never applied.
    typeProxy(0, kLocalhost, kTinyproxyPort, user, password);
    click(button(QStringLiteral("testProxyButton")));
    const QString passed = resultOf(QStringLiteral("proxyTestLine"));
    EXPECT_TRUE(passed.startsWith(QStringLiteral("✓ Connected through 127.0.0.1:%1 (").arg(kTinyproxyPort)))
        << passed.toStdString();

    retype(edit(QStringLiteral("siteProxyPass")), QStringLiteral("wrong-pa55"));
    click(button(QStringLiteral("testProxyButton")));
    const QString refused = resultOf(QStringLiteral("proxyTestLine"));
    EXPECT_TRUE(refused.startsWith(QStringLiteral("✗ "))) << refused.toStdString();
    // A failed result must not echo the typed password.
    EXPECT_FALSE(refused.contains(QStringLiteral("wrong-pa55")));

    // Testing saved nothing.
    EXPECT_FALSE(settings->settings().siteProxyEnabled);
    // Neither the settings nor the credential store received the typed password.
    EXPECT_TRUE(settings->settings().siteProxyPass.isEmpty());
    EXPECT_FALSE(credentials().entries().contains(CredentialStore::siteProxyPasswordKey()));
}

TEST_F(SitesPageTest, StatusLineShowsTheAppliedSiteNetwork)
{
    SiteNetworkOptions options;
    options.browserProxy = noBrowser;
    SiteNetwork network(nullptr, options);
    // An empty config is applied first, so the network starts direct and the status line is
    // hidden.
    test::await(network.apply(SiteNetworkConfig{}));
    openWithNetwork(network);
    QWidget* line = find<QWidget>(QStringLiteral("siteNetworkStatus"));
    QLabel* text = find<QLabel>(QStringLiteral("siteNetworkStatusText"));
    ASSERT_TRUE(line && text);

    struct Case {
        const char* name;
        SiteDnsMode mode;
        QString server;
        bool shown;
        QString prefix;
        QColor colour;
    };
    // In order: a closed port still shows as active custom DNS in the pass colour; a host name as
    // server cannot start and shows the error colour; an empty server turns DNS off and hides the
    // line again.
    const Case cases[] = {
        {"custom dns", SiteDnsMode::plain, QStringLiteral("127.0.0.1:%1").arg(kClosedPort), true,
         QStringLiteral("Active: Custom DNS"), kGreen},
        {"a route that cannot run", SiteDnsMode::plain, QStringLiteral("dns.example"), true,
         QStringLiteral("Could not start the site network route: "), HlColors::error},
        {"off", SiteDnsMode::plain, QString(), false, QString(), QColor()},
    };
    EXPECT_FALSE(line->isVisibleTo(dialog.get())) << "direct";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SiteNetworkConfig config;
        // DNS is on exactly when the case gives a server.
        config.dnsEnabled = !c.server.isEmpty();
        config.dnsMode = c.mode;
        config.dnsServer = c.server;
        test::await(network.apply(config));
        EXPECT_EQ(line->isVisibleTo(dialog.get()), c.shown);
        if (c.shown) {
            EXPECT_TRUE(text->text().startsWith(c.prefix)) << text->text().toStdString();
            EXPECT_EQ(colourOf(text), c.colour);
        }
    }
    // The dialog is reset before the network is disposed, since its context points at the network.
    dialog.reset();
    network.dispose();
}

TEST_F(SitesPageTest, StatusLineIsAbsentWithoutTheSiteNetwork)
{
    openDialog(kSitesPage);
    QWidget* line = find<QWidget>(QStringLiteral("siteNetworkStatus"));
    ASSERT_NE(line, nullptr);
    // Without siteNetwork in the context, the status line stays hidden.
    EXPECT_FALSE(line->isVisibleTo(dialog.get()));
}

} // namespace
} // namespace hl
