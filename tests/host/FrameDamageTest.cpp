// What the window host paints again after a change: the areas views report, merged into a few
// whole-point rectangles, the tiles of the presented picture they touch, and which views draw
// when only those areas are painted (nothing outside them, nothing scrolled out of sight).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kit/graphics/RecordingContext.h"
#include "kit/host/FrameDamage.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"

namespace {

using kit::Rect;
using kit::host::FrameDamage;

double coveredArea(const std::vector<Rect>& areas) {
    double sum = 0;
    for (const Rect& a : areas) sum += a.size.width * a.size.height;
    return sum;
}

TEST(FrameDamage, AreasAreSnappedClippedAndMergedWhenNear) {
    struct Case {
        const char* name;
        std::vector<Rect> added;
        std::vector<Rect> painted;
    } cases[] = {
        {"nothing", {}, {}},
        {"fractions grow to whole points", {Rect(10.5, 20.25, 10, 10)}, {Rect(10, 20, 11, 11)}},
        {"cut at the window's edge", {Rect(-10, 590, 50, 50)}, {Rect(0, 590, 40, 10)}},
        {"wholly outside", {Rect(900, 0, 10, 10), Rect(0, -30, 10, 10)}, {}},
        {"inside another", {Rect(0, 0, 100, 100), Rect(10, 10, 5, 5)}, {Rect(0, 0, 100, 100)}},
        {"covering another", {Rect(10, 10, 5, 5), Rect(0, 0, 100, 100)}, {Rect(0, 0, 100, 100)}},
        {"neighbouring rows join", {Rect(0, 100, 400, 80), Rect(0, 180, 400, 80)}, {Rect(0, 100, 400, 160)}},
        {"far apart stay apart", {Rect(0, 0, 400, 40), Rect(0, 500, 400, 40)}, {Rect(0, 0, 400, 40), Rect(0, 500, 400, 40)}},
        {"a badge beside a list stays apart", {Rect(100, 0, 700, 600), Rect(40, 50, 30, 20)},
         {Rect(100, 0, 700, 600), Rect(40, 50, 30, 20)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDamage damage;
        damage.resize(800, 600, 1);
        damage.take();
        for (const Rect& r : c.added) damage.add(r);
        EXPECT_EQ(damage.isEmpty(), c.painted.empty());
        EXPECT_EQ(damage.take(), c.painted);
        EXPECT_TRUE(damage.isEmpty()) << "taken areas are forgotten";
    }
}

TEST(FrameDamage, ManyScatteredAreasBecomeAFewThatCoverThemAll) {
    FrameDamage damage;
    damage.resize(800, 600, 1);
    damage.take();
    std::vector<Rect> added;
    for (int i = 0; i < 20; ++i) added.push_back(Rect(37 * i % 760, 29 * i, 12, 8));
    for (const Rect& r : added) damage.add(r);
    const auto areas = damage.take();
    EXPECT_LE(areas.size(), FrameDamage::kMaxAreas);
    for (const Rect& r : added)
        EXPECT_TRUE(std::any_of(areas.begin(), areas.end(), [&](const Rect& a) { return a.unionWith(r) == a; }))
            << r.origin.x << "," << r.origin.y;
    EXPECT_LT(coveredArea(areas), 800.0 * 600 / 2) << "not simply the whole window";
}

TEST(FrameDamage, OnlyTilesAnAreaTouchesChange) {
    // 300 x 200 points at scale 2: 600 x 400 pixels, 5 columns and 4 rows of 128-pixel tiles, the
    // last ones cut short.
    FrameDamage damage;
    damage.resize(300, 200, 2);
    ASSERT_EQ(damage.tileColumns(), 5);
    ASSERT_EQ(damage.tileRows(), 4);
    EXPECT_EQ(damage.tileRect(19).width, 600 - 4 * 128);
    EXPECT_EQ(damage.tileRect(19).height, 400 - 3 * 128);
    damage.take();
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(damage.tileChanged(i)) << "all new after a resize: " << i;
    for (int i = 0; i < 20; ++i) damage.clearTile(i);

    damage.add(Rect(60, 10, 10, 10));  // pixels 120..140 across: columns 0 and 1 of row 0
    damage.take();
    std::vector<int> changed;
    for (int i = 0; i < 20; ++i)
        if (damage.tileChanged(i)) changed.push_back(i);
    EXPECT_EQ(changed, (std::vector<int>{0, 1}));
    damage.clearTile(0);
    damage.clearTile(1);
    damage.add(Rect(64, 64, 64, 64));  // exactly pixels 128..256: one tile
    damage.take();
    EXPECT_TRUE(damage.tileChanged(6));
    EXPECT_FALSE(damage.tileChanged(0));
    EXPECT_FALSE(damage.tileChanged(7));
    EXPECT_FALSE(damage.tileChanged(11));
}

// A window with a bar on top and a clipping list below it: rows of 50 points, seven of them
// inside the list's 300 points and the rest scrolled out of sight.
class WindowDamage : public ::testing::Test {
protected:
    void SetUp() override {
        window = kit::Window::make(Rect(0, 0, 400, 400));
        bar = kit::Label::make(Rect(0, 0, 400, 44), "bar");
        list = kit::ScrollView::make(Rect(0, 44, 400, 300));
        list->setClipsToBounds(true);
        list->setContentSize({400, 20 * 50});
        for (int i = 0; i < 20; ++i) {
            rows.push_back(kit::Label::make(Rect(0, i * 50, 400, 50), "row " + std::to_string(i)));
            list->addSubview(rows.back());
        }
        window->addSubview(bar);
        window->addSubview(list);
        kit::View::setInvalidationHandler([this](kit::Window&, Rect r) { damage.add(r); });
        damage.resize(400, 400, 1);
        window->layoutIfNeeded();
    }
    void TearDown() override { kit::View::setInvalidationHandler(nullptr); }

    // Paints what is damaged, as the host does; the strings the views drew.
    std::vector<std::string> paint(std::vector<Rect>* areas = nullptr) {
        const auto taken = damage.take();
        if (areas) *areas = taken;
        kit::RecordingContext ctx(Rect(0, 0, 400, 400));
        FrameDamage::paint(*window, ctx, taken);
        return ctx.strings();
    }

    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::Label> bar;
    std::shared_ptr<kit::ScrollView> list;
    std::vector<std::shared_ptr<kit::Label>> rows;
    FrameDamage damage;
};

TEST_F(WindowDamage, TheFirstFrameDrawsWhatShowsAndNothingScrolledAway) {
    std::vector<Rect> areas;
    const auto drawn = paint(&areas);
    EXPECT_EQ(areas, (std::vector<Rect>{Rect(0, 0, 400, 400)}));
    std::vector<std::string> expected{"bar"};
    for (int i = 0; i < 6; ++i) expected.push_back("row " + std::to_string(i));  // row 6 starts at 300
    EXPECT_EQ(drawn, expected);
    EXPECT_TRUE(paint().empty()) << "nothing changed, nothing drawn";
}

TEST_F(WindowDamage, AChangedRowRepaintsItsOwnAreaOnly) {
    paint();
    rows[2]->setText("row 2 changed");
    std::vector<Rect> areas;
    EXPECT_EQ(paint(&areas), std::vector<std::string>{"row 2 changed"});
    EXPECT_EQ(areas, (std::vector<Rect>{Rect(0, 144, 400, 50)}));

    // Two rows far apart: two areas, and the rows between them are not drawn.
    rows[0]->setText("row 0 changed");
    rows[5]->setText("row 5 changed");
    EXPECT_EQ(paint(&areas), (std::vector<std::string>{"row 0 changed", "row 5 changed"}));
    EXPECT_EQ(areas, (std::vector<Rect>{Rect(0, 44, 400, 50), Rect(0, 294, 400, 50)}));
}

TEST_F(WindowDamage, ChangesOutOfSightRepaintNothing) {
    paint();
    rows[12]->setText("row 12 changed");    // below the list's visible part
    list->setHidden(true);
    paint();
    rows[1]->setText("row 1 changed");  // in a hidden list
    std::vector<Rect> areas;
    EXPECT_TRUE(paint(&areas).empty());
    EXPECT_TRUE(areas.empty());
    // A row moved from out of sight to half in reports only the part that shows.
    list->setHidden(false);
    paint();
    rows[6]->setFrame(Rect(0, 280, 400, 50));
    paint(&areas);
    EXPECT_EQ(areas, (std::vector<Rect>{Rect(0, 324, 400, 20)}));
}

TEST_F(WindowDamage, ScrollingRepaintsTheListAndNotTheBar) {
    paint();
    list->setContentOffset({0, 125});
    std::vector<Rect> areas;
    const auto drawn = paint(&areas);
    EXPECT_EQ(areas, (std::vector<Rect>{Rect(0, 44, 400, 300)}));
    // Rows 2 (half out at the top) to 8 (partly in at the bottom); none above or below, nor the bar.
    std::vector<std::string> expected;
    for (int i = 2; i <= 8; ++i) expected.push_back("row " + std::to_string(i));
    EXPECT_EQ(drawn, expected);
}

// What an opaque view covers is not painted: a backdrop under a panel with an opaque background is
// skipped where the panel covers the area, and painted where it shows (the panel's rounded corners,
// the panel fading, a translucent panel).
TEST(OpaqueViews, WhatAnOpaqueViewCoversIsNotPainted) {
    auto window = kit::Window::make(Rect(0, 0, 400, 400));
    auto backdrop = kit::Label::make(Rect(0, 0, 400, 400), "backdrop");
    auto panel = kit::View::make(Rect(100, 0, 300, 400));
    panel->setClipsToBounds(true);
    panel->setCornerRadius(6);
    panel->setBackgroundColor(kit::Color::whiteColor());
    auto row = kit::Label::make(Rect(0, 100, 300, 50), "row");
    row->setBackgroundColor(kit::Color::whiteColor());
    auto badge = kit::Label::make(Rect(10, 110, 40, 20), "badge");  // clear, over the row
    panel->addSubview(row);
    panel->addSubview(badge);
    window->addSubview(backdrop);
    window->addSubview(panel);
    window->layoutIfNeeded();
    auto drawn = [&](Rect area) {
        kit::RecordingContext ctx(Rect(0, 0, 400, 400));
        FrameDamage::paint(*window, ctx, {area});
        return ctx.strings();
    };
    using Strings = std::vector<std::string>;
    EXPECT_EQ(drawn(Rect(105, 105, 100, 30)), (Strings{"row", "badge"})) << "inside the row";
    EXPECT_EQ(drawn(Rect(200, 200, 50, 50)), Strings{}) << "the panel's plain background";
    EXPECT_EQ(drawn(Rect(100, 0, 4, 4)), Strings{"backdrop"}) << "a rounded corner";
    EXPECT_EQ(drawn(Rect(50, 200, 100, 20)), Strings{"backdrop"}) << "partly beside the panel";
    // The whole rounded panel, as a scroll repaints it: the backdrop shows only in the rows of its
    // corners, and what lies between them is covered by the panel.
    EXPECT_EQ(drawn(Rect(100, 0, 300, 400)), (Strings{"backdrop", "row", "badge", "backdrop"})) << "the whole panel";
    panel->setAlpha(0.5);
    EXPECT_EQ(drawn(Rect(105, 105, 100, 30)), (Strings{"backdrop", "row", "badge"})) << "a fading panel";
    panel->setAlpha(1);
    panel->setBackgroundColor(kit::Color::gray(1, 0.5));
    row->setBackgroundColor(std::nullopt);
    EXPECT_EQ(drawn(Rect(200, 200, 50, 50)), Strings{"backdrop"}) << "a translucent panel";
}

// A view between whole points (a video in a row of measured height) that changes alone: its area,
// snapped out to whole points, is painted from the view itself but for a rim of under a point,
// where what lies under it is painted too; each pixel is painted by exactly one part.
TEST(OpaqueViews, AViewBetweenWholePointsCoversAllButARimOfItsOwnArea) {
    auto window = kit::Window::make(Rect(0, 0, 400, 400));
    auto backdrop = kit::Label::make(Rect(0, 0, 400, 400), "backdrop");
    auto video = kit::Label::make(Rect(20.5, 30.25, 100, 50), "video");
    video->setBackgroundColor(kit::Color::blackColor());
    window->addSubview(backdrop);
    window->addSubview(video);
    window->layoutIfNeeded();
    const Rect area = FrameDamage::snapped(video->frame());
    ASSERT_EQ(area, Rect(20, 30, 101, 51));
    kit::RecordingContext ctx(Rect(0, 0, 400, 400));
    FrameDamage::paint(*window, ctx, {area});
    double videoArea = 0, backdropArea = 0;
    for (const auto& op : ctx.operations()) {
        if (!op.isText()) continue;
        const Rect shown = op.clip.intersection(area);
        EXPECT_EQ(shown, FrameDamage::snapped(shown)) << "painted in whole points";
        if (op.text == "backdrop") {
            EXPECT_TRUE(shown.width() <= 1 || shown.height() <= 1) << "the backdrop only in the rim";
            backdropArea += shown.width() * shown.height();
        }
        if (op.text == "video") videoArea += shown.width() * shown.height();
    }
    EXPECT_EQ(videoArea, area.width() * area.height()) << "the video everywhere in its area, once";
    EXPECT_EQ(backdropArea, area.width() * area.height() - 99 * 49) << "the rim round the whole points it covers";
}

}  // namespace
