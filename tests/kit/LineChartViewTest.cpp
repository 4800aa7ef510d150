/*
 * Checks a line chart in three ways: by the point positions it computes, by what it draws into a
 * recording context, and by how it answers a tap. The tests take positions from the chart and
 * compare them with each other, so they hold for other margins too.
 */
#include <gtest/gtest.h>

#include "kit/components/LineChartView.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/testing/ViewDriver.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/Window.h"

namespace {

// Uses the index both as x and as the label, so the points are evenly spaced and labelled "0", "1"
// and so on.
kit::LineChartView::Series series(std::vector<double> ys) {
    kit::LineChartView::Series s;
    s.title = "Activity";
    s.color = kit::Color::rgb8(200, 30, 30);
    for (size_t i = 0; i < ys.size(); ++i) s.items.push_back({double(i), ys[i], std::to_string(i), {}});
    return s;
}

TEST(LineChartView, PointsSpreadOverTheWidthAndRiseWithTheirValue) {
    auto chart = kit::LineChartView::make({0, 0, 400, 200});
    chart->setSeries(series({0, 2, 4}));
    chart->setYRange(0, 4);
    const auto p = chart->pointPositions();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_LT(p[0].x, p[1].x);
    EXPECT_DOUBLE_EQ(p[1].x - p[0].x, p[2].x - p[1].x);
    EXPECT_GT(p[0].y, p[1].y);  // larger values sit higher
    EXPECT_DOUBLE_EQ(p[0].y - p[1].y, p[1].y - p[2].y);

    // A maximum of 0 lays every point on the bottom line.
    chart->setSeries(series({0, 0, 0}));
    chart->setYRange(0, 0);
    // With a range of 0 to 0, dividing by the span would give NaN, which EXPECT_DOUBLE_EQ does not
    // accept even against itself.
    for (const auto& q : chart->pointPositions()) EXPECT_DOUBLE_EQ(q.y, chart->pointPositions()[0].y);
}

TEST(LineChartView, DrawsTheLineThePointsAndTheLabels) {
    auto chart = kit::LineChartView::make({0, 0, 400, 200});
    chart->setSeries(series({1, 3}));
    chart->setYRange(0, 3);
    chart->setYSteps({"0.0", "2", "3"});
    chart->setSelectedIndex(1);
    kit::RecordingContext ctx;
    chart->drawRect(ctx, chart->bounds());
    // The line must be one stroke in the series colour, and the two fills of that colour are its
    // points.
    EXPECT_EQ(ctx.strokesOfColor(kit::Color::rgb8(200, 30, 30)).size(), 1u);
    const auto dots = ctx.fillsOfColor(kit::Color::rgb8(200, 30, 30));
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_GT(dots[1].rect.width(), dots[0].rect.width());  // the selected point stands out
    // The first three are the steps of the y axis and the last two the labels of the items.
    // Writing "0.0" keeps the axis label apart from the item label "0".
    for (const char* label : {"0.0", "2", "3", "0", "1"}) EXPECT_TRUE(ctx.drewString(label)) << label;
}

TEST(LineChartView, ATapPicksTheNearestPoint) {
    kit::testing::VirtualClock clock;
    auto window = kit::Window::make({0, 0, 400, 200});
    window->makeKeyAndVisible();
    auto chart = kit::LineChartView::make({0, 0, 400, 200});
    window->addSubview(chart);
    chart->setSeries(series({1, 2, 3, 4}));
    chart->setYRange(0, 4);
    std::vector<size_t> picked;
    chart->setOnSelect([&](size_t i) { picked.push_back(i); });
    const auto p = chart->pointPositions();
    // Lands 5 to the right of the third point and at a height not taken from it, so an exact hit
    // is not needed.
    ASSERT_TRUE(kit::testing::tap(*chart, kit::Point{p[2].x + 5, 20}));
    clock.runUntilIdle();
    // The callback must come exactly once, with the index counted from 0.
    EXPECT_EQ(picked, std::vector<size_t>{2});
    EXPECT_EQ(chart->selectedIndex(), 2u);
}

}  // namespace
