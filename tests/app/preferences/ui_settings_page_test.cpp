/*
 * Tests the GeoIP settings page of the preferences dialog. Each test opens the dialog through the
 * preferences fixture and replaces the process-wide file picker with a lambda, so no real file
 * dialog appears. It then checks the path field, the source note and the saved settings. The
 * picker hook is global, so TearDown clears it before the fixture's own teardown runs.
 */
#include "preferences_fixture.h"

#include "app/ui/pickers.h"

#include <QLabel>
#include <QTemporaryDir>

namespace hl {
namespace {

// Page index passed to openDialog; every test here expects the geoIp widgets to be on this page.
constexpr int kUiSettingsPage = 1;

class UiSettingsPageTest : public test::PreferencesFixture {
protected:
    void TearDown() override
    {
        // Cleared first so a lambda that captured a finished test's locals by reference, such as
        // askedFilter, can never be called by a later test.
        pickers::setFilePicker(nullptr);
        PreferencesFixture::TearDown();
    }
};

TEST_F(UiSettingsPageTest, ChoosingADatabaseFileFillsTheFieldAndIsSaved)
{
    openDialog(kUiSettingsPage);
    QString askedFilter;
    // Records the filter it is given, so the test can check that the choice was limited to .mmdb
    // files; returning a path stands for the user picking that file.
    pickers::setFilePicker([&askedFilter](QWidget*, QString, QString filter) -> std::optional<QString> {
        askedFilter = filter;
        return QStringLiteral("/data/GeoLite2-City.mmdb");
    });
    click(find<QPushButton>(QStringLiteral("geoIpDatabaseChoose")));
    EXPECT_TRUE(askedFilter.contains(QStringLiteral("*.mmdb"))) << askedFilter.toStdString();
    QLineEdit* field = find<QLineEdit>(QStringLiteral("geoIpDatabase"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("/data/GeoLite2-City.mmdb"));
    // The field value reaches the settings only through OK; applied() is asserted first so the
    // check below does not read settings that were never applied.
    clickOk();
    ASSERT_TRUE(applied());
    EXPECT_EQ(settings->settings().geoIpDatabase, QStringLiteral("/data/GeoLite2-City.mmdb"));
}

TEST_F(UiSettingsPageTest, ACancelledPickerLeavesTheFieldAlone)
{
    AppSettings initial = baseSettings();
    initial.geoIpDatabase = QStringLiteral("/data/mine.mmdb");
    openDialog(kUiSettingsPage, initial);
    // Returning nullopt is how a picker reports a cancel; the field must keep the path it got from
    // the initial settings.
    pickers::setFilePicker([](QWidget*, QString, QString) -> std::optional<QString> { return std::nullopt; });
    click(find<QPushButton>(QStringLiteral("geoIpDatabaseChoose")));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("geoIpDatabase"))->text(), QStringLiteral("/data/mine.mmdb"));
}

TEST_F(UiSettingsPageTest, TheNoteAndTheFileRowFollowTheChosenSource)
{
    // A fresh, empty temporary directory makes sure the configured file does not exist, so the
    // note must say it is missing.
    QTemporaryDir dir;
    AppSettings initial = baseSettings();
    initial.geoIpDatabase = dir.filePath(QStringLiteral("missing.mmdb"));
    openDialog(kUiSettingsPage, initial);
    QLabel* note = find<QLabel>(QStringLiteral("geoIpNote"));
    QLineEdit* field = find<QLineEdit>(QStringLiteral("geoIpDatabase"));
    ASSERT_NE(note, nullptr);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(note->text().contains(QStringLiteral("no address leaves it"))) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QStringLiteral("database file is missing"))) << note->text().toStdString();
    EXPECT_TRUE(field->isVisibleTo(dialog.get()));

    QComboBox* source = find<QComboBox>(QStringLiteral("geoIpSource"));
    ASSERT_NE(source, nullptr);
    // Down moves the combo to the next source; processEvents lets the page update before it is
    // checked. The first step is expected to reach a source that sends addresses out and has no
    // file row; the second reaches the one that places no peers.
    QTest::keyClick(source, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_TRUE(note->text().contains(QStringLiteral("are sent to"))) << note->text().toStdString();
    EXPECT_FALSE(field->isVisibleTo(dialog.get()));

    QTest::keyClick(source, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Peers are not placed"))) << note->text().toStdString();
    EXPECT_FALSE(field->isVisibleTo(dialog.get()));
}

} // namespace
} // namespace hl
