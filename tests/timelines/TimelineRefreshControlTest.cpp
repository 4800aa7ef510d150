// A timeline screen's refresh control: a long pull shows its spinner above the rows while the page is
// asked for, and whatever comes back (new rows, nothing new, an error) ends it with the list back at
// its top; a pull while a load runs asks for nothing more.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "kit/graphics/CairoContext.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/RefreshControl.h"
#include "tests/timelines/TimelineScreenTestSupport.h"

namespace {

using namespace corvana::testing;

// A reply held back until the test lets it go, so that a load is under way for as long as it needs.
struct HeldReply {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    bool released = false;
    void release() {
        if (!released) open.set_value();
        released = true;
    }
};

// Lets a held reply go when the test leaves, however it leaves.
struct Releases {
    std::shared_ptr<HeldReply> held;
    ~Releases() { held->release(); }
};

class TimelineRefreshControl : public TimelineScreenTest {
protected:
    std::shared_ptr<HomeLikeScreen> shownHome() {
        routeHome(pageJson(30, 1));
        auto s = HomeLikeScreen::make("");
        show(s);
        EXPECT_TRUE(loaded(s));
        return s;
    }
    // A pull past the release point, held so that it does not fling.
    static bool longPull(const std::shared_ptr<QMBRTimelineViewController>& s) {
        auto table = s->tableView();
        const double y = table->contentOffset().y;
        return kit::testing::drag(*table, {500, y + 100}, {500, y + 500}, 8, true);
    }
    // The row whose top edge is at the top of the list's visible area.
    static std::string rowAtTop(const std::shared_ptr<QMBRTimelineViewController>& s) {
        auto table = s->tableView();
        auto path = table->indexPathForRowAtPoint({10, table->contentOffset().y + 1});
        return path ? idAt(s, int32_t(path->row)) : std::string();
    }
    static void expectSpinnerShown(const std::shared_ptr<QMBRTimelineViewController>& s) {
        auto control = s->refreshControl();
        ASSERT_TRUE(control);
        EXPECT_TRUE(control->isRefreshing());
        EXPECT_TRUE(control->spinner()->isAnimating());
        EXPECT_TRUE(control->spinner()->isStepScheduled());
        EXPECT_EQ(s->tableView()->contentInset().top, kit::RefreshControl::kHeight);
    }
    static void expectEndedAtTop(const std::shared_ptr<QMBRTimelineViewController>& s) {
        auto control = s->refreshControl();
        ASSERT_TRUE(control);
        EXPECT_FALSE(control->isRefreshing());
        EXPECT_TRUE(control->spinner()->isHidden());
        EXPECT_FALSE(control->spinner()->isStepScheduled());
        EXPECT_EQ(s->tableView()->contentInset().top, 0);
        EXPECT_GE(s->tableView()->contentOffset().y, 0);
    }
};

TEST_F(TimelineRefreshControl, WhateverThePullBringsEndsTheSpinnerWithTheReadRowAtTheTop) {
    struct Case {
        const char* name;
        Reply reply;
        int32_t count;  // rows afterwards
    } cases[] = {
        {"new rows", Reply::json(pageJson(33, 31)), 33},
        {"nothing new", Reply::json("[]"), 30},
        {"server error", Reply::json("{}", 500), 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = shownHome();
        ASSERT_EQ(rowAtTop(s), "30");
        const size_t before = s->requests.size();
        signedIn.server.route("GET", "/1.1/statuses/home_timeline.json", c.reply, true);
        ASSERT_TRUE(longPull(s));
        ASSERT_EQ(s->requests.size(), before + 1);
        expectSpinnerShown(s);
        ASSERT_TRUE(loaded(s));
        expectEndedAtTop(s);
        EXPECT_EQ(s->timeline()->count(), c.count);
        // New rows go in above, out of view: the row that was at the top still is.
        EXPECT_EQ(rowAtTop(s), "30");
    }
}

TEST_F(TimelineRefreshControl, APullWhileALoadRunsAsksForNothingMoreAndEndsWithThatLoad) {
    auto s = shownHome();
    auto held = std::make_shared<HeldReply>();
    Releases releases{held};
    signedIn.server.route(
        "GET", "/1.1/statuses/home_timeline.json",
        [held](const RecordedRequest&) {
            held->opened.wait_for(std::chrono::seconds(20));
            return Reply::json(pageJson(32, 31));
        },
        true);
    s->pulldownRefresh();  // the reload button's way in: no spinner of its own
    ASSERT_TRUE(s->timeline()->isClientActive());
    EXPECT_FALSE(s->isRefreshing());
    const size_t asked = s->requests.size();

    ASSERT_TRUE(longPull(s));
    expectSpinnerShown(s);
    EXPECT_EQ(s->requests.size(), asked);
    clock.runUntilIdle();  // the list settles; the held reply keeps the load going
    EXPECT_EQ(s->tableView()->contentOffset().y, -kit::RefreshControl::kHeight);  // resting under the spinner

    held->release();
    ASSERT_TRUE(loaded(s));
    expectEndedAtTop(s);
    EXPECT_EQ(s->timeline()->count(), 32);
}

TEST_F(TimelineRefreshControl, TheSpinnerFollowsTheTheme) {
    struct Case {
        const char* name;
        int64_t theme;
        kit::ActivityIndicatorView::Style style;
    } cases[] = {{"light", 7, kit::ActivityIndicatorView::Style::Gray},
                 {"dark", QMBRColors::Dark, kit::ActivityIndicatorView::Style::White}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setSetting("uiThemeUse", c.theme);
        QMBRColors::instance().setupColors();
        auto s = shownHome();
        ASSERT_TRUE(s->refreshControl());
        EXPECT_EQ(s->refreshControl()->spinner()->activityIndicatorViewStyle(), c.style);

        // Refreshing, the spinner stands out from the list's ground above the first row.
        auto held = std::make_shared<HeldReply>();
        Releases releases{held};
        signedIn.server.route(
            "GET", "/1.1/statuses/home_timeline.json",
            [held](const RecordedRequest&) {
                held->opened.wait_for(std::chrono::seconds(20));
                return Reply::json("[]");
            },
            true);
        ASSERT_TRUE(longPull(s));
        clock.runUntilIdle();
        auto table = s->tableView();
        ASSERT_EQ(table->contentOffset().y, -kit::RefreshControl::kHeight);
        const int width = int(table->bounds().width());
        kit::CairoContext ctx(width, 200);
        table->display(ctx);
        if (const char* dir = std::getenv("CORVANA_TEST_PICTURES"))
            ctx.writePNG((std::filesystem::path(dir) / (std::string("timeline-refreshing-") + c.name + ".png")).string());
        auto luminance = [](uint32_t argb) {
            return 0.3 * ((argb >> 16) & 0xFF) + 0.59 * ((argb >> 8) & 0xFF) + 0.11 * (argb & 0xFF);
        };
        const kit::Color ground = QMBRColors::instance().scrollViewBackground();
        // The top spoke, the brightest while the spinner has not stepped.
        const uint32_t spoke = ctx.pixelAt(width / 2, int(kit::RefreshControl::kHeight / 2) - 7);
        EXPECT_NEAR(luminance(spoke), luminance(s->refreshControl()->spinner()->color().argb()), 30) << std::hex << spoke;
        EXPECT_GT(std::abs(luminance(spoke) - luminance(ground.argb())), 60) << std::hex << spoke;
        held->release();
        ASSERT_TRUE(loaded(s));
    }
}

}  // namespace
