/*
 * Tests switching the theme through the settings controller after a full start-up. When the window
 * is shown, the new palette applies at once and a short-lived "themeFade" overlay covers the
 * window; a second switch during a fade does not stack a second overlay; when the window is
 * hidden, no overlay appears. TearDown shuts the app down and goes back to the light theme.
 */
#include "app/harborline_app.h"
#include "app/startup.h"
#include "app/ui/theme.h"
#include "channel/messenger.h"
#include "support/coro.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace hl {
namespace {

class ThemeSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        StartupOptions options;
        options.store.dir = dir.path();
        options.store.credentials = std::make_shared<MemoryCredentialStore>();
        options.messenger = &messenger;
        root = test::await(startUp(options));
        ASSERT_TRUE(root);
    }

    void TearDown() override
    {
        test::await(root->shutdown());
        root.reset();
        // The application palette is shared by the whole process, so it is set back to light for
        // the tests that follow.
        applyTheme(ThemeMode::light);
    }

    void setTheme(ThemeMode mode)
    {
        SettingsController& settings = root->settingsController();
        test::await(settings.update(settings.settings().copyWith([mode](AppSettings& s) { s.themeMode = mode; })));
    }

    // Looks only at direct children named "themeFade"; null means no fade is present.
    QWidget* fade() const { return root->findChild<QWidget*>(QStringLiteral("themeFade"), Qt::FindDirectChildrenOnly); }

    // Reads the application palette rather than the window's, so this reflects the theme that was
    // applied.
    static bool windowIsDark() { return isDark(QApplication::palette()); }

    QTemporaryDir dir;
    Messenger messenger;
    std::unique_ptr<HarborlineApp> root;
};

TEST_F(ThemeSwitch, AShownWindowTakesTheNewLookAtOnceUnderAShortFade)
{
    setTheme(ThemeMode::light);
    root->resize(900, 600);
    root->show();
    QApplication::processEvents();
    // Precondition: the window starts light with no overlay, so the overlay checked below belongs
    // to the dark switch.
    ASSERT_FALSE(windowIsDark());
    ASSERT_EQ(fade(), nullptr);

    setTheme(ThemeMode::dark);
    // The palette has changed as soon as update returns, before the fade ends.
    EXPECT_TRUE(windowIsDark());
    QWidget* overlay = fade();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), root->rect());
    // The overlay covers the window's full rect and lets mouse events through, so the window stays
    // usable during the fade.
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));

    // The overlay removes itself within 3 seconds.
    EXPECT_TRUE(QTest::qWaitFor([this] { return fade() == nullptr; }, 3000));

    // Switching back mid-fade leaves one fade, not a stack of them.
    setTheme(ThemeMode::light);
    setTheme(ThemeMode::dark);
    // Two switches in a row leave one overlay.
    EXPECT_EQ(root->findChildren<QWidget*>(QStringLiteral("themeFade"), Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([this] { return fade() == nullptr; }, 3000));
}

TEST_F(ThemeSwitch, AHiddenWindowChangesWithoutAFade)
{
    setTheme(ThemeMode::dark);
    EXPECT_TRUE(windowIsDark());
    EXPECT_EQ(fade(), nullptr);
}

} // namespace
} // namespace hl
