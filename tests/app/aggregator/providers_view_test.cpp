#include "app/aggregator/provider_screens_fixture.h"

#include "app/ui/dialogs/elided_label.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/providers/health_chart.h"
#include "app/ui/providers/providers_view.h"
#include "app/ui/theme.h"
#include "utils/format.h"

#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>

using namespace hl;
using namespace hl::test;

namespace {

class ProvidersViewTest : public ProviderScreensFixture {
protected:
    ProvidersView& showView()
    {
        view = new ProvidersView(context(), screen.get());
        view->resize(screen->size());
        view->show();
        QCoreApplication::processEvents();
        return *view;
    }

    ProviderTable& table() const { return *view->table(); }

    int rowOf(const QString& id) const { return table().displayRowOfKey(id); }

    QString cell(const QString& id, const QString& column) const
    {
        return table().cellText(rowOf(id), table().columnIndex(column));
    }

    // The middle of a cell, in the viewport.
    QPoint cellCentre(const QString& id, const QString& column) const
    {
        const QRect section = table().headerSectionRect(table().columnIndex(column));
        return {section.center().x(), table().rowRect(rowOf(id)).center().y()};
    }

    void clickCell(const QString& id, const QString& column, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(table().viewport(), button, {}, cellCentre(id, column));
        QCoreApplication::processEvents();
    }

    void clickSwitch(const QString& id, const QString& column)
    {
        const QRect box = view->switchRect(rowOf(id), column);
        ASSERT_FALSE(box.isEmpty());
        QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, box.center());
    }

    QString tooltipOf(const QString& id)
    {
        QToolTip::hideText();
        const QPoint pos = cellCentre(id, QStringLiteral("status"));
        QHelpEvent help(QEvent::ToolTip, pos, table().viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(table().viewport(), &help);
        return QToolTip::text();
    }

    static QList<FeedItem> itemsOf(const TorrentProvider& p, const QList<int>& seeders)
    {
        QList<FeedItem> out;
        for (int i = 0; i < seeders.size(); ++i)
            out.append(item(p, QStringLiteral("%1 item %2").arg(p.name).arg(i), qHash(p.id) % 1000 * 100 + i,
                            seeders[i]));
        return out;
    }

    // Waits until no provider is refreshing any more.
    void settleRefreshes() const
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return aggregator->refreshing().isEmpty(); }, 30000));
        QCoreApplication::processEvents();
    }

    ProvidersView* view = nullptr;
};

TEST_F(ProvidersViewTest, HeaderCountsOnlineAndFollowedProviders)
{
    TorrentProvider a = provider("a", "Alpha");
    TorrentProvider b = provider("b", "Beta");
    TorrentProvider c = provider("c", "Gamma");
    TorrentProvider d = provider("d", "Delta");
    c.followed = false;
    d.followed = false;
    startWith({a, b, c, d});
    showView();
    EXPECT_EQ(view->summaryLabel()->text(), QStringLiteral("0 online · 2 followed"));

    take("a", itemsOf(a, {5}));
    take("b", itemsOf(b, {5}));
    take("c", itemsOf(c, {5}));
    takeFailure("d", QStringLiteral("HTTP 503"));
    EXPECT_EQ(view->summaryLabel()->text(), QStringLiteral("3 online · 2 followed"));
    EXPECT_EQ(table().displayedRowCount(), 4);
    EXPECT_FALSE(view->emptyPanel()->isVisible());
}

TEST_F(ProvidersViewTest, WithoutProvidersThePanelInvitesToAddOne)
{
    startWith({});
    showView();
    EXPECT_TRUE(view->emptyPanel()->isVisible());
    EXPECT_FALSE(table().isVisible());
    auto* heading = view->emptyPanel()->findChild<QLabel*>("providersEmptyHeading");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Monitor your torrent providers"));
    auto* text = view->emptyPanel()->findChild<QLabel*>("providersEmptyText");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().startsWith(QStringLiteral("Add RSS feeds or Torznab indexers (Jackett, Prowlarr, …).")));
    EXPECT_FALSE(view->checkAllButton()->isEnabled());

    // The panel's button opens the editor for a new provider.
    auto* add = view->emptyPanel()->findChild<QPushButton*>("emptyAddProviderButton");
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(openEditors().size(), 1);
    EXPECT_EQ(openEditors().first()->windowTitle(), QStringLiteral("Add Torrent Provider"));
    EXPECT_FALSE(openEditors().first()->isEditing());

    // A provider arriving replaces the panel with the table.
    TorrentProvider quiet = provider("q", "Quiet");
    quiet.enabled = false;
    test::await(aggregator->upsertProvider(quiet));
    EXPECT_FALSE(view->emptyPanel()->isVisible());
    EXPECT_TRUE(table().isVisible());
    EXPECT_TRUE(view->checkAllButton()->isEnabled());
}

TEST_F(ProvidersViewTest, RowsStandInRankedOrderUntilAHeaderIsClicked)
{
    const TorrentProvider unchecked = provider("u", "Unchecked");
    const TorrentProvider failing = provider("f", "Failing");
    const TorrentProvider healthy = provider("h", "Healthy");
    startWith({unchecked, failing, healthy});
    takeFailure("f", QStringLiteral("Timed out"));
    take("h", itemsOf(healthy, {200, 200}), 300);
    showView();

    QList<QString> ranked;
    for (const TorrentProvider& p : aggregator->ranked())
        ranked.append(p.id);
    EXPECT_EQ(ranked, (QList<QString>{"h", "f", "u"}));
    EXPECT_EQ(table().displayedKeys(), ranked);
    EXPECT_EQ(cell("h", "score").toInt(), aggregator->health("h").score());
    EXPECT_EQ(cell("f", "score"), QStringLiteral("5"));

    // The first click on a header sorts by it, ascending.
    const QRect nameHeader = table().headerSectionRect(table().columnIndex("name"));
    QTest::mouseClick(table().header(), Qt::LeftButton, {}, nameHeader.center());
    EXPECT_EQ(table().displayedKeys(), (QList<QString>{"f", "h", "u"}));
}

TEST_F(ProvidersViewTest, CellsShowTheHealthFigures)
{
    TorrentProvider busy = provider("b", "Busy");
    const TorrentProvider fresh = provider("n", "New", ProviderKind::rss);
    startWith({busy, fresh});
    QList<FeedItem> items = itemsOf(busy, {4, 16});
    items[0].published = clockNow.addSecs(-3600);
    items[1].published = clockNow.addSecs(-7200);
    take("b", items, 120);
    takeFailure("b", QStringLiteral("HTTP 502"), 900);
    showView();

    struct Case {
        const char* id;
        const char* column;
        QString text;
    };
    const QList<Case> cases = {
        {"b", "name", "Busy"},
        {"b", "kind", "Torznab API"},
        {"b", "uptime", "50%"},
        {"b", "latency", "120 ms"},
        {"b", "items", "2"},
        {"b", "seeds", "10"},
        {"b", "newest", formatAgo(clockNow.addSecs(-3600))},
        {"b", "checked", formatAgo(clockNow)},
        {"n", "name", "New"},
        {"n", "kind", "RSS feed"},
        {"n", "uptime", ""},
        {"n", "latency", ""},
        {"n", "items", "0"},
        {"n", "seeds", ""},
        {"n", "newest", ""},
        {"n", "checked", "never"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cell(c.id, c.column), c.text) << c.id << " " << c.column;
}

TEST_F(ProvidersViewTest, TheUrlColumnNeverShowsKeysOrUserInfo)
{
    TorrentProvider secret = provider("s", "Secret");
    secret.url = QStringLiteral("https://user:hunter2@indexer.invalid/api?apikey=KEY-123&t=search#frag");
    secret.apiKey = QStringLiteral("KEY-123");
    startWith({secret});
    takeFailure("s", QStringLiteral("Connection refused by https://user:hunter2@indexer.invalid/api?apikey=KEY-123"));
    showView();

    EXPECT_EQ(cell("s", "url"), QStringLiteral("https://indexer.invalid/api"));
    EXPECT_EQ(view->toolTipAt(cellCentre("s", "url")), QStringLiteral("https://indexer.invalid/api"));
    clickCell("s", "name");
    const QList<QString> shown = {cell("s", "url"), tooltipOf("s"), view->detailError()->text()};
    for (const QString& text : shown) {
        EXPECT_FALSE(text.contains(QStringLiteral("KEY-123"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("hunter2"))) << text.toStdString();
    }
    EXPECT_TRUE(view->detailError()->text().startsWith(QStringLiteral("Last error: Connection refused by")));
}

TEST_F(ProvidersViewTest, StatusDotsExplainThemselves)
{
    const TorrentProvider unknown = provider("u", "Unknown");
    const TorrentProvider online = provider("o", "Online");
    const TorrentProvider degraded = provider("d", "Degraded");
    const TorrentProvider offline = provider("x", "Offline");
    startWith({unknown, online, degraded, offline});
    take("o", itemsOf(online, {3}));
    take("d", itemsOf(degraded, {3}));
    take("d", itemsOf(degraded, {3}));
    takeFailure("d", QStringLiteral("HTTP 500"));
    takeFailure("x", QStringLiteral("HTTP 503"));
    showView();

    EXPECT_EQ(tooltipOf("u"), QStringLiteral("Not checked yet"));
    EXPECT_EQ(tooltipOf("o"), QStringLiteral("Online"));
    EXPECT_EQ(tooltipOf("d"), QStringLiteral("Degraded"));
    EXPECT_EQ(tooltipOf("x"), QStringLiteral("Offline: HTTP 503"));
}

TEST_F(ProvidersViewTest, CheckAllRefreshesEveryMonitoredProviderAndWaitsForThem)
{
    const TorrentProvider a = localProvider("a", "Alpha", "/a.xml", ProviderKind::torznab);
    const TorrentProvider b = localProvider("b", "Beta", "/b.xml", ProviderKind::torznab);
    startWith({a, b});
    serveTorznab(a, {1, 2}, 300);
    serveTorznab(b, {3}, 300);
    showView();
    ASSERT_TRUE(view->checkAllButton()->isEnabled());

    QTest::mouseClick(view->checkAllButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return aggregator->refreshing().size() == 2; }, 5000));
    EXPECT_FALSE(view->checkAllButton()->isEnabled());
    EXPECT_EQ(cell("a", "checked"), QStringLiteral("checking…"));
    EXPECT_EQ(cell("b", "checked"), QStringLiteral("checking…"));

    settleRefreshes();
    EXPECT_TRUE(view->checkAllButton()->isEnabled());
    EXPECT_EQ(aggregator->checks().value("a").size(), 1);
    EXPECT_EQ(aggregator->checks().value("b").size(), 1);
    EXPECT_EQ(cell("a", "items"), QStringLiteral("2"));
    EXPECT_EQ(cell("b", "items"), QStringLiteral("1"));
    EXPECT_NE(cell("a", "checked"), QStringLiteral("checking…"));
}

TEST_F(ProvidersViewTest, SwitchesSaveTheProviderAndOnlyMonitoringOnRefreshes)
{
    struct Case {
        const char* column;
        bool enabled;
        bool followed;
        bool refreshes;
    };
    const QList<Case> cases = {
        {"monitor", false, false, true}, // Monitor switched on
        {"monitor", true, true, false},  // Monitor switched off
        {"follow", false, false, false}, // Follow switched on
        {"follow", false, true, false},  // Follow switched off
    };
    QList<TorrentProvider> providers;
    for (int i = 0; i < cases.size(); ++i) {
        TorrentProvider p = localProvider(QString::number(i), QStringLiteral("P%1").arg(i), QStringLiteral("/%1.xml").arg(i));
        p.enabled = cases[i].enabled;
        p.followed = cases[i].followed;
        providers.append(p);
    }
    startWith(providers);
    for (const TorrentProvider& p : providers)
        serveTorznab(p, {7}, 100);
    showView();

    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const QString id = QString::number(i);
        clickSwitch(id, QLatin1String(c.column));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::optional<TorrentProvider> p = aggregator->providerById(id);
                return p && (c.column == QByteArray("monitor") ? p->enabled != c.enabled : p->followed != c.followed);
            },
            5000))
            << c.column << " " << i;
        // The save lands first; only then may a refresh start.
        settleWrites();
        settleRefreshes();
        const TorrentProvider saved = *aggregator->providerById(id);
        EXPECT_EQ(saved.enabled, c.column == QByteArray("monitor") ? !c.enabled : c.enabled) << i;
        EXPECT_EQ(saved.followed, c.column == QByteArray("follow") ? !c.followed : c.followed) << i;
        EXPECT_EQ(aggregator->checks().value(id).size(), c.refreshes ? 1 : 0) << i;
    }
    EXPECT_EQ(server.requests().size(), 1);
    // Switching is not selecting.
    EXPECT_FALSE(view->detailBand()->isVisible());
}

TEST_F(ProvidersViewTest, HealthChartFillsOneSlotPerCheckFromTheRight)
{
    const QSizeF size(960, 100);
    struct Case {
        int checks;
        int bars;
        double firstX;
    };
    for (const Case& c : QList<Case>{{96, 96, 0}, {10, 10, 860}, {1, 1, 950}, {120, 96, 0}, {0, 0, 0}}) {
        QList<ProviderCheck> checks;
        for (int i = 0; i < c.checks; ++i)
            checks.append(successfulCheck({}, 250, clockNow.addSecs(i * 60)));
        const QList<HealthBar> bars = HealthChart::barsFor(checks, size);
        ASSERT_EQ(bars.size(), c.bars) << c.checks;
        if (bars.isEmpty())
            continue;
        EXPECT_DOUBLE_EQ(bars.first().rect.left(), c.firstX) << c.checks;
        EXPECT_DOUBLE_EQ(bars.last().rect.right(), 959.0) << c.checks; // a pixel's gap after each bar
        for (int i = 1; i < bars.size(); ++i)
            EXPECT_DOUBLE_EQ(bars[i].rect.left() - bars[i - 1].rect.left(), 10.0);
    }
}

TEST_F(ProvidersViewTest, HealthChartScalesToTheSlowestSuccessAndPaintsFailuresFull)
{
    const QSizeF size(96, 100);
    struct Case {
        QList<ProviderCheck> checks;
        QList<double> heights;
    };
    const ProviderCheck slow = successfulCheck({}, 1000, clockNow);
    const ProviderCheck fast = successfulCheck({}, 100, clockNow);
    const ProviderCheck instant = successfulCheck({}, 0, clockNow);
    const ProviderCheck quarter = successfulCheck({}, 125, clockNow);
    const ProviderCheck failed = failedCheck(QStringLiteral("Timed out"), 20000, clockNow);
    const QList<Case> cases = {
        {{fast, slow}, {10, 100}},
        {{quarter}, {25}},           // scale at least 500 ms
        {{instant}, {2}},            // never thinner than 2 pixels
        {{fast, failed}, {20, 100}}, // a failure stands full height without flattening the rest
    };
    for (const Case& c : cases) {
        const QList<HealthBar> bars = HealthChart::barsFor(c.checks, size);
        ASSERT_EQ(bars.size(), c.heights.size());
        for (int i = 0; i < bars.size(); ++i) {
            EXPECT_DOUBLE_EQ(bars[i].rect.height(), c.heights[i]);
            EXPECT_DOUBLE_EQ(bars[i].rect.bottom(), 100.0);
            const bool ok = c.checks[i].ok;
            EXPECT_EQ(bars[i].color.rgb(), (ok ? HlColors::upload : HlColors::error).rgb());
            EXPECT_NEAR(bars[i].color.alphaF(), ok ? 0.8 : 0.6, 0.01);
        }
    }
}

TEST_F(ProvidersViewTest, DetailBandDescribesTheSelectedProvider)
{
    TorrentProvider busy = provider("b", "Busy");
    busy.intervalMinutes = 30;
    TorrentProvider steady = provider("s", "Steady");
    steady.followed = false;
    startWith({busy, steady});
    take("b", itemsOf(busy, {4}), 120);
    takeFailure("b", QStringLiteral("HTTP 503"), 700);
    for (int i = 0; i < 96; ++i)
        take("s", itemsOf(steady, {9}), 80);
    showView();
    EXPECT_FALSE(view->detailBand()->isVisible());

    clickCell("b", "name");
    ASSERT_TRUE(view->detailBand()->isVisible());
    EXPECT_EQ(view->detailBand()->height(), ProvidersView::kDetailHeight);
    EXPECT_EQ(view->detailName()->text(), QStringLiteral("Busy"));
    EXPECT_EQ(view->detailScore()->text(),
              QStringLiteral("Score %1/100 · uptime 50% over 2 checks").arg(aggregator->health("b").score()));
    EXPECT_EQ(view->detailLatency()->text(), QStringLiteral("Average latency 120 ms"));
    EXPECT_EQ(view->detailSchedule()->text(), QStringLiteral("Checks every 30 min · followed"));
    EXPECT_TRUE(view->detailError()->isVisible());
    EXPECT_EQ(view->detailError()->text(), QStringLiteral("Last error: HTTP 503"));
    const double width = view->chart()->width();
    QList<HealthBar> bars = view->chart()->bars();
    ASSERT_EQ(bars.size(), 2);
    EXPECT_NEAR(bars.first().rect.left(), 94 * width / 96, 1e-6);

    clickCell("s", "name");
    EXPECT_EQ(view->detailName()->text(), QStringLiteral("Steady"));
    EXPECT_EQ(view->detailScore()->text(),
              QStringLiteral("Score %1/100 · uptime 100% over 96 checks").arg(aggregator->health("s").score()));
    EXPECT_EQ(view->detailSchedule()->text(), QStringLiteral("Checks every 15 min · not followed"));
    EXPECT_FALSE(view->detailError()->isVisible());
    bars = view->chart()->bars();
    ASSERT_EQ(bars.size(), 96);
    EXPECT_DOUBLE_EQ(bars.first().rect.left(), 0);

    // A provider that goes away takes the band with it.
    test::await(aggregator->removeProvider("s"));
    EXPECT_FALSE(view->detailBand()->isVisible());
}

TEST_F(ProvidersViewTest, DoubleAndSecondaryClicksOpenTheEditor)
{
    TorrentProvider p = provider("p", "Indexer");
    p.enabled = false;
    startWith({p});
    showView();

    for (const bool doubleClick : {true, false}) {
        if (doubleClick)
            QTest::mouseDClick(table().viewport(), Qt::LeftButton, {}, cellCentre("p", "name"));
        else
            clickCell("p", "kind", Qt::RightButton);
        ASSERT_TRUE(QTest::qWaitFor([] { return openEditors().size() == 1; }, 2000)) << doubleClick;
        ProviderDialog* editor = openEditors().first();
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("Edit Provider"));
        EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Indexer"));
        QPointer<ProviderDialog> gone(editor);
        editor->reject();
        // It was opened to delete itself once closed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 2000));
    }

    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    ASSERT_EQ(openEditors().size(), 1);
    EXPECT_EQ(openEditors().first()->windowTitle(), QStringLiteral("Add Torrent Provider"));
}

} // namespace
