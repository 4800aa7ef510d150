// The timeline container: merging a 200-tweet page (read by the tweet reader from the generated page) into a
// timeline of 800 rows that keeps an archive, once as a refresh (the page is newer than every row, so a gap
// marker goes below it) and once as an older page (it lands below every row); and loading and saving a
// 251-row archive file. Baselines from the same run: reading the page into records for the merges, and
// an independent library (libplist) reading or writing the same archive file as a plain tree for the
// archive. kit's own plain property-list reader and writer are printed beside them. Each figure has a
// bar on its ratio.
//
// The timeline screen: a 200-tweet page merged above a home timeline of 1,199 rows, then shown with the
// row being read kept where it was on screen, up to the moment every new row has its measured height
// (the heights the screen measures on later turns of the loop are part of the figure; the merge and the
// network are not). Its baseline is measuring the page's 200 texts, the least a table can do to place
// rows it has never shown.
#include <benchmark/benchmark.h>

#include <ctime>
#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/MeasureTextsReference.h"
#include "bench/TweetPageGenerator.h"
#include "cells/HXCoreTextView.h"
#include "cells/TextHeightCache.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRArchiveClasses.h"
#include "model/QMBRCache.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRTwitterJSONParser.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {

using Messages = QMBRTimeline::Messages;

// Bars, as multiples of the baseline's CPU time in the same run. Measured on a loaded 8-core machine
// (load 6-10): merges 0.3-0.5, load 0.8-1.4, save 0.45-0.7, the screen insert 1.0-1.75; the bars for
// those last three leave about half again as much.
constexpr double kMergeOnTopBar = 1;
constexpr double kMergeBelowBar = 2;
constexpr double kLoadBar = 2;
constexpr double kSaveBar = 1;
constexpr double kScreenInsertBar = 2.5;

constexpr int kPageTweets = 200;

double processCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
constexpr int kHeldRows = 800;

const std::string& pageJson() {
    static const std::string p = corvana::bench::TweetPageGenerator().homeTimelinePage(kPageTweets);
    return p;
}

const Messages& pageMessages() {
    static const Messages m = QMBRTwitterJSONParser::parseMessages(pageJson(), QMBRFilterScope::HomeTimeline);
    return m;
}

// Further records of the same shapes (other seeds), given ids that lie entirely above or below the page.
Messages heldMessages(bool abovePage, int count = kHeldRows) {
    Messages out;
    for (uint64_t seed = 1; out.size() < size_t(count); ++seed) {
        const std::string json = corvana::bench::TweetPageGenerator(seed).homeTimelinePage(kPageTweets);
        for (auto& m : QMBRTwitterJSONParser::parseMessages(json, QMBRFilterScope::HomeTimeline)) {
            if (out.size() < size_t(count)) out.push_back(std::move(m));
        }
    }
    const int64_t pageNewest = std::stoll(pageMessages().front()->statusId());
    const int64_t pageOldest = std::stoll(pageMessages().back()->statusId());
    for (size_t i = 0; i < out.size(); ++i) {
        const int64_t id = abovePage ? pageNewest + 1000 * int64_t(out.size() - i) : pageOldest - 1000 * int64_t(i + 1);
        out[i]->setStatusId(std::to_string(id));
    }
    return out;
}

std::shared_ptr<QMBRTimeline> timelineHolding(const Messages& held, const std::string& archive) {
    auto t = QMBRTimeline::initWithDelegate(std::weak_ptr<QMBRTimelineDelegate>(), archive, false);
    t->setWhichTimeline(QMBRTimeline::Home);
    t->setReadTracker(true);
    for (const auto& m : held) t->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(m));
    return t;
}

// Background saves and the queued reports of one merge finish outside the timed part.
void settle() {
    kit::dispatch::waitUntilIdle();
    kit::RunLoop::main().runUntilIdle();
}

void BM_ReadPage200(benchmark::State& state) {
    for (auto _ : state) {
        auto m = QMBRTwitterJSONParser::parseMessages(pageJson(), QMBRFilterScope::HomeTimeline);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_ReadPage200)->Unit(benchmark::kMillisecond);

void merge(benchmark::State& state, bool pageOnTop) {
    const Messages held = heldMessages(!pageOnTop);
    for (auto _ : state) {
        state.PauseTiming();
        auto t = timelineHolding(held, "bench_merge.plist");
        state.ResumeTiming();
        t->twitterClientSucceededMessages(nullptr, pageMessages());
        state.PauseTiming();
        if (t->count() < kHeldRows + kPageTweets) state.SkipWithError("rows lost");
        settle();
        t.reset();
        state.ResumeTiming();
    }
}

void BM_Merge200OnTopOf800(benchmark::State& state) { merge(state, true); }
BENCHMARK(BM_Merge200OnTopOf800)->Unit(benchmark::kMillisecond);

void BM_Merge200Below800(benchmark::State& state) { merge(state, false); }
BENCHMARK(BM_Merge200Below800)->Unit(benchmark::kMillisecond);

// 251 rows: the page and 51 older rows.
std::shared_ptr<QMBRTimeline> archiveTimeline() {
    Messages rows = pageMessages();
    const Messages older = heldMessages(false);
    rows.insert(rows.end(), older.begin(), older.begin() + (QMBRTimeline::kArchiveRowLimit - kPageTweets));
    return timelineHolding(rows, "bench_archive.plist");
}

std::string archivePath();
// libplist's writing of the same tree to a file of its own: the save's reference.
void libplistWriteOnce(plist_t tree) {
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree, &out, &length);
    QMBRCache::saveWithFilename(archivePath() + ".libplist",
                                std::vector<uint8_t>(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(out) + length));
    plist_to_bin_free(out);
}

plist_t archiveTree() {
    archiveTimeline()->saveArchiveActive();
    const auto bytes = QMBRCache::loadWithFilename(archivePath());
    plist_t tree = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes->data()), uint32_t(bytes->size()), &tree);
    return tree;
}

// Beside the framework's figure, the save and libplist's write measured in turns within each round on
// the process's CPU clock: run apart, the two met different moments of the machine (a run at load 1
// gave 1.07 with 25% between repetitions, the next two 0.78 and 0.67).
void BM_SaveArchive251(benchmark::State& state) {
    plist_t tree = archiveTree();
    if (!tree) {
        state.SkipWithError("libplist cannot read the archive");
        return;
    }
    auto t = archiveTimeline();
    double saveCpu = 0, referenceCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double r0 = processCpuSeconds();
        libplistWriteOnce(tree);
        referenceCpu += processCpuSeconds() - r0;
        state.ResumeTiming();
        const double s0 = processCpuSeconds();
        t->saveArchiveActive();
        saveCpu += processCpuSeconds() - s0;
    }
    plist_free(tree);
    if (referenceCpu > 0) state.counters["ratio"] = saveCpu / referenceCpu;
}
BENCHMARK(BM_SaveArchive251)->Unit(benchmark::kMillisecond);

void BM_LoadArchive251(benchmark::State& state) {
    archiveTimeline()->saveArchiveActive();
    for (auto _ : state) {
        auto t = QMBRTimeline::initWithDelegate(std::weak_ptr<QMBRTimelineDelegate>(), "bench_archive.plist");
        if (t->count() != QMBRTimeline::kArchiveRowLimit) state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_LoadArchive251)->Unit(benchmark::kMillisecond);

std::string archivePath() { return QMBRCache::createArchiverCacheDirectory() + "bench_archive.plist"; }

void BM_PlainPropertyListRead(benchmark::State& state) {
    archiveTimeline()->saveArchiveActive();
    for (auto _ : state) {
        auto bytes = QMBRCache::loadWithFilename(archivePath());
        auto v = kit::PropertyList::fromBinary(*bytes);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_PlainPropertyListRead)->Unit(benchmark::kMillisecond);

void BM_LibplistRead(benchmark::State& state) {
    archiveTimeline()->saveArchiveActive();
    for (auto _ : state) {
        auto bytes = QMBRCache::loadWithFilename(archivePath());
        plist_t tree = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(bytes->data()), uint32_t(bytes->size()), &tree);
        if (!tree) state.SkipWithError("libplist cannot read the archive");
        benchmark::DoNotOptimize(tree);
        plist_free(tree);
    }
}
BENCHMARK(BM_LibplistRead)->Unit(benchmark::kMillisecond);

void BM_LibplistWrite(benchmark::State& state) {
    plist_t tree = archiveTree();
    if (!tree) {
        state.SkipWithError("libplist cannot read the archive");
        return;
    }
    for (auto _ : state) libplistWriteOnce(tree);
    plist_free(tree);
}
BENCHMARK(BM_LibplistWrite)->Unit(benchmark::kMillisecond);

void BM_PlainPropertyListWrite(benchmark::State& state) {
    archiveTimeline()->saveArchiveActive();
    const auto plist = kit::PropertyList::fromBinary(*QMBRCache::loadWithFilename(archivePath()));
    for (auto _ : state) {
        auto bytes = kit::PropertyList::toBinary(*plist);
        QMBRCache::saveWithFilename(archivePath() + ".plain", *bytes);
    }
}
BENCHMARK(BM_PlainPropertyListWrite)->Unit(benchmark::kMillisecond);

constexpr int kScreenRows = 1199;
constexpr int32_t kReadingRow = 40;

// Inserting a page on the screen: each round merges fresh rows for the page's tweets (new rows and no
// cached text heights, so they are measured as a new page's would be), then times the screen's handling
// of the report and
// the loop's turns until the last new row is measured. The ratio is of CPU time: the loop's waits
// between batches of rows are the user's screen staying live, not work.
void BM_ScreenInsert200Above1199(benchmark::State& state) {
    // The settings a first launch writes for the rows: text size 2, links found, quick buttons, quoted tweets.
    auto& d = kit::UserDefaults::standardUserDefaults();
    d.setInteger(2, "fontSize");
    d.setBool(true, "autoLink");
    d.setBool(true, "quickActionButtons");
    d.setBool(true, "quotedTweets");
    QMBRConfiguration::instance().reload();
    QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
    const Messages held = heldMessages(false, kScreenRows);
    auto screen = std::make_shared<QMBRTimelineViewController>();
    auto t = QMBRTimeline::initWithDelegate(std::static_pointer_cast<QMBRTimelineDelegate>(screen), "", false);
    screen->setTimeline(t);
    t->setWhichTimeline(QMBRTimeline::Home);
    t->setReadTracker(true);
    for (const auto& m : held) t->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(m));
    auto table = screen->tableView();
    table->setFrame({0, 0, 1024, 768});
    table->reloadData();
    const std::string reading = t->statusAtIndex(kReadingRow)->message()->statusId();
    auto place = [&] {
        table->setContentOffset({0, table->rectForRowAtIndexPath({0, t->indexFromStatusId(reading)}).minY() + 7});
        screen->setLastTopStatusId(t->latestStatusId());
    };
    // Turns the loop until the screen has measured every row it deferred.
    auto allMeasured = [&] {
        return kit::RunLoop::main().runUntil([&] { return screen->pendingHeightCount() == 0; }, 30);
    };
    place();
    allMeasured();  // the rows held, as on a screen that has been up a while
    const std::string font = QMBRFonts::sharedInstance().fontName();
    // Beside the framework's figure, the insert and the reference measured in turns within each
    // round on the process's CPU clock (the insert's work is not all on this thread): both see the
    // same moments of the machine, so their ratio holds where two separately run benchmarks drift.
    double insertCpu = 0, referenceCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        text_height_cache::clear();
        const double r0 = processCpuSeconds();
        corvana::bench::measurePageTextsOnce(pageMessages(), font);
        referenceCpu += processCpuSeconds() - r0;
        QMBRTimelineDelegate::Rows rows;
        for (const auto& m : pageMessages()) {
            rows.push_back(QMBRStatus::initWithMessage(m));
            t->insertStatusToSortedTimeline(rows.back());
        }
        // The texts are laid out for real, as a new page's are: heights measured in earlier rounds
        // would come from the cache.
        text_height_cache::clear();
        state.ResumeTiming();
        const double i0 = processCpuSeconds();
        screen->timelineClientSucceededInsertedStatuses(*t, nullptr, rows);
        const bool measured = allMeasured();
        insertCpu += processCpuSeconds() - i0;
        state.PauseTiming();
        if (!measured) state.SkipWithError("rows left unmeasured");
        const int32_t k = t->indexFromStatusId(reading);
        if (k != kReadingRow + kPageTweets ||
            table->rectForRowAtIndexPath({0, k}).minY() - table->contentOffset().y != -7) {
            state.SkipWithError("the reading row moved");
        }
        for (int i = 0; i < kPageTweets; ++i) t->removeAtIndex(0);
        table->reloadData();
        place();
        allMeasured();
        state.ResumeTiming();
    }
    if (referenceCpu > 0) state.counters["ratio"] = insertCpu / referenceCpu;
}
BENCHMARK(BM_ScreenInsert200Above1199)->Unit(benchmark::kMillisecond);

void BM_MeasurePage200Texts(benchmark::State& state) {
    corvana::bench::measurePageTexts(state, pageMessages());
}
BENCHMARK(BM_MeasurePage200Texts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    kit::RunLoop::main().attachToCurrentThread();
    QMBRRegisterArchiveClasses();
    if (pageMessages().size() != size_t(kPageTweets)) {
        std::fprintf(stderr, "bench_timeline: the page reads as %zu tweets\n", pageMessages().size());
        return 1;
    }
    corvana::bench::RatioReporter reporter({
        {"BM_Merge200OnTopOf800", "BM_ReadPage200", "", kMergeOnTopBar},
        {"BM_Merge200Below800", "BM_ReadPage200", "", kMergeBelowBar},
        {"BM_LoadArchive251", "BM_LibplistRead", "", kLoadBar},
        {"BM_SaveArchive251", "BM_LibplistWrite", "(run apart)"},
        {"BM_PlainPropertyListRead", "BM_LibplistRead", "(kit's reader alone)"},
        {"BM_PlainPropertyListWrite", "BM_LibplistWrite", "(kit's writer alone)"},
        {"BM_ScreenInsert200Above1199", "BM_MeasurePage200Texts", "(run apart)"},
    }, [](const corvana::bench::RatioReporter& r) {
        // The bar is on the ratio measured in turns: run apart, the two swung by half between runs.
        const double inTurn = r.counter("BM_ScreenInsert200Above1199", "ratio");
        if (inTurn > 0) {
            r.check("BM_ScreenInsert200Above1199 in turn with measuring the page's texts", inTurn, kScreenInsertBar,
                    " (page inserted above the reading row, kept in place, every row measured)");
        } else {
            std::printf("BM_ScreenInsert200Above1199: not measured in this run\n");
        }
        if (const double save = r.counter("BM_SaveArchive251", "ratio"); save > 0) {
            r.check("BM_SaveArchive251 in turn with libplist's write of the same tree", save, kSaveBar, "");
        } else {
            std::printf("BM_SaveArchive251: not measured in this run\n");
        }
    });
    int status = corvana::bench::runBenchmarks(argc, argv, reporter);
    settle();
    return status;
}
