#include "app/aggregator/provider_screens_fixture.h"

#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/progress_ring.h"
#include "app/ui/preferences/segmented_control.h"
#include "app/ui/theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace hl;
using namespace hl::test;

namespace {

class ProviderDialogTest : public ProviderScreensFixture {
protected:
    ProviderDialog& openDialog(std::optional<TorrentProvider> provider = std::nullopt)
    {
        dialog = std::make_unique<ProviderDialog>(context(), std::move(provider), screen.get());
        dialog->show();
        QCoreApplication::processEvents();
        return *dialog;
    }

    void TearDown() override
    {
        // A closed dialog keeps its flag: the outcome is never taken.
        if (dialog && dialog->isTesting() && !dialog->isClosed()) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !dialog->isTesting(); }, 30000));
        }
        dialog.reset();
        ProviderScreensFixture::TearDown();
    }

    static void type(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    void chooseKind(int segment)
    {
        SegmentedControl* kinds = dialog->kindSelector();
        QTest::mouseClick(kinds, Qt::LeftButton, {}, kinds->segmentRect(segment).center());
    }

    static QColor textColour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

    std::unique_ptr<ProviderDialog> dialog;
};

TEST_F(ProviderDialogTest, ANewProviderStartsAsATorznabIndexerOnTheDefaultSchedule)
{
    AppSettings prefs = baseSettings();
    prefs.defaultProviderIntervalMin = 42;
    startWith({}, {}, prefs);
    openDialog();

    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add Torrent Provider"));
    EXPECT_EQ(dialog->kindSelector()->segments(), (QStringList{"Torznab API", "RSS feed"}));
    EXPECT_EQ(dialog->kindSelector()->currentIndex(), 0);
    EXPECT_EQ(dialog->intervalField()->text(), QStringLiteral("42"));
    EXPECT_TRUE(dialog->monitorCheck()->isChecked());
    EXPECT_TRUE(dialog->followCheck()->isChecked());
    EXPECT_EQ(dialog->followCheck()->toolTip(),
              QStringLiteral("Followed providers feed the aggregated view, search and follow rules"));
    EXPECT_EQ(dialog->intervalField()->width(), ProviderDialog::kIntervalWidth);
    EXPECT_EQ(dialog->deleteButton(), nullptr);
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    EXPECT_FALSE(dialog->testButton()->isEnabled());

    // Digits only in the interval.
    type(dialog->intervalField(), QStringLiteral("1a2-"));
    EXPECT_EQ(dialog->intervalField()->text(), QStringLiteral("12"));
}

TEST_F(ProviderDialogTest, SaveAndTestWaitForAnHttpAddressWithAHost)
{
    startWith({});
    openDialog();
    struct Case {
        QString url;
        bool valid;
    };
    const QList<Case> cases = {
        {"", false},
        {"ftp://files.invalid/feed.xml", false},
        {"http://", false},
        {"https:///rss", false},
        {"indexer.invalid/rss", false},
        {"mailto:someone@indexer.invalid", false},
        {"  https://indexer.invalid/rss  ", true},
        {"http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab", true},
    };
    for (const Case& c : cases) {
        type(dialog->urlField(), c.url);
        EXPECT_EQ(dialog->saveButton()->isEnabled(), c.valid) << c.url.toStdString();
        EXPECT_EQ(dialog->testButton()->isEnabled(), c.valid) << c.url.toStdString();
    }
}

TEST_F(ProviderDialogTest, TheKindDecidesTheAddressTextsAndTheTorznabFields)
{
    startWith({});
    openDialog();
    EXPECT_TRUE(dialog->torznabFields()->isVisible());
    EXPECT_EQ(dialog->urlCaption()->text(), QStringLiteral("Torznab URL"));
    EXPECT_TRUE(dialog->urlField()->placeholderText().endsWith(":9117/api/v2.0/indexers/all/results/torznab"));
    EXPECT_TRUE(dialog->helpText()->text().startsWith(QStringLiteral("Any Torznab endpoint: Jackett")));
    EXPECT_EQ(dialog->apiKeyField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->categoriesField()->placeholderText(), QStringLiteral("2000,5000"));

    chooseKind(1);
    EXPECT_EQ(dialog->kind(), ProviderKind::rss);
    EXPECT_FALSE(dialog->torznabFields()->isVisible());
    EXPECT_FALSE(dialog->apiKeyField()->isVisible());
    EXPECT_EQ(dialog->urlCaption()->text(), QStringLiteral("Feed URL"));
    EXPECT_TRUE(dialog->urlField()->placeholderText().startsWith("https://"));
    EXPECT_TRUE(dialog->urlField()->placeholderText().endsWith("/rss"));
    EXPECT_EQ(dialog->helpText()->text(),
              QStringLiteral("Any RSS/Atom feed that links to .torrent files or magnets (tracker RSS, release feeds)."));

    chooseKind(0);
    EXPECT_EQ(dialog->kind(), ProviderKind::torznab);
    EXPECT_TRUE(dialog->torznabFields()->isVisible());
}

TEST_F(ProviderDialogTest, SavingANewProviderFillsTheBlanks)
{
    struct Case {
        QString name;
        QString interval;
        QString savedName;
        std::int64_t savedInterval;
    };
    const QList<Case> cases = {
        {"", "", "127.0.0.1", 15},
        {"  Local feed  ", "0", "Local feed", 0},
        {"Hourly", "60", "Hourly", 60},
    };
    startWith({});
    const QString url = server.url(QStringLiteral("/feed.xml"));
    for (const Case& c : cases) {
        openDialog();
        chooseKind(1);
        type(dialog->nameField(), c.name);
        type(dialog->urlField(), QStringLiteral(" ") + url + QStringLiteral(" "));
        type(dialog->intervalField(), c.interval);
        dialog->monitorCheck()->setChecked(false); // nothing to fetch here
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog->isClosed());
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (const TorrentProvider& p : aggregator->providers())
                if (p.name == c.savedName)
                    return true;
            return false;
        }, 5000)) << c.savedName.toStdString();
    }
    const QList<TorrentProvider> saved = aggregator->providers();
    ASSERT_EQ(saved.size(), cases.size());
    QSet<QString> ids;
    for (int i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(saved[i].name, cases[i].savedName);
        EXPECT_EQ(saved[i].intervalMinutes, cases[i].savedInterval);
        EXPECT_EQ(saved[i].url, url);
        EXPECT_EQ(saved[i].kind, ProviderKind::rss);
        EXPECT_FALSE(saved[i].enabled);
        EXPECT_TRUE(saved[i].followed);
        EXPECT_FALSE(saved[i].id.isEmpty());
        ids.insert(saved[i].id);
    }
    EXPECT_EQ(ids.size(), cases.size());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ProviderDialogTest, EditingShowsTheProviderAndKeepsItsId)
{
    TorrentProvider p = provider("idx", "Indexer");
    p.url = QStringLiteral("http://127.0.0.1:9/api");
    p.apiKey = QStringLiteral("k3y");
    p.categories = QStringLiteral("2000");
    p.enabled = false;
    p.followed = false;
    p.intervalMinutes = 45;
    startWith({p});
    openDialog(p);

    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit Provider"));
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Indexer"));
    EXPECT_EQ(dialog->urlField()->text(), p.url);
    EXPECT_EQ(dialog->apiKeyField()->text(), QStringLiteral("k3y"));
    EXPECT_EQ(dialog->categoriesField()->text(), QStringLiteral("2000"));
    EXPECT_EQ(dialog->intervalField()->text(), QStringLiteral("45"));
    EXPECT_FALSE(dialog->monitorCheck()->isChecked());
    EXPECT_FALSE(dialog->followCheck()->isChecked());
    ASSERT_NE(dialog->deleteButton(), nullptr);
    EXPECT_TRUE(dialog->deleteButton()->isVisible());
    EXPECT_EQ(dialog->deleteButton()->palette().color(QPalette::ButtonText), HlColors::error);

    type(dialog->nameField(), QStringLiteral("Renamed"));
    type(dialog->categoriesField(), QStringLiteral(" 2000,5000 "));
    QTest::mouseClick(dialog->followCheck(), Qt::LeftButton);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return aggregator->providers().value(0).name == "Renamed"; }, 5000));
    ASSERT_EQ(aggregator->providers().size(), 1);
    const TorrentProvider saved = aggregator->providers().first();
    EXPECT_EQ(saved.id, QStringLiteral("idx"));
    EXPECT_EQ(saved.categories, QStringLiteral("2000,5000"));
    EXPECT_EQ(saved.apiKey, QStringLiteral("k3y"));
    EXPECT_TRUE(saved.followed);
    EXPECT_EQ(saved.intervalMinutes, 45);
}

TEST_F(ProviderDialogTest, TestingFetchesOnceAndShowsTheOutcome)
{
    startWith({});
    struct Case {
        const char* path;
        bool serve;
        int status;
        QString start;
        QString end;
        QColor colour;
    };
    const QList<Case> cases = {
        {"/ok", true, 200, "OK · ", " ms · 2 items · avg 7 seeds", HlColors::upload},
        {"/missing", false, 404, "Failed: HTTP 404", "Failed: HTTP 404", HlColors::error},
    };
    for (const Case& c : cases) {
        openDialog();
        type(dialog->urlField(), server.url(QLatin1String(c.path)));
        if (c.serve) {
            TorrentProvider probe;
            probe.kind = ProviderKind::torznab;
            probe.url = server.url(QLatin1String(c.path));
            serveTorznab(probe, {5, 9}, 200);
        }
        QTest::mouseClick(dialog->testButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog->isTesting());
        EXPECT_TRUE(dialog->testSpinner()->isVisible());
        EXPECT_FALSE(dialog->testButton()->isEnabled());

        ASSERT_TRUE(QTest::qWaitFor([this] { return !dialog->isTesting(); }, 30000));
        EXPECT_FALSE(dialog->testSpinner()->isVisible());
        EXPECT_TRUE(dialog->testButton()->isEnabled());
        const QString shown = dialog->resultLabel()->text();
        EXPECT_TRUE(shown.startsWith(c.start)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.end)) << shown.toStdString();
        EXPECT_EQ(textColour(dialog->resultLabel()), c.colour);
    }
    // A test is recorded nowhere.
    EXPECT_TRUE(aggregator->providers().isEmpty());
    EXPECT_TRUE(aggregator->checks().isEmpty());
    EXPECT_EQ(server.requests().size(), cases.size());
}

TEST_F(ProviderDialogTest, AnOutcomeArrivingAfterTheDialogClosedIsDropped)
{
    startWith({});
    TorrentProvider slow;
    slow.kind = ProviderKind::torznab;
    slow.url = server.url(QStringLiteral("/slow"));
    serveTorznab(slow, {5}, 300);

    // Kept alive after closing: it shows nothing.
    openDialog();
    type(dialog->urlField(), slow.url);
    QTest::mouseClick(dialog->testButton(), Qt::LeftButton);
    dialog->reject();
    // Deleted on close, as the app opens it.
    openProviderDialog(context(), std::nullopt);
    ASSERT_EQ(openEditors().size(), 1);
    QPointer<ProviderDialog> opened(openEditors().first());
    type(opened->urlField(), slow.url);
    QTest::mouseClick(opened->testButton(), Qt::LeftButton);
    opened->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.isNull(); }, 2000));

    // A third fetch of the same slow answer, started last, ends last.
    const ProviderCheck own = test::await(aggregator->test(slow));
    EXPECT_TRUE(own.ok);
    EXPECT_EQ(server.requests().size(), 3);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->testResult().has_value());
    EXPECT_TRUE(dialog->resultLabel()->text().isEmpty());
}

TEST_F(ProviderDialogTest, DeleteRemovesTheProviderAtOnce)
{
    TorrentProvider p = provider("gone", "Gone");
    p.enabled = false;
    const TorrentProvider kept = provider("kept", "Kept");
    startWith({p, kept});
    openDialog(p);
    QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->isClosed());
    ASSERT_TRUE(QTest::qWaitFor([this] { return aggregator->providers().size() == 1; }, 5000));
    EXPECT_EQ(aggregator->providers().first().id, QStringLiteral("kept"));
}

} // namespace
