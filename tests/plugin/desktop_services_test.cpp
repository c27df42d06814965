/*
 * Tests DesktopServices with no real desktop. Each test gets a temporary folder holding fake
 * xdg-mime and xdg-open scripts placed first on PATH, XDG data folders, a settings path and a
 * session bus address that leads nowhere. Methods are called through handle() with a
 * RecordingResponder; the fixture waits for the answer, then checks it together with what the
 * fakes logged or stored. The fake xdg-mime keeps each default in a file named after the MIME
 * type, so setDefault and the service share that state. LauncherBadge is also tested on its own.
 * So are the close-to-tray setting, tray lines and tooltip, tray actions sent over the messenger,
 * and calls made from another thread being run on the GUI thread.
 */
#include "desktop_test_support.h"

#include "engine/engine_models.h"
#include "plugin/desktop/desktop_services.h"
#include "services/web_view_host.h"
#include "plugin/desktop/user_defaults.h"
#include "plugin/desktop/launcher_badge.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <thread>

using namespace hl;
using test::RecordingResponder;

namespace {

// A fake xdg-mime that logs each call as "[arg][arg]..." on one line and keeps
// the defaults in files, as the real one keeps them in mimeapps.list. The file
// "mode" makes it fail ("fail") or never answer ("hang").
const QByteArray fakeXdgMime = R"sh(#!/bin/sh
PATH=/usr/bin:/bin
dir=$(dirname "$0")
for a in "$@"; do printf '[%s]' "$a"; done >> "$dir/xdg-mime.log"
echo >> "$dir/xdg-mime.log"
mode=$(cat "$dir/mode" 2>/dev/null)
[ "$mode" = hang ] && exec sleep 60
[ "$mode" = fail ] && exit 3
state="$dir/defaults/$(printf '%s' "$3" | tr / _)"
case "$1" in
  query) [ -f "$state" ] && cat "$state"; exit 0 ;;
  default) printf '%s\n' "$2" > "$state"; exit 0 ;;
esac
exit 1
)sh";

// A fake xdg-open, which Qt runs to open files and folders on this desktop.
const QByteArray fakeXdgOpen = R"sh(#!/bin/sh
PATH=/usr/bin:/bin
dir=$(dirname "$0")
for a in "$@"; do printf '[%s]' "$a"; done >> "$dir/xdg-open.log.part"
echo >> "$dir/xdg-open.log.part"
mv "$dir/xdg-open.log.part" "$dir/xdg-open.log"
)sh";

// Both MIME types the default-handler methods query and set. The magnet one is a URL scheme
// handler type.
const QString magnetMime = QStringLiteral("x-scheme-handler/magnet");
const QString torrentMime = QStringLiteral("application/x-bittorrent");

// Every test gets its own tools, data folders and settings file.
class DesktopServicesTest : public ::testing::Test {
protected:
    // m_dir is declared before the ScopedEnv members, so it already exists when bin() and
    // filePath() run in this initializer list. The bus address points at a socket that does not
    // exist, so nothing reaches the user's session bus. X-Generic names a desktop on which Qt runs
    // xdg-open, as the fake's comment notes.
    DesktopServicesTest()
        : m_path("PATH", (bin() + QStringLiteral(":") + qEnvironmentVariable("PATH")).toUtf8()),
          m_dataHome("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data-home")).toUtf8()),
          m_dataDirs("XDG_DATA_DIRS", m_dir.filePath(QStringLiteral("data")).toUtf8()),
          m_desktop("XDG_CURRENT_DESKTOP", "X-Generic"),
          m_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus")
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        test::writeFile(bin() + QStringLiteral("/xdg-mime"), fakeXdgMime, true);
        test::writeFile(bin() + QStringLiteral("/xdg-open"), fakeXdgOpen, true);
        // The fake's "default" command writes into bin/defaults and would fail if that folder were
        // missing.
        QDir().mkpath(m_dir.filePath(QStringLiteral("bin/defaults")));
        // The runner names the organization; settings cannot be written without one.
        m_organization = QCoreApplication::organizationName();
        QCoreApplication::setOrganizationName(QStringLiteral("HarborlineTests"));
        // Both formats are sent to the temporary config folder, so settings that openUserDefaults
        // writes stay inside the test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        // No session bus unless a test gives one: the machine's bus stays untouched.
        services.setBus(QDBusConnection(QStringLiteral("hl-test-no-bus")));
    }

    // Puts back the organization name and points user settings at Qt's generic config folder, so
    // later tests do not write into this test's folder.
    void TearDown() override
    {
        QCoreApplication::setOrganizationName(m_organization);
        // Qt's own default for user settings, so later tests are unaffected.
        const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome);
    }

    QString bin() const { return m_dir.filePath(QStringLiteral("bin")); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Follows the fake's naming: "x-scheme-handler/magnet" becomes
    // defaults/x-scheme-handler_magnet, holding the id and a newline that query prints back.
    void setDefault(const QString& mime, const QByteArray& desktopId)
    {
        test::writeFile(
            bin() + QStringLiteral("/defaults/") + QString(mime).replace(QLatin1Char('/'), QLatin1Char('_')),
            desktopId + "\n");
    }
    // Installs under XDG_DATA_DIRS/applications. A subfolder in relativePath tests how desktop ids
    // map onto nested files.
    void installDesktopFile(const QString& relativePath, const QByteArray& content)
    {
        test::writeFile(path(QStringLiteral("data/applications/")) + relativePath, content);
    }
    void setXdgMimeMode(const QByteArray& mode) { test::writeFile(bin() + QStringLiteral("/mode"), mode); }
    // One line per run, for example "[query][default][application/x-bittorrent]". The list is
    // empty when xdg-mime never ran.
    QStringList xdgMimeCalls() const
    {
        return QString::fromUtf8(test::readFile(bin() + QStringLiteral("/xdg-mime.log")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The arguments of the last xdg-open run, once one has happened.
    QString waitForOpen() const
    {
        const QString log = bin() + QStringLiteral("/xdg-open.log");
        test::waitUntil([&] { return QFileInfo::exists(log); });
        return QString::fromUtf8(test::readFile(log)).trimmed();
    }

    std::shared_ptr<RecordingResponder> call(const QString& method, ChannelValue arguments = {})
    {
        auto responder = std::make_shared<RecordingResponder>();
        services.handle(MethodCall{method, std::move(arguments)}, responder);
        test::waitUntil([&] { return responder->answered(); });
        return responder;
    }

    // Uses EXPECT rather than ASSERT so it can still return a value; a failed call yields whatever
    // fromMap makes of the result.
    DefaultHandlers handlersFrom(const std::shared_ptr<RecordingResponder>& responder)
    {
        EXPECT_EQ(responder->kind(), RecordingResponder::Kind::Success) << responder->message().toStdString();
        EXPECT_TRUE(responder->result().isMap());
        return DefaultHandlers::fromMap(responder->result().toMap());
    }

    QTemporaryDir m_dir;
    QString m_organization;
    test::ScopedEnv m_path;
    test::ScopedEnv m_dataHome;
    test::ScopedEnv m_dataDirs;
    test::ScopedEnv m_desktop;
    test::ScopedEnv m_bus;
    Messenger messenger;
    DesktopServices services{messenger};
};

// Values of every kind but the one a key wants.
std::vector<ChannelValue> oddValues()
{
    return {ChannelValue(), ChannelValue(true), ChannelValue(42),
        ChannelValue(std::numeric_limits<double>::quiet_NaN()), ChannelValue(QByteArray("x")),
        ChannelValue(ChannelList{ChannelValue("magnet")}),
        ChannelValue(ChannelMap{{QStringLiteral("kind"), QStringLiteral("magnet")}})};
}

} // namespace

// Matching is exact: case differences, a trailing space, an empty name and engine methods are all
// refused.
TEST(DesktopServicesMethods, HandlesExactlyTheDesktopMethods)
{
    for (const char* method : {"defaultDownloadDir", "openPath", "revealInFinder", "setBadge", "defaultHandlers",
                               "setDefaultHandler", "updateTray", "setCloseToTray", "setWebProxy", "snapshotWebView"})
        EXPECT_TRUE(DesktopServices::handles(QString::fromLatin1(method))) << method;
    for (const char* method : {"", "getTorrents", "start", "OpenPath", "trayAction", "SetWebProxy", "updateTray "})
        EXPECT_FALSE(DesktopServices::handles(QString::fromLatin1(method))) << method;
}

namespace {

// A web view host that records what it is told and answers a fixed picture.
class RecordingWebViewHost final : public WebViewHost {
public:
    // Registers itself as the global host for its own lifetime and clears the registration on
    // destruction, so later tests start with no host.
    RecordingWebViewHost() { web_view_host::set(this); }
    ~RecordingWebViewHost() override { web_view_host::set(nullptr); }
    bool setProxy(std::optional<QString> host, std::int64_t port) override
    {
        // Records "host:port", or "none" when the host is empty, and answers with whatever accept
        // holds.
        proxies.append(host ? QStringLiteral("%1:%2").arg(*host).arg(port) : QStringLiteral("none"));
        return accept;
    }
    // Records each width it receives and always returns the same fixed bytes.
    QCoro::Task<std::optional<QByteArray>> snapshot(std::int64_t width) override
    {
        widths.append(width);
        co_return QByteArray("png");
    }
    QStringList proxies;
    QList<std::int64_t> widths;
    bool accept = true;
};

} // namespace

TEST_F(DesktopServicesTest, WebViewCallsReachTheRegisteredHost)
{
    auto proxyArgs = [](ChannelValue host, std::int64_t port) {
        return ChannelValue(ChannelMap{{QStringLiteral("host"), std::move(host)}, {QStringLiteral("port"), port}});
    };
    // Without a host: the web views cannot be reached.
    auto answer = call(QStringLiteral("setWebProxy"), proxyArgs(QStringLiteral("127.0.0.1"), 8080));
    ASSERT_EQ(answer->kind(), RecordingResponder::Kind::Success);
    EXPECT_EQ(answer->result().isBool() && answer->result().toBool(), false);
    EXPECT_TRUE(call(QStringLiteral("snapshotWebView"), ChannelValue(ChannelMap{{QStringLiteral("width"), 640}}))
                    ->result()
                    .isNull());

    RecordingWebViewHost host;
    answer = call(QStringLiteral("setWebProxy"), proxyArgs(QStringLiteral("127.0.0.1"), 8080));
    EXPECT_TRUE(answer->result().isBool() && answer->result().toBool());
    // A null host reaches the web view host as a request to clear the proxy, logged as "none".
    call(QStringLiteral("setWebProxy"), proxyArgs(ChannelValue(), 0));
    host.accept = false;
    EXPECT_FALSE(call(QStringLiteral("setWebProxy"), proxyArgs(QStringLiteral("127.0.0.1"), 9090))->result().toBool());
    // Port 70000 is above 65535, so it is refused with an error before reaching the host; that is
    // why only three proxies are recorded.
    EXPECT_EQ(call(QStringLiteral("setWebProxy"), proxyArgs(QStringLiteral("127.0.0.1"), 70000))->kind(),
              RecordingResponder::Kind::Error);
    EXPECT_EQ(host.proxies, (QStringList{QStringLiteral("127.0.0.1:8080"), QStringLiteral("none"),
                                         QStringLiteral("127.0.0.1:9090")}));

    answer = call(QStringLiteral("snapshotWebView"), ChannelValue(ChannelMap{{QStringLiteral("width"), 640}}));
    ASSERT_TRUE(answer->result().isBytes());
    EXPECT_EQ(answer->result().toBytes(), QByteArray("png"));
    // Widths of 0, -5 and 100000 are answered null without reaching the host, so only 640 is
    // recorded.
    for (std::int64_t width : {std::int64_t(0), std::int64_t(-5), std::int64_t(100000)})
        EXPECT_TRUE(call(QStringLiteral("snapshotWebView"), ChannelValue(ChannelMap{{QStringLiteral("width"), width}}))
                        ->result()
                        .isNull());
    EXPECT_EQ(host.widths, QList<std::int64_t>{640});
}

TEST_F(DesktopServicesTest, UnknownMethodIsNotImplemented)
{
    EXPECT_EQ(call(QStringLiteral("getTorrents"))->kind(), RecordingResponder::Kind::NotImplemented);
}

TEST_F(DesktopServicesTest, DefaultDownloadDirIsAnExistingFolderOrEmpty)
{
    // The argument 12 is ignored. The answer is the download folder only when it exists as a
    // folder, otherwise empty text.
    const auto answer = call(QStringLiteral("defaultDownloadDir"), ChannelValue(12));
    ASSERT_EQ(answer->kind(), RecordingResponder::Kind::Success);
    ASSERT_TRUE(answer->result().isText());
    const QString folder = answer->result().toText();
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (QFileInfo(expected).isDir())
        EXPECT_EQ(folder, expected);
    else
        EXPECT_EQ(folder, QString());
}

// ---- default handlers ------------------------------------------------------

TEST_F(DesktopServicesTest, DefaultHandlersQueriesBothTypesAndNamesTheCurrentApp)
{
    // The localized Name[de], the spaces around '=' and the Name in [Desktop Action New] check
    // that only the plain Name in [Desktop Entry] is used, with spaces trimmed.
    installDesktopFile(QStringLiteral("transmission-gtk.desktop"),
                       "[Desktop Entry]\nType=Application\nName[de]=Transmission DE\nName = Transmission\n"
                       "Exec=transmission-gtk %U\n\n[Desktop Action New]\nName=New Window\n");
    setDefault(magnetMime, "transmission-gtk.desktop");

    const DefaultHandlers handlers = handlersFrom(call(QStringLiteral("defaultHandlers")));
    // The fields run magnet, torrent, magnetApp, torrentApp. Torrent has no default stored, so its
    // app name is empty and neither flag is set.
    EXPECT_EQ(handlers, (DefaultHandlers{false, false, QStringLiteral("Transmission"), QString()}));
    // Exactly two queries, magnet first and then torrent.
    EXPECT_EQ(xdgMimeCalls(), (QStringList{QStringLiteral("[query][default][x-scheme-handler/magnet]"),
                                           QStringLiteral("[query][default][application/x-bittorrent]")}));
}

TEST_F(DesktopServicesTest, DefaultHandlersDisplayNames)
{
    // kde/ktorrent.desktop is found as the id kde-ktorrent.desktop, and the user's data-home copy
    // of mine.desktop must win over the system one.
    installDesktopFile(QStringLiteral("kde/ktorrent.desktop"), "[Desktop Entry]\nName=KTorrent\n");
    installDesktopFile(QStringLiteral("nameless.desktop"), "[Desktop Entry]\nExec=nameless\n[Other]\nName=Wrong\n");
    test::writeFile(path(QStringLiteral("data-home/applications/mine.desktop")), "[Desktop Entry]\nName=Mine (user)\n");
    installDesktopFile(QStringLiteral("mine.desktop"), "[Desktop Entry]\nName=Mine (system)\n");
    struct Case {
        QByteArray desktopId;
        QString expectedName;
        bool isHarborline;
    };
    // Without a Name the id minus ".desktop" is shown. The app's own id counts as Harborline even
    // with no file installed. Of a ';' list only the first id is used, and an empty answer gives
    // an empty name.
    const std::vector<Case> cases{
        {"kde-ktorrent.desktop", QStringLiteral("KTorrent"), false},
        {"nameless.desktop", QStringLiteral("nameless"), false},
        {"not-installed.desktop", QStringLiteral("not-installed"), false},
        {"mine.desktop", QStringLiteral("Mine (user)"), false},
        {"harborline.desktop", QStringLiteral("harborline"), true},
        {"deluge.desktop;qbittorrent.desktop", QStringLiteral("deluge"), false},
        {"", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktopId.toStdString());
        setDefault(torrentMime, c.desktopId);
        const DefaultHandlers handlers = handlersFrom(call(QStringLiteral("defaultHandlers")));
        EXPECT_EQ(handlers.torrentApp, c.expectedName);
        EXPECT_EQ(handlers.torrent, c.isHarborline);
        EXPECT_FALSE(handlers.magnet);
    }
}

TEST_F(DesktopServicesTest, SetDefaultHandlerRegistersTheAppAndAnswersTheNewState)
{
    // The app's desktop file is installed here, so its display name reads "Harborline".
    installDesktopFile(QStringLiteral("harborline.desktop"), "[Desktop Entry]\nName=Harborline\n");
    setDefault(magnetMime, "transmission-gtk.desktop");
    setDefault(torrentMime, "transmission-gtk.desktop");
    struct Case {
        const char* kind;
        QString mime;
        DefaultHandlers expected;
    };
    // The cases run in order, so after magnet is set the torrent flag from the first case must
    // still be true.
    const std::vector<Case> cases{
        {"torrent", torrentMime, {false, true, QStringLiteral("transmission-gtk"), QStringLiteral("Harborline")}},
        {"magnet", magnetMime, {true, true, QStringLiteral("Harborline"), QStringLiteral("Harborline")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto answer = call(QStringLiteral("setDefaultHandler"), ChannelMap{{QStringLiteral("kind"), c.kind}});
        EXPECT_EQ(handlersFrom(answer), c.expected);
        // The service must pass xdg-mime the app's own desktop id and the exact MIME type.
        EXPECT_TRUE(xdgMimeCalls().contains(QStringLiteral("[default][harborline.desktop][%1]").arg(c.mime)));
    }
}

TEST_F(DesktopServicesTest, SetDefaultHandlerRejectsOtherKindsWithoutRunningAnything)
{
    // Each kind is refused before any tool runs: no xdg-mime call is logged and the canary file,
    // which the shell-looking kinds would create if run through a shell, never appears.
    const QString canary = path(QStringLiteral("canary"));
    std::vector<ChannelValue> kinds = oddValues();
    for (const QString& text : {QStringLiteral("Magnet"), QStringLiteral(""), QStringLiteral("magnet "),
             QStringLiteral("magnet; touch %1").arg(canary), QStringLiteral("$(touch %1)").arg(canary),
             QStringLiteral("`touch %1`").arg(canary), QStringLiteral("x-scheme-handler/magnet")})
        kinds.emplace_back(text);
    for (const ChannelValue& kind : kinds) {
        SCOPED_TRACE(kind.debugText().toStdString());
        const auto answer = call(QStringLiteral("setDefaultHandler"), ChannelMap{{QStringLiteral("kind"), kind}});
        EXPECT_EQ(answer->kind(), RecordingResponder::Kind::Error);
        EXPECT_EQ(answer->code(), QStringLiteral("invalid-argument"));
        EXPECT_TRUE(answer->message().contains(QStringLiteral("magnet")));
    }
    // Non-map arguments are refused too. The map from oddValues is skipped because it holds the
    // valid kind "magnet".
    for (const ChannelValue& arguments : oddValues()) {
        if (arguments.isMap())
            continue;
        EXPECT_EQ(call(QStringLiteral("setDefaultHandler"), arguments)->code(), QStringLiteral("invalid-argument"));
    }
    EXPECT_TRUE(xdgMimeCalls().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(canary));
}

TEST_F(DesktopServicesTest, WithoutXdgMimeNothingIsDefaultAndChangingFails)
{
    // PATH points at a folder that does not exist, so xdg-mime cannot be found. Both defaults then
    // read as unset and a change fails with a message naming the tool.
    test::ScopedEnv noTools("PATH", path(QStringLiteral("empty")).toUtf8());
    EXPECT_EQ(handlersFrom(call(QStringLiteral("defaultHandlers"))), DefaultHandlers{});

    const auto answer = call(QStringLiteral("setDefaultHandler"), ChannelMap{{QStringLiteral("kind"), "torrent"}});
    EXPECT_EQ(answer->kind(), RecordingResponder::Kind::Error);
    EXPECT_TRUE(answer->message().contains(QStringLiteral("xdg-mime is not installed")))
        << answer->message().toStdString();
}

TEST_F(DesktopServicesTest, FailingOrSilentXdgMimeGivesNoDefaultAndAClearError)
{
    setDefault(magnetMime, "harborline.desktop");
    // 200 ms cuts short the "hang" mode, in which the fake sleeps for 60 seconds.
    services.setToolTimeoutMs(200);
    struct Case {
        QByteArray mode;
        QString message;
    };
    // Even with magnet stored as Harborline, a failing or silent query gives empty defaults. The
    // error then names the exit code or the timeout.
    for (const Case& c :
        {Case{"fail", QStringLiteral("exit code 3")}, Case{"hang", QStringLiteral("did not answer in time")}}) {
        SCOPED_TRACE(c.mode.toStdString());
        setXdgMimeMode(c.mode);
        EXPECT_EQ(handlersFrom(call(QStringLiteral("defaultHandlers"))), DefaultHandlers{});
        const auto answer = call(QStringLiteral("setDefaultHandler"), ChannelMap{{QStringLiteral("kind"), "magnet"}});
        EXPECT_EQ(answer->kind(), RecordingResponder::Kind::Error);
        EXPECT_TRUE(answer->message().contains(c.message)) << answer->message().toStdString();
    }
}

// ---- files -----------------------------------------------------------------

TEST_F(DesktopServicesTest, OpenAndRevealNameTheMissingPath)
{
    const QString missing = path(QStringLiteral("gone/Some Movie (2020)"));
    struct Case {
        ChannelValue arguments;
        QString shownPath;
    };
    // An existing-looking path, an empty path, a missing key and non-text values all fail. Only
    // real text is echoed into the message; anything else leaves it empty after the colon.
    std::vector<Case> cases{{ChannelMap{{QStringLiteral("path"), missing}}, missing},
                            {ChannelMap{{QStringLiteral("path"), QString()}}, QString()},
                            {ChannelMap{}, QString()}};
    for (const ChannelValue& odd : oddValues())
        cases.push_back({odd.isMap() ? odd : ChannelValue(ChannelMap{{QStringLiteral("path"), odd}}), QString()});
    for (const char* method : {"openPath", "revealInFinder"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(method) + " " + c.arguments.debugText().toStdString());
            const auto answer = call(QString::fromLatin1(method), c.arguments);
            EXPECT_EQ(answer->kind(), RecordingResponder::Kind::Error);
            EXPECT_EQ(answer->message(), QStringLiteral("No such file or folder: %1").arg(c.shownPath));
        }
    }
    // No failed call may start xdg-open.
    EXPECT_FALSE(QFileInfo::exists(bin() + QStringLiteral("/xdg-open.log")));
}

TEST_F(DesktopServicesTest, OpenPathHandsTheFileOverAsOneArgument)
{
    const QString canary = path(QStringLiteral("canary"));
    // The name mixes spaces, ';', $( ), quotes and '&'. Exactly one bracketed argument that
    // converts back to the file shows it was passed as one URL, and the missing canary shows no
    // shell ran.
    const QString file = path(QStringLiteral("a b;$(touch %1)'\"&.txt").arg(canary));
    test::writeFile(file, "data");

    const auto answer = call(QStringLiteral("openPath"), ChannelMap{{QStringLiteral("path"), file}});
    ASSERT_EQ(answer->kind(), RecordingResponder::Kind::Success) << answer->message().toStdString();
    const QString opened = waitForOpen();
    ASSERT_TRUE(opened.startsWith(QLatin1Char('[')) && opened.endsWith(QLatin1Char(']'))) << opened.toStdString();
    EXPECT_EQ(QUrl(opened.mid(1, opened.size() - 2)).toLocalFile(), file);
    EXPECT_FALSE(QFileInfo::exists(canary));
}

TEST_F(DesktopServicesTest, RevealWithoutAFileManagerOpensTheContainingFolder)
{
    // The session bus leads nowhere, so no file manager can answer and the reveal must open the
    // containing folder. The odd folder name must come back unchanged.
    const QString folder = path(QStringLiteral("downloads/Album; rm -rf ~"));
    const QString file = folder + QStringLiteral("/track 01.flac");
    test::writeFile(file, "data");

    const auto answer = call(QStringLiteral("revealInFinder"), ChannelMap{{QStringLiteral("path"), file}});
    ASSERT_EQ(answer->kind(), RecordingResponder::Kind::Success) << answer->message().toStdString();
    const QString opened = waitForOpen();
    EXPECT_EQ(QUrl(opened.mid(1, opened.size() - 2)).toLocalFile(), folder);
}

// ---- badge -----------------------------------------------------------------

TEST(LauncherBadge, PropertiesShowNumbersOnly)
{
    struct Case {
        QString label;
        qint64 count;
        bool visible;
    };
    // Digits with surrounding spaces count, and "0" shows as a visible zero. Empty text, a
    // fraction, words and a number too big for qint64 all give count 0 and a hidden badge.
    const std::vector<Case> cases{
        {QStringLiteral("3"), 3, true},     {QStringLiteral(" 12 "), 12, true}, {QStringLiteral("0"), 0, true},
        {QString(), 0, false},              {QStringLiteral("3/5"), 0, false},  {QStringLiteral("done"), 0, false},
        {QStringLiteral("99999999999999999999"), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        const QVariantMap properties = desktop::launcherBadgeProperties(c.label);
        EXPECT_EQ(properties.value(QStringLiteral("count")).toLongLong(), c.count);
        EXPECT_EQ(properties.value(QStringLiteral("count-visible")).toBool(), c.visible);
        // The map always holds just the two keys, count and count-visible.
        EXPECT_EQ(properties.size(), 2);
    }
}

TEST_F(DesktopServicesTest, SetBadgeWithoutABusStillAnswers)
{
    // With no bus, setBadge must still answer success for every kind of label.
    for (const ChannelValue& label : oddValues())
        EXPECT_EQ(call(QStringLiteral("setBadge"), ChannelMap{{QStringLiteral("label"), label}})->kind(),
                  RecordingResponder::Kind::Success);
    EXPECT_EQ(call(QStringLiteral("setBadge"), ChannelMap{{QStringLiteral("label"), "4"}})->kind(),
              RecordingResponder::Kind::Success);
}

// ---- close to tray ---------------------------------------------------------

TEST_F(DesktopServicesTest, CloseToTrayRoundTripsThroughTheSettings)
{
    // Nothing is stored yet, so no choice is reported.
    EXPECT_EQ(DesktopServices::closeToTray(), std::nullopt);
    for (bool enabled : {false, true, false}) {
        const auto answer = call(QStringLiteral("setCloseToTray"), ChannelMap{{QStringLiteral("enabled"), enabled}});
        EXPECT_EQ(answer->kind(), RecordingResponder::Kind::Success) << answer->message().toStdString();
        EXPECT_EQ(DesktopServices::closeToTray(), std::optional<bool>(enabled));
        // The choice is stored as a bool under HLCloseToTray in the user defaults.
        EXPECT_EQ(openUserDefaults()->value(QStringLiteral("HLCloseToTray")), QVariant(enabled));
    }
    // The settings file lies under the test's folder, not the user's.
    EXPECT_TRUE(openUserDefaults()->fileName().startsWith(m_dir.path())) << openUserDefaults()->fileName().toStdString();
}

TEST_F(DesktopServicesTest, CloseToTrayRejectsNonBooleansAndKeepsTheStoredChoice)
{
    // Stores false first, so the test can show that the refused calls below leave it unchanged.
    ASSERT_EQ(call(QStringLiteral("setCloseToTray"), ChannelMap{{QStringLiteral("enabled"), false}})->kind(),
              RecordingResponder::Kind::Success);
    // A null value, a bare bool, a map without "enabled", non-bool values and the text "true" must
    // all be refused.
    std::vector<ChannelValue> argumentSets{ChannelValue(), ChannelValue(true), ChannelValue(ChannelMap{})};
    for (const ChannelValue& odd : oddValues())
        if (!odd.isBool() && !odd.isMap())
            argumentSets.emplace_back(ChannelMap{{QStringLiteral("enabled"), odd}});
    argumentSets.emplace_back(ChannelMap{{QStringLiteral("enabled"), "true"}});
    for (const ChannelValue& arguments : argumentSets) {
        SCOPED_TRACE(arguments.debugText().toStdString());
        const auto answer = call(QStringLiteral("setCloseToTray"), arguments);
        EXPECT_EQ(answer->kind(), RecordingResponder::Kind::Error);
        EXPECT_EQ(answer->code(), QStringLiteral("invalid-argument"));
    }
    EXPECT_EQ(DesktopServices::closeToTray(), std::optional<bool>(false));
}

TEST_F(DesktopServicesTest, CloseToTrayReadsOnlyBooleans)
{
    struct Case {
        QVariant stored;
        std::optional<bool> expected;
    };
    // Real bools and the texts "true"/"false" are read. Other texts, the integer 1 and a list read
    // as unset.
    const std::vector<Case> cases{
        {QVariant(true), true},
        {QVariant(QStringLiteral("false")), false},
        {QVariant(QStringLiteral("true")), true},
        {QVariant(1), std::nullopt},
        {QVariant(QStringLiteral("yes")), std::nullopt},
        {QVariant(QStringList{QStringLiteral("true")}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        openUserDefaults()->setValue(QStringLiteral("HLCloseToTray"), c.stored);
        EXPECT_EQ(DesktopServices::closeToTray(), c.expected);
    }
    // As read back from the file by another process.
    {
        const auto settings = openUserDefaults();
        settings->setValue(QStringLiteral("HLCloseToTray"), false);
        settings->sync();
    }
    // Reopened as a plain INI file, false reads back as the text "false". That is why closeToTray
    // accepts the text forms.
    QSettings fromFile(openUserDefaults()->fileName(), QSettings::IniFormat);
    EXPECT_EQ(fromFile.value(QStringLiteral("HLCloseToTray")).toString(), QStringLiteral("false"));
}

// ---- tray ------------------------------------------------------------------

TEST_F(DesktopServicesTest, UpdateTrayKeepsTheLinesAndTooltip)
{
    const QString tooltip = QStringLiteral("Harborline\n↓ 1.0 MB/s   ↑ 20 kB/s\n2 active · 14 peers");
    const ChannelList lines{
        ChannelValue(QStringLiteral("↓ 1.0 MB/s   ↑ 20 kB/s")), ChannelValue(QStringLiteral("2 active · 14 peers"))};
    auto answer = call(QStringLiteral("updateTray"),
                       ChannelMap{{QStringLiteral("tooltip"), tooltip}, {QStringLiteral("lines"), lines}});
    EXPECT_EQ(answer->kind(), RecordingResponder::Kind::Success);
    EXPECT_EQ(services.trayLines(),
              (QStringList{QStringLiteral("↓ 1.0 MB/s   ↑ 20 kB/s"), QStringLiteral("2 active · 14 peers")}));
    EXPECT_EQ(services.trayTooltip(), tooltip);

    struct Case {
        ChannelValue arguments;
        QStringList lines;
        QString tooltip;
    };
    // Each call replaces the earlier state. Non-map arguments and wrongly typed fields clear both
    // values, and non-text list items are dropped while text items keep their order.
    const std::vector<Case> cases{
        {ChannelValue(), {}, QString()},
        {ChannelValue(ChannelList{ChannelValue("a")}), {}, QString()},
        {ChannelMap{{QStringLiteral("tooltip"), 5}, {QStringLiteral("lines"), "one line"}}, {}, QString()},
        {ChannelMap{{QStringLiteral("lines"),
             ChannelList{ChannelValue("a"), ChannelValue(7), ChannelValue(), ChannelValue("b")}}},
            {QStringLiteral("a"), QStringLiteral("b")}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.debugText().toStdString());
        EXPECT_EQ(call(QStringLiteral("updateTray"), c.arguments)->kind(), RecordingResponder::Kind::Success);
        EXPECT_EQ(services.trayLines(), c.lines);
        EXPECT_EQ(services.trayTooltip(), c.tooltip);
    }
}

TEST_F(DesktopServicesTest, UpdateTrayBoundsHugeInput)
{
    // Lines, line length and tooltip are all capped: at most 10 lines of at most 1000 characters
    // each, and at most 1000 characters of tooltip.
    ChannelList lines(10000, ChannelValue(QString(100000, QLatin1Char('x'))));
    call(QStringLiteral("updateTray"), ChannelMap{{QStringLiteral("tooltip"), QString(1000000, QLatin1Char('y'))},
                                                  {QStringLiteral("lines"), lines}});
    EXPECT_LE(services.trayLines().size(), 10);
    EXPECT_LE(services.trayLines().value(0).size(), 1000);
    EXPECT_LE(services.trayTooltip().size(), 1000);
}

TEST_F(DesktopServicesTest, TrayMenuCommandsReachTheTrayChannel)
{
    QObject context;
    QStringList received;
    messenger.setHandler(QStringLiteral("harborline/tray"), &context,
                         [&](const MethodCall& call, std::shared_ptr<MethodResponder> responder) {
                             received << call.method + QLatin1Char(':') + call.arguments.debugText();
                             responder->success();
                         });
    QSignalSpy shown(&services, &DesktopServices::showWindowRequested);

    // startAll and pauseAll reach the tray channel as "trayAction" with the action name. bogus is
    // dropped without being sent.
    services.triggerTrayAction(QStringLiteral("startAll"));
    services.triggerTrayAction(QStringLiteral("bogus"));
    services.triggerTrayAction(QStringLiteral("pauseAll"));
    test::waitUntil([&] { return received.size() >= 2; });
    EXPECT_EQ(received, (QStringList{QStringLiteral("trayAction:") + ChannelValue("startAll").debugText(),
                                     QStringLiteral("trayAction:") + ChannelValue("pauseAll").debugText()}));
    EXPECT_EQ(shown.count(), 0);

    // show emits showWindowRequested right away instead of going over the channel, so the count
    // rises with no wait.
    services.triggerTrayAction(QStringLiteral("show"));
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(DesktopServicesTest, CallsFromAnotherThreadRunOnTheGuiThread)
{
    auto responder = std::make_shared<RecordingResponder>();
    std::thread worker([&] {
        const ChannelList lines{ChannelValue("from a worker")};
        // handle is called on a plain std::thread that has no event loop.
        services.handle(
            MethodCall{QStringLiteral("updateTray"), ChannelMap{{QStringLiteral("lines"), lines}}}, responder);
    });
    worker.join();
    // Not run on the worker: it waits for the GUI thread's loop.
    EXPECT_FALSE(responder->answered());
    EXPECT_TRUE(services.trayLines().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return responder->answered(); }));
    EXPECT_EQ(responder->kind(), RecordingResponder::Kind::Success);
    EXPECT_EQ(services.trayLines(), QStringList{QStringLiteral("from a worker")});
}
