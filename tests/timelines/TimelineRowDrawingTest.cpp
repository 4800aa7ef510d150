// Rows on screen are drawn once and copied while the list scrolls; a row draws again when what it shows
// changes (a like, the text size, the list's width) and not otherwise.
#include <map>

#include "cells/QMBRStatusAltCell.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/CairoContext.h"
#include "kit/ui/DrawingCache.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace {

using namespace corvana::testing;

class TimelineRowDrawing : public TimelineScreenTest {
protected:
    void frame() {
        window->layoutIfNeeded();
        window->display(pixels);
    }
    // How often each row on screen has been drawn, by cell.
    std::map<const kit::TableViewCell*, uint64_t> drawn() {
        std::map<const kit::TableViewCell*, uint64_t> out;
        for (const auto& cell : table->visibleCells()) out[cell.get()] = kit::drawing_cache::renderCount(*cell);
        return out;
    }
    uint64_t drawnAt(int64_t row) {
        auto cell = table->cellForRowAtIndexPath({0, row});
        return cell ? kit::drawing_cache::renderCount(*cell) : 0;
    }
    // Every row on screen drew again since `before` (a cell new to the screen counts when it drew).
    bool allDrewAgain(const std::map<const kit::TableViewCell*, uint64_t>& before) {
        bool all = !table->visibleCells().empty();
        for (const auto& [cell, count] : drawn()) {
            auto it = before.find(cell);
            if (count == 0 || (it != before.end() && count <= it->second)) all = false;
        }
        return all;
    }

    std::shared_ptr<HomeLikeScreen> screen;
    std::shared_ptr<kit::TableView> table;
    kit::CairoContext pixels{1024, 768};
};

TEST_F(TimelineRowDrawing, OnlyRowsThatChangeDrawAgain) {
    screen = HomeLikeScreen::make("");
    show(screen);
    hold(screen, messages(160, 101));
    table = screen->tableView();
    frame();
    const auto first = drawn();
    ASSERT_GT(first.size(), 3u);
    for (const auto& [cell, count] : first) EXPECT_EQ(count, 1u);

    // Scrolling by a step copies the rows that stay on screen.
    table->setContentOffset({0, 40});
    frame();
    frame();
    for (const auto& [cell, count] : drawn()) {
        if (first.contains(cell)) {
            EXPECT_EQ(count, 1u);
        }
    }

    // A like redraws that row alone.
    auto liked = std::dynamic_pointer_cast<QMBRStatusAltCell>(table->cellForRowAtIndexPath({0, 2}));
    ASSERT_TRUE(liked);
    const auto message = screen->timeline()->statusAtIndex(2)->message();
    message->setFavorited(true);
    liked->statusActionsLikeFinished(message);
    frame();
    EXPECT_EQ(drawnAt(2), 2u);
    EXPECT_EQ(drawnAt(1), 1u);
    EXPECT_EQ(drawnAt(3), 1u);

    // A new text size redraws every row.
    auto before = drawn();
    setSetting("fontSize", 4);
    kit::NotificationCenter::defaultCenter().post("fontSizeChanged", kit::Value());
    frame();
    EXPECT_TRUE(allDrewAgain(before));

    // So does a new width of the list.
    before = drawn();
    table->setFrame({0, 0, 800, table->bounds().height()});
    frame();
    EXPECT_TRUE(allDrewAgain(before));
    before = drawn();
    frame();
    EXPECT_EQ(drawn(), before);
}

}  // namespace
