/*
 * Tests whether closing MainWindow hides it to the tray, how its frame is saved and restored, and
 * its title, size and icon. User defaults come from a factory that opens an INI QSettings file in
 * the test's temporary folder. A callback decides whether a tray item is shown. Closing then
 * either hides the window and emits windowHiddenToTray, or really closes it. Some cases run the
 * application's event loop through qApp to see whether lastWindowClosed fires. AppDelegate::reopen
 * and the first-launch frame are checked as well.
 */
#include "runner/app_delegate.h"
#include "runner/main_window.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace hl;

namespace {

// A window whose user defaults live in a file of the test's own.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Top-level widgets left by earlier tests are hidden so they do not count as open windows
        // here.
        ASSERT_TRUE(dir.isValid());
        // Leftovers of other tests must not count as open windows.
        for (QWidget* widget : QApplication::topLevelWidgets())
            widget->hide();
    }

    // Returns a factory rather than settings. Each call opens a fresh QSettings on the same file,
    // so what one window writes, a later window with the same name reads. The path is captured by
    // value so the factory outlives this call.
    MainWindow::UserDefaults defaults(const QString& name = QStringLiteral("defaults.conf")) const
    {
        const QString path = dir.filePath(name);
        return [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    }

    // Writes the defaults file as the plug-in's settings file would look.
    void writeDefaults(const QString& name, const QByteArray& content) const
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The tray callback always answers the fixed trayShown given here.
    std::unique_ptr<MainWindow> window(const MainWindow::UserDefaults& userDefaults, bool trayShown) const
    {
        auto made = std::make_unique<MainWindow>(userDefaults);
        made->setTrayShown([trayShown] { return trayShown; });
        return made;
    }

    QTemporaryDir dir;
};

} // namespace

// The window hides only when a tray is shown and the stored value is not false. Any HLCloseToTray
// value other than a real true or false counts as absent, and absent means hide. close returns
// false when the window only hid and true when it really closed. The window ends invisible either
// way.
TEST_F(MainWindowTest, ClosingHidesToTheTrayOnlyWhenAllowedAndATrayIsShown)
{
    struct Case {
        const char* name;
        QByteArray file; // the defaults file; empty: none
        bool trayShown;
        bool hides;
    };
    const QList<Case> cases{
        {"absent, tray shown", {}, true, true},
        {"true, tray shown", "[General]\nHLCloseToTray=true\n", true, true},
        {"false, tray shown", "[General]\nHLCloseToTray=false\n", true, false},
        {"absent, no tray", {}, false, false},
        {"true, no tray", "[General]\nHLCloseToTray=true\n", false, false},
        {"a number counts as absent", "[General]\nHLCloseToTray=0\n", true, true},
        {"a word counts as absent", "[General]\nHLCloseToTray=no\n", true, true},
        {"a list counts as absent", "[General]\nHLCloseToTray=false, false\n", true, true},
        {"an empty value counts as absent", "[General]\nHLCloseToTray=\n", true, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own file, so values from earlier cases cannot leak into it. An empty
        // file field writes nothing, so the file does not exist.
        const QString name = QStringLiteral("case%1.conf").arg(index++);
        if (!c.file.isEmpty())
            writeDefaults(name, c.file);
        auto w = window(defaults(name), c.trayShown);
        QSignalSpy hidden(w.get(), &MainWindow::windowHiddenToTray);
        w->show();
        EXPECT_EQ(w->hidesOnClose(), c.hides);
        const bool closed = w->close();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(closed, !c.hides);
        EXPECT_EQ(hidden.count(), c.hides ? 1 : 0);
    }
}

// storedCloseToTray accepts a stored bool or the lower-case strings "true" and "false". Numbers,
// other letter cases and byte arrays give nullopt, as does a key that was never stored. For
// example, "FALSE" gives nullopt.
TEST_F(MainWindowTest, StoredBooleansOfEitherFormAreRead)
{
    QSettings settings(dir.filePath(QStringLiteral("typed.conf")), QSettings::IniFormat);
    EXPECT_EQ(MainWindow::storedCloseToTray(settings), std::nullopt);
    const QList<std::pair<QVariant, std::optional<bool>>> cases{
        {QVariant(true), true},
        {QVariant(false), false},
        {QVariant(QStringLiteral("false")), false},
        {QVariant(0), std::nullopt},
        {QVariant(1.0), std::nullopt},
        {QVariant(QStringLiteral("FALSE")), std::nullopt},
        {QVariant(QByteArray("false")), std::nullopt},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored.toString().toStdString());
        settings.setValue(QString::fromLatin1(MainWindow::kCloseToTrayKey), stored);
        EXPECT_EQ(MainWindow::storedCloseToTray(settings), expected);
    }
}

TEST_F(MainWindowTest, HidingToTheTrayKeepsTheApplicationRunning)
{
    auto w = window(defaults(), true);
    w->show();
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // The close runs inside the event loop. The exit code 7 proves the loop ended through this
    // call and not because the last window closed.
    QTimer::singleShot(0, [&] {
        w->close();
        QCoreApplication::exit(7);
    });
    EXPECT_EQ(QApplication::exec(), 7);
    EXPECT_EQ(lastClosed.count(), 0);
    EXPECT_FALSE(w->isVisible());
}

// With the choice stored as false, closing must end the event loop by itself: exec returns 0 and
// lastWindowClosed fires once. If it does not, the guard ends the loop after 30 seconds with 99.
TEST_F(MainWindowTest, ClosingWithTheChoiceOffQuitsTheApplication)
{
    writeDefaults(QStringLiteral("off.conf"), "[General]\nHLCloseToTray=false\n");
    auto w = window(defaults(QStringLiteral("off.conf")), true);
    w->show();
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QTimer::singleShot(0, [&] { w->close(); });
    // Only a safety net: the close above ends the loop long before.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(30000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(lastClosed.count(), 1);
}

// reopen must bring a window hidden by close back on screen, and calling it again on a visible
// window must leave the window shown.
TEST_F(MainWindowTest, ReopenShowsAndRaisesAHiddenWindow)
{
    auto w = window(defaults(), true);
    AppDelegate delegate(*w);
    w->show();
    w->close();
    ASSERT_FALSE(w->isVisible());
    delegate.reopen();
    EXPECT_TRUE(w->isVisible());
    // Again while visible: nothing special, it stays shown.
    delegate.reopen();
    EXPECT_TRUE(w->isVisible());
}

// The frame is saved when the window closes and applied by the next window built on the same
// defaults file. saveFrame stores it without a close.
TEST_F(MainWindowTest, TheFrameIsRestoredOnTheNextLaunch)
{
    const QRect left(120, 90, 1000, 640);
    {
        auto first = window(defaults(), false);
        first->show();
        first->setGeometry(left);
        first->close();
    }
    auto second = window(defaults(), false);
    EXPECT_EQ(second->geometry(), left);

    // Moved again and quit from the tray, without a close.
    const QRect moved(200, 150, 1100, 700);
    second->show();
    second->setGeometry(moved);
    second->saveFrame();
    EXPECT_EQ(window(defaults(), false)->geometry(), moved);
}

// Plain text, and a byte array that is not a readable saved frame, must both give the geometry of
// a window built on a fresh file.
TEST_F(MainWindowTest, AnUnreadableFrameFallsBackToTheFirstLaunchFrame)
{
    const QRect firstLaunch = window(defaults(QStringLiteral("fresh.conf")), false)->geometry();
    for (const QByteArray& content : {QByteArray("[HarborlineMainWindow]\ngeometry=nonsense\n"),
                                      QByteArray("[HarborlineMainWindow]\ngeometry=@ByteArray(\\x1\\x2\\x3)\n")}) {
        SCOPED_TRACE(content.toStdString());
        writeDefaults(QStringLiteral("bad.conf"), content);
        EXPECT_EQ(window(defaults(QStringLiteral("bad.conf")), false)->geometry(), firstLaunch);
    }
}

// The icon must give a non-null pixmap at 32 × 32, not just exist.
TEST_F(MainWindowTest, TitleMinimumSizeAndIcon)
{
    auto w = window(defaults(), false);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Harborline"));
    EXPECT_EQ(w->minimumSize(), QSize(960, 560));
    EXPECT_FALSE(MainWindow::appIcon().isNull());
    EXPECT_FALSE(w->windowIcon().pixmap(32, 32).isNull());
}

// The frame is 90% of the visible area, capped at 1320 × 820 and centred in it. For 1920 × 1080,
// 90% is 1728 × 972, which is capped to 1320 × 820 and placed at ((1920 − 1320)/2, (1080 − 820)/2)
// = (300, 130). For 1280 × 800 no cap applies: 1152 × 720 at (64, 40). The last case shows that
// the area's origin is added: 1920 + 300 = 2220 and 30 + 115 = 145.
TEST(MainWindowFrame, FirstLaunchFrameIsNinetyPercentAtMost1320By820Centred)
{
    struct Case {
        QRect visible;
        QRect expected;
    };
    const QList<Case> cases{
        {QRect(0, 0, 1920, 1080), QRect(300, 130, 1320, 820)},
        {QRect(0, 0, 1280, 800), QRect(64, 40, 1152, 720)},
        {QRect(0, 0, 1440, 900), QRect(72, 45, 1296, 810)},
        {QRect(1920, 30, 1920, 1050), QRect(2220, 145, 1320, 820)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainWindow::initialFrame(c.visible), c.expected);
}
