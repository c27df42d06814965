/*
 * Tests the torrent sites page: its bar, the category chips and their counts, and filtering. It
 * also covers the empty-category text, what each card shows and how cards are laid out, preview
 * pictures, the options of user sites, opening a site, Open URL temporary sites and Add site.
 * makeView builds a SitesView as a child of the fixture's screen and holds it through a QPointer,
 * so the pointer becomes null once the view is deleted. The category filter is read back through a
 * static accessor and survives a new view, so TearDown resets it to keep one test's choice out of
 * the next.
 */
#include "sites_fixture.h"

#include "app/ui/details/details_elided_text.h"
#include "app/ui/dialogs/elided_label.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/widgets/filter_chip.h"
#include "app/ui/sites/site_card.h"
#include "app/ui/sites/site_dialogs.h"
#include "app/ui/sites/site_network_badge.h"
#include "app/ui/sites/sites_view.h"
#include "app/ui/theme.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace hl;
using namespace hl::test;

namespace {

// Used as typed input that must reach the browser unchanged.
const QString kMagnet = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Sintel");

class SitesViewTest : public SitesFixture {
protected:
    // The view is owned by the screen widget, not by the fixture. processEvents lets the first
    // layout run before the tests read geometry.
    SitesView& makeView()
    {
        view = new SitesView(context(), *sites, nullptr, screen.get());
        view->resize(screen->size());
        view->show();
        QCoreApplication::processEvents();
        return *view;
    }

    // The filter lasts for the run: every test leaves all sites shown.
    void TearDown() override
    {
        // The view is still alive here, because the base TearDown deletes the screen only
        // afterwards.
        if (view)
            view->setCategoryFilter(std::nullopt);
        SitesFixture::TearDown();
    }

    // Texts in the view's chip order, the first chip being All.
    QStringList chipTexts() const
    {
        QStringList out;
        for (const FilterChip* chip : view->chips())
            out.append(chip->text());
        return out;
    }

    // Ids in the order the cards are shown.
    QStringList cardIds() const
    {
        QStringList out;
        for (const SiteCard* card : view->cards())
            out.append(card->site().id);
        return out;
    }

    // Null when no card shows that id, for example once a site is removed.
    SiteCard* card(const QString& id) const
    {
        for (SiteCard* c : view->cards())
            if (c->site().id == id)
                return c;
        return nullptr;
    }

    static QStringList ids(const QList<TorrentSite>& list)
    {
        QStringList out;
        for (const TorrentSite& s : list)
            out.append(s.id);
        return out;
    }

    // Hidden entries are included, so any file the page writes would change the listing.
    QStringList filesInDataFolder() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Opens the Open URL dialog from the bar, types the text and presses Return.
    void openUrlTyping(const QString& text)
    {
        QTest::mouseClick(view->openUrlButton(), Qt::LeftButton);
        OpenUrlDialog* dialog = shownDialog<OpenUrlDialog>();
        ASSERT_NE(dialog, nullptr);
        // Typing starts only after the dialog has given the field focus.
        ASSERT_TRUE(QTest::qWaitFor([dialog] { return dialog->urlField()->hasFocus(); }, 5000));
        QTest::keyClicks(dialog->urlField(), text);
        QTest::keyClick(dialog->urlField(), Qt::Key_Return);
        // The dialog must close on Return even for a blank address.
        ASSERT_TRUE(QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 5000));
        QCoreApplication::processEvents();
    }

    QPointer<SitesView> view;
};

TEST_F(SitesViewTest, TheBarNamesThePageAndOffersItsCommands)
{
    makeView();
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("Torrent sites"));
    EXPECT_EQ(view->hintText()->text(),
              QStringLiteral("Open a site to browse it here; torrent and magnet links on the page are listed on the right."));
    EXPECT_EQ(view->openUrlButton()->text(), QStringLiteral("Open URL"));
    EXPECT_EQ(view->addSiteButton()->text(), QStringLiteral("Add site"));
    // The title's parent is the bar, which has a fixed height.
    EXPECT_EQ(view->titleLabel()->parentWidget()->height(), SitesView::kBarHeight);
    // Without a site network there is nothing to tell about the route.
    EXPECT_FALSE(view->networkBadge()->isVisible());
}

TEST_F(SitesViewTest, ChipsCountAllSitesAndEachCategory)
{
    makeView();
    // With no user sites, All counts only the built-in sites: 5 + 5 + 5 + 4 = 19.
    EXPECT_EQ(chipTexts(), (QStringList{"All (19)", "Generic (5)", "Games & Software (5)", "Movies (5)",
                                        "Anime & Animation (4)", "My sites (0)"}));
    EXPECT_TRUE(view->chipFor(std::nullopt)->isChecked());
    EXPECT_FALSE(view->chipFor(std::nullopt)->lineIcon().has_value());
    EXPECT_EQ(view->chipFor(SiteCategory::movies)->lineIcon(), Icon::film);
    EXPECT_EQ(view->chipFor(SiteCategory::custom)->lineIcon(), Icon::bookmark);

    // The chips update without a new view. The user's movie site raises Movies, My sites and All,
    // but All goes up by one only: My sites counts the user's own sites whatever their category.
    addSite(SiteCategory::movies, QStringLiteral("Film archive"), QStringLiteral("films.example.org"));
    EXPECT_EQ(chipTexts(), (QStringList{"All (20)", "Generic (5)", "Games & Software (5)", "Movies (6)",
                                        "Anime & Animation (4)", "My sites (1)"}));
    EXPECT_EQ(view->cards().size(), 20);
}

TEST_F(SitesViewTest, AChipFiltersTheCardsAndTheChoiceOutlivesTheView)
{
    addSite(SiteCategory::movies, QStringLiteral("Film archive"), QStringLiteral("films.example.org"));
    makeView();
    EXPECT_EQ(cardIds(), ids(sites->all()));

    // All first, then every category.
    QList<std::optional<SiteCategory>> filters{std::nullopt};
    for (const SiteCategory c : site_category::all())
        filters.append(c);
    for (const std::optional<SiteCategory>& filter : filters) {
        SCOPED_TRACE(filter ? site_category::name(*filter).toStdString() : "all");
        QTest::mouseClick(view->chipFor(filter), Qt::LeftButton);
        // The shown cards match the controller's own filtering, order included.
        EXPECT_EQ(cardIds(), ids(sites->inCategory(filter)));
        EXPECT_EQ(SitesView::categoryFilter(), filter);
        // Exactly one chip is checked: the one clicked.
        for (const std::optional<SiteCategory>& other : filters)
            EXPECT_EQ(view->chipFor(other)->isChecked(), other == filter);
    }
    // The user's film site follows the five built-in films.
    QTest::mouseClick(view->chipFor(SiteCategory::movies), Qt::LeftButton);
    // Five built-in movie sites plus the user's one.
    ASSERT_EQ(view->cards().size(), 6);
    EXPECT_EQ(view->cards().last()->site().name, QStringLiteral("Film archive"));

    // Deleting the view nulls the QPointer; the new view restores the Movies filter, which
    // outlived the old view.
    delete view.data();
    makeView();
    EXPECT_TRUE(view->chipFor(SiteCategory::movies)->isChecked());
    EXPECT_EQ(view->cards().size(), 6);
    QTest::mouseClick(view->chipFor(std::nullopt), Qt::LeftButton);
    EXPECT_EQ(SitesView::categoryFilter(), std::nullopt);
    EXPECT_EQ(view->cards().size(), 20);
}

TEST_F(SitesViewTest, MySitesWithoutSitesSaysHowToAddOne)
{
    makeView();
    EXPECT_FALSE(view->emptyLabel()->isVisible());
    // Set directly rather than through a chip; the empty label appears at once.
    view->setCategoryFilter(SiteCategory::custom);
    EXPECT_TRUE(view->cards().isEmpty());
    EXPECT_TRUE(view->emptyLabel()->isVisible());
    EXPECT_EQ(view->emptyLabel()->text(), QStringLiteral("No sites added yet — use \"Add site\" to save any URL."));

    // An empty name is accepted.
    addSite(SiteCategory::custom, QString(), QStringLiteral("mine.example.org"));
    EXPECT_FALSE(view->emptyLabel()->isVisible());
    EXPECT_EQ(cardIds(), ids(sites->customSites()));
    // Other categories that have no sites use this shorter text.
    EXPECT_EQ(SitesView::emptyCategoryText(), QStringLiteral("No sites in this category"));
}

TEST_F(SitesViewTest, CardsShowNameHostAndDescriptionOrTheCategoryLabel)
{
    const TorrentSite mine = addSite(SiteCategory::anime, QStringLiteral("Cartoon shelf"),
                                     QStringLiteral("https://cartoons.example.org/shelf?page=2"));
    makeView();
    const QList<TorrentSite> builtIn = builtInSites();
    struct Case {
        TorrentSite site;
        QString description;
    };
    // Built-in sites show their own description; the user's site has none, so its card shows the
    // category label.
    const QList<Case> cases = {
        {builtIn.first(), builtIn.first().description},
        {builtIn.last(), builtIn.last().description},
        {mine, QStringLiteral("Anime & Animation")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site.id.toStdString());
        SiteCard* shown = card(c.site.id);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->nameLabel()->text(), c.site.name);
        EXPECT_EQ(shown->hostLabel()->text(), c.site.host());
        // The host label drops any path.
        EXPECT_FALSE(shown->hostLabel()->text().contains(QLatin1Char('/')));
        EXPECT_EQ(shown->descriptionLabel()->text(), c.description);
        EXPECT_EQ(shown->descriptionLabel()->maxLines(), 2);
        EXPECT_EQ(shown->height(), SiteCard::kHeight);
        EXPECT_LE(shown->width(), SiteCard::kMaxWidth);
    }
    // Scheme, path and query are all dropped, leaving only the host.
    EXPECT_EQ(card(mine.id)->hostLabel()->text(), QStringLiteral("cartoons.example.org"));
}

TEST_F(SitesViewTest, CardsSitTenApartAndNeverWiderThanTheirMaximum)
{
    makeView();
    // Narrow, middle and wide views, so both the same-row and the next-row cases can occur.
    for (int width : {400, 700, 1100}) {
        SCOPED_TRACE(width);
        view->resize(width, 700);
        QCoreApplication::processEvents();
        const QList<SiteCard*> cards = view->cards();
        ASSERT_GE(cards.size(), 2);
        const QRect first = cards[0]->geometry();
        EXPECT_LE(first.width(), SiteCard::kMaxWidth);
        const QRect second = cards[1]->geometry();
        // right() is left + width - 1, hence the extra 1. For example, first.right() 299 and
        // second.left() 310 give 310 - 299 - 1 = 10.
        if (second.top() == first.top())
            EXPECT_EQ(second.left() - first.right() - 1, SitesView::kCardSpacing);
        else
            EXPECT_EQ(second.top() - first.bottom() - 1, SitesView::kCardSpacing);
    }
}

TEST_F(SitesViewTest, APreviewPictureShowsInPlaceOfThePlaceholderAndANewOneAtOnce)
{
    const TorrentSite archive = builtInSites().first();
    const TorrentSite etree = builtInSites().at(4);
    // A saved preview in one known colour, checked pixel by pixel below.
    test::await(sites->savePreview(archive.id, picture(QColor(0xD0, 0x20, 0x20))));
    // Bytes that are no picture read as none.
    test::await(sites->savePreview(etree.id, QByteArrayLiteral("not a picture")));
    makeView();

    SiteCard* withPicture = card(archive.id);
    ASSERT_NE(withPicture, nullptr);
    EXPECT_TRUE(withPicture->showsPicture());
    EXPECT_FALSE(withPicture->placeholder()->isVisible());
    EXPECT_EQ(withPicture->picture().toImage().pixelColor(2, 2), QColor(0xD0, 0x20, 0x20));

    // The site whose preview bytes are not a picture and a site with no preview at all both show
    // the placeholder.
    for (const QString& id : {etree.id, builtInSites().at(1).id}) {
        SCOPED_TRACE(id.toStdString());
        SiteCard* without = card(id);
        ASSERT_NE(without, nullptr);
        EXPECT_FALSE(without->showsPicture());
        EXPECT_TRUE(without->placeholder()->isVisible());
        EXPECT_EQ(without->placeholderLabel()->text(), QStringLiteral("Preview appears after first visit"));
    }

    // The same file with new content shows at once: the picture is keyed by its version.
    test::await(sites->savePreview(archive.id, picture(QColor(0x20, 0x40, 0xD0))));
    // The key joins the id and the version with '#'; this second save of the site's preview is
    // version 2.
    EXPECT_EQ(SiteCard::previewKey(archive.id, sites->previewVersion(archive.id)), archive.id + QStringLiteral("#2"));
    // The card is looked up again after the save.
    withPicture = card(archive.id);
    ASSERT_NE(withPicture, nullptr);
    EXPECT_EQ(withPicture->picture().toImage().pixelColor(2, 2), QColor(0x20, 0x40, 0xD0));
}

TEST_F(SitesViewTest, OnlyTheUsersOwnSitesHaveOptionsToEditAndRemove)
{
    const TorrentSite mine = addSite(SiteCategory::custom, QStringLiteral("Mine"), QStringLiteral("mine.example.org"));
    const TorrentSite other = addSite(SiteCategory::generic, QStringLiteral("Other"), QStringLiteral("other.example.org"));
    makeView();
    // Built-in cards have no options button at all, not just a hidden one.
    for (const TorrentSite& site : builtInSites())
        EXPECT_EQ(card(site.id)->optionsButton(), nullptr) << site.id.toStdString();
    // Every user site gets options, even one saved under a built-in category.
    for (const TorrentSite& site : {mine, other}) {
        SiteCard* shown = card(site.id);
        ASSERT_NE(shown->optionsButton(), nullptr);
        EXPECT_EQ(shown->optionsButton()->toolTip(), QStringLiteral("Site options"));
        QStringList texts;
        for (const QAction* action : shown->optionsMenu()->actions())
            texts.append(action->text());
        EXPECT_EQ(texts, (QStringList{"Edit", "Remove"}));
    }

    card(other.id)->removeAction()->trigger();
    // The card goes once the controller has removed the site and notified.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card(other.id) == nullptr; }, 5000));
    EXPECT_EQ(ids(sites->customSites()), QStringList{mine.id});

    card(mine.id)->editAction()->trigger();
    SiteDialog* dialog = shownDialog<SiteDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit site"));
    EXPECT_EQ(dialog->urlField()->text(), mine.url);
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Mine"));
    EXPECT_EQ(dialog->category(), SiteCategory::custom);
    dialog->nameField()->setText(QStringLiteral("Renamed"));
    // Index 2 is Movies in the category box order.
    dialog->categoryBox()->setCurrentIndex(2);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // The save is asynchronous, so the test polls until the rename lands.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sites->customSites().first().name == QStringLiteral("Renamed"); }, 5000));
    EXPECT_EQ(sites->customSites().first().id, mine.id);
    EXPECT_EQ(sites->customSites().first().category, SiteCategory::movies);
    // The card follows the rename without a new view.
    EXPECT_EQ(card(mine.id)->nameLabel()->text(), QStringLiteral("Renamed"));
}

TEST_F(SitesViewTest, ClickingACardOpensItsSite)
{
    makeView();
    QSignalSpy opened(view.data(), &SitesView::siteOpened);
    const TorrentSite site = builtInSites().at(2);
    SiteCard* shown = card(site.id);
    ASSERT_NE(shown, nullptr);
    // Clicked inside the card, 40 pixels from its top.
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(shown->width() / 2, 40));
    ASSERT_EQ(opened.size(), 1);
    // The signal carries the site, and the controller records it as the open site.
    EXPECT_EQ(opened.first().first().value<TorrentSite>(), site);
    ASSERT_TRUE(sites->openSite().has_value());
    EXPECT_EQ(*sites->openSite(), site);

    // Return on a focused card does the same.
    SiteCard* next = card(builtInSites().at(3).id);
    // Return acts only on the card that has focus.
    next->setFocus();
    QTest::keyClick(next, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(sites->openSite()->id, builtInSites().at(3).id);
}

TEST_F(SitesViewTest, OpenUrlOpensATemporarySiteThatIsNeverSaved)
{
    makeView();
    // Taken before any Open URL, to show later that nothing was written.
    const QStringList before = filesInDataFolder();
    QSignalSpy opened(view.data(), &SitesView::siteOpened);
    struct Case {
        QString typed;
        QString url;
        QString name;
    };
    const QList<Case> cases = {
        {QStringLiteral("  films.example.org/list?page=1  "), QStringLiteral("https://films.example.org/list?page=1"),
         QStringLiteral("films.example.org")},
        {QStringLiteral("ftp://mirror.example.org/pub"), QStringLiteral("ftp://mirror.example.org/pub"),
         QStringLiteral("mirror.example.org")},
        // A magnet link goes on as it is; the browser hands it to the add flow.
        {kMagnet, kMagnet, kMagnet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        opened.clear();
        openUrlTyping(c.typed);
        ASSERT_EQ(opened.size(), 1);
        const TorrentSite site = opened.first().first().value<TorrentSite>();
        // Temporary sites use the tmp_ prefix, unlike the c_ ids of saved sites.
        EXPECT_TRUE(site.id.startsWith(QStringLiteral("tmp_")));
        EXPECT_EQ(site.url, c.url);
        EXPECT_EQ(site.name, c.name);
        EXPECT_EQ(site.category, SiteCategory::custom);
        EXPECT_TRUE(site.description.isEmpty());
        EXPECT_FALSE(site.builtIn);
        EXPECT_EQ(sites->openSite(), site);
        // The same address again is the same temporary site.
        EXPECT_EQ(temporarySite(c.typed)->id, site.id);
    }
    EXPECT_NE(temporarySite(QStringLiteral("a.example.org"))->id, temporarySite(QStringLiteral("b.example.org"))->id);
    EXPECT_TRUE(sites->customSites().isEmpty());
    EXPECT_EQ(filesInDataFolder(), before);
    // The My sites count stays 0, so temporary sites are never counted.
    EXPECT_EQ(view->chipFor(SiteCategory::custom)->text(), QStringLiteral("My sites (0)"));

    // A blank address or a cancelled dialog opens nothing.
    opened.clear();
    // A blank address closes the dialog without opening a site.
    openUrlTyping(QStringLiteral("   "));
    QTest::mouseClick(view->openUrlButton(), Qt::LeftButton);
    OpenUrlDialog* dialog = shownDialog<OpenUrlDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->urlField(), QStringLiteral("example.org"));
    QTest::keyClick(dialog->urlField(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.size(), 0);
    // Whitespace of any kind, tabs included, gives no temporary site.
    EXPECT_EQ(temporarySite(QStringLiteral(" \t ")), std::nullopt);
}

TEST_F(SitesViewTest, AddSiteSavesTheUsersSiteThroughTheController)
{
    makeView();
    // Filtering to My sites leaves only the new site's card once it is saved.
    view->setCategoryFilter(SiteCategory::custom);
    QTest::mouseClick(view->addSiteButton(), Qt::LeftButton);
    SiteDialog* dialog = shownDialog<SiteDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add torrent site"));
    QTest::keyClicks(dialog->urlField(), QStringLiteral("shelf.example.org/new"));
    // Return in the address field saves without a name.
    QTest::keyClick(dialog->urlField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sites->customSites().size() == 1; }, 5000));
    const TorrentSite saved = sites->customSites().first();
    EXPECT_EQ(saved.url, QStringLiteral("https://shelf.example.org/new"));
    // With no name given, the name is the host of the address.
    EXPECT_EQ(saved.name, QStringLiteral("shelf.example.org"));
    // A site added from the page defaults to the My sites category.
    EXPECT_EQ(saved.category, SiteCategory::custom);
    EXPECT_EQ(cardIds(), QStringList{saved.id});
    EXPECT_EQ(card(saved.id)->optionsButton() != nullptr, true);
}

} // namespace
