/*
 * Checks mosaic placement first as plain geometry, through the static place(), and then through a
 * whole collection view. In the second half one Grid object answers the layout's questions about
 * columns and cell sizes, hands the view its cells and records selections. The cell factory has to
 * be registered before reloadData(), since that is when the view starts asking for cells. Each
 * cell's tag carries its row, which lets the test tell a refilled cell from a stale one.
 */
#include <gtest/gtest.h>

#include "kit/ui/CollectionView.h"
#include "kit/ui/MosaicLayout.h"

namespace {

using kit::MosaicCellSize;
using kit::Rect;
constexpr auto S = MosaicCellSize::Small;
constexpr auto B = MosaicCellSize::Big;

TEST(MosaicLayout, PlacesEachCellInTheFirstPlaceItFits) {
    struct Case {
        const char* name;
        double width;
        int64_t columns;
        std::vector<MosaicCellSize> sizes;
        double spacing;
        std::vector<Rect> frames;
        double height;
    };
    // With spacing, the gaps come off the width before it is divided: 201 less one gap of 1 leaves
    // two columns of 100. A big cell also covers the gap between its columns, so it is 2 * 100 + 1
    // = 201 wide, and the next row starts at 202.
    const Case cases[] = {
        {"empty", 200, 2, {}, 1, {}, 0},
        {"big then smalls", 201, 2, {B, S, S, S}, 1,
         {Rect(0, 0, 201, 201), Rect(0, 202, 100, 100), Rect(101, 202, 100, 100), Rect(0, 303, 100, 100)}, 403},
        // A big cell waits until both columns are free; the next small fills the hole.
        {"big after an odd small", 200, 2, {S, B, S}, 0,
         {Rect(0, 0, 100, 100), Rect(0, 100, 200, 200), Rect(100, 0, 100, 100)}, 300},
        {"three columns fill the gap", 300, 3, {S, B, S}, 0,
         {Rect(0, 0, 100, 100), Rect(100, 0, 200, 200), Rect(0, 100, 100, 100)}, 200},
        {"one column has no big cells", 100, 1, {B, S}, 0, {Rect(0, 0, 100, 100), Rect(0, 100, 100, 100)}, 200},
        {"no columns counts as one", 100, 0, {S}, 0, {Rect(0, 0, 100, 100)}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = kit::MosaicLayout::place(c.width, c.columns, c.sizes, {}, c.spacing);
        EXPECT_EQ(p.frames, c.frames);
        EXPECT_DOUBLE_EQ(p.height, c.height);
    }
}

TEST(MosaicLayout, InsetsSurroundTheCells) {
    // The side insets leave 220 - 10 - 10 = 200, so two columns of 100. The height counts the top
    // and bottom insets too: 5 + 100 + 7 = 112.
    auto p = kit::MosaicLayout::place(220, 2, {S, S}, kit::EdgeInsets{5, 10, 7, 10}, 0);
    EXPECT_EQ(p.frames, (std::vector<Rect>{Rect(10, 5, 100, 100), Rect(110, 5, 100, 100)}));
    EXPECT_DOUBLE_EQ(p.height, 112);
}

class Grid : public kit::CollectionViewDataSource, public kit::MosaicLayoutDelegate, public kit::CollectionViewDelegate {
public:
    int64_t items = 100;
    // Raised by the registered factory and not by the data source, so a cell that is handed out
    // again leaves it unchanged.
    int made = 0;
    std::vector<kit::IndexPath> selected;
    int64_t collectionViewNumberOfItemsInSection(kit::CollectionView&, int64_t) override { return items; }
    std::shared_ptr<kit::CollectionViewCell> collectionViewCellForItemAtIndexPath(kit::CollectionView& cv,
                                                                                 const kit::IndexPath& p) override {
        auto cell = cv.dequeueReusableCellWithReuseIdentifier("cell", p);
        cell->setTag(p.row);
        return cell;
    }
    int64_t mosaicNumberOfColumnsInSection(kit::CollectionView&, int64_t) override { return 2; }
    MosaicCellSize mosaicCellSizeForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& p) override {
        // Rows 0, 12, 24 and so on up to 96 are big, nine of the hundred; with two columns each of
        // them takes the full width.
        return p.row % 12 == 0 ? B : S;
    }
    void collectionViewDidSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& p) override {
        selected.push_back(p);
    }
};

TEST(CollectionView, AsksOnlyForVisibleCellsAndReusesThemWhenScrolling) {
    auto grid = std::make_shared<Grid>();
    auto layout = std::make_shared<kit::MosaicLayout>(grid);
    auto cv = kit::CollectionView::make(Rect(0, 0, 200, 300), layout);
    cv->registerCell("cell", [grid] {
        ++grid->made;
        return std::make_shared<kit::CollectionViewCell>("cell");
    });
    cv->setDataSource(grid);
    cv->setDelegate(grid);
    cv->reloadData();
    // 100 items in 2 columns of 100, every 12th big: the cells tile without overlapping, and the
    // content ends at the lowest cell.
    double bottom = 0;
    for (int64_t i = 0; i < grid->items; ++i) {
        auto f = layout->frameForItemAtIndexPath({0, i});
        ASSERT_TRUE(f);
        EXPECT_DOUBLE_EQ(f->size.width, i % 12 == 0 ? 200 : 100);
        bottom = std::max(bottom, f->maxY());
        // Neighbouring cells share an edge here, so this also relies on intersects() not counting
        // rectangles that merely touch.
        for (int64_t j = 0; j < i; ++j) EXPECT_FALSE(f->intersects(*layout->frameForItemAtIndexPath({0, j}))) << i << " " << j;
    }
    EXPECT_DOUBLE_EQ(cv->contentSize().height, bottom);
    // 9 big cells of 4 units and 91 small ones fill 63.5 rows; at most half a row stays open.
    EXPECT_DOUBLE_EQ(bottom, 6400);
    // Item 0 (big) and the two rows of smalls under it.
    EXPECT_EQ(cv->indexPathsForVisibleItems(), (std::vector<kit::IndexPath>{{0, 0}, {0, 1}, {0, 2}}));
    // Three cells exist by now. The window from 2000 to 2300 shows six small ones, so reusing
    // those three leaves at most three to make.
    const int before = grid->made;
    cv->setContentOffset({0, 2000});
    for (const auto& cell : cv->visibleCells()) {
        auto path = cv->indexPathForCell(*cell);
        ASSERT_TRUE(path);
        EXPECT_EQ(cell->tag(), path->row);
        EXPECT_TRUE(cell->frame().intersects(cv->bounds()));
    }
    EXPECT_LE(grid->made - before, 3) << "cells scrolled out are handed out again";

    // The point is in content coordinates, not relative to the visible window: y 2050 lies 50
    // below the scrolled top, in the right-hand column.
    auto path = cv->indexPathForItemAtPoint({150, 2050});
    ASSERT_TRUE(path);
    cv->userSelectItemAtIndexPath(*path);
    EXPECT_EQ(grid->selected, (std::vector<kit::IndexPath>{*path}));

    // The items vanish while the view is still scrolled to 2000, so the reload must drop cells
    // that were on show.
    grid->items = 0;
    cv->reloadData();
    EXPECT_TRUE(cv->visibleCells().empty());
    EXPECT_DOUBLE_EQ(cv->contentSize().height, 0);
}

}  // namespace
