/*
 * Tests DesktopServices against a private D-Bus session, where two connections to the same bus
 * play the app and the desktop. Reveal is checked two ways: it should reach an
 * org.freedesktop.FileManager1 object when one is registered, and otherwise fall back to a
 * recording xdg-open script found first on PATH. Badge updates are checked by listening for
 * LauncherEntry Update signals on the desktop side. SetUp must run first: it skips when no
 * dbus-daemon runs, writes the fake tool, and points the services at the app-side connection.
 */
#include "desktop_test_support.h"

#include "plugin/desktop/desktop_services.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace hl;
using test::RecordingResponder;

namespace desktop_dbus_test {

// Stands in for the desktop's file manager on the private bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Each ShowItems call appends its whole URI list, so one reveal of one file leaves one entry
    // holding one URI.
    QList<QStringList> shown;

public slots:
    // ExportAllSlots publishes this slot under its own name, so it must stay spelled as the D-Bus
    // method. The startup id is ignored.
    void ShowItems(const QStringList& uris, const QString& startupId) { shown << uris; }
};

// Collects launcher entry updates seen on the bus.
class BadgeListener : public QObject {
    Q_OBJECT
public:
    // One received Update signal: the object path it came from, the application URI and the
    // property map.
    struct Update {
        QString path;
        QString appUri;
        QVariantMap properties;
    };
    QList<Update> updates;

public slots:
    // An Update signal carries exactly two arguments, the app URI and a property map. Any other
    // shape is dropped, so it never counts as an update. qdbus_cast unwraps the map from its D-Bus
    // argument form.
    void onUpdate(const QDBusMessage& message)
    {
        const QList<QVariant> args = message.arguments();
        if (args.size() != 2)
            return;
        updates << Update{message.path(), args.at(0).toString(), qdbus_cast<QVariantMap>(args.at(1))};
    }
};

class DesktopDbusTest : public ::testing::Test {
protected:
    // Skips the whole test when the private bus could not start. PATH is changed only after the
    // temporary folder is known to be valid, which is why m_path is an optional filled here.
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not available";
        ASSERT_TRUE(m_dir.isValid());
        // Opening folders goes to a recording stand-in for xdg-open.
        test::writeFile(m_dir.filePath(QStringLiteral("bin/xdg-open")),
                        "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/xdg-open.log\"\n", true);
        m_path.emplace("PATH",
            (m_dir.filePath(QStringLiteral("bin")) + QStringLiteral(":") + qEnvironmentVariable("PATH")).toUtf8());
        // Two separately named connections to one bus let registrations and signals cross between
        // them as they would between two processes.
        appSide = bus.connect(QStringLiteral("hl-desktop-app-side"));
        desktopSide = bus.connect(QStringLiteral("hl-desktop-desktop-side"));
        ASSERT_TRUE(appSide.isConnected());
        ASSERT_TRUE(desktopSide.isConnected());
        // The services talk only through the app side; the desktop side hosts the fakes and the
        // listener.
        services.setBus(appSide);
    }

    // Waits until the responder is answered, spinning the event loop in test::waitUntil, and hands
    // it back for checks on kind and message.
    std::shared_ptr<RecordingResponder> call(const QString& method, ChannelValue arguments)
    {
        auto responder = std::make_shared<RecordingResponder>();
        services.handle(MethodCall{method, std::move(arguments)}, responder);
        test::waitUntil([&] { return responder->answered(); });
        return responder;
    }

    QString openedLog() const
    {
        // trimmed drops the newline that echo adds. The result is empty when xdg-open never ran.
        return QString::fromUtf8(test::readFile(m_dir.filePath(QStringLiteral("bin/xdg-open.log")))).trimmed();
    }

    test::PrivateBus bus;
    QTemporaryDir m_dir;
    std::optional<test::ScopedEnv> m_path;
    // Constructed with an empty name and replaced in SetUp by the real connections.
    QDBusConnection appSide{QString()};
    QDBusConnection desktopSide{QString()};
    // messenger is declared before services, so it is built first and is ready when services is
    // constructed with it.
    Messenger messenger;
    DesktopServices services{messenger};
};

} // namespace desktop_dbus_test

using namespace desktop_dbus_test;

TEST_F(DesktopDbusTest, RevealAsksTheFileManagerToShowTheItem)
{
    FakeFileManager fileManager;
    ASSERT_TRUE(desktopSide.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                           QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(desktopSide.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    // Quotes, $( ), ';' and '&' in the name check that the path arrives as a URI that converts
    // back to the exact file, with no shell word splitting.
    const QString file = m_dir.filePath(QStringLiteral("Show; $(touch x) & \"me\".iso"));
    test::writeFile(file, "data");
    const auto answer = call(QStringLiteral("revealInFinder"), ChannelMap{{QStringLiteral("path"), file}});

    ASSERT_EQ(answer->kind(), RecordingResponder::Kind::Success) << answer->message().toStdString();
    ASSERT_EQ(fileManager.shown.size(), 1);
    ASSERT_EQ(fileManager.shown.at(0).size(), 1);
    EXPECT_EQ(QUrl(fileManager.shown.at(0).at(0)).toLocalFile(), file);
    // When the file manager answers, the xdg-open fallback must not run as well.
    EXPECT_EQ(openedLog(), QString());
}

// No FileManager1 is registered on the private bus here, so the call must fall back to opening the
// containing folder.
TEST_F(DesktopDbusTest, RevealFallsBackToTheFolderWhenNoFileManagerAnswers)
{
    const QString folder = m_dir.filePath(QStringLiteral("Season 1"));
    const QString file = folder + QStringLiteral("/episode.mkv");
    test::writeFile(file, "data");
    const auto answer = call(QStringLiteral("revealInFinder"), ChannelMap{{QStringLiteral("path"), file}});

    ASSERT_EQ(answer->kind(), RecordingResponder::Kind::Success) << answer->message().toStdString();
    // The log may appear only after the call has answered, so the test waits for it before
    // reading.
    test::waitUntil([&] { return !openedLog().isEmpty(); });
    EXPECT_EQ(QUrl(openedLog()).toLocalFile(), folder);
}

TEST_F(DesktopDbusTest, SetBadgeSendsALauncherEntryUpdate)
{
    BadgeListener listener;
    // Empty service and path match an Update signal from any sender and any object.
    ASSERT_TRUE(desktopSide.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                    QStringLiteral("Update"), &listener, SLOT(onUpdate(QDBusMessage))));
    struct Case {
        ChannelValue label;
        qint64 count;
        bool visible;
    };
    // Numeric text shows as a visible count. Empty text, words and non-text values such as the
    // number 12 all give count 0 and a hidden badge.
    const std::vector<Case> cases{
        {ChannelValue("7"), 7, true},
        {ChannelValue(""), 0, false},
        {ChannelValue("paused"), 0, false},
        {ChannelValue(12), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.debugText().toStdString());
        // The count before the call lets each case wait for its own new signal, not one left by an
        // earlier case.
        const qsizetype before = listener.updates.size();
        ASSERT_EQ(call(QStringLiteral("setBadge"), ChannelMap{{QStringLiteral("label"), c.label}})->kind(),
                  RecordingResponder::Kind::Success);
        ASSERT_TRUE(test::waitUntil([&] { return listener.updates.size() > before; }));
        const BadgeListener::Update& update = listener.updates.last();
        EXPECT_EQ(update.appUri, QStringLiteral("application://harborline.desktop"));
        EXPECT_TRUE(update.path.startsWith(QStringLiteral("/com/canonical/unity/launcherentry/")));
        EXPECT_EQ(update.properties.value(QStringLiteral("count")).toLongLong(), c.count);
        EXPECT_EQ(update.properties.value(QStringLiteral("count-visible")).toBool(), c.visible);
    }
}

#include "desktop_dbus_test.moc"
