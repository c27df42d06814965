/*
 * Tests the Open URL and site dialogs: where focus starts and how Tab moves, what Return and
 * Escape do, how a new site is saved, and how a blank address or an edit is handled. The fixture's
 * show starts a dialog through runDialog as a coroutine task and keeps that task, and result later
 * awaits it. So each show must be followed by exactly one result once the dialog has been closed.
 * dialogs() gives one maker for each of the three dialog variants, so the first two tests repeat
 * their checks on every variant.
 */
#include "sites_fixture.h"

#include "app/ui/dialogs/dialog_runner.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/sites/site_dialogs.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>

using namespace hl;
using namespace hl::test;

namespace {

// Keeps the running dialog's task between show and result, so one test can drive the open dialog
// in between.
class SiteDialogsTest : public SitesFixture {
protected:
    // Runs the dialog as the app does and waits until it is the active window.
    void show(QDialog* dialog)
    {
        // The task lives on the heap because result moves it out later; a dialog must be shown
        // before result is called.
        running = std::make_unique<QCoro::Task<int>>(runDialog(dialog));
        dialog->activateWindow();
        QApplication::setActiveWindow(dialog);
        // ASSERT_TRUE in a void helper only returns from show, so the calling test goes on after a
        // failure here.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        QCoreApplication::processEvents();
    }
    int result() { return test::await(std::move(*running)); }

    // Null until the first show; every later show replaces the previous task.
    std::unique_ptr<QCoro::Task<int>> running;
};

using Maker = std::function<FormDialog*(QWidget* parent)>;

// Each entry pairs a trace label with a maker that builds a new dialog under the given parent. The
// edit maker captures the preset site by value, so every call opens the same values.
QList<QPair<QString, Maker>> dialogs()
{
    // Preset values for the edit variant. They are only shown here and never added to the
    // controller.
    TorrentSite existing;
    existing.id = QStringLiteral("c_edit");
    existing.name = QStringLiteral("Shelf");
    existing.url = QStringLiteral("https://shelf.example.org");
    existing.category = SiteCategory::movies;
    return {
        {QStringLiteral("open URL"), [](QWidget* p) { return new OpenUrlDialog(p); }},
        {QStringLiteral("add site"), [](QWidget* p) { return new SiteDialog(std::nullopt, p); }},
        {QStringLiteral("edit site"), [existing](QWidget* p) { return new SiteDialog(existing, p); }},
    };
}

// Found by object name, so the tests depend on the dialogs naming their widgets; null when no
// child has that name.
QLineEdit* urlFieldOf(QDialog* dialog)
{
    return dialog->findChild<QLineEdit*>(QStringLiteral("urlField"));
}

TEST_F(SiteDialogsTest, TheAddressFieldHasTheFocusAndTabFollowsTheRows)
{
    for (const auto& [name, make] : dialogs()) {
        SCOPED_TRACE(name.toStdString());
        FormDialog* dialog = make(screen.get());
        show(dialog);
        QLineEdit* url = urlFieldOf(dialog);
        ASSERT_NE(url, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), url);
        EXPECT_EQ(url->placeholderText(), QStringLiteral("https://example.org/torrents"));

        // The walk starts at the address field because that is where focus begins.
        QList<QWidget*> visited{url};
        // Eight presses bound the walk, so a Tab chain that never returns cannot loop forever; the
        // longest chain expected has five widgets.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Stopping when focus comes back means visited holds each widget of the chain once.
            if (QApplication::focusWidget() == url)
                break;
            visited.append(QApplication::focusWidget());
        }
        EXPECT_EQ(QApplication::focusWidget(), url) << "Tab comes round to the address";
        // The add and edit variants are both SiteDialog; Open URL is not, and it has a shorter
        // chain.
        const bool isSiteDialog = qobject_cast<SiteDialog*>(dialog) != nullptr;
        QStringList names;
        for (const QWidget* w : visited)
            names.append(w->objectName());
        const QStringList expected = isSiteDialog
                                         ? QStringList{"urlField", "nameField", "categoryBox", "cancelButton", "saveButton"}
                                         : QStringList{"urlField", "cancelButton", "openButton"};
        EXPECT_EQ(names, expected);
        // Each widget must come after the previous one in reading order.
        for (qsizetype i = 1; i < visited.size(); ++i) {
            const QRect a(visited[i - 1]->mapTo(dialog, QPoint()), visited[i - 1]->size());
            const QRect b(visited[i]->mapTo(dialog, QPoint()), visited[i]->size());
            // Two widgets share a row when their vertical ranges overlap. For example, a spans 10
            // to 30 and b spans 20 to 40, so b must lie to the right of a. Otherwise b must lie
            // lower.
            const bool sameRow = b.top() <= a.bottom() && b.bottom() >= a.top();
            EXPECT_TRUE(sameRow ? b.left() > a.left() : b.top() > a.top()) << names[i].toStdString();
        }
        // The dialog is closed before awaiting, so result returns and the next variant starts
        // clean.
        dialog->reject();
        result();
    }
}

TEST_F(SiteDialogsTest, ReturnPressesThePrimaryButtonAndEscapeCancels)
{
    // Three keys times three dialogs gives nine runs, each with a new dialog.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        for (const auto& [name, make] : dialogs()) {
            SCOPED_TRACE(name.toStdString() + " key " + std::to_string(key));
            FormDialog* dialog = make(screen.get());
            show(dialog);
            QLineEdit* url = urlFieldOf(dialog);
            // The address is filled so that accepting has something to act on.
            url->setText(QStringLiteral("films.example.org"));
            // From a later field too: Return means the same wherever the focus is.
            QWidget* from = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
            // Open URL has no name field, so findChild returns null and the key goes to the
            // address field.
            QTest::keyClick(from ? from : url, key);
            // Both Return and the keypad Enter accept; only Escape rejects.
            EXPECT_EQ(result(), key == Qt::Key_Escape ? QDialog::Rejected : QDialog::Accepted);
        }
    }
}

TEST_F(SiteDialogsTest, ANewSiteIsSavedWithItsCategoryNameAndNormalisedAddress)
{
    // The app's own entry point: its task yields the saved site, or nullopt when nothing is saved.
    auto task = showSiteDialog(context(), sites.get());
    // Waits up to five seconds for the dialog to become visible; null if it never does.
    SiteDialog* dialog = shownDialog<SiteDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add torrent site"));
    EXPECT_TRUE(dialog->urlField()->text().isEmpty());
    EXPECT_TRUE(dialog->nameField()->text().isEmpty());
    QStringList labels;
    for (int i = 0; i < dialog->categoryBox()->count(); ++i)
        labels.append(dialog->categoryBox()->itemText(i));
    // The order of the categories here is the index order used by setCurrentIndex below.
    EXPECT_EQ(labels, (QStringList{"Generic", "Games & Software", "Movies", "Anime & Animation", "My sites"}));
    // A new site defaults to the last entry, "My sites".
    EXPECT_EQ(dialog->categoryBox()->currentText(), QStringLiteral("My sites"));

    QTest::keyClicks(dialog->urlField(), QStringLiteral("  games.example.org/free "));
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Free games"));
    // Index 1 is "Games & Software" in the list checked above.
    dialog->categoryBox()->setCurrentIndex(1);
    EXPECT_EQ(dialog->category(), SiteCategory::gamesSoftware);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);

    const std::optional<TorrentSite> saved = test::await(std::move(task));
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(sites->customSites().size(), 1);
    EXPECT_EQ(sites->customSites().first(), *saved);
    EXPECT_EQ(saved->url, QStringLiteral("https://games.example.org/free"));
    EXPECT_EQ(saved->name, QStringLiteral("Free games"));
    EXPECT_EQ(saved->category, SiteCategory::gamesSoftware);
    // Saved sites get ids that begin with c_.
    EXPECT_TRUE(saved->id.startsWith(QStringLiteral("c_")));
    // The file appears after the save, so the test polls for up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([this] { return QFile::exists(dir.filePath(QStringLiteral("sites.json"))); }, 5000));
}

TEST_F(SiteDialogsTest, SavingWithoutAnAddressSavesNothing)
{
    // An empty address and one of spaces only must behave alike.
    for (const QString& typed : {QString(), QStringLiteral("   ")}) {
        auto task = showSiteDialog(context(), sites.get());
        SiteDialog* dialog = shownDialog<SiteDialog>();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->urlField(), typed);
        QTest::keyClicks(dialog->nameField(), QStringLiteral("Nameless"));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // The dialog closes and yields nullopt even though a name was typed.
        EXPECT_EQ(test::await(std::move(task)), std::nullopt);
        EXPECT_FALSE(dialog->isVisible());
    }
    EXPECT_TRUE(sites->customSites().isEmpty());
    // No sites.json is written when nothing was saved.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("sites.json"))));
}

TEST_F(SiteDialogsTest, EditingKeepsTheIdAndPlaceOfTheSite)
{
    const TorrentSite first = addSite(SiteCategory::custom, QStringLiteral("First"), QStringLiteral("one.example.org"));
    const TorrentSite second = addSite(SiteCategory::generic, QStringLiteral("Second"), QStringLiteral("two.example.org"));
    auto task = showSiteDialog(context(), sites.get(), first);
    SiteDialog* dialog = shownDialog<SiteDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit site"));
    EXPECT_EQ(dialog->urlField()->text(), QStringLiteral("https://one.example.org"));
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("First"));
    EXPECT_EQ(dialog->categoryBox()->currentText(), QStringLiteral("My sites"));
    dialog->urlField()->setText(QStringLiteral("uno.example.org"));
    // With the name cleared, the saved name falls back to the host of the new address.
    dialog->nameField()->clear();
    // Return pressed in the name field saves, the same as clicking Save.
    QTest::keyClick(dialog->nameField(), Qt::Key_Return);

    const std::optional<TorrentSite> saved = test::await(std::move(task));
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(sites->customSites().size(), 2);
    // The edited site keeps its id and stays first.
    EXPECT_EQ(sites->customSites().first().id, first.id);
    EXPECT_EQ(sites->customSites().first().name, QStringLiteral("uno.example.org"));
    EXPECT_EQ(sites->customSites().first().url, QStringLiteral("https://uno.example.org"));
    // The other site stays last and unchanged, so editing does not reorder the list.
    EXPECT_EQ(sites->customSites().last(), second);
}

} // namespace
