// The window narrows into the compact width and widens again: the rows on screen are laid out again
// for the width they end at, as if they had been filled there (text, quick buttons, photo tiles and
// heights), not left as they were filled at the narrow width.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cells/HXTwitterCoreTextView.h"
#include "cells/PreviewImageView.h"
#include "cells/QMBRStatusAltCell.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace {

using namespace corvana::testing;

class TimelineWidthChange : public TimelineScreenTest {
protected:
    // Where a row's parts lie within its cell, and the row's height.
    struct RowLayout {
        double height = 0;
        kit::Rect text, reply, like;
        std::vector<kit::Rect> tiles;
        bool operator==(const RowLayout&) const = default;
    };
    static void collectTiles(const kit::View& view, const kit::View& cell, std::vector<kit::Rect>& out) {
        for (const auto& sub : view.subviews()) {
            if (sub->isHidden()) continue;
            if (dynamic_cast<const PreviewImageView*>(sub.get())) out.push_back(sub->convertRectToView(sub->bounds(), &cell));
            collectTiles(*sub, cell, out);
        }
    }
    std::vector<RowLayout> layouts(const std::shared_ptr<HomeLikeScreen>& s) {
        window->layoutIfNeeded();
        std::vector<RowLayout> out;
        auto table = s->tableView();
        for (const auto& path : table->indexPathsForVisibleRows()) {
            auto cell = std::dynamic_pointer_cast<QMBRStatusAltCell>(table->cellForRowAtIndexPath(path));
            if (!cell) continue;
            RowLayout row;
            row.height = table->rectForRowAtIndexPath(path).height();
            auto at = [&](const kit::View* v) {
                return v && !v->isHidden() ? v->convertRectToView(v->bounds(), cell.get()) : kit::Rect{};
            };
            row.text = at(cell->textView().get());
            row.reply = at(cell->smallReplyButton().get());
            row.like = at(cell->smallLikeButton().get());
            collectTiles(*cell, *cell, row.tiles);
            out.push_back(row);
        }
        return out;
    }
    void resizeWindow(double width, double height) {
        QMBRConfiguration::setWindowSizeSource([width, height] { return kit::Size{width, height}; });
        window->setFrame({0, 0, width, height});
        window->layoutIfNeeded();
        settle();
    }
};

TEST_F(TimelineWidthChange, RowsOnScreenAreLaidOutAgainForTheWidthTheyEndAt) {
    setSetting("quickActionButtons", 1);
    setSetting("inlinePhotosint", 2);  // photos at the row's full width
    routeHome("[]");
    auto s = HomeLikeScreen::make();
    show(s);
    loaded(s);
    const std::string wrapping =
        "a tweet long enough to wrap onto a few lines at the compact width and onto one line or two at the full "
        "width, so that its buttons sit lower in a narrow row";
    auto photo = message("31", "ann", "a photo");
    photo->setMedia({"https://pbs.example/media/31.jpg"});
    hold(s, {message("32", "ann", wrapping), photo, message("30", "bob", wrapping)});
    const auto wide = layouts(s);
    ASSERT_EQ(wide.size(), 3u);
    ASSERT_FALSE(wide[1].tiles.empty()) << "the photo row shows its tile";

    resizeWindow(300, 600);
    const auto narrow = layouts(s);
    ASSERT_EQ(narrow.size(), 3u);
    EXPECT_GT(narrow[0].height, wide[0].height) << "the text wraps onto more lines when narrow";
    EXPECT_GT(narrow[0].reply.minY(), wide[0].reply.minY());
    ASSERT_FALSE(narrow[1].tiles.empty());
    EXPECT_LT(narrow[1].tiles[0].width(), wide[1].tiles[0].width());

    resizeWindow(1024, 768);
    const auto back = layouts(s);
    ASSERT_EQ(back.size(), wide.size());
    for (size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(back[i].height, wide[i].height);
        EXPECT_EQ(back[i].text, wide[i].text);
        EXPECT_EQ(back[i].reply, wide[i].reply);
        EXPECT_EQ(back[i].like, wide[i].like);
        EXPECT_EQ(back[i].tiles, wide[i].tiles);
        // The buttons lie inside the row, not cut off at its foot.
        EXPECT_LE(back[i].reply.maxY(), back[i].height);
    }
}

}  // namespace
