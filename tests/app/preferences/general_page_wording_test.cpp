/*
 * Checks that the General page words its options for the desktop it runs on: on macOS it names the
 * Dock icon, and elsewhere it names the launcher icon and system tray and contains no macOS terms.
 */
#include "preferences_fixture.h"

#include "app/ui/preferences/switch_row.h"

#include <QLabel>

using namespace hl;
using namespace hl::test;

namespace {

// Every text the page shows.
QStringList pageTexts(PreferencesDialog& dialog)
{
    QStringList out;
    // SwitchRow titles are read through title() in a separate loop, so both kinds of row text are
    // searched.
    for (QLabel* label : dialog.pageContent()->findChildren<QLabel*>())
        out.append(label->text());
    for (SwitchRow* row : dialog.pageContent()->findChildren<SwitchRow*>())
        out.append(row->title());
    return out;
}

TEST_F(PreferencesFixture, TheGeneralPageUsesThisDesktopsWords)
{
    PreferencesDialog& d = openDialog(0);
    const QStringList texts = pageTexts(d);
    const QString all = texts.join(QLatin1Char('\n'));
#ifdef Q_OS_MACOS
    EXPECT_TRUE(all.contains(QStringLiteral("Dock icon")));
#else
    // Case-insensitive, so "Menu Bar" or "dock" would fail the test as well.
    for (const QString& foreign : {QStringLiteral("Dock"), QStringLiteral("menu bar"), QStringLiteral("Finder")})
        EXPECT_FALSE(all.contains(foreign, Qt::CaseInsensitive)) << foreign.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Show active download count on the launcher icon")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Keep running in the system tray when the window is closed")));
#endif
}

} // namespace
