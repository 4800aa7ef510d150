// Switching the theme: the palette is rebuilt for the other theme, the timeline drops its row views
// and reloads (as the application delegate's re-theming does), and the whole 1024 x 768 window,
// holding a home timeline of 200 rows, is laid out and painted again. The user sees the new theme
// only once this is done, so its bar is 100 ms.
//
// Baselines from the same run: painting the same window again without a theme change (what a
// switch costs beyond an ordinary full repaint), and measuring the texts of a 200-tweet page, the
// text layout every tweet list leans on (about 17 ms on the machine the bars were set on, so the
// 100 ms bar is a ratio of 6).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/MeasureTextsReference.h"
#include "bench/TweetPageGenerator.h"
#include "cells/HXCoreTextView.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/CairoContext.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRTwitterJSONParser.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {

using Messages = QMBRTimeline::Messages;

Messages page(uint64_t seed) {
    const std::string json = corvana::bench::TweetPageGenerator(seed).homeTimelinePage(200);
    return QMBRTwitterJSONParser::parseMessages(json, QMBRFilterScope::HomeTimeline);
}

void settle() {
    kit::dispatch::waitUntilIdle();
    kit::RunLoop::main().runUntilIdle();
}

struct TimelineWindow {
    std::shared_ptr<kit::Window> window = kit::Window::make(kit::Rect(0, 0, 1024, 768));
    std::shared_ptr<QMBRTimelineViewController> home = std::make_shared<QMBRTimelineViewController>();

    TimelineWindow() {
        auto& d = kit::UserDefaults::standardUserDefaults();
        d.setInteger(2, "fontSize");
        d.setBool(true, "autoLink");
        QMBRConfiguration::instance().reload();
        QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
        auto t = QMBRTimeline::initWithDelegate(std::static_pointer_cast<QMBRTimelineDelegate>(home), "", false);
        home->setTimeline(t);
        t->setWhichTimeline(QMBRTimeline::Home);
        for (const auto& m : page(1)) t->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(m));
        window->makeKeyAndVisible();
        window->setRootViewController(kit::NavigationController::initWithRootViewController(home));
        paint();
        settle();
    }
    // Lays the window out and paints all of it, as the window host does after an invalidation.
    void paint() {
        window->layoutIfNeeded();
        kit::CairoContext ctx(1024, 768);
        window->display(ctx);
    }
};

void BM_ThemeSwitchRepaint(benchmark::State& state) {
    TimelineWindow w;
    int32_t theme = QMBRColors::Light;
    for (auto _ : state) {
        theme = theme == QMBRColors::Light ? QMBRColors::Dark : QMBRColors::Light;
        kit::UserDefaults::standardUserDefaults().setInteger(theme, QMBRColors::kThemeUseKey);
        QMBRColors::instance().setupColors();
        w.home->setResetCells(true);
        w.home->reloadTable();
        w.paint();
    }
    if (w.home->tableView()->visibleCells().empty()) state.SkipWithError("no rows shown");
    settle();
}
BENCHMARK(BM_ThemeSwitchRepaint)->Unit(benchmark::kMillisecond);

void BM_RepaintSameTheme(benchmark::State& state) {
    TimelineWindow w;
    for (auto _ : state) {
        w.window->setNeedsLayout();
        w.paint();
    }
    settle();
}
BENCHMARK(BM_RepaintSameTheme)->Unit(benchmark::kMillisecond);

void BM_MeasurePage200Texts(benchmark::State& state) {
    corvana::bench::measurePageTexts(state, page(1));
}
BENCHMARK(BM_MeasurePage200Texts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    kit::RunLoop::main().attachToCurrentThread();
    QMBRRegisterArchiveClasses();
    corvana::bench::RatioReporter reporter(
        {
            {"BM_ThemeSwitchRepaint", "BM_MeasurePage200Texts", "theme switch and full repaint, 200 rows", 6.0},
            {"BM_ThemeSwitchRepaint", "BM_RepaintSameTheme", "theme switch against a plain full repaint", 0},
        },
        [](const corvana::bench::RatioReporter& r) {
            std::printf("theme switch with a full 1024 x 768 repaint: %.2f ms CPU (bar 100 ms)\n",
                        r.seconds("BM_ThemeSwitchRepaint") * 1e3);
        });
    int status = corvana::bench::runBenchmarks(argc, argv, reporter);
    settle();
    return status;
}
