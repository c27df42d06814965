/*
 * Builds the Torrent Sites preferences page: a status line for the applied site network, a proxy
 * section and a custom DNS section, each with a test button and a result line under it. Both tests
 * read the draft's typed values through collected(), so testing never saves anything. One
 * SiteTests object is found or created as a direct child of the draft and holds each test's
 * running flag, result text and run counter. A click goes through testProxy or testDns to runTest,
 * which starts a run, arms a time-out and hands off the awaited work. Whichever of the time-out
 * and the answer reaches finish first with the current run number sets the result, and
 * SiteTests::changed then redraws the test lines and the buttons' enabled state.
 */
#include "app/ui/preferences/sites_page.h"

#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/dialogs/flow_layout.h"
#include "app/ui/dialogs/progress_ring.h"
#include "app/ui/icons/icons.h"
#include "app/ui/preferences/page_builder.h"
#include "app/ui/preferences/preferences_pages.h"
#include "app/ui/preferences/segmented_control.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/form_fields.h"
#include "net/dns_message.h"
#include "net/relay_session.h"
#include "net/site_network_config.h"
#include "services/credential_store.h"
#include "services/settings_store.h"
#include "state/error_text.h"
#include "state/settings_controller.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace hl {

namespace {

// The translation context of the page's texts.
struct SitesPage {
    // Gives the struct a static tr(), so every text on the page is translated in the "SitesPage"
    // context.
    Q_DECLARE_TR_FUNCTIONS(SitesPage)
};

// Colour of passed test results and of the status line while a route is active.
const QColor kSuccessGreen{0x38, 0x8E, 0x3C};
// Every test result starts with kPassed or kFailed; testLine picks the result's colour by checking
// for the kFailed prefix.
const QString kPassed = QStringLiteral("✓ ");
const QString kFailed = QStringLiteral("✗ ");

// Function-local static that holds the test override; while it is empty, testProbe() answers the
// default-constructed probe.
std::optional<sites_page::TestProbe>& probeOverride()
{
    static std::optional<sites_page::TestProbe> probe;
    return probe;
}

enum class TestKind { proxy, dns };

// The progress of the page's two tests. It lives with the dialog (as a child
// of its working copy), so a test keeps running across page switches, and an
// answer that arrives once the dialog is gone finds nobody to tell.
class SiteTests : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Reusing the draft's existing child means that a rebuilt page shows a test that is still
    // running. The first build creates the object with the draft as its parent, so it lives
    // exactly as long as the draft does.
    static SiteTests* of(PreferencesDraft& draft)
    {
        auto* tests = draft.findChild<SiteTests*>(QString(), Qt::FindDirectChildrenOnly);
        return tests ? tests : new SiteTests(&draft);
    }

    bool isRunning(TestKind kind) const { return state(kind).running; }
    const QString& result(TestKind kind) const { return state(kind).result; }

    // Marks the test running and answers the number of this run.
    quint64 start(TestKind kind)
    {
        State& s = state(kind);
        s.running = true;
        s.result.clear();
        emit changed();
        // Pre-increment, so a fresh state's first run is number 1 and each run gets a higher
        // number. For example, if run is 2, start returns 3, and a late answer or time-out still
        // carrying 2 fails the check in finish.
        return ++s.run;
    }

    // The answer of one run; dropped when a later run has started or this
    // one has already ended (by its time-out).
    void finish(TestKind kind, quint64 run, const QString& result)
    {
        State& s = state(kind);
        // The running check drops the second of a pair for the same run. If the time-out ends run
        // 3 first, the real answer for run 3 arrives with running false and is ignored; the same
        // happens to the timer when the answer came first.
        if (run != s.run || !s.running)
            return;
        s.running = false;
        s.result = result;
        emit changed();
    }

    // A result without running a test (a field left empty).
    void refuse(TestKind kind, const QString& result)
    {
        State& s = state(kind);
        // Bumping the counter makes any pending answer or time-out of an earlier run stale, so
        // none of them can overwrite the refusal text.
        ++s.run;
        s.running = false;
        s.result = result;
        emit changed();
    }

signals:
    void changed();

private:
    // Per-test progress; run is the number of the latest started or refused run.
    struct State {
        bool running = false;
        QString result;
        quint64 run = 0;
    };
    // Slot 0 holds the proxy test and slot 1 the DNS test.
    State& state(TestKind kind) { return m_states[kind == TestKind::proxy ? 0 : 1]; }
    const State& state(TestKind kind) const { return m_states[kind == TestKind::proxy ? 0 : 1]; }

    std::array<State, 2> m_states;
};

QString timeoutText(std::chrono::milliseconds allowance)
{
    // Rounds up to whole seconds with a floor of 1. For example, 25000 ms gives 25, 1500 ms gives
    // 2, and 200 ms or 0 ms gives 1. The count goes to tr's plural argument for %n.
    const int seconds = std::max(1, static_cast<int>(std::ceil(allowance.count() / 1000.0)));
    return SitesPage::tr("No answer within %n seconds", nullptr, seconds);
}

// Turns the awaited outcome into result text: the passed prefix plus the answer, or the failed
// prefix plus the DnsError message, the RelayError text, or errorText() for any other exception.
// The QPointer lets the coroutine skip reporting when SiteTests was destroyed with the dialog
// while it waited.
QCoro::Task<void> awaitAnswer(QPointer<SiteTests> tests, TestKind kind, quint64 run, QCoro::Task<QString> work)
{
    QString result;
    try {
        result = kPassed + co_await std::move(work);
    } catch (const DnsError& e) {
        result = kFailed + e.message();
    } catch (const RelayError& e) {
        result = kFailed + e.text();
    } catch (...) {
        result = kFailed + errorText();
    }
    if (tests)
        tests->finish(kind, run, result);
}

// Runs a test with a bound on how long its answer may take.
void runTest(SiteTests* tests, TestKind kind, std::chrono::milliseconds allowance,
             const std::function<QCoro::Task<QString>()>& work)
{
    const quint64 run = tests->start(kind);
    // The timer has tests as its context, so it is dropped if tests goes away. It finishes the
    // same run with a time-out text, which finish ignores if the answer already came.
    QTimer::singleShot(allowance, tests, [tests, kind, run, allowance] {
        tests->finish(kind, run, kFailed + timeoutText(allowance));
    });
    // work() is called only after start, so the task belongs to the new run. runTest is not a
    // coroutine, so it returns as soon as the task is handed to detach, and the outcome reaches
    // the page only through finish.
    detach(awaitAnswer(tests, kind, run, work()));
}

// Refuses without testing when the host is empty, the port is 0, or no upstream can be derived
// from the typed settings. Otherwise it copies the upstream into the task, so later edits do not
// change a test that is already running.
void testProxy(PreferencesDraft& draft, SiteTests* tests)
{
    // The typed values, applied or not; nothing is saved by testing.
    const AppSettings typed = draft.collected();
    const std::optional<UpstreamProxy> upstream = SiteNetworkConfig::fromSettings(typed).upstream();
    if (typed.siteProxyHost.isEmpty() || typed.siteProxyPort == 0 || !upstream) {
        tests->refuse(TestKind::proxy, kFailed + SitesPage::tr("Enter the proxy address and port first"));
        return;
    }
    // The probe supplies the route options passed to the test and the proxy time-out allowance.
    const sites_page::TestProbe& probe = sites_page::testProbe();
    runTest(tests, TestKind::proxy, probe.proxyAllowance,
            [upstream = *upstream, route = probe.route] { return SiteNetwork::testProxy(upstream, route); });
}

void testDns(PreferencesDraft& draft, SiteTests* tests)
{
    const AppSettings typed = draft.collected();
    if (typed.siteDnsServer.isEmpty()) {
        tests->refuse(TestKind::dns, kFailed + SitesPage::tr("Enter a DNS server first"));
        return;
    }
    // siteDnsMode is stored as an integer: 0 means plain DNS and any other value means DNS over
    // HTTPS, the same mapping that dnsSection's protocol control writes.
    const SiteDnsMode mode = typed.siteDnsMode != 0 ? SiteDnsMode::https : SiteDnsMode::plain;
    // DNS over HTTPS takes the typed proxy, as the applied route would.
    const std::optional<UpstreamProxy> dohProxy = SiteNetworkConfig::fromSettings(typed).upstream();
    const sites_page::TestProbe& probe = sites_page::testProbe();
    runTest(tests, TestKind::dns, probe.dnsAllowance,
            [mode, server = typed.siteDnsServer, dohProxy, route = probe.route] {
                return SiteNetwork::testDns(mode, server, dohProxy, route);
            });
}

// Changes WindowText in a copy of the widget's palette and sets it back, because the widget's
// palette is only reachable as a copy.
void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    widget->setPalette(p);
}

// A small icon in one colour.
class IconMark : public QWidget {
public:
    // Square and of fixed size, so the icon keeps the same size in any layout.
    IconMark(int size, QWidget* parent) : QWidget(parent) { setFixedSize(size, size); }

    void setIcon(Icon icon, const QColor& colour)
    {
        m_icon = icon;
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The icon fills the whole widget rectangle in the single colour last given to setIcon.
        paintIcon(painter, QRectF(rect()), m_icon, m_colour);
    }

private:
    // Shows the shield with an invalid colour until setIcon is first called; statusLine calls it
    // before the line is ever shown.
    Icon m_icon = Icon::shield;
    QColor m_colour;
};

// The applied state of the site network: shown while a route runs or fails.
void statusLine(PageBuilder& page)
{
    auto* line = new QWidget(page.page());
    line->setObjectName(QStringLiteral("siteNetworkStatus"));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    auto* mark = new IconMark(16, line);
    auto* text = new QLabel(line);
    text->setObjectName(QStringLiteral("siteNetworkStatusText"));
    text->setWordWrap(true);
    layout->addWidget(mark, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    page.add(line);

    // A QPointer, so the update lambda tolerates the SiteNetwork being destroyed. With no network
    // at build time, the line stays hidden and nothing is connected.
    QPointer<SiteNetwork> network = page.context().siteNetwork;
    auto update = [line, mark, text, network] {
        // The relay runs for the whole run; only a configured route counts as running.
        const bool failed = network && !network->error().isEmpty();
        const bool active = network && network->proxy() && !network->config().isOff();
        // The line is hidden when there is neither an error nor an active route. If both hold, the
        // error branch wins.
        line->setVisible(failed || active);
        if (failed) {
            mark->setIcon(Icon::error, HlColors::error);
            text->setText(network->error());
            setTextColour(text, HlColors::error);
        } else if (active) {
            mark->setIcon(Icon::shield, kSuccessGreen);
            text->setText(SitesPage::tr("Active: %1").arg(network->label()));
            setTextColour(text, kSuccessGreen);
        }
    };
    // Run once now to show the current state, before any change arrives.
    update();
    if (network)
        QObject::connect(network, &SiteNetwork::changed, line, update);
}

// While the test runs a spinner and "Testing…"; then its result in green, or
// in the error colour when it failed; nothing before the first test.
QWidget* testLine(PageBuilder& page, SiteTests* tests, TestKind kind, const QString& name)
{
    // A column with a spinner row and a selectable result label; the update lambda switches
    // between them from the state in tests.
    auto* line = new QWidget(page.page());
    line->setObjectName(name);
    auto* column = new QVBoxLayout(line);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* progress = new QWidget(line);
    progress->setObjectName(QStringLiteral("testProgress"));
    auto* progressRow = new QHBoxLayout(progress);
    progressRow->setContentsMargins(0, 6, 0, 0);
    progressRow->setSpacing(8);
    progressRow->addWidget(new ProgressRing(14, progress));
    auto* testing = new QLabel(SitesPage::tr("Testing…"), progress);
    testing->setFont(dialog_style::font(12));
    progressRow->addWidget(testing);
    progressRow->addStretch(1);
    column->addWidget(progress);

    auto* result = new QLabel(line);
    result->setObjectName(QStringLiteral("testResult"));
    result->setFont(dialog_style::smallBody());
    result->setWordWrap(true);
    result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    result->setContentsMargins(0, 4, 0, 4);
    column->addWidget(result);

    auto update = [progress, result, tests, kind] {
        const bool running = tests->isRunning(kind);
        const QString& text = tests->result(kind);
        progress->setVisible(running);
        result->setVisible(!running && !text.isEmpty());
        result->setText(text);
        // The colour follows the prefix: "✗ No answer within 25 seconds" is drawn in the error
        // colour, and any other text, including a ✓ answer, is drawn in green.
        setTextColour(result, text.startsWith(kFailed) ? HlColors::error : kSuccessGreen);
    };
    update();
    // Connected with line as the context, because tests outlives the page and must stop calling
    // into deleted labels.
    QObject::connect(tests, &SiteTests::changed, line, update);
    page.add(line);
    return line;
}

QPushButton* testButton(const QString& text, Icon icon, const QString& name, QWidget* parent)
{
    // With autoDefault off, the button never becomes the default button of the dialog, so pressing
    // Enter in a field does not start a test.
    auto* button = new QPushButton(makeIcon(icon), text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

// A button under the fields, kept to its own width.
void addLeft(PageBuilder& page, QWidget* widget)
{
    // Reparents the widget into a row with a trailing stretch, so the widget keeps its own width
    // on the left.
    auto* box = new QWidget(page.page());
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 0);
    widget->setParent(box);
    layout->addWidget(widget);
    layout->addStretch(1);
    page.add(box);
}

// The first widget always stretches. The second stretches too unless its horizontal size policy is
// Fixed; then it gets stretch 0 and is aligned to the bottom of the row.
QWidget* fieldRow(QWidget* first, QWidget* second, int spacing, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(spacing);
    first->setParent(box);
    second->setParent(box);
    layout->addWidget(first, 1);
    layout->addWidget(second, second->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed ? 0 : 1,
                      Qt::AlignBottom);
    return box;
}

// What is typed into the password field lasts for this run only while the
// keyring cannot be reached.
QLabel* sessionOnlyPasswordNote(PageBuilder& page)
{
    // Shown only while a settings controller exists and its credential store reports itself
    // unavailable.
    QLabel* note = page.note(
        SitesPage::tr("The system keyring is not available: passwords will not be remembered after a restart."));
    note->setObjectName(QStringLiteral("passwordsNotRemembered"));
    QPointer<SettingsController> settings = page.context().settings;
    note->setVisible(settings && !settings->store().credentials().isAvailable());
    // The keyring may also be lost while the dialog is open.
    if (settings)
        QObject::connect(&settings->store().credentials(), &CredentialStore::unavailable, note, [note] { note->show(); });
    return note;
}

void proxySection(PageBuilder& page, SiteTests* tests)
{
    using Editor = PreferencesDraft::Editor;
    PreferencesDraft* draft = &page.draft();
    page.section(SitesPage::tr("Proxy server"));
    page.switchRow(SitesPage::tr("Access torrent sites through a proxy"), &AppSettings::siteProxyEnabled);

    QComboBox* type = page.dropDown({SitesPage::tr("HTTP / HTTPS (CONNECT)"), SitesPage::tr("SOCKS5")},
                                    &AppSettings::siteProxyType);
    type->setObjectName(QStringLiteral("siteProxyType"));
    page.row(SitesPage::tr("Type"), type);

    QLineEdit* host = page.editor(Editor::siteProxyHost);
    host->setObjectName(QStringLiteral("siteProxyHost"));
    host->setPlaceholderText(SitesPage::tr("e.g. 203.0.113.10"));
    NumField::Options portOptions;
    // The port field starts from the stored port, and every value typed into it is written into
    // the draft through change.
    portOptions.limit = draft->settings().siteProxyPort;
    portOptions.maximum = NumField::kPortMax;
    portOptions.label = SitesPage::tr("Port");
    portOptions.zeroAsEmpty = true;
    auto* port = new NumField(
        portOptions,
        [draft](std::int64_t value) { draft->change([value](AppSettings& s) { s.siteProxyPort = value; }); },
        page.page());
    port->setObjectName(QStringLiteral("siteProxyPort"));
    // Must be set before fieldRow, which reads the Fixed policy to keep the port at its own width
    // next to the stretching address field.
    port->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    QWidget* address = fieldRow(captionedField(SitesPage::tr("Proxy address"), host), port, 8, page.page());
    address->setObjectName(QStringLiteral("siteProxyAddressRow"));
    page.add(address);

    QLineEdit* user = page.editor(Editor::siteProxyUser);
    user->setObjectName(QStringLiteral("siteProxyUser"));
    QLineEdit* pass = page.editor(Editor::siteProxyPass);
    pass->setObjectName(QStringLiteral("siteProxyPass"));
    pass->setEchoMode(QLineEdit::Password);
    QWidget* login = fieldRow(captionedField(SitesPage::tr("Username (optional)"), user),
                              captionedField(SitesPage::tr("Password (optional)"), pass), 12, page.page());
    login->setObjectName(QStringLiteral("siteProxyLoginRow"));
    page.add(login);
    sessionOnlyPasswordNote(page);

    QPushButton* test = testButton(SitesPage::tr("Test proxy"), Icon::networkCheck, QStringLiteral("testProxyButton"),
                                   page.page());
    // The lambda captures raw pointers to the draft and tests; the draft outlives the page and
    // tests is its child.
    QObject::connect(test, &QPushButton::clicked, test, [draft, tests] { testProxy(*draft, tests); });
    addLeft(page, test);
    testLine(page, tests, TestKind::proxy, QStringLiteral("proxyTestLine"));

    // The proxy switch enables the type, address and login rows. The test button also needs that
    // no proxy test is running, so a click cannot start a second run on top of the first.
    auto follow = [draft, tests, type, address, login, test] {
        const bool on = draft->settings().siteProxyEnabled;
        for (QWidget* control : {static_cast<QWidget*>(type), address, login})
            control->setEnabled(on);
        test->setEnabled(on && !tests->isRunning(TestKind::proxy));
    };
    // Runs on draft changes through page.watch and on every SiteTests change, because the button's
    // state depends on both.
    page.watch(test, [follow](const AppSettings&) { follow(); });
    QObject::connect(tests, &SiteTests::changed, test, follow);
}

QString dnsServerHint(std::int64_t mode)
{
    // Mode 0 (plain DNS) takes an IP address only; any other mode also accepts a DNS-over-HTTPS
    // URL.
    if (mode == 0)
        return SitesPage::tr("IP address, e.g. 1.1.1.1");
    return SitesPage::tr("IP or URL, e.g. 1.1.1.1 or %1").arg(QStringLiteral("https://cloudflare-dns.com/dns-query"));
}

QPushButton* quickFillChip(const QString& name, const QString& address, QWidget* parent)
{
    // The label is the name and the address joined by a space.
    auto* chip = new QPushButton(QStringLiteral("%1 %2").arg(name, address), parent);
    chip->setObjectName(QStringLiteral("dnsChip"));
    chip->setAutoDefault(false);
    // With TabFocus, a mouse click does not move the keyboard focus away from the server field.
    chip->setFocusPolicy(Qt::TabFocus);
    chip->setCursor(Qt::PointingHandCursor);
    // Colours come from palette roles, so the chip follows the current theme; a disabled chip
    // greys its text.
    chip->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid palette(mid); border-radius: 8px; padding: 3px 10px; "
        "background: palette(base); }"
        "QPushButton:hover { background: palette(alternate-base); }"
        "QPushButton:disabled { color: palette(mid); }"));
    return chip;
}

void dnsSection(PageBuilder& page, SiteTests* tests)
{
    PreferencesDraft* draft = &page.draft();
    page.section(SitesPage::tr("Custom DNS"));
    page.switchRow(SitesPage::tr("Resolve site addresses with a custom DNS server"), &AppSettings::siteDnsEnabled);

    // Segment 0 is DNS over HTTPS (1), segment 1 plain DNS (0).
    auto* protocol =
        new SegmentedControl({SitesPage::tr("DNS over HTTPS"), SitesPage::tr("Plain DNS")}, page.page());
    protocol->setObjectName(QStringLiteral("siteDnsMode"));
    QObject::connect(protocol, &SegmentedControl::currentChanged, protocol, [draft](int index) {
        draft->change([index](AppSettings& s) { s.siteDnsMode = index == 1 ? 0 : 1; });
    });
    QWidget* protocolRow = page.row(SitesPage::tr("Protocol"), protocol);

    QLineEdit* server = page.editor(PreferencesDraft::Editor::siteDns);
    server->setObjectName(QStringLiteral("siteDnsServer"));
    QWidget* serverField = captionedField(SitesPage::tr("DNS server"), server, page.page());
    serverField->setContentsMargins(0, 4, 0, 4);
    page.add(serverField);

    auto* quickFill = new QWidget(page.page());
    quickFill->setObjectName(QStringLiteral("dnsQuickFill"));
    auto* flow = new FlowLayout(6, 4, quickFill);
    flow->setContentsMargins(0, 8, 0, 0);
    auto* caption = new QLabel(SitesPage::tr("Quick fill:"), quickFill);
    flow->addWidget(caption);
    const std::array<std::pair<QString, QString>, 3> servers{{
        {QStringLiteral("Cloudflare"), QStringLiteral("1.1.1.1")},
        {QStringLiteral("Google"), QStringLiteral("8.8.8.8")},
        {QStringLiteral("Quad9"), QStringLiteral("9.9.9.9")},
    }};
    QList<QPushButton*> chips;
    for (const auto& [name, address] : servers) {
        QPushButton* chip = quickFillChip(name, address, quickFill);
        // Each chip captures its own address by value and writes it into the server editor, not
        // into the draft directly.
        QObject::connect(chip, &QPushButton::clicked, server, [server, address] { server->setText(address); });
        flow->addWidget(chip);
        chips.append(chip);
    }
    // Gives the caption the chips' height so it lines up with them in the flow; chips is never
    // empty because the table holds three servers.
    caption->setFixedHeight(chips.first()->sizeHint().height());
    // The test button sits in the same flow as the chips, so it wraps with them on narrow pages.
    QPushButton* test = testButton(SitesPage::tr("Test DNS"), Icon::hub, QStringLiteral("testDnsButton"), quickFill);
    QObject::connect(test, &QPushButton::clicked, test, [draft, tests] { testDns(*draft, tests); });
    flow->addWidget(test);
    page.add(quickFill);
    testLine(page, tests, TestKind::dns, QStringLiteral("dnsTestLine"));

    auto follow = [draft, tests, protocolRow, protocol, server, chips, test] {
        const AppSettings& s = draft->settings();
        const bool on = s.siteDnsEnabled;
        // The reverse of the mapping at the protocol control: mode 0 selects segment 1 and any
        // other mode selects segment 0. setCurrentIndex does not report, so this cannot loop back
        // into change.
        protocol->setCurrentIndex(s.siteDnsMode == 0 ? 1 : 0);
        server->setPlaceholderText(dnsServerHint(s.siteDnsMode));
        for (QWidget* control : {protocolRow, static_cast<QWidget*>(server)})
            control->setEnabled(on);
        for (QPushButton* chip : chips)
            chip->setEnabled(on);
        // The chips follow the DNS switch, and the test button also stays off while a DNS test is
        // running.
        test->setEnabled(on && !tests->isRunning(TestKind::dns));
    };
    page.watch(test, [follow](const AppSettings&) { follow(); });
    QObject::connect(tests, &SiteTests::changed, test, follow);
}

} // namespace

namespace sites_page {

// Passing nullopt empties the override, so testProbe() answers the defaults again.
void setTestProbe(std::optional<TestProbe> probe)
{
    probeOverride() = std::move(probe);
}

const TestProbe& testProbe()
{
    // Built once, with the default route options and the default 15 s DNS and 25 s proxy
    // allowances.
    static const TestProbe defaults;
    const std::optional<TestProbe>& probe = probeOverride();
    return probe ? *probe : defaults;
}

} // namespace sites_page

// Fetches tests first so that both sections share one SiteTests object. The widgets are then added
// top to bottom in the order of the calls.
void buildSitesPage(PageBuilder& page)
{
    SiteTests* tests = SiteTests::of(page.draft());
    page.note(SitesPage::tr("Used by the in-app browser on the Torrent Sites page and for downloading .torrent files, "
                            "so sites blocked by your network or ISP can still be reached. BitTorrent traffic itself "
                            "uses the proxy on the Connection page."));
    statusLine(page);
    proxySection(page, tests);
    dnsSection(page, tests);
    page.spacing(10);
    page.note(SitesPage::tr("Pages stay end-to-end encrypted over HTTPS; Harborline only relays the connection. DNS "
                            "over HTTPS also hides which sites you look up — plain DNS can still be intercepted by "
                            "some ISPs. If a proxy and custom DNS are both on, names are resolved with the custom DNS "
                            "and then reached through the proxy; with only a proxy, the proxy resolves names itself."));
}

} // namespace hl

#include "sites_page.moc"
