/*
 * Tests the tray item only through its QMenu actions and signals. menuEntries turns the menu into
 * text so a whole layout compares in one expectation, and entry finds an action by its label so a
 * test can trigger it. The first test checks that status lines from update appear as disabled
 * entries above a separator, with their count following the latest update. The second checks that
 * each command raises only its own signal.
 */
#include "plugin/desktop/tray_item.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace hl;

namespace {

// The menu as text: "-" for a separator, "(x)" for a disabled entry.
QStringList menuEntries(const QMenu& menu)
{
    QStringList entries;
    // Actions are read in menu order, so comparing the lists checks placement as well as labels.
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator())
            entries << QStringLiteral("-");
        else if (!action->isEnabled())
            entries << QLatin1Char('(') + action->text() + QLatin1Char(')');
        else
            entries << action->text();
    }
    return entries;
}

QAction* entry(const QMenu& menu, const QString& text)
{
    // The first action with the exact label wins; nullptr when none matches, which callers assert
    // against.
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

TEST(TrayItem, MenuShowsTheLinesThenTheCommands)
{
    TrayItem tray;
    const QStringList commands{QStringLiteral("Start All"), QStringLiteral("Pause All"), QStringLiteral("-"),
                               QStringLiteral("Show Harborline"), QStringLiteral("Quit Harborline")};
    // Before any update the menu holds only the commands; the separator among them renders as "-".
    EXPECT_EQ(menuEntries(*tray.menu()), commands);

    tray.update({QStringLiteral("↓ 0 B/s   ↑ 0 B/s"), QStringLiteral("0 active · 0 peers")},
                QStringLiteral("Harborline\n↓ 0 B/s   ↑ 0 B/s\n0 active · 0 peers"));
    EXPECT_EQ(menuEntries(*tray.menu()), QStringList({QStringLiteral("(↓ 0 B/s   ↑ 0 B/s)"),
                                                      QStringLiteral("(0 active · 0 peers)"), QStringLiteral("-")})
                                             + commands);
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Harborline\n↓ 0 B/s   ↑ 0 B/s\n0 active · 0 peers"));

    // Same number of lines: the entries are retitled in place.
    tray.update({QStringLiteral("↓ 1 kB/s   ↑ 0 B/s"), QStringLiteral("1 active · 1 peer")}, QStringLiteral("t"));
    EXPECT_EQ(menuEntries(*tray.menu()), QStringList({QStringLiteral("(↓ 1 kB/s   ↑ 0 B/s)"),
                                                      QStringLiteral("(1 active · 1 peer)"), QStringLiteral("-")})
                                             + commands);

    // Going from two lines to one removes the second status entry and leaves a single separator
    // before the commands.
    tray.update({QStringLiteral("only")}, QStringLiteral("t"));
    EXPECT_EQ(menuEntries(*tray.menu()), QStringList({QStringLiteral("(only)"), QStringLiteral("-")}) + commands);
}

TEST(TrayItem, EachCommandReportsItsChoice)
{
    TrayItem tray;
    // Status lines are set first so each lookup runs over a menu that also holds disabled entries.
    tray.update({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("t"));
    QSignalSpy startAll(&tray, &TrayItem::startAllChosen);
    QSignalSpy pauseAll(&tray, &TrayItem::pauseAllChosen);
    QSignalSpy show(&tray, &TrayItem::showChosen);
    QSignalSpy quit(&tray, &TrayItem::quitChosen);
    const std::vector<std::pair<QString, QSignalSpy*>> cases{{QStringLiteral("Start All"), &startAll},
                                                             {QStringLiteral("Pause All"), &pauseAll},
                                                             {QStringLiteral("Show Harborline"), &show},
                                                             {QStringLiteral("Quit Harborline"), &quit}};
    for (const auto& [text, spy] : cases) {
        SCOPED_TRACE(text.toStdString());
        QAction* action = entry(*tray.menu(), text);
        ASSERT_NE(action, nullptr);
        action->trigger();
        // Every spy is checked after each trigger, so a command that also raised a neighbour's
        // signal fails; clearing the current spy keeps it at zero for the later rounds.
        for (const auto& [otherText, other] : cases)
            EXPECT_EQ(other->count(), otherText == text ? 1 : 0) << otherText.toStdString();
        spy->clear();
    }
}
