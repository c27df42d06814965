/*
 * Tests MinimizedStart with a plain widget and a callback telling whether the tray item shows.
 * begin either hides the window or minimizes it, depending on whether it waits for another window.
 * startUpDone then settles it: hidden when the tray item shows in time, otherwise minimized. A
 * window shown in the meantime is left on screen. placeOf reduces the widget's state to one of
 * three places.
 */
#include "runner/minimized_start.h"

#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace hl;

namespace {

enum class Place { hidden, minimized, normal };

Place placeOf(const QWidget& window)
{
    if (!window.isVisible())
        return Place::hidden;
    return window.isMinimized() ? Place::minimized : Place::normal;
}

} // namespace

// The tray item arriving 200 ms later still ends hidden. When it never comes, or no tray is
// expected, the window ends minimized. qWaitFor keeps timers running until the start is settled.
TEST(MinimizedStart, TheWindowEndsInTheTrayWhenItsItemShowsElseMinimized)
{
    struct Case {
        const char* name;
        bool waitsForWindow;
        bool trayExpected;
        int trayShowsAfterMs; // never when negative
        Place before;
        Place after;
    };
    const QList<Case> cases{
        {"the tray item is there at once", false, true, 0, Place::hidden, Place::hidden},
        {"the tray item comes a little later", false, true, 200, Place::hidden, Place::hidden},
        {"the tray item never comes", false, true, -1, Place::hidden, Place::minimized},
        {"no tray on this desktop", false, false, -1, Place::hidden, Place::minimized},
        {"a torrent waits for the add dialog", true, true, 0, Place::minimized, Place::minimized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        bool trayShown = false;
        MinimizedStart start(window, [&] { return trayShown; }, 600);
        start.begin(c.waitsForWindow);
        EXPECT_EQ(placeOf(window), c.before);
        if (c.trayShowsAfterMs == 0)
            trayShown = true;
        else if (c.trayShowsAfterMs > 0)
            QTimer::singleShot(c.trayShowsAfterMs, [&] { trayShown = true; });
        start.startUpDone(c.trayExpected);
        ASSERT_TRUE(QTest::qWaitFor([&] { return start.isSettled(); }, 5000));
        EXPECT_EQ(placeOf(window), c.after);
    }
}

// A window shown between begin and startUpDone settles at once and stays normal.
TEST(MinimizedStart, AWindowBroughtBackMeanwhileStaysOnScreen)
{
    QWidget window;
    MinimizedStart start(window, [] { return true; }, 600);
    start.begin(false);
    window.show(); // another launch or the tray item brought it back
    start.startUpDone(true);
    ASSERT_TRUE(start.isSettled());
    EXPECT_EQ(placeOf(window), Place::normal);
}
