/*
 * Tests numeric entry in the preferences pages and in NumField and DecimalField on their own.
 * NumField accepts digits only, caps values at its maximum, and reports the capped value on every
 * edit, while page fields may raise values to a minimum in the draft and still leave the typed
 * text on screen. DecimalField keeps at most two decimals and reports only values above zero.
 */
#include "preferences_fixture.h"

#include "app/ui/widgets/decimal_field.h"

#include <QClipboard>
#include <QLabel>

#include <limits>

using namespace hl;
using namespace hl::test;

namespace {

// A number typed into a page's field and what the working copy then holds.
struct TypedCase {
    // The page that holds the field, its object name, the text typed, the AppSettings member it
    // feeds, and the value the draft must then hold.
    int page;
    QString field;
    QString typed;
    std::int64_t AppSettings::*setting;
    std::int64_t stored;
};

// Prints each case as field <- "typed" in gtest output.
void PrintTo(const TypedCase& c, std::ostream* out)
{
    *out << c.field.toStdString() << " <- \"" << c.typed.toStdString() << '"';
}

class TypedNumbers : public PreferencesFixture, public ::testing::WithParamInterface<TypedCase> {};

} // namespace

TEST_P(TypedNumbers, AreCappedOrRaisedWhileTheFieldKeepsTheText)
{
    const TypedCase& c = GetParam();
    AppSettings initial = baseSettings();
    initial.seedGoal = 2; // the hours field is enabled only for this goal
    PreferencesDialog& d = openDialog(c.page, initial);
    QLineEdit* edit = numEdit(c.field);
    retype(edit, c.typed);
    // The draft holds the adjusted value: "70000" stores 65535 and "3" seconds stores 5, while the
    // assertion below shows the field still displays what was typed.
    EXPECT_EQ(d.draft().settings().*c.setting, c.stored);
    EXPECT_EQ(edit->text(), c.typed);
}

// Empty text stores 0 for the port and connection fields but 1 for fastPeerMinKBs, so each field
// applies its own minimum.
INSTANTIATE_TEST_SUITE_P(
    Pages, TypedNumbers,
    ::testing::Values(
        TypedCase{3, QStringLiteral("listenPort"), QStringLiteral("70000"), &AppSettings::listenPort, 65535},
        TypedCase{3, QStringLiteral("listenPort"), QString(), &AppSettings::listenPort, 0},
        TypedCase{3, QStringLiteral("proxyPort"), QStringLiteral("99999"), &AppSettings::proxyPort, 65535},
        TypedCase{4, QStringLiteral("downloadLimitKBs"), QStringLiteral("2000000000"), &AppSettings::downloadLimitKBs,
                  1073741824},
        TypedCase{4, QStringLiteral("uploadLimitKBs"), QStringLiteral("123456789012345678901234567890"),
                  &AppSettings::uploadLimitKBs, 1073741824},
        TypedCase{4, QStringLiteral("connectionsLimit"), QString(), &AppSettings::connectionsLimit, 0},
        TypedCase{4, QStringLiteral("fastPeerMinKBs"), QStringLiteral("0"), &AppSettings::fastPeerMinKBs, 1},
        TypedCase{4, QStringLiteral("fastPeerMinKBs"), QString(), &AppSettings::fastPeerMinKBs, 1},
        TypedCase{4, QStringLiteral("fastPeerGraceSec"), QStringLiteral("3"), &AppSettings::fastPeerGraceSec, 5},
        TypedCase{4, QStringLiteral("fastPeerGraceSec"), QStringLiteral("90"), &AppSettings::fastPeerGraceSec, 90},
        TypedCase{5, QStringLiteral("seedHours"), QStringLiteral("0"), &AppSettings::seedHours, 1},
        TypedCase{8, QStringLiteral("activeSeeds"), QStringLiteral("12"), &AppSettings::activeSeeds, 12},
        TypedCase{9, QStringLiteral("defaultProviderIntervalMin"), QStringLiteral("0"),
                  &AppSettings::defaultProviderIntervalMin, 1},
        TypedCase{1, QStringLiteral("refreshIntervalMs"), QStringLiteral("500"), &AppSettings::refreshIntervalMs,
                  500}));

TEST_F(PreferencesFixture, NumberFieldsRefuseNonDigits)
{
    openDialog(3);
    QLineEdit* edit = numEdit(QStringLiteral("listenPort"));
    // Letters and the minus sign are dropped key by key, leaving the digits "7000".
    retype(edit, QStringLiteral("70a0-0"));
    EXPECT_EQ(edit->text(), QStringLiteral("7000"));

    QApplication::clipboard()->setText(QStringLiteral("12ab"));
    edit->selectAll();
    edit->paste();
    // A paste that contains any non-digit changes nothing, so the draft keeps 7000.
    EXPECT_EQ(edit->text(), QStringLiteral("7000")); // the paste is refused as a whole
    EXPECT_EQ(dialog->draft().settings().listenPort, 7000);
    QApplication::clipboard()->clear();
}

TEST(NumField, StartsFromTheValueOrEmptyForZero)
{
    struct Case {
        std::int64_t limit;
        bool zeroAsEmpty;
        QString text;
    };
    // limit is the value the field starts from; with zeroAsEmpty a start of 0 shows an empty
    // field, and without it shows "0".
    for (const Case& c : {Case{0, true, QString()}, Case{0, false, QStringLiteral("0")},
                          Case{6881, true, QStringLiteral("6881")}}) {
        NumField::Options options;
        options.limit = c.limit;
        options.zeroAsEmpty = c.zeroAsEmpty;
        NumField field(options, nullptr);
        EXPECT_EQ(field.text(), c.text) << c.limit << ' ' << c.zeroAsEmpty;
        EXPECT_EQ(field.lineEdit()->width(), NumField::kFieldWidth);
        EXPECT_EQ(field.lineEdit()->alignment() & Qt::AlignRight, Qt::AlignRight);
    }
}

TEST(NumField, ReportsEveryChangeCappedAndIgnoresLaterValues)
{
    NumField::Options options;
    options.limit = 0;
    options.maximum = NumField::kPortMax;
    options.zeroAsEmpty = true;
    QList<std::int64_t> reported;
    // The callback runs on each edit with the capped value, so typing "70000" ends at 65535 and
    // clearing the field reports 0.
    NumField field(options, [&reported](std::int64_t v) { reported.append(v); });
    QTest::keyClicks(field.lineEdit(), QStringLiteral("70000"));
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last(), 65535);
    field.lineEdit()->selectAll();
    QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(reported.last(), 0);
}

TEST(NumField, ParsesDigitsCappedAtTheMaximum)
{
    // Empty text parses to 0, leading zeros are dropped, and anything above the maximum gives the
    // maximum, even a number too long for a 64-bit integer.
    EXPECT_EQ(NumField::parse(QString(), 100), 0);
    EXPECT_EQ(NumField::parse(QStringLiteral("42"), 100), 42);
    EXPECT_EQ(NumField::parse(QStringLiteral("101"), 100), 100);
    EXPECT_EQ(NumField::parse(QStringLiteral("99999999999999999999999"), 100), 100);
    EXPECT_EQ(NumField::parse(QStringLiteral("0042"), 100), 42);
}

TEST(NumField, ShowsItsCaptionAndSuffix)
{
    NumField::Options options;
    options.label = QStringLiteral("Port");
    options.suffix = QStringLiteral("kB/s");
    NumField field(options, nullptr);
    auto* caption = field.findChild<QLabel*>(QStringLiteral("numCaption"));
    auto* suffix = field.findChild<QLabel*>(QStringLiteral("numSuffix"));
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(suffix, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("Port"));
    EXPECT_EQ(suffix->text(), QStringLiteral("kB/s"));
}

TEST(DecimalField, StartsWithAtLeastOneDecimal)
{
    // A whole number gets one decimal, "2.0", and NaN is shown as "0.0".
    EXPECT_EQ(DecimalField(2.0, nullptr).text(), QStringLiteral("2.0"));
    EXPECT_EQ(DecimalField(1.25, nullptr).text(), QStringLiteral("1.25"));
    EXPECT_EQ(DecimalField(std::numeric_limits<double>::quiet_NaN(), nullptr).text(), QStringLiteral("0.0"));
}

TEST(DecimalField, TakesTwoDecimalsAndReportsOnlyValuesAboveZero)
{
    QList<double> reported;
    DecimalField field(2.0, [&reported](double v) { reported.append(v); });
    QLineEdit* edit = field.lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // The third decimal is refused, so "1.234" becomes "1.23" and 1.23 is reported.
    QTest::keyClicks(edit, QStringLiteral("1.234"));
    EXPECT_EQ(field.text(), QStringLiteral("1.23"));
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_DOUBLE_EQ(reported.last(), 1.23);

    reported.clear();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace); // empty: nothing
    QTest::keyClicks(edit, QStringLiteral("0")); // 0: nothing
    QTest::keyClicks(edit, QStringLiteral(".")); // "0.": nothing
    EXPECT_TRUE(reported.isEmpty());
    // With "0." already there, "5" is kept while the letter and the second point are refused, so
    // 0.5 is the only value reported after the reset.
    QTest::keyClicks(edit, QStringLiteral("5x.")); // letters and a second point are dropped
    EXPECT_EQ(field.text(), QStringLiteral("0.5"));
    EXPECT_EQ(reported, QList<double>{0.5});
}
