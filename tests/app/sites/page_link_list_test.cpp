/*
 * Tests PageLinkList on its own on top of the controller fixture. Five magnet links are set on the
 * list, and the tests check the header count and its wording, the empty-state texts, the filter
 * and the add-all button. They also check that rows whose torrent is already in the controller's
 * list cannot be downloaded, and that they can be downloaded again once it is gone.
 */
#include "support/controller_fixture.h"

#include "app/ui/dialogs/elided_label.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/sites/page_link_list.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace hl;
using namespace hl::test;

namespace {

class PageLinkListTest : public ControllerFixture {
protected:
    static PageTorrentLink magnet(int n, const QString& name)
    {
        PageTorrentLink link;
        // Repeats the number's digits and cuts the result to 40 characters, so n=2 gives forty
        // '2's; each n gets its own hash.
        link.magnet = QStringLiteral("magnet:?xt=urn:btih:%1&dn=%2").arg(QString::number(n).repeated(40).left(40), name);
        return link;
    }

    static QList<PageTorrentLink> fiveLinks()
    {
        QList<PageTorrentLink> links;
        // "Alphabet" begins with "Alpha", so a filter on alpha matches two entries.
        for (const auto& [n, name] : std::initializer_list<std::pair<int, const char*>>{
                 {1, "Alpha"}, {2, "Beta"}, {3, "Gamma"}, {4, "Delta"}, {5, "Alphabet"}})
            links.append(magnet(n, QString::fromLatin1(name)));
        return links;
    }
};

TEST_F(PageLinkListTest, FilterEmptyTextsAndAddAll)
{
    started();
    PageLinkList list(controller.get());
    list.show();
    EXPECT_EQ(list.headerLabel()->text(), QStringLiteral("0 torrents on this page"));
    EXPECT_EQ(list.emptyLabel()->text(), PageLinkList::noLinksText());
    EXPECT_TRUE(list.emptyLabel()->isVisible());
    EXPECT_TRUE(list.addAllButton()->isHidden());

    list.setLinks(fiveLinks());
    EXPECT_EQ(list.headerLabel()->text(), QStringLiteral("5 torrents on this page"));
    EXPECT_FALSE(list.emptyLabel()->isVisible());
    EXPECT_TRUE(list.addAllButton()->isVisible());
    EXPECT_EQ(list.addAllButton()->text(), QStringLiteral("Add all 5"));

    // Surrounding spaces and upper case are typed on purpose; the two expected matches, Alpha and
    // Alphabet, show that the filter trims the text and ignores case.
    QTest::keyClicks(list.filterField(), QStringLiteral("  ALPHA "));
    EXPECT_EQ(list.shownLinks().size(), 2);
    // With two rows shown the add-all button is expected to hide, as it does whenever three or
    // fewer are shown.
    EXPECT_TRUE(list.addAllButton()->isHidden()) << "three or fewer shown";

    list.filterField()->setText(QStringLiteral("zeta"));
    EXPECT_TRUE(list.shownLinks().isEmpty());
    EXPECT_EQ(list.emptyLabel()->text(), PageLinkList::noMatchText());
    EXPECT_TRUE(list.emptyLabel()->isVisible());

    // Clearing the filter brings all five back, so add-all emits the full list.
    list.filterField()->clear();
    QSignalSpy addAll(&list, &PageLinkList::addAllRequested);
    list.addAllButton()->click();
    ASSERT_EQ(addAll.size(), 1);
    EXPECT_EQ(addAll.at(0).at(0).value<QList<PageTorrentLink>>().size(), 5);

    // A single link checks the singular wording in the header.
    list.setLinks({magnet(1, QStringLiteral("Alpha"))});
    EXPECT_EQ(list.headerLabel()->text(), QStringLiteral("1 torrent on this page"));
}

TEST_F(PageLinkListTest, EntriesAlreadyInTheListCannotBeDownloadedAgain)
{
    // The same hash that magnet(2, ...) builds, so the Beta row matches a torrent already in the
    // engine's list.
    const QString hash = QString::number(2).repeated(40);
    engine.list = {ScriptedEngine::torrent(hash, QStringLiteral("Beta"))};
    started();
    PageLinkList list(controller.get());
    list.show();
    list.setLinks(fiveLinks());
    ASSERT_EQ(list.rows().size(), 5);
    PageLinkRow* inList = list.rows().at(1);
    PageLinkRow* other = list.rows().at(0);
    EXPECT_TRUE(inList->isInList());
    EXPECT_FALSE(inList->downloadButton()->isEnabled());
    EXPECT_EQ(inList->downloadButton()->toolTip(), QStringLiteral("Already in your list"));
    EXPECT_FALSE(other->isInList());
    EXPECT_EQ(other->downloadButton()->text(), QStringLiteral("Download"));

    QSignalSpy downloads(&list, &PageLinkList::downloadRequested);
    // The click on the in-list row must emit nothing and the click on the other row its magnet, so
    // the spy holds exactly one signal.
    QTest::mouseClick(inList, Qt::LeftButton);
    QTest::mouseClick(other, Qt::LeftButton);
    ASSERT_EQ(downloads.size(), 1);
    EXPECT_EQ(downloads.at(0).at(0).toString(), *other->link().magnet);

    other->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), *other->link().magnet);

    // Removed from the torrent list: the entry can be downloaded again.
    engine.list.clear();
    // later() lets the controller pick up the emptied engine list; the row is then expected to be
    // enabled again.
    later();
    EXPECT_FALSE(inList->isInList());
    EXPECT_TRUE(inList->downloadButton()->isEnabled());
}

} // namespace
