/*
 * Tests the generic DenseTable widget through the mouse and keyboard input a user would give it.
 * The tests cover sort-key comparison, column sorting, header clicks, column resize clamps, how
 * the last column takes spare width, click-selection rules, context menus, activation, lazy
 * painting, scroll keeping, empty text and row backgrounds. Most tests go through Harness. It
 * publishes each selection the table hands out and passes it back through setSelected, as an owner
 * would. Clicks are aimed at row or header-section centres computed from the table's current
 * geometry, so they follow the displayed order.
 */
#include "app/ui/widgets/dense_table.h"

#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace hl;

namespace {

// Row type for the tests. key is the identity returned to setKeyOf, name is the key in upper case,
// and n is the row's position in the list it came from.
struct Item {
    QString key;
    QString name;
    std::int64_t n = 0;
};

using ItemTable = DenseTable<Item>;

// Builds one Item per key with n set to its index, e.g. {"a","b"} gives {a,"A",0} and {b,"B",1}.
// The name field is only the upper-cased key, so name order matches key order.
QList<Item> items(const QStringList& keys)
{
    QList<Item> out;
    for (int i = 0; i < keys.size(); ++i)
        out.append(Item{keys[i], keys[i].toUpper(), i});
    return out;
}

// The three columns exercise each sorting path. n has a sortKey, name has only text, so sorting
// falls back to its text, and painted has only a cell painter, so it has neither key nor text.
// name declares width 100 but minWidth 120. The declared widths add up to 300, which the surplus
// test relies on.
QList<TableCol<Item>> itemColumns()
{
    TableCol<Item> n;
    n.id = "n";
    n.title = "N";
    n.width = 100;
    n.text = [](const Item& i) { return QString::number(i.n); };
    n.sortKey = [](const Item& i) -> SortKey { return i.n; };

    TableCol<Item> name;
    name.id = "name";
    name.title = "Name";
    name.width = 100;
    name.minWidth = 120;
    name.text = [](const Item& i) { return i.name; };

    TableCol<Item> painted;
    painted.id = "painted";
    painted.title = "Painted";
    painted.width = 100;
    painted.cell = [](QPainter&, const QRect&, const Item&, const CellPaintContext&) {};
    return {n, name, painted};
}

// A table wired the way owners wire it: the selection handed out comes back.
struct Harness {
    ItemTable table;
    // Each selection list handed out by onSelectionChanged is appended in order, so tests can
    // count how many clicks published a selection.
    QList<QList<QString>> published;
    QList<QString> activated;
    QList<QString> menus;

    // Defaults to six rows a to f. The key function is set before the rows, the callback feeds the
    // keys back into setSelected, and resize plus show give the rows real geometry for rowRect and
    // the clicks.
    explicit Harness(const QList<Item>& rows = items({"a", "b", "c", "d", "e", "f"}))
    {
        table.setKeyOf([](const Item& i) { return i.key; });
        table.setColumns(itemColumns());
        table.setRows(rows);
        // Passing the keys back is what makes selectedKeys change at all, because the table never
        // applies a selection by itself (see TheTableNeverChangesTheSelectionItself).
        table.onSelectionChanged = [this](const QList<QString>& keys) {
            published.append(keys);
            table.setSelected(keys);
        };
        table.onActivate = [this](const Item& i) { activated.append(i.key); };
        table.onRowMenu = [this](const Item& i, const QPoint&) { menus.append(i.key); };
        table.resize(600, 400);
        table.show();
    }

    // Maps key to display row to rectangle centre, so a click lands on the row wherever the
    // current sort has put it.
    QPoint centreOf(const QString& key) const
    {
        return table.rowRect(table.displayRowOfKey(key)).center();
    }

    void click(const QString& key, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(table.viewport(), button, modifiers, centreOf(key));
    }

    // Returned as a set because most selection tests care only about which rows are selected, not
    // their order.
    QSet<QString> selection() const
    {
        const QList<QString>& keys = table.selectedKeys();
        return QSet<QString>(keys.begin(), keys.end());
    }
};

QSet<QString> setOf(const QStringList& keys)
{
    return QSet<QString>(keys.begin(), keys.end());
}

} // namespace

// Ints and doubles compare numerically across types (3 > 2.5), numbers sort before strings (99 <
// "a"), and NaN sorts after every number and equals itself. Each pair is also checked reversed, so
// the comparison must be antisymmetric.
TEST(SortKeyTest, ComparesNaturally)
{
    struct Case {
        SortKey a;
        SortKey b;
        int sign;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {std::int64_t(1), std::int64_t(2), -1},
        {std::int64_t(2), std::int64_t(2), 0},
        {std::int64_t(3), 2.5, 1},
        {1.5, std::int64_t(2), -1},
        {QString("apple"), QString("banana"), -1},
        {std::int64_t(99), QString("a"), -1},
        {nan, 1e300, 1},
        {nan, nan, 0},
    };
    for (const Case& c : cases) {
        const int result = compareSortKeys(c.a, c.b);
        // The result is reduced to -1, 0 or 1 because only its sign is checked.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
        const int reverse = compareSortKeys(c.b, c.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
    }
}

// sortedOrder returns indices into keys. Keys 2,1,2,0 ascending give 3 (0), 1 (1), then 0 and 2
// (both 2, in their given order). Descending gives 0 and 2 still in given order, then 1, then 3.
// Equal keys are kept in input order both ways, not reversed. Mixed: 1, then 2.0, then "a", then
// "b".
TEST(SortKeyTest, SortedOrderKeepsEqualKeysInGivenOrder)
{
    const std::vector<SortKey> keys{std::int64_t(2), std::int64_t(1), std::int64_t(2), std::int64_t(0)};
    EXPECT_EQ(sortedOrder(keys, true), (std::vector<int>{3, 1, 0, 2}));
    EXPECT_EQ(sortedOrder(keys, false), (std::vector<int>{0, 2, 1, 3}));
    const std::vector<SortKey> mixed{QString("b"), 2.0, QString("a"), std::int64_t(1)};
    EXPECT_EQ(sortedOrder(mixed, true), (std::vector<int>{3, 1, 2, 0}));
}

// name sorts by lower-cased text, so "Alpha" comes before "beta". The painted column, an unknown
// id and an empty id all keep the rows in the caller's order.
TEST(DenseTableTest, SortsByKeyTextOrCallerOrder)
{
    QList<Item> rows{{"x", "beta", 3}, {"y", "Alpha", 1}, {"z", "gamma", 2}};
    Harness h(rows);
    struct Case {
        QString column;
        bool ascending;
        QStringList order;
    };
    const Case cases[] = {
        {"n", true, {"y", "z", "x"}},
        {"n", false, {"x", "z", "y"}},
        {"name", true, {"y", "x", "z"}}, // lower-cased text: alpha, beta, gamma
        {"name", false, {"z", "x", "y"}},
        {"painted", true, {"x", "y", "z"}}, // neither key nor text: caller's order
        {"missing", true, {"x", "y", "z"}},
        {"", true, {"x", "y", "z"}},
    };
    for (const Case& c : cases) {
        h.table.setSort(c.column, c.ascending);
        EXPECT_EQ(h.table.displayedKeys(), c.order) << c.column.toStdString() << " " << c.ascending;
    }
}

// Clicking the current sort column flips its direction. Clicking another column makes it the sort
// column, ascending.
TEST(DenseTableTest, HeaderClickFlipsTheSortColumnAndSortsOthersAscending)
{
    QList<Item> rows{{"x", "beta", 3}, {"y", "alpha", 1}, {"z", "gamma", 2}};
    Harness h(rows);
    h.table.setSort("n", true);
    QWidget* header = h.table.header();
    const auto clickColumn = [&](int column) {
        QTest::mouseClick(header, Qt::LeftButton, {}, h.table.headerSectionRect(column).center());
    };

    clickColumn(0);
    EXPECT_EQ(h.table.sortColumn(), "n");
    EXPECT_FALSE(h.table.sortAscending());
    EXPECT_EQ(h.table.displayedKeys(), (QStringList{"x", "z", "y"}));

    clickColumn(1);
    EXPECT_EQ(h.table.sortColumn(), "name");
    EXPECT_TRUE(h.table.sortAscending());
    EXPECT_EQ(h.table.displayedKeys(), (QStringList{"y", "x", "z"}));

    clickColumn(1);
    EXPECT_FALSE(h.table.sortAscending());

    // The paint-only column takes the sort state but keeps the caller's order.
    clickColumn(2);
    EXPECT_EQ(h.table.sortColumn(), "painted");
    EXPECT_EQ(h.table.displayedKeys(), (QStringList{"x", "y", "z"}));
}

// A resize clamps the width to [minWidth, 2000], and minWidth defaults to 40. Case {0,36,1}: 36+1
// = 37 is below 40, so the width becomes 40. Case {1,200,-150}: 50 is below name's 120.
TEST(DenseTableTest, ResizingClampsToMinimumAndMaximum)
{
    struct Case {
        int column;
        double start;
        double delta;
        double expected;
    };
    const Case cases[] = {
        {0, 100, -80, 40},    // default minimum 40
        {0, 36, 1, 40},       // a column declared narrower snaps to its minimum on the first resize
        {1, 200, -150, 120},  // a column's own minimum
        {0, 1990, 50, 2000},  // the maximum
        {0, 100, 25, 125},
    };
    for (const Case& c : cases) {
        Harness h;
        auto columns = itemColumns();
        // The start width is applied with a second setColumns after Harness has installed the
        // defaults.
        columns[c.column].width = c.start;
        h.table.setColumns(columns);
        h.table.resizeColumnBy(c.column, c.delta);
        EXPECT_DOUBLE_EQ(h.table.columns()[c.column].width, c.expected) << c.start << " " << c.delta;
    }
}

// The grip point is 2 px inside section 0's right edge. Pressing there and dragging 50 px right
// gives 100+50 = 150, and the release does not count as a title click, so the sort stays
// ascending. The second drag moves 450 px left from 150, and the width clamps to 40.
TEST(DenseTableTest, DraggingTheGripResizesWithoutSorting)
{
    Harness h;
    h.table.setSort("n", true);
    QWidget* header = h.table.header();
    const QRect section = h.table.headerSectionRect(0);
    const QPoint grip(section.right() - 2, section.center().y());
    QTest::mousePress(header, Qt::LeftButton, {}, grip);
    QTest::mouseMove(header, grip + QPoint(30, 0));
    QTest::mouseMove(header, grip + QPoint(50, 0));
    QTest::mouseRelease(header, Qt::LeftButton, {}, grip + QPoint(50, 0));
    EXPECT_DOUBLE_EQ(h.table.columns()[0].width, 150);
    EXPECT_TRUE(h.table.sortAscending()); // the drag was not a click on the title

    QTest::mousePress(header, Qt::LeftButton, {}, grip + QPoint(50, 0));
    QTest::mouseMove(header, grip + QPoint(-400, 0));
    QTest::mouseRelease(header, Qt::LeftButton, {}, grip + QPoint(-400, 0));
    EXPECT_DOUBLE_EQ(h.table.columns()[0].width, 40);
}

// The declared widths add up to 300. In a wider viewport the last column is drawn 100 + (viewport
// − 300) wide, but its stored width stays 100, and there is no horizontal scroll range. In a
// viewport narrower than 300 the scroll maximum is 300 minus the viewport width.
TEST(DenseTableTest, LastColumnTakesTheSurplusAndNarrowWindowsScroll)
{
    Harness h;
    h.table.resize(800, 300);
    // processEvents lets the resize reach the viewport before its width is read.
    QCoreApplication::processEvents();
    const int viewportWidth = h.table.viewport()->width();
    EXPECT_DOUBLE_EQ(h.table.displayedColumnWidth(2), 100 + (viewportWidth - 300));
    EXPECT_DOUBLE_EQ(h.table.displayedColumnWidth(0), 100);
    EXPECT_DOUBLE_EQ(h.table.columns()[2].width, 100); // the surplus is not stored
    EXPECT_EQ(h.table.horizontalScrollBar()->maximum(), 0);

    h.table.resize(200, 300);
    QCoreApplication::processEvents();
    const int narrow = h.table.viewport()->width();
    EXPECT_DOUBLE_EQ(h.table.displayedColumnWidth(2), 100);
    EXPECT_EQ(h.table.horizontalScrollBar()->maximum(), 300 - narrow);
    // Scrolling by 70 moves the header with the body, so section 0 starts at x = −70. columnAt
    // takes viewport x, so a point 5 px into section 1 maps to column 1.
    h.table.horizontalScrollBar()->setValue(70);
    // Header and body move together.
    EXPECT_EQ(h.table.headerSectionRect(0).left(), -70);
    EXPECT_EQ(h.table.columnAt(h.table.headerSectionRect(1).left() + 5), 1);
}

// One click in a selection scenario: the row's key and the modifiers held.
struct SelectionStep {
    QString key;
    Qt::KeyboardModifiers modifiers;
};

// expected is the final selection as a set, and anchor is the key the table must report as anchor
// afterwards.
struct SelectionCase {
    const char* name;
    QList<SelectionStep> steps;
    QStringList expected;
    QString anchor;
};

class DenseTableSelectionTest : public ::testing::TestWithParam<SelectionCase> {};

// published is compared with the step count because every click, including a ctrl-click that
// empties the selection, hands out exactly one list.
TEST_P(DenseTableSelectionTest, ClicksGiveTheSelection)
{
    const SelectionCase& c = GetParam();
    Harness h;
    for (const SelectionStep& step : c.steps)
        h.click(step.key, step.modifiers);
    EXPECT_EQ(h.selection(), setOf(c.expected));
    ASSERT_TRUE(h.table.anchor().has_value());
    EXPECT_EQ(*h.table.anchor(), c.anchor);
    EXPECT_EQ(h.published.size(), c.steps.size()); // every click hands out a selection
}

const Qt::KeyboardModifiers kNone{};
const Qt::KeyboardModifiers kCtrl{Qt::ControlModifier};
const Qt::KeyboardModifiers kShift{Qt::ShiftModifier};
const Qt::KeyboardModifiers kShiftCtrl{Qt::ShiftModifier | Qt::ControlModifier};

// Shift selects the display range from the anchor and keeps the anchor: b plain, d shift gives
// b..d, then a shift gives a..b with anchor still b. A ctrl-click moves the anchor, and shift+ctrl
// adds the range to the existing selection ({a} plus d..f). With no anchor, shift acts as a plain
// click and shift+ctrl as a ctrl toggle.
INSTANTIATE_TEST_SUITE_P(
    Rules, DenseTableSelectionTest,
    ::testing::Values(
        SelectionCase{"plain", {{"c", kNone}}, {"c"}, "c"},
        SelectionCase{"plainReplaces", {{"c", kNone}, {"e", kNone}}, {"e"}, "e"},
        SelectionCase{"ctrlAdds", {{"c", kNone}, {"e", kCtrl}}, {"c", "e"}, "e"},
        SelectionCase{"ctrlTogglesOnlyRowToEmpty", {{"c", kNone}, {"c", kCtrl}}, {}, "c"},
        SelectionCase{"shiftRangeDown", {{"b", kNone}, {"d", kShift}}, {"b", "c", "d"}, "b"},
        SelectionCase{"shiftRangeUp", {{"e", kNone}, {"b", kShift}}, {"b", "c", "d", "e"}, "e"},
        SelectionCase{"shiftFromCtrlAnchor", {{"a", kNone}, {"d", kCtrl}, {"f", kShift}}, {"d", "e", "f"}, "d"},
        SelectionCase{"shiftCtrlAddsRange",
                      {{"a", kNone}, {"d", kCtrl}, {"f", kShiftCtrl}},
                      {"a", "d", "e", "f"},
                      "d"},
        SelectionCase{"shiftWithoutAnchorSelectsOne", {{"c", kShift}}, {"c"}, "c"},
        SelectionCase{"shiftCtrlWithoutAnchorToggles", {{"c", kShiftCtrl}}, {"c"}, "c"},
        SelectionCase{"shiftKeepsAnchor", {{"b", kNone}, {"d", kShift}, {"a", kShift}}, {"a", "b"}, "b"}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

// setRows removes anchor b, so the shift-click on d falls back to a plain click: selection {d},
// anchor d. After d is removed too, shift+ctrl on e acts as a ctrl-click and adds e. The result is
// {d, e}, so the selection still holds a key that is no longer displayed.
TEST(DenseTableTest, ShiftClickWithAnchorFilteredAwayActsAsPlainOrCtrlClick)
{
    Harness h;
    h.click("b");
    h.table.setRows(items({"a", "c", "d", "e"})); // b is gone
    h.click("d", kShift);
    EXPECT_EQ(h.selection(), setOf({"d"}));
    EXPECT_EQ(*h.table.anchor(), "d");

    h.table.setRows(items({"a", "c", "e"})); // d is gone too
    h.click("e", kShiftCtrl);
    EXPECT_EQ(h.selection(), setOf({"d", "e"}));
    EXPECT_EQ(*h.table.anchor(), "e");
}

// After the sort by n the display order is w(0) y(1) z(2) x(3). The range from y to x is taken in
// that order, giving y z x, and it is published in the same order.
TEST(DenseTableTest, RangeFollowsDisplayOrder)
{
    QList<Item> rows{{"x", "x", 3}, {"y", "y", 1}, {"z", "z", 2}, {"w", "w", 0}};
    Harness h(rows);
    h.table.setSort("n", true); // w y z x
    h.click("y");
    h.click("x", kShift);
    EXPECT_EQ(h.selection(), setOf({"y", "z", "x"}));
    EXPECT_EQ(h.published.last(), (QList<QString>{"y", "z", "x"}));
}

// A right-click on an unselected row replaces the whole selection with that row, moves the anchor
// there, and then calls onRowMenu for it.
TEST(DenseTableTest, SecondaryClickSelectsAnUnselectedRowAloneThenOpensTheMenu)
{
    Harness h;
    h.click("b");
    h.click("c", kCtrl);
    h.click("e", {}, Qt::RightButton);
    EXPECT_EQ(h.selection(), setOf({"e"}));
    EXPECT_EQ(*h.table.anchor(), "e");
    EXPECT_EQ(h.menus, (QList<QString>{"e"}));
}

// A right-click on a row that is already selected publishes nothing and leaves the anchor on c
// from the last ctrl-click. The menu still opens for the clicked row b.
TEST(DenseTableTest, SecondaryClickInsideAMultipleSelectionKeepsIt)
{
    Harness h;
    h.click("b");
    h.click("c", kCtrl);
    const qsizetype published = h.published.size();
    h.click("b", {}, Qt::RightButton);
    EXPECT_EQ(h.selection(), setOf({"b", "c"}));
    EXPECT_EQ(h.published.size(), published);
    EXPECT_EQ(*h.table.anchor(), "c");
    EXPECT_EQ(h.menus, (QList<QString>{"b"}));
}

TEST(DenseTableTest, DoubleClickActivatesTheRow)
{
    Harness h;
    // The first click of the pair selects, the second activates.
    QTest::mouseClick(h.table.viewport(), Qt::LeftButton, {}, h.centreOf("d"));
    QTest::mouseDClick(h.table.viewport(), Qt::LeftButton, {}, h.centreOf("d"));
    EXPECT_EQ(h.activated, (QList<QString>{"d"}));
    EXPECT_EQ(h.selection(), setOf({"d"}));
}

// The click lands 3 px above the viewport's bottom edge, well below the six rows, so neither the
// selection nor the publish count changes.
TEST(DenseTableTest, ClickBelowTheRowsChangesNothing)
{
    Harness h;
    h.click("b");
    QTest::mouseClick(h.table.viewport(), Qt::LeftButton, {}, QPoint(10, h.table.viewport()->height() - 3));
    EXPECT_EQ(h.selection(), setOf({"b"}));
    EXPECT_EQ(h.published.size(), 1);
}

// Without an owner feeding keys back, the click still hands out {"b"} but selectedKeys stays
// empty, so the table only reports and never applies.
TEST(DenseTableTest, TheTableNeverChangesTheSelectionItself)
{
    ItemTable table;
    table.setKeyOf([](const Item& i) { return i.key; });
    table.setColumns(itemColumns());
    table.setRows(items({"a", "b"}));
    QList<QString> handed;
    table.onSelectionChanged = [&](const QList<QString>& keys) { handed = keys; };
    table.resize(400, 200);
    table.show();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.rowRect(1).center());
    EXPECT_EQ(handed, (QList<QString>{"b"}));
    EXPECT_TRUE(table.selectedKeys().isEmpty());
}

// 2000 rows in a widget sized for about ten visible rows. The formatted counter is reset after
// show so that earlier paints are not counted. After one grab, only 10 or 11 rows are painted (the
// 11th is partly visible), and the text formatter runs at most once per painted row.
TEST(DenseTableTest, PaintsOnlyTheRowsInViewAndFormatsLazily)
{
    QStringList keys;
    for (int i = 0; i < 2000; ++i)
        keys.append(QString::number(i));
    int formatted = 0;
    ItemTable table;
    table.setKeyOf([](const Item& i) { return i.key; });
    TableCol<Item> col;
    col.id = "n";
    col.title = "N";
    col.width = 100;
    col.text = [&formatted](const Item& i) {
        ++formatted;
        return i.name;
    };
    col.sortKey = [](const Item& i) -> SortKey { return i.n; };
    table.setColumns({col});
    table.setRows(items(keys));
    table.resize(300, 24 + 22 * 10);
    table.show();
    formatted = 0;
    (void)table.grab();
    EXPECT_LE(table.lastPaintedRowCount(), 11);
    EXPECT_GE(table.lastPaintedRowCount(), 10);
    EXPECT_LE(formatted, 11);
}

// With 22 px rows, a scroll value of 2200 puts row 100 at the top. Rebuilding with the same rows
// must keep that value, so rowAt just below the top still returns 100.
TEST(DenseTableTest, RebuildsKeepTheScrollPosition)
{
    QStringList keys;
    for (int i = 0; i < 500; ++i)
        keys.append(QString::number(i));
    Harness h(items(keys));
    h.table.verticalScrollBar()->setValue(22 * 100);
    h.table.setRows(items(keys));
    EXPECT_EQ(h.table.verticalScrollBar()->value(), 22 * 100);
    EXPECT_EQ(h.table.rowAt(QPoint(5, 1)), 100);
}

// The viewport is grabbed with and without the text, and the images must differ. The middle band
// (the central half of the width, 20 px tall around the vertical centre) must differ as well,
// which places the text in the middle.
TEST(DenseTableTest, EmptyTableShowsItsEmptyText)
{
    Harness h(QList<Item>{});
    h.table.setEmptyText("Nothing here");
    EXPECT_EQ(h.table.displayedRowCount(), 0);
    EXPECT_EQ(h.table.emptyText(), "Nothing here");
    const QImage withText = h.table.viewport()->grab().toImage();
    h.table.setEmptyText("");
    const QImage blank = h.table.viewport()->grab().toImage();
    EXPECT_NE(withText, blank);
    // The text sits in the middle of the body.
    const QRect middle(blank.width() / 4, blank.height() / 2 - 10, blank.width() / 2, 20);
    EXPECT_NE(withText.copy(middle), blank.copy(middle));
}

// x is 5 px from the viewport's right edge, inside the last column's stretched area, which holds
// only row background. Row 0 uses the palette's Base colour, row 1's stripe differs from it, and
// selected row 2 differs from both.
TEST(DenseTableTest, RowBackgroundsShowSelectionAndStripes)
{
    Harness h;
    h.table.setSelected({"c"});
    const QImage image = h.table.viewport()->grab().toImage();
    const int x = h.table.viewport()->width() - 5; // the empty end of the last column
    const QColor even = image.pixelColor(x, h.table.rowRect(0).center().y());
    const QColor odd = image.pixelColor(x, h.table.rowRect(1).center().y());
    const QColor selected = image.pixelColor(x, h.table.rowRect(2).center().y());
    EXPECT_EQ(even, h.table.palette().color(QPalette::Base));
    EXPECT_NE(odd, even);
    EXPECT_NE(selected, even);
    EXPECT_NE(selected, odd);
}
