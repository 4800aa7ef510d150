#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "kit/testing/ViewDriver.h"
#include "kit/ui/TableView.h"
#include "tests/kit/UITestSupport.h"

using namespace kit;
namespace drive = kit::testing;

namespace {

// 1,000 rows of 20 to 80 points, cells reused under one identifier; records the events it hears.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    int64_t count = 1000;
    int cellsMade = 0;
    std::vector<std::string> events;
    std::vector<IndexPath> selected;

    static double heightOf(int64_t row) { return 20 + static_cast<double>(row % 7) * 10; }

    int64_t tableViewNumberOfRowsInSection(TableView&, int64_t) override { return count; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t, const IndexPath& p) override {
        auto cell = t.dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            ++cellsMade;
            cell = TableViewCell::make(TableViewCellStyle::Default, "Row");
        }
        cell->textLabel()->setText("row " + std::to_string(p.row));
        return cell;
    }
    bool implementsCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(TableView& t, TableViewCellEditingStyle,
                                                      const IndexPath& p) override {
        --count;
        t.deleteRowsAtIndexPaths({p}, TableViewRowAnimation::Automatic);
    }
    std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& p) override {
        return heightOf(p.row);
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& p) override { selected.push_back(p); }

    void scrollViewDidScroll(ScrollView& s) override {
        events.push_back("didScroll " + std::to_string(static_cast<int>(s.contentOffset().y)));
    }
    void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("willBeginDragging"); }
    void scrollViewWillEndDraggingWithVelocityTargetContentOffset(ScrollView&, Point v, Point& target) override {
        events.push_back(std::string("willEndDragging ") + (v.y > 0 ? "up" : v.y < 0 ? "down" : "still") + " " +
                         std::to_string(static_cast<int>(target.y)));
    }
    void scrollViewDidEndDraggingWillDecelerate(ScrollView&, bool decelerate) override {
        events.push_back(std::string("didEndDragging ") + (decelerate ? "decelerate" : "stop"));
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { events.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { events.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { events.push_back("didEndScrollingAnimation"); }
};

using Events = std::vector<std::string>;

}  // namespace

class TableViewTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        rows = std::make_shared<Rows>();
        table = TableView::make(Rect(0, 0, 320, 480));
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        window->makeKeyAndVisible();
        table->layoutIfNeeded();
    }
    double topOf(int64_t row) const {
        double y = 0;
        for (int64_t i = 0; i < row; ++i) y += Rows::heightOf(i);
        return y;
    }
    std::vector<int64_t> visibleRows() {
        std::vector<int64_t> out;
        for (auto& p : table->indexPathsForVisibleRows()) out.push_back(p.row);
        return out;
    }
    std::shared_ptr<Rows> rows;
    std::shared_ptr<TableView> table;
};

TEST_F(TableViewTest, ContentSizeAndVisibleRowsFollowTheDelegatesHeights) {
    EXPECT_EQ(table->contentSize().height, topOf(1000));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 500}), Rect(0, topOf(500), 320, Rows::heightOf(500)));
    struct Case {
        double offset;
        int64_t first;
    } cases[] = {
        {0, 0},
        {topOf(500), 500},
        {topOf(500) + 1, 500},      // row 500 still shows its last points
        {topOf(501) - 0.5, 500},
        {topOf(1000) - 480, -1},    // the bottom: the last row shows
    };
    for (auto& k : cases) {
        table->setContentOffset({0, k.offset});
        auto v = visibleRows();
        ASSERT_FALSE(v.empty());
        if (k.first >= 0) {
            EXPECT_EQ(v.front(), k.first) << k.offset;
        } else {
            EXPECT_EQ(v.back(), 999);
        }
        // Exactly the rows that meet the bounds: contiguous, the ones either side outside.
        EXPECT_EQ(v.back() - v.front() + 1, static_cast<int64_t>(v.size()));
        EXPECT_TRUE(v.front() == 0 || topOf(v.front()) <= k.offset);
        EXPECT_TRUE(v.back() == 999 || topOf(v.back() + 1) >= k.offset + 480);
        EXPECT_GT(topOf(v.front() + 1), k.offset);
        EXPECT_LT(topOf(v.back()), k.offset + 480);
        EXPECT_EQ(table->visibleCells().size(), v.size());
        auto cell = table->cellForRowAtIndexPath({0, v.front()});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->frame(), table->rectForRowAtIndexPath({0, v.front()}));
        EXPECT_EQ(cell->textLabel()->text(), "row " + std::to_string(v.front()));
    }
    EXPECT_EQ(table->indexPathForRowAtPoint({10, topOf(321) + 1}), (IndexPath{0, 321}));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, topOf(1000) + 5}), std::nullopt);
}

TEST_F(TableViewTest, ScrollingReusesCellsInsteadOfMakingNewOnes) {
    size_t onScreen = table->visibleCells().size();
    for (double y = 0; y < topOf(1000) - 480; y += 37) table->setContentOffset({0, y});
    // A screenful plus the few that change hands at a step.
    EXPECT_LE(rows->cellsMade, static_cast<int>(onScreen) + 4);
    EXPECT_GT(table->reusableCellCount("Row"), 0u);
    for (auto& cell : table->visibleCells()) EXPECT_EQ(cell->superview(), table);
}

// A header or footer view set again (a screen updating its "more" footer after every merge) moves the
// rows but deals no cell out again: each row on screen keeps its cell, placed where the row now is.
TEST_F(TableViewTest, SettingTheHeaderOrFooterViewKeepsEachRowsCell) {
    table->setContentOffset({0, topOf(40)});
    auto cellsOf = [&] {
        std::map<int64_t, const TableViewCell*> out;
        for (auto& p : table->indexPathsForVisibleRows()) out[p.row] = table->cellForRowAtIndexPath(p).get();
        return out;
    };
    const auto before = cellsOf();
    ASSERT_GT(before.size(), 2u);
    auto footer = View::make(Rect(0, 0, 320, 60));
    table->setTableFooterView(footer);
    table->setTableFooterView(footer);
    EXPECT_EQ(cellsOf(), before);
    EXPECT_EQ(table->contentSize().height, topOf(1000) + 60);
    EXPECT_EQ(footer->frame(), Rect(0, topOf(1000), 320, 60));

    table->setTableHeaderView(View::make(Rect(0, 0, 320, 30)));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 40}).minY(), topOf(40) + 30);
    const auto shifted = cellsOf();
    for (auto& [row, cell] : shifted) {
        if (before.contains(row)) {
            EXPECT_EQ(cell, before.at(row)) << row;
        }
        EXPECT_EQ(table->cellForRowAtIndexPath({0, row})->frame(), table->rectForRowAtIndexPath({0, row}));
    }
}

// A data source that stops taking cells from the pool (a screen remaking its rows for a new theme)
// and keeps making new ones: the pool keeps a bounded number, and the cells it lets go are freed.
TEST_F(TableViewTest, TheReusePoolStaysBoundedWhenTheDataSourceStopsTakingFromIt) {
    struct FreshCells : Rows {
        std::vector<std::weak_ptr<TableViewCell>> made;
        std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) override {
            auto cell = TableViewCell::make(TableViewCellStyle::Default, "Row");
            made.push_back(cell);
            return cell;
        }
    };
    auto fresh = std::make_shared<FreshCells>();
    table->setDataSource(fresh);
    for (int i = 0; i < 40; ++i) table->reloadData();
    for (double y = 0; y < topOf(1000) - 480; y += 97) table->setContentOffset({0, y});
    const size_t pooled = table->reusableCellCount("Row");
    EXPECT_GT(pooled, 0u);
    EXPECT_LE(pooled, 100u);
    size_t alive = 0;
    for (const auto& c : fresh->made) alive += !c.expired();
    EXPECT_LE(alive, pooled + table->visibleCells().size());
    EXPECT_GT(fresh->made.size(), 10 * alive);
}

TEST_F(TableViewTest, ReloadAndUpdatesKeepTheOffsetAndMoveTheSelection) {
    table->setContentOffset({0, topOf(400)});
    table->selectRowAtIndexPath(IndexPath{0, 402}, false, TableViewScrollPosition::None);
    table->reloadData();
    EXPECT_EQ(table->contentOffset().y, topOf(400));
    EXPECT_EQ(visibleRows().front(), 400);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);  // a reload clears the selection

    table->selectRowAtIndexPath(IndexPath{0, 402}, false, TableViewScrollPosition::None);
    auto cellOf402 = table->cellForRowAtIndexPath({0, 402});
    rows->count += 2;
    table->beginUpdates();
    table->insertRowsAtIndexPaths({{0, 0}, {0, 1}}, TableViewRowAnimation::None);
    table->endUpdates();
    EXPECT_EQ(table->contentOffset().y, topOf(400));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 404}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 404}), cellOf402);  // the same cell, moved
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 404})->isSelected());

    rows->count -= 1;
    table->deleteRowsAtIndexPaths({{0, 404}}, TableViewRowAnimation::Fade);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    EXPECT_EQ(table->contentSize().height, topOf(1001));

    // Counts that do not add up fall back to a full reload instead of corrupting the rows.
    rows->count = 10;
    table->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::None);
    EXPECT_EQ(table->inconsistentUpdateCount(), 1u);
    EXPECT_EQ(table->numberOfRowsInSection(0), 10);
    EXPECT_EQ(table->contentOffset().y, std::max(0.0, topOf(10) - 480));  // clamped to the shorter content
}

TEST_F(TableViewTest, ScrollEventsArriveInThePlatformsOrder) {
    // A fling: the finger leaves moving, so the table decelerates and settles on the next turn.
    ASSERT_TRUE(drive::drag(*table, {100, 400}, {100, 200}, 4));
    EXPECT_EQ(rows->events, (Events{"willBeginDragging", "didScroll 50", "didScroll 100",
                                    "didScroll 150", "didScroll 200", "willEndDragging up 200",
                                    "didEndDragging decelerate", "willBeginDecelerating"}));
    EXPECT_TRUE(table->isDecelerating());
    rows->events.clear();
    clock.runUntilIdle();
    EXPECT_EQ(rows->events, (Events{"didEndDecelerating"}));
    EXPECT_FALSE(table->isDecelerating());

    // A pull past the top that stops before release bounces back.
    rows->events.clear();
    table->setContentOffset({0, 0});
    ASSERT_TRUE(drive::drag(*table, {100, 100}, {100, 200}, 2, true));
    EXPECT_EQ(rows->events, (Events{"didScroll 0", "willBeginDragging", "didScroll -50", "didScroll -100",
                                    "willEndDragging still 0", "didEndDragging decelerate",
                                    "willBeginDecelerating"}));
    rows->events.clear();
    clock.runUntilIdle();
    EXPECT_EQ(rows->events, (Events{"didScroll 0", "didEndDecelerating"}));

    // A drag that stops inside the content ends there.
    rows->events.clear();
    ASSERT_TRUE(drive::drag(*table, {100, 300}, {100, 200}, 1, true));
    EXPECT_EQ(rows->events, (Events{"willBeginDragging", "didScroll 100", "willEndDragging still 100",
                                    "didEndDragging stop"}));

    // Offsets set by code.
    rows->events.clear();
    table->setContentOffset({0, 300});
    table->setContentOffset({0, 300});  // no change, no event
    table->setContentOffset({0, 600}, true);
    EXPECT_EQ(rows->events, (Events{"didScroll 300", "didScroll 600"}));
    clock.runUntilIdle();
    EXPECT_EQ(rows->events.back(), "didEndScrollingAnimation");
    rows->events.clear();
    table->scrollToRowAtIndexPath({0, 999}, TableViewScrollPosition::Bottom, false);
    EXPECT_EQ(rows->events, (Events{"didScroll " + std::to_string(static_cast<int>(topOf(1000) - 480))}));
}

TEST_F(TableViewTest, TapSelectsARowButADragDoesNot) {
    ASSERT_TRUE(drive::tap(*table, Point{100, topOf(3) + 5}));
    EXPECT_EQ(rows->selected, (std::vector<IndexPath>{{0, 3}}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 3})->isSelected());
    drive::drag(*table, {100, 300}, {100, 250}, 3, true);
    EXPECT_EQ(rows->selected.size(), 1u);
}

TEST_F(TableViewTest, SwipeOpensDeleteWhenTheDataSourceCommitsEdits) {
    auto below = table->cellForRowAtIndexPath({0, 3});
    ASSERT_TRUE(table->beginSwipeEditingRowAtIndexPath({0, 2}));
    ASSERT_EQ(table->shownRowActions().size(), 1u);
    EXPECT_EQ(table->shownRowActions()[0].title, "Delete");
    EXPECT_FALSE(table->performRowAction("Archive"));
    EXPECT_TRUE(table->performRowAction("Delete"));
    EXPECT_EQ(table->numberOfRowsInSection(0), 999);
    EXPECT_EQ(table->swipedRow(), std::nullopt);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2}), below);  // the row below moved up with its cell
    EXPECT_FALSE(table->beginSwipeEditingRowAtIndexPath({0, 999}));  // past the end
}

namespace {

// Rows with ids, each with a height of its own that changes only when the test says so; counts
// the heights asked.
class KeyedRows : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<int> ids;
    std::map<int, double> height;
    std::vector<int> asked;
    int64_t tableViewNumberOfRowsInSection(TableView&, int64_t) override { return static_cast<int64_t>(ids.size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t, const IndexPath&) override {
        auto cell = t.dequeueReusableCellWithIdentifier("Row");
        return cell ? cell : TableViewCell::make(TableViewCellStyle::Default, "Row");
    }
    std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& p) override {
        const int id = ids[static_cast<size_t>(p.row)];
        asked.push_back(id);
        return height.at(id);
    }
    // Every row's top as the delegate's heights place it now.
    std::vector<double> tops() const {
        std::vector<double> out;
        double y = 0;
        for (int id : ids) out.push_back(y), y += height.at(id);
        return out;
    }
};

}  // namespace

TEST_F(TableViewTest, HeightsThatFollowTheirRowsAreAskedOnlyForTheRowsAChangeNames) {
    auto keyed = std::make_shared<KeyedRows>();
    for (int id = 0; id < 300; ++id) keyed->ids.push_back(id), keyed->height[id] = 20 + id % 9 * 7;
    auto list = TableView::make(Rect(0, 0, 320, 480));
    list->setKeepsRowHeightsThroughUpdates(true);
    list->setDataSource(keyed);
    list->setDelegate(keyed);
    window->addSubview(list);
    list->layoutIfNeeded();
    list->setContentOffset({0, 2000});
    auto placedAsTheDelegateSays = [&] {
        const auto tops = keyed->tops();
        ASSERT_EQ(list->numberOfRowsInSection(0), static_cast<int64_t>(tops.size()));
        for (size_t i = 0; i < tops.size(); ++i)
            ASSERT_EQ(list->rectForRowAtIndexPath({0, static_cast<int64_t>(i)}).minY(), tops[i]) << "row " << i;
        EXPECT_EQ(list->contentSize().height, tops.back() + keyed->height.at(keyed->ids.back()));
    };

    // Rows in at the top, trimmed at the bottom, one gone from the middle, in one batch: only the
    // new rows are asked, and every row lands where a full measure would put it.
    const auto visibleBefore = list->indexPathsForVisibleRows();
    auto cellOnScreen = list->cellForRowAtIndexPath(visibleBefore.front());
    keyed->asked.clear();
    for (int id = 1000; id < 1003; ++id) keyed->height[id] = 55;
    keyed->ids.insert(keyed->ids.begin(), {1000, 1001, 1002});
    keyed->ids.erase(keyed->ids.begin() + 153);  // id 150
    keyed->ids.resize(keyed->ids.size() - 3);    // ids 297..299
    list->beginUpdates();
    list->insertRowsAtIndexPaths({{0, 0}, {0, 1}, {0, 2}}, TableViewRowAnimation::None);
    list->deleteRowsAtIndexPaths({{0, 150}, {0, 297}, {0, 298}, {0, 299}}, TableViewRowAnimation::None);
    list->endUpdates();
    std::sort(keyed->asked.begin(), keyed->asked.end());
    EXPECT_EQ(keyed->asked, (std::vector<int>{1000, 1001, 1002}));
    placedAsTheDelegateSays();
    const auto moved = IndexPath{0, visibleBefore.front().row + 3};
    EXPECT_EQ(list->cellForRowAtIndexPath(moved), cellOnScreen) << "the cell moved with its row";

    // Heights asked again for the rows named: their cells stay.
    keyed->asked.clear();
    keyed->height[10] = 300;  // row 13 now
    keyed->height[11] = 1;
    list->reloadRowHeightsAtIndexPaths({{0, 13}, {0, 14}});
    EXPECT_EQ(keyed->asked, (std::vector<int>{10, 11}));
    placedAsTheDelegateSays();
    EXPECT_EQ(list->cellForRowAtIndexPath(moved), cellOnScreen);

    // A batch that names no row, or a setting every height depends on, asks for them all.
    for (auto run : std::initializer_list<std::function<void()>>{
             [&] { list->beginUpdates(), list->endUpdates(); },
             [&] {
                 list->setNeedsRowHeights();
                 keyed->ids.push_back(1000 + 3), keyed->height[1003] = 8;
                 list->insertRowsAtIndexPaths({{0, static_cast<int64_t>(keyed->ids.size()) - 1}}, TableViewRowAnimation::None);
             }}) {
        keyed->asked.clear();
        keyed->height[5] += 13;  // a row no change names: a full measure finds its new height
        run();
        EXPECT_EQ(keyed->asked.size(), keyed->ids.size());
        placedAsTheDelegateSays();
    }

    // A footer view taken off and set again, as a list does at every merge, asks for no height,
    // before or in the next batch; the rows stay where they are and the footer follows the last.
    keyed->asked.clear();
    auto footer = View::make(Rect(0, 0, 320, 44));
    list->setTableFooterView(nullptr);
    list->setTableFooterView(footer);
    list->layoutIfNeeded();
    EXPECT_TRUE(keyed->asked.empty());
    keyed->ids.insert(keyed->ids.begin(), 2000);
    keyed->height[2000] = 31;
    list->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::None);
    EXPECT_EQ(keyed->asked, (std::vector<int>{2000}));
    const auto tops = keyed->tops();
    for (size_t i = 0; i < tops.size(); ++i)
        ASSERT_EQ(list->rectForRowAtIndexPath({0, static_cast<int64_t>(i)}).minY(), tops[i]) << "row " << i;
    EXPECT_EQ(footer->frame().minY(), tops.back() + keyed->height.at(keyed->ids.back()));

    // Rows changed without an update, then a footer set again: the rows are asked for again
    // rather than given the heights of the rows that stood at their places.
    keyed->ids.erase(keyed->ids.begin(), keyed->ids.begin() + 5);
    list->setTableFooterView(footer);
    list->layoutIfNeeded();
    const auto now = keyed->tops();
    ASSERT_EQ(list->numberOfRowsInSection(0), static_cast<int64_t>(now.size()));
    for (size_t i = 0; i < now.size(); ++i)
        ASSERT_EQ(list->rectForRowAtIndexPath({0, static_cast<int64_t>(i)}).minY(), now[i]) << "row " << i;
}

// Title headers: a grouped table's are the platform's grey, indented like its footer titles, so a
// theme's dark table background leaves them readable; a plain table's keep their dark text and span
// the width.
TEST_F(TableViewTest, GroupedTitleHeadersAreGreyAndIndented) {
    struct Titled : TableViewDataSource {
        int64_t tableViewNumberOfRowsInSection(TableView&, int64_t) override { return 2; }
        std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) override {
            return TableViewCell::make(TableViewCellStyle::Default, "Row");
        }
        std::string tableViewTitleForHeaderInSection(TableView&, int64_t) override { return "Recent"; }
    };
    auto titled = std::make_shared<Titled>();
    for (auto style : {TableViewStyle::Grouped, TableViewStyle::Plain}) {
        const bool grouped = style == TableViewStyle::Grouped;
        SCOPED_TRACE(grouped ? "grouped" : "plain");
        auto list = TableView::make(Rect(0, 0, 320, 480), style);
        list->setDataSource(titled);
        window->addSubview(list);
        list->layoutIfNeeded();
        std::shared_ptr<Label> header;
        for (const auto& v : list->subviews()) {
            if (auto label = std::dynamic_pointer_cast<Label>(v); label && label->text() == "Recent") header = label;
        }
        ASSERT_TRUE(header);
        EXPECT_EQ(header->textColor() == Color::rgb8(109, 109, 114), grouped);
        EXPECT_EQ(header->frame().minX(), grouped ? 15 : 0);
        EXPECT_EQ(header->frame().width(), grouped ? 290 : 320);
        list->removeFromSuperview();
    }
}
