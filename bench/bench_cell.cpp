// Laying out and drawing tweet rows: the 200 tweets of a generated home page bound to one reused row
// each and drawn into a recording and into Cairo pixels. The baseline is reading the same page, so
// the ratio says how a screen of rows compares with the page that feeds it.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/BenchSupport.h"
#include "bench/TweetPageGenerator.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/RecordingContext.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFilter.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTwitterJSONParser.h"

namespace {

constexpr int kRows = 200;

const std::string& page() {
    static const std::string p = corvana::bench::TweetPageGenerator().homeTimelinePage(kRows);
    return p;
}

const std::vector<std::shared_ptr<QMBRStatus>>& rows() {
    static const auto r = [] {
        std::vector<std::shared_ptr<QMBRStatus>> out;
        for (auto& m : QMBRTwitterJSONParser::parseMessages(page(), QMBRFilterScope::None))
            out.push_back(QMBRStatus::initWithMessage(m));
        return out;
    }();
    return r;
}

std::shared_ptr<QMBRStatusAltCell> reusedCell() {
    static const auto cell = [] {
        auto c = QMBRStatusAltCell::initWithIsEvenQuickActions(true, true);
        c->setFrame(kit::Rect(0, 0, QMBRStatusAltCell::getScreenWidth(), 420));
        return c;
    }();
    return cell;
}

void BM_ReadPage200(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(QMBRTwitterJSONParser::parseMessages(page(), QMBRFilterScope::None));
    state.counters["per_row_us"] = benchmark::Counter(double(kRows) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
}

void BM_Rows200Recording(benchmark::State& state) {
    auto cell = reusedCell();
    for (auto _ : state) {
        for (size_t i = 0; i < rows().size(); ++i) {
            cell->updateCell(rows()[i], i % 2 == 0);
            kit::RecordingContext context;
            cell->display(context);
            benchmark::DoNotOptimize(context.operations().size());
        }
    }
    state.counters["per_row_us"] = benchmark::Counter(double(kRows) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
}

void BM_Rows200Cairo(benchmark::State& state) {
    auto cell = reusedCell();
    kit::CairoContext context(QMBRStatusAltCell::getScreenWidth(), 420);
    for (auto _ : state) {
        for (size_t i = 0; i < rows().size(); ++i) {
            cell->updateCell(rows()[i], i % 2 == 0);
            cell->display(context);
        }
    }
    state.counters["per_row_us"] = benchmark::Counter(double(kRows) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
}

BENCHMARK(BM_ReadPage200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rows200Recording)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rows200Cairo)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    kit::RunLoop::main().attachToCurrentThread();
    QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
    auto& d = kit::UserDefaults::standardUserDefaults();
    d.setInteger(2, "inlinePhotosint");
    d.setInteger(1, "autoLink");
    d.setInteger(1, "quotedTweets");
    QMBRConfiguration::instance().reload();
    QMBRColors::instance().setupColors();
    if (rows().size() != size_t(kRows)) {
        std::fprintf(stderr, "bench_cell: the page reads as %zu tweets\n", rows().size());
        return 1;
    }
    corvana::bench::RatioReporter reporter({
        {"BM_Rows200Recording", "BM_ReadPage200", ""},
        {"BM_Rows200Cairo", "BM_ReadPage200", ""},
    });
    return corvana::bench::runBenchmarks(argc, argv, reporter);
}
