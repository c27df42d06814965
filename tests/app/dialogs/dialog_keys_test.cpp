/*
 * Drives every dialog from the catalog through the keyboard and checks how it reacts, using the
 * catalog's makers, the fixture's show and result helpers, and a QPointer so a dialog that deletes
 * itself is seen as gone. The first test builds a list of cases (dialog, key, expected outcome),
 * shows each dialog, sends the key to the focused widget and checks whether the dialog accepted,
 * rejected or took a line break. Its closing counts on the engine and previews are totals over all
 * those cases. The second test checks that the focused field is the top-left one and that Tab
 * visits every reachable widget once, in reading order, before coming back round.
 */
#include "dialog_catalog.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPlainTextEdit>

using namespace hl;
using namespace hl::test;

namespace {

// A newline outcome means Return went into a multi-line field, which gains a line while the dialog
// stays open.
enum class Outcome { accepted, rejected, newline };

class DialogKeys : public DialogCatalog {};

TEST_F(DialogKeys, ReturnAcceptsEscapeCancelsAndMultiLineFieldsTakeReturn)
{
    struct Case {
        QString name;
        Maker make;
        Qt::Key key;
        Outcome expected;
    };
    // Each catalogued dialog gets three cases: Return and Enter accept, Escape rejects. The add
    // URL dialog and the multi-line prompt are added again with Return expected to insert a line,
    // because their focused field is multi-line.
    QList<Case> cases;
    for (const auto& [name, make] : dialogs()) {
        cases.append({name, make, Qt::Key_Return, Outcome::accepted});
        cases.append({name, make, Qt::Key_Enter, Outcome::accepted});
        cases.append({name, make, Qt::Key_Escape, Outcome::rejected});
    }
    cases.append({QStringLiteral("add URL, in its address field"), addUrlAsOpened(), Qt::Key_Return, Outcome::newline});
    cases.append({QStringLiteral("add URL, in its address field"), addUrlAsOpened(), Qt::Key_Escape, Outcome::rejected});
    cases.append({QStringLiteral("multi-line prompt"), multiLinePrompt(), Qt::Key_Return, Outcome::newline});
    cases.append({QStringLiteral("multi-line prompt"), multiLinePrompt(), Qt::Key_Escape, Outcome::rejected});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " key " + std::to_string(c.key));
        Made made = c.make(*this);
        QPointer<QDialog> dialog(made.dialog);
        show(dialog, made.ready);
        // A maker may name a widget to focus; otherwise the focus is whatever the dialog chose on
        // showing.
        if (made.focus)
            made.focus()->setFocus(Qt::TabFocusReason);
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        // The key is sent to the focus widget, so it must sit inside the dialog for the case to
        // test that dialog at all.
        ASSERT_TRUE(dialog->isAncestorOf(target)) << "the focus is in the dialog";
        // Only a plain-text edit has a line count to compare; for any other focus widget the
        // earlier text stays empty and is never read.
        const QString before = qobject_cast<QPlainTextEdit*>(target) ? static_cast<QPlainTextEdit*>(target)->toPlainText()
                                                                     : QString();
        QTest::keyClick(target, c.key);

        if (c.expected == Outcome::newline) {
            QApplication::processEvents();
            ASSERT_TRUE(dialog && dialog->isVisible()) << "Return in a multi-line field keeps the dialog open";
            auto* edit = qobject_cast<QPlainTextEdit*>(target);
            ASSERT_NE(edit, nullptr);
            // Counting line breaks, rather than comparing the whole text, holds wherever the
            // cursor stood: one Return adds exactly one '\n'.
            EXPECT_EQ(edit->toPlainText().count(QLatin1Char('\n')), before.count(QLatin1Char('\n')) + 1);
            dialog->reject();
            EXPECT_EQ(result(), QDialog::Rejected);
        } else {
            // A dialog that deletes itself on closing leaves the QPointer null, so null and hidden
            // both count as closed.
            ASSERT_TRUE(eventually([&] { return !dialog || dialog->isHidden(); })) << "the key closes the dialog";
            EXPECT_EQ(result(), c.expected == Outcome::accepted ? QDialog::Accepted : QDialog::Rejected);
        }
        // Lets events left over from the closing run before the next case builds its dialog.
        QApplication::processEvents();
    }
    // Accepting went through each dialog's own path: the adds and the creation reached the engine.
    EXPECT_EQ(previews.inspected.size(), 3);
    EXPECT_EQ(engine.countOf("addTorrentFile"), 2);
    EXPECT_EQ(engine.countOf("addMagnet"), 2);
    EXPECT_EQ(engine.countOf("createTorrent"), 2);
}

TEST_F(DialogKeys, TheFirstFieldHasTheFocusAndTabFollowsTheVisualOrder)
{
    QList<QPair<QString, Maker>> all = dialogs();
    all.append({QStringLiteral("add URL"), addUrlAsOpened()});
    all.append({QStringLiteral("multi-line prompt"), multiLinePrompt()});
    for (const auto& [name, make] : all) {
        SCOPED_TRACE(name.toStdString());
        Made made = make(*this);
        QPointer<QDialog> dialog(made.dialog);
        show(dialog, made.ready);

        // Every widget Tab can reach, placed as shown once the layout has
        // settled (a dialog may still grow to its content just after showing).
        const auto placesNow = [&dialog] {
            QHash<QWidget*, QRect> out;
            for (QWidget* w : dialog->findChildren<QWidget*>()) {
                // A widget with a focus proxy hands its focus on to that proxy, so only the proxy
                // is counted as a Tab stop.
                if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                    out.insert(w, QRect(w->mapTo(dialog, QPoint(0, 0)), w->size()));
            }
            return out;
        };
        QHash<QWidget*, QRect> places = placesNow();
        // At most 40 polls 25 ms apart, about one second, stopping as soon as two polls in a row
        // give the same places.
        for (int tries = 0; tries < 40; ++tries) {
            QTest::qWait(25);
            QHash<QWidget*, QRect> again = placesNow();
            if (again == places)
                break;
            places = std::move(again);
        }
        QWidget* first = QApplication::focusWidget();
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(places.contains(first));
        // The first field passes only if no other stop lies wholly above it or to its left on an
        // overlapping row. Example: with first at top 10, bottom 30, a widget with bottom 8 is
        // above and fails the check.
        for (auto it = places.cbegin(); it != places.cend(); ++it) {
            const QRect other = it.value();
            const QRect mine = places.value(first);
            const bool above = other.bottom() < mine.top();
            const bool leftInRow = other.top() <= mine.bottom() && other.bottom() >= mine.top() && other.right() < mine.left();
            EXPECT_FALSE(above || leftInRow) << "the first field is first: " << it.key()->metaObject()->className();
        }

        QList<QWidget*> visited{first};
        // The bound of places.size() + 2 stops the loop if Tab cycles without ever returning to
        // the first field.
        for (int i = 0; i < places.size() + 2; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (now == first)
                break;
            ASSERT_TRUE(places.contains(now)) << "Tab stays in the dialog";
            visited.append(now);
        }
        EXPECT_EQ(QApplication::focusWidget(), first) << "Tab comes round to the first field";
        // With every visited widget in places and the cycle closed, equal sizes means each stop
        // was reached once.
        EXPECT_EQ(visited.size(), places.size()) << "Tab reaches every field and button once";
        // Content of a scroll area may lie beyond its visible part: against
        // a widget outside that area, it stands where the area stands.
        const auto placeAgainst = [&](QWidget* w, QWidget* other) {
            QWidget* area = nullptr;
            for (QWidget* p = w->parentWidget(); p && p != dialog; p = p->parentWidget())
                if (qobject_cast<QAbstractScrollArea*>(p) && !p->isAncestorOf(other))
                    area = p;
            return area ? QRect(area->mapTo(dialog, QPoint(0, 0)), area->size()) : places.value(w);
        };
        for (qsizetype i = 1; i < visited.size(); ++i) {
            const QRect a = placeAgainst(visited[i - 1], visited[i]);
            const QRect b = placeAgainst(visited[i], visited[i - 1]);
            // Vertical spans that overlap make one row, and then the next stop must lie further
            // right; otherwise it must lie lower. Example: a at top 0, bottom 20 and b at top 5
            // share a row, so b.left() must exceed a.left().
            const bool sameRow = b.top() <= a.bottom() && b.bottom() >= a.top();
            const bool after = sameRow ? b.left() > a.left() : b.top() > a.top();
            EXPECT_TRUE(after) << "step " << i << ": " << visited[i]->metaObject()->className() << " "
                               << visited[i]->objectName().toStdString() << " follows "
                               << visited[i - 1]->metaObject()->className() << " "
                               << visited[i - 1]->objectName().toStdString();
        }
        // Closes this dialog and collects its result before the next one is made.
        dialog->reject();
        result();
        QApplication::processEvents();
    }
}

} // namespace
