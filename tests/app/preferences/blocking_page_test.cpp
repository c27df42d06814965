/*
 * Tests the country-blocking page of the preferences dialog. CountryChecklist widgets edit the
 * three country lists in the dialog's working copy, search by name or code, and take no input
 * while blocking is off. A status line counts blocked peers, and a note names the location source.
 * One test builds a GeoIP service around a stub source and a BlockingController with their timers
 * off, so it drives the poll and the recompute itself.
 */
#include "preferences_fixture.h"

#include "app/ui/preferences/country_checklist.h"
#include "services/geoip/geo_source.h"
#include "services/geoip/geoip_service.h"
#include "services/geoip/ip_address.h"
#include "state/blocking_controller.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace hl {
namespace {

// Index of the blocking page in the preferences dialog.
constexpr int kBlockingPage = 11;

// Places 203.0.113.1 in Germany; nothing else.
class OnePlace final : public GeoSource {
public:
    GeoSourceKind kind() const override { return GeoSourceKind::offline; }
    QString description() const override { return QStringLiteral("/data/test.mmdb"); }
    std::optional<GeoLocation> locate(const IpAddress& a) override
    {
        if (a.v6 || a.bytes[0] != 203 || a.bytes[3] != 1)
            return std::nullopt;
        GeoLocation place;
        place.countryCode = QStringLiteral("DE");
        return place;
    }
};

class BlockingPageTest : public test::PreferencesFixture {
protected:
    void TearDown() override
    {
        // Releases the objects in reverse order of their use: the dialog holds both controllers,
        // and the blocking controller was built on the GeoIP service.
        dialog.reset();
        blocking.reset();
        geo.reset();
        PreferencesFixture::TearDown();
    }

    // The dialog on the blocking page with a GeoIP service and a blocking controller behind it.
    PreferencesDialog& openWithControllers(AppSettings initial)
    {
        started(initial);
        GeoIpOptions options;
        // Timers are off in both services, so state changes only when the test calls pollEngine
        // and recompute.
        options.startTimers = false;
        geo = std::make_unique<GeoIpService>(dir.path(), options);
        geo->useSource(std::make_shared<OnePlace>());
        BlockingOptions blockingOptions;
        blockingOptions.startTimers = false;
        blocking = std::make_unique<BlockingController>(engine, *geo, *settings, blockingOptions);
        blocking->start();
        UiContext ctx = context();
        ctx.geo = geo.get();
        ctx.blocking = blocking.get();
        dialog = std::make_unique<PreferencesDialog>(ctx, kBlockingPage, screen.get());
        dialog->show();
        QApplication::processEvents();
        return *dialog;
    }

    CountryChecklist* checklist(const QString& name) { return find<CountryChecklist>(name); }

    void clickCountry(CountryChecklist* list, const QString& code)
    {
        auto* row = list->findChild<QWidget*>(QStringLiteral("country-") + code);
        ASSERT_NE(row, nullptr) << code.toStdString();
        // Clicks 4 pixels in from the row's right edge, at half its height.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 4, row->height() / 2));
    }

    std::unique_ptr<GeoIpService> geo;
    std::unique_ptr<BlockingController> blocking;
};

TEST_F(BlockingPageTest, ChecklistsEditTheListsWhileBlockingIsOn)
{
    AppSettings initial = baseSettings();
    initial.blockingEnabled = true;
    initial.blockSourceCountries = {QStringLiteral("NL")};
    openDialog(kBlockingPage, initial);
    CountryChecklist* all = checklist(QStringLiteral("blockAllCountries"));
    CountryChecklist* sources = checklist(QStringLiteral("blockSourceCountries"));
    ASSERT_NE(all, nullptr);
    ASSERT_NE(sources, nullptr);
    // Checked countries are listed before the others, which puts NL at the top of the sources
    // list.
    EXPECT_EQ(sources->shownCodes().first(), QStringLiteral("NL")) << "the checked countries come first";
    EXPECT_EQ(find<QLabel>(QStringLiteral("blockSourceCountriesCount"))->text(), QStringLiteral("1 country"));
    // The count label is hidden while the list is empty.
    EXPECT_FALSE(find<QLabel>(QStringLiteral("blockAllCountriesCount"))->isVisible());

    clickCountry(all, QStringLiteral("US"));
    clickCountry(all, QStringLiteral("DE"));
    clickCountry(all, QStringLiteral("FR"));
    // The stored list is in code order (DE, FR, US), while the shown order below is by country
    // name (France, Germany, United States).
    EXPECT_EQ(dialog->draft().settings().blockAllCountries,
              (QList<QString>{QStringLiteral("DE"), QStringLiteral("FR"), QStringLiteral("US")}));
    EXPECT_EQ(find<QLabel>(QStringLiteral("blockAllCountriesCount"))->text(), QStringLiteral("3 countries"));
    EXPECT_EQ(all->shownCodes().mid(0, 3),
              (QList<QString>{QStringLiteral("FR"), QStringLiteral("DE"), QStringLiteral("US")}))
        << "checked first, in name order";

    // Clicking a checked country again unchecks it.
    clickCountry(all, QStringLiteral("FR"));
    EXPECT_EQ(dialog->draft().settings().blockAllCountries, (QList<QString>{QStringLiteral("DE"), QStringLiteral("US")}));

    auto* clear = find<QPushButton>(QStringLiteral("blockAllCountriesClear"));
    ASSERT_TRUE(clear->isEnabled());
    click(clear);
    EXPECT_TRUE(dialog->draft().settings().blockAllCountries.isEmpty());
    // Clear empties the list and then disables itself, since there is nothing left to clear.
    EXPECT_FALSE(clear->isEnabled());
}

TEST_F(BlockingPageTest, SearchFindsNamesAndCodes)
{
    openDialog(kBlockingPage);
    CountryChecklist* list = checklist(QStringLiteral("blockLeechCountries"));
    ASSERT_NE(list, nullptr);
    // The full list holds 249 countries, and the Åland Islands sort after every name starting with
    // Z.
    EXPECT_EQ(list->shownCodes().size(), 249);
    EXPECT_EQ(list->shownCodes().last(), QStringLiteral("AX")) << "Åland Islands sorts last";
    // The spaces are ignored: "land" matches Netherlands and Finland, which have no space before
    // it.
    QTest::keyClicks(list->searchField(), QStringLiteral(" land "));
    EXPECT_TRUE(list->shownCodes().contains(QStringLiteral("NL")));
    EXPECT_TRUE(list->shownCodes().contains(QStringLiteral("FI")));
    list->searchField()->setText(QStringLiteral("de"));
    // Two letters match a country code, so DE appears; they also match inside names, which brings
    // up Bangladesh.
    EXPECT_TRUE(list->shownCodes().contains(QStringLiteral("DE"))) << "a code matches exactly";
    EXPECT_TRUE(list->shownCodes().contains(QStringLiteral("BD"))) << "Bangla-de-sh by name";
    list->searchField()->setText(QStringLiteral("zzz"));
    EXPECT_TRUE(list->shownCodes().isEmpty());
    EXPECT_TRUE(list->emptyLabel()->isVisible());
    EXPECT_EQ(list->emptyLabel()->text(), QStringLiteral("No matching country"));
}

TEST_F(BlockingPageTest, WithBlockingOffTheListsShowButTakeNoInput)
{
    AppSettings initial = baseSettings();
    initial.blockAllCountries = {QStringLiteral("DE")};
    openDialog(kBlockingPage, initial);
    CountryChecklist* all = checklist(QStringLiteral("blockAllCountries"));
    ASSERT_NE(all, nullptr);
    EXPECT_FALSE(all->inputEnabled());
    EXPECT_FALSE(all->searchField()->isEnabled());
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("blockAllCountriesClear"))->isEnabled());
    clickCountry(all, QStringLiteral("FR"));
    // With blocking off the click changes nothing, and DE is still checked and shown first.
    EXPECT_EQ(dialog->draft().settings().blockAllCountries, QList<QString>{QStringLiteral("DE")});
    EXPECT_EQ(all->shownCodes().first(), QStringLiteral("DE"));

    flip(QStringLiteral("Enable country blocking"));
    // Turning blocking on in the working copy lets the checklist take input without reopening the
    // dialog.
    EXPECT_TRUE(all->inputEnabled());
}

TEST_F(BlockingPageTest, TheNowLineCountsWhatIsBlockedAndTheNoteNamesTheSource)
{
    AppSettings initial = baseSettings();
    initial.blockingEnabled = true;
    initial.blockAllCountries = {QStringLiteral("DE")};
    engine.sessionStats.blockedSources = 3;
    engine.sessionStats.blockedLeechers = 2;
    engine.sessionStats.blockedDropped = 7;
    openWithControllers(initial);
    // Only the first address gets a location (DE, which is in the fully blocked list), so the
    // status line below reports 1 fully blocked peer.
    engine.peerIps = {QStringLiteral("203.0.113.1"), QStringLiteral("203.0.113.9")};
    test::await(blocking->pollEngine());
    // Polls first, so the peer addresses are known, then recomputes, then advances the dialog so
    // the status line shows the new counts.
    blocking->recompute();
    tick();
    QApplication::processEvents();

    auto* note = find<QLabel>(QStringLiteral("blockingSourceNote"));
    // The note takes the file name from the source's description and says that lookups stay on
    // this computer.
    EXPECT_TRUE(note->text().contains(QStringLiteral("database test.mmdb on this computer"))) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QStringLiteral("no address leaves it")));
    auto* now = find<QLabel>(QStringLiteral("blockingStatusText"));
    EXPECT_TRUE(now->isVisible());
    // The session figures 3, 2 and 7 come straight from the engine's session stats set above.
    EXPECT_EQ(now->text(), QStringLiteral("Blocking now: 1 fully, 0 as sources, 0 as leechers · this session: 3 sources "
                                          "and 2 leechers refused, 7 connections closed"));

    // Switched off in the working copy: the line goes.
    flip(QStringLiteral("Enable country blocking"));
    // The status line disappears as soon as blocking is off in the working copy, before anything
    // is saved.
    EXPECT_FALSE(now->isVisible());
}

} // namespace
} // namespace hl
