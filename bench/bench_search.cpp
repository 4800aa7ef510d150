// In-timeline search: one keystroke in the search bar of a home timeline screen holding 1,199 rows
// (filtering every row by text and author, handing the matches to the results table and laying out
// its visible rows). Its baseline from the same run is the least a search of those rows can do: one
// pass over the 1,199 texts, lower-cased byte by byte, looking for the typed text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/TweetPageGenerator.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/TextField.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRTwitterJSONParser.h"
#include "timelines/QMBRResultsTimelineViewControllerTableViewController.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {

constexpr int kRows = 1199;

QMBRTimeline::Messages rows() {
    QMBRTimeline::Messages out;
    for (uint64_t seed = 1; out.size() < size_t(kRows); ++seed) {
        const std::string json = corvana::bench::TweetPageGenerator(seed).homeTimelinePage(200);
        for (auto& m : QMBRTwitterJSONParser::parseMessages(json, QMBRFilterScope::HomeTimeline)) {
            if (out.size() < size_t(kRows)) out.push_back(std::move(m));
        }
    }
    for (size_t i = 0; i < out.size(); ++i) out[i]->setStatusId(std::to_string(9'000'000 - int64_t(i)));
    return out;
}

const QMBRTimeline::Messages& held() {
    static const QMBRTimeline::Messages m = rows();
    return m;
}

// The typed texts, one a round: a keystroke that narrows to a few rows and one that keeps many.
const char* const kQueries[] = {"the", "a", "http", "zq", "an"};

void BM_SearchKeystroke1199(benchmark::State& state) {
    QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
    auto screen = std::make_shared<QMBRTimelineViewController>();
    auto t = QMBRTimeline::initWithDelegate(std::static_pointer_cast<QMBRTimelineDelegate>(screen), "", false);
    screen->setTimeline(t);
    t->setWhichTimeline(QMBRTimeline::Home);
    for (const auto& m : held()) t->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(m));
    screen->tableView()->setFrame({0, 0, 1024, 768});
    screen->tableView()->reloadData();
    screen->loadSearchController();
    size_t round = 0, matched = 0;
    for (auto _ : state) {
        screen->searchBar()->setText(kQueries[round++ % std::size(kQueries)]);
        screen->updateSearchResults();
        matched += screen->filteredTimeline().size();
    }
    state.counters["matches"] = double(matched) / double(std::max<size_t>(round, 1));
    kit::RunLoop::main().runUntilIdle();
}
BENCHMARK(BM_SearchKeystroke1199)->Unit(benchmark::kMillisecond);

// The filtering alone, without the results table.
void BM_SearchFilterOnly1199(benchmark::State& state) {
    auto screen = std::make_shared<QMBRTimelineViewController>();
    auto t = QMBRTimeline::initWithDelegate(std::static_pointer_cast<QMBRTimelineDelegate>(screen), "", false);
    screen->setTimeline(t);
    for (const auto& m : held()) t->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(m));
    size_t round = 0;
    for (auto _ : state) {
        screen->filterContentForSearchText(kQueries[round++ % std::size(kQueries)]);
        benchmark::DoNotOptimize(screen->filteredTimeline().size());
    }
}
BENCHMARK(BM_SearchFilterOnly1199)->Unit(benchmark::kMillisecond);

void BM_ScanTexts1199(benchmark::State& state) {
    size_t round = 0;
    for (auto _ : state) {
        const std::string q = kQueries[round++ % std::size(kQueries)];
        size_t n = 0;
        for (const auto& m : held()) {
            std::string text = m->text();
            std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            n += text.find(q) != std::string::npos;
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ScanTexts1199)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    kit::RunLoop::main().attachToCurrentThread();
    QMBRRegisterArchiveClasses();
    if (held().size() != size_t(kRows)) {
        std::fprintf(stderr, "bench_search: only %zu rows\n", held().size());
        return 1;
    }
    corvana::bench::RatioReporter reporter({
        // The bar is 5 ms a keystroke on this machine, where the plain scan takes about 0.35 ms.
        {"BM_SearchKeystroke1199", "BM_ScanTexts1199", "per keystroke over 1,199 rows", 14},
        {"BM_SearchFilterOnly1199", "BM_ScanTexts1199", "the filtering alone", 0},
    });
    return corvana::bench::runBenchmarks(argc, argv, reporter);
}
