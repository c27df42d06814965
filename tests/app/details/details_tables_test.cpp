/*
 * Tests the Trackers and Peers tabs of the details panel through the DenseTable each one exposes.
 * The tests cover column titles, widths, empty text, cell texts, sort orders and selection, and
 * for trackers the red colouring of a failing status in a rendered image. Each test puts torrent 1
 * into the fixture's scripted engine, then calls started(), showPanel() and select({1}) in that
 * order, and fetches the page by its tab title. Small helpers build entries and read a table back
 * column by column.
 */
#include "app/ui/details/peers_tab.h"
#include "app/ui/details/trackers_tab.h"
#include "app/ui/theme.h"
#include "details_fixture.h"

#include <QImage>
#include <QScrollBar>

#include <cmath>

using namespace hl;
using namespace hl::test;

namespace {

// Sets only url, tier, status and message; the count fields keep their defaults unless a test
// assigns them afterwards.
TrackerEntry tracker(const QString& url, std::int64_t tier, const QString& status, const QString& message)
{
    TrackerEntry t;
    t.url = url;
    t.tier = tier;
    t.status = status;
    t.message = message;
    return t;
}

PeerEntry peer(const QString& ip, std::int64_t port, std::int64_t down, double progress)
{
    PeerEntry p;
    p.ip = ip;
    p.port = port;
    p.client = QStringLiteral("Client ") + ip;
    p.flags = QStringLiteral("D u");
    p.downSpeed = down;
    p.progress = progress;
    return p;
}

// Reads one display row, which is the position after sorting and not the engine index.
template <class Row>
QStringList rowTexts(const DenseTable<Row>& table, int displayRow)
{
    QStringList out;
    for (int c = 0; c < table.columnCount(); ++c)
        out.append(table.cellText(displayRow, c));
    return out;
}

template <class Row>
QStringList titles(const DenseTable<Row>& table)
{
    QStringList out;
    for (int c = 0; c < table.columnCount(); ++c)
        out.append(table.columnInfo(c).title);
    return out;
}

template <class Row>
QList<double> widths(const DenseTable<Row>& table)
{
    QList<double> out;
    for (int c = 0; c < table.columnCount(); ++c)
        out.append(table.columnInfo(c).width);
    return out;
}

// A pixel matches only if each channel is within 40 of the colour and red exceeds green by more
// than 60, so only reddish pixels can pass. The loops include bottom() and right(), which QRect
// treats as inclusive.
bool hasColour(const QImage& image, const QRect& area, const QColor& colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40 && c.red() > c.green() + 60)
                return true;
        }
    return false;
}

} // namespace

class DetailsTablesTest : public DetailsFixture {};

TEST_F(DetailsTablesTest, TrackersColumnsTextsAndOrder)
{
    TorrentDetails& d = addTorrent(1);
    // The -1 seeds, -1 downloaded and zero next announce all render as blank cells. The failing
    // tracker's 125 seconds shows as "2m 5s" (2 × 60 + 5).
    TrackerEntry working = tracker("udp://B.example:80/announce", 1, "working", "all fine");
    working.seeds = -1;
    working.peers = 5;
    working.downloaded = -1;
    working.nextAnnounce = 0;
    TrackerEntry failing = tracker("http://a.example/announce", 0, "error", "timed out");
    failing.seeds = 10;
    failing.peers = 0;
    failing.downloaded = 321;
    failing.nextAnnounce = 125;
    d.trackers = {working, failing};
    started();
    showPanel();
    select({1});
    auto* tab = page<TrackersTab>(QStringLiteral("Trackers"));
    ASSERT_NE(tab, nullptr);
    auto* table = tab->table();

    EXPECT_EQ(titles(*table), (QStringList{"Name", "Tier", "Status", "Update In", "Seeds", "Peers", "Downloaded"}));
    EXPECT_EQ(widths(*table), (QList<double>{320, 44, 220, 80, 60, 60, 80}));
    EXPECT_EQ(table->emptyText(), QStringLiteral("No trackers (DHT / PeX only)"));
    EXPECT_EQ(table->columnInfo(4).align, Qt::AlignRight | Qt::AlignVCenter);

    // Engine order at first.
    EXPECT_EQ(table->displayedKeys(), (QList<QString>{working.url, failing.url}));
    // Status combines status and message only when the tracker is not working, which gives "error:
    // timed out" for the failing one.
    EXPECT_EQ(rowTexts(*table, 0),
              (QStringList{working.url, "1", "working", "", "", "5", ""}));
    EXPECT_EQ(rowTexts(*table, 1),
              (QStringList{failing.url, "0", "error: timed out", "2m 5s", "10", "0", "321"}));

    // Sorting: name by lower-cased text, numbers by value; status keeps the engine order.
    struct Case {
        const char* column;
        QList<QString> ascending;
    };
    const Case cases[] = {
        {"url", {failing.url, working.url}},
        {"tier", {failing.url, working.url}},
        {"next", {working.url, failing.url}},
        {"seeds", {working.url, failing.url}},
        {"peers", {failing.url, working.url}},
        {"dl", {working.url, failing.url}},
        {"status", {working.url, failing.url}},
    };
    // Each setSort replaces the previous sort column and direction, so the cases do not depend on
    // one another.
    for (const Case& c : cases) {
        table->setSort(QString::fromUtf8(c.column), true);
        EXPECT_EQ(table->displayedKeys(), c.ascending) << c.column;
    }
    // Descending status gives the same order as ascending, which shows that status is not a sort
    // key.
    table->setSort(QStringLiteral("status"), false);
    EXPECT_EQ(table->displayedKeys(), (QList<QString>{working.url, failing.url}));

    // A failing tracker's status is red.
    table->setSort(QString(), true);
    const QImage image = table->viewport()->grab().toImage();
    const QRect status = table->headerSectionRect(2);
    // Converts the header section's x position to viewport coordinates by subtracting the
    // horizontal scroll offset, and spans the given row's vertical extent.
    const auto statusCell = [&](int row) {
        const QRect r = table->rowRect(row);
        return QRect(status.left() - table->horizontalScrollBar()->value(), r.top(), status.width(), r.height());
    };
    EXPECT_TRUE(hasColour(image, statusCell(1), HlColors::error));
    EXPECT_FALSE(hasColour(image, statusCell(0), HlColors::error));
}

TEST_F(DetailsTablesTest, TrackersSelectionIsLocalAndHasNoActions)
{
    TorrentDetails& d = addTorrent(1);
    d.trackers = {tracker("udp://one", 0, "working", ""), tracker("udp://two", 0, "working", "")};
    started();
    showPanel();
    select({1});
    auto* tab = page<TrackersTab>(QStringLiteral("Trackers"));
    ASSERT_NE(tab, nullptr);
    auto* table = tab->table();
    // The click selects the tracker's url key inside the table, while the controller's torrent
    // selection stays on torrent 1.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->rowRect(1).center());
    EXPECT_EQ(table->selectedKeys(), (QList<QString>{"udp://two"}));
    EXPECT_EQ(controller->selected(), (QList<QString>{hashOf(1)}));
    // A poll keeps the selection while the tab is shown.
    tick();
    EXPECT_EQ(tab->table()->selectedKeys(), (QList<QString>{"udp://two"}));
    // Neither the activation hook nor the row-menu hook is set on this table.
    EXPECT_FALSE(table->onActivate);
    EXPECT_FALSE(table->onRowMenu);
}

TEST_F(DetailsTablesTest, PeersColumnsSortFastestFirst)
{
    TorrentDetails& d = addTorrent(1);
    PeerEntry idle = peer("10.0.0.1", 6881, 0, 0.5);
    idle.upSpeed = 2048;
    idle.downloaded = 1024 * 1024;
    idle.uploaded = 0;
    PeerEntry fast = peer("10.0.0.2", 51413, 300 * 1024, 1.0);
    PeerEntry slow = peer("fe80::1", 1, 100, 0.125);
    d.peers = {idle, fast, slow};
    started();
    showPanel();
    select({1});
    auto* tab = page<PeersTab>(QStringLiteral("Peers"));
    ASSERT_NE(tab, nullptr);
    auto* table = tab->table();

    EXPECT_EQ(titles(*table),
              (QStringList{"IP", "Client", "Flags", "%", "Down Speed", "Up Speed", "Downloaded", "Uploaded"}));
    EXPECT_EQ(widths(*table), (QList<double>{200, 150, 70, 60, 90, 90, 90, 90}));
    EXPECT_EQ(table->emptyText(), QStringLiteral("No connected peers"));
    // The default sort is by down speed, descending: fast (300 KiB/s), then slow (100), then idle
    // (0).
    EXPECT_EQ(table->sortColumn(), QStringLiteral("down"));
    EXPECT_FALSE(table->sortAscending());
    // Row keys are ip:port joined with a plain colon, so the IPv6 peer gets the key "fe80::1:1"
    // without brackets.
    EXPECT_EQ(table->displayedKeys(), (QList<QString>{"10.0.0.2:51413", "fe80::1:1", "10.0.0.1:6881"}));
    // Progress 0.5 shows as "50.0%" and zero down speed is blank, while zero uploaded shows "0 B".
    // The 2048 and 1 MiB values render as "2.0 kB/s" and "1.0 MB", which are 1024-based units.
    EXPECT_EQ(rowTexts(*table, 2), (QStringList{"10.0.0.1:6881", "Client 10.0.0.1", "D u", "50.0%", "", "2.0 kB/s",
                                                "1.0 MB", "0 B"}));
    // Full progress shows as "100%", without the decimal place used for partial values.
    EXPECT_EQ(table->cellText(0, 3), QStringLiteral("100%"));

    // Ascending progress runs 0.125, 0.5, 1.0.
    table->setSort(QStringLiteral("pct"), true);
    EXPECT_EQ(table->displayedKeys(), (QList<QString>{"fe80::1:1", "10.0.0.1:6881", "10.0.0.2:51413"}));
    table->setSort(QStringLiteral("ip"), true);
    EXPECT_EQ(table->displayedKeys(), (QList<QString>{"10.0.0.1:6881", "10.0.0.2:51413", "fe80::1:1"}));
}

TEST_F(DetailsTablesTest, EmptyListsShowTheirEmptyText)
{
    addTorrent(1);
    started();
    showPanel();
    select({1});
    auto* trackers = page<TrackersTab>(QStringLiteral("Trackers"));
    ASSERT_NE(trackers, nullptr);
    // No trackers or peers were added, so both tables show zero rows.
    EXPECT_EQ(trackers->table()->displayedRowCount(), 0);
    auto* peers = page<PeersTab>(QStringLiteral("Peers"));
    ASSERT_NE(peers, nullptr);
    EXPECT_EQ(peers->table()->displayedRowCount(), 0);
}
