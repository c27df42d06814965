#pragma once

#include "app/ui/feeds/feed_table.h"
#include "app/ui/ui_context.h"
#include "support/aggregator_fixture.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

namespace hl::test {

// Both controllers of AggregatorFixture and what the feed screens need on
// top: their context, the settling of coalesced rebuilds, and reading a
// feed table the way a user sees it.
class FeedScreenFixture : public AggregatorFixture {
protected:
    UiContext context() const { return UiContext{controller.get(), settings.get(), {}, aggregator.get()}; }

    // Lets the screens take the notifications queued so far.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The notices that are not errors, oldest first.
    QStringList plainNotices() const
    {
        QStringList out;
        for (const AppNotice& n : notices)
            if (!n.error)
                out.append(n.message);
        return out;
    }

    int errorNotices() const
    {
        int count = 0;
        for (const AppNotice& n : notices)
            count += n.error ? 1 : 0;
        return count;
    }

    static QString cell(const FeedTable& table, const QString& key, const QString& column)
    {
        const FeedItemTable& t = *table.table();
        return t.cellText(t.displayRowOfKey(key), t.columnIndex(column));
    }

    static QPoint rowCentre(const FeedTable& table, const QString& key)
    {
        return table.table()->rowRect(table.table()->displayRowOfKey(key)).center();
    }

    static void click(const FeedTable& table, const QString& key, Qt::KeyboardModifiers modifiers = {},
                      Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(table.table()->viewport(), button, modifiers, rowCentre(table, key));
    }

    // The tooltip shown when the pointer rests on the row's state icon.
    static QString stateTooltip(const FeedTable& table, const QString& key)
    {
        const FeedItemTable& t = *table.table();
        const QRect section = t.headerSectionRect(t.columnIndex(QStringLiteral("state")));
        const QPoint at(section.center().x(), rowCentre(table, key).y());
        QWidget* viewport = t.viewport();
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
        const QString text = QToolTip::text();
        QToolTip::hideText();
        return text;
    }
};

} // namespace hl::test
