// The stacked timeline's rebuild after a batch of home rows: the home timeline holds 1,199 rows, a batch of
// 20 new rows arrives on top, and the stacked screen (loaded, 1024 x 768) takes the new rows into its own
// timeline, groups every home row by author, reloads its table (building the visible stack rows) and
// copies the home badge. It runs on the main thread after every batch, so its bar is 20 ms.
//
// Baseline from the same run: measuring the texts of a 200-tweet page, the text layout every tweet list
// leans on (about 17 ms on the machine the bar was set on, so the 20 ms bar is a ratio of 1.2).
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
#include "kit/ui/TableView.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRTwitterJSONParser.h"
#include "timelines/QMBRStackedTimelineViewController.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {

using Messages = QMBRTimeline::Messages;

constexpr int kHomeRows = 1199;
constexpr int kBatch = 20;

// Generated home rows with ids counting down from `newest`, written by 150 followed accounts (the
// generator gives every tweet an author of its own).
Messages homeMessages(int count, int64_t newest, uint64_t firstSeed) {
    Messages out;
    for (uint64_t seed = firstSeed; out.size() < size_t(count); ++seed) {
        const std::string json = corvana::bench::TweetPageGenerator(seed).homeTimelinePage(200);
        for (auto& m : QMBRTwitterJSONParser::parseMessages(json, QMBRFilterScope::HomeTimeline)) {
            if (out.size() < size_t(count)) out.push_back(std::move(m));
        }
    }
    for (size_t i = 0; i < out.size(); ++i) {
        out[i]->setStatusId(std::to_string(newest - int64_t(i)));
        out[i]->setScreenName((i % 3 == 0 ? "Friend_" : "friend_") + std::to_string((i * 7 + firstSeed) % 150));
    }
    return out;
}

void settle() {
    kit::dispatch::waitUntilIdle();
    kit::RunLoop::main().runUntilIdle();
}

void BM_StackedRebuild1199(benchmark::State& state) {
    auto& d = kit::UserDefaults::standardUserDefaults();
    d.setInteger(2, "fontSize");
    d.setBool(true, "autoLink");
    d.setBool(true, "tlTracker");
    QMBRConfiguration::instance().reload();
    QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });

    auto home = std::make_shared<QMBRTimelineViewController>();
    auto t = QMBRTimeline::initWithDelegate(std::static_pointer_cast<QMBRTimelineDelegate>(home), "", false);
    home->setTimeline(t);
    t->setWhichTimeline(QMBRTimeline::Home);
    t->setReadTracker(true);
    home->setBadge_enable(true);
    for (const auto& m : homeMessages(kHomeRows, 10'000'000, 1)) {
        t->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(m));
    }
    const Messages batch = homeMessages(kBatch, 20'000'000, 50);

    auto stacked = QMBRStackedTimelineViewController::init(home);
    stacked->tableView()->setFrame({0, 0, 1024, 768});
    // Loaded and shown (off screen the stacks wait for the screen to appear): the rebuild also takes
    // rows into its own timeline.
    stacked->beginAppearanceTransition(true, false);
    stacked->endAppearanceTransition();
    settle();
    size_t stacks = stacked->usersArray().size();
    for (auto _ : state) {
        state.PauseTiming();
        for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
            t->insertStatusToSortedTimelineAtTop(QMBRStatus::initWithMessage(*it));
        }
        state.ResumeTiming();
        stacked->insertStatuses();
        state.PauseTiming();
        stacks = stacked->usersArray().size();
        if (stacks == 0 || stacked->tableView()->visibleCells().empty()) {
            state.SkipWithError("no stacks shown");
            break;
        }
        for (int i = 0; i < kBatch; ++i) t->removeAtIndex(0);
        state.ResumeTiming();
    }
    state.counters["stacks"] = double(stacks);
    settle();
}
BENCHMARK(BM_StackedRebuild1199)->Unit(benchmark::kMillisecond);

void BM_MeasurePage200Texts(benchmark::State& state) {
    corvana::bench::measurePageTexts(state, homeMessages(200, 1000, 1));
}
BENCHMARK(BM_MeasurePage200Texts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    kit::RunLoop::main().attachToCurrentThread();
    QMBRRegisterArchiveClasses();
    corvana::bench::RatioReporter reporter(
        {
            {"BM_StackedRebuild1199", "BM_MeasurePage200Texts", "stacked rebuild over 1,199 home rows", 1.2},
        },
        [](const corvana::bench::RatioReporter& r) {
            std::printf("stacks over 1,199 home rows: %.0f; rebuild %.2f ms CPU (bar 20 ms)\n",
                        r.counter("BM_StackedRebuild1199", "stacks"), r.seconds("BM_StackedRebuild1199") * 1e3);
        });
    int status = corvana::bench::runBenchmarks(argc, argv, reporter);
    settle();
    return status;
}
