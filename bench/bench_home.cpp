// Scrolling the home timeline as the window does: 1,199 rows of generated home pages (text, links,
// photos, videos, quotes and retweets) in a timeline screen that fills a 1280 x 800 window beside the
// side bar, scrolled 40 points a step from the top to the bottom and back; each step is a frame the
// window host's painter paints (bench/WindowFrames.h): the list's pixels moved, the rows coming into
// view and whatever else changed painted.
// Avatars come from the avatar cache on disk and pictures through the real picture cache from its disk
// folder, as after earlier scrolling; whatever a step's pictures start is settled outside the frame.
//
// Figures: the 95th percentile of the frames' CPU time (bar 4 ms) and its ratio to drawing one row
// (bound and drawn into Cairo, the tweet-row figure) measured in the same run (bar 3: a frame that
// brings a row in draws about one row, the rest is copied); and the resident size of
// the process once every row has been shown with its avatar, with 800 mentions held beside (bar 250 MB).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/TweetPageGenerator.h"
#include "bench/WindowFrames.h"
#include "cells/PreviewImageCache.h"
#include "cells/PreviewImageView.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Memory.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/CairoContext.h"
#include "kit/ui/DrawingCache.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRIconContainer.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRTwitterJSONParser.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {

using Messages = QMBRTimeline::Messages;

constexpr int kRows = 1199;
constexpr int32_t kMentions = 800;
constexpr double kWidth = 1280, kHeight = 800;
constexpr double kSideBar = 84, kNavBar = 64;
constexpr double kStep = 40;
constexpr double kFrameBarMs = 4;
constexpr double kFrameToRowBar = 3;
constexpr double kResidentBarMB = 250;

const Messages& messages() {
    static const Messages all = [] {
        Messages out;
        for (uint64_t seed = 1; out.size() < size_t(kRows); ++seed) {
            const std::string json = corvana::bench::TweetPageGenerator(seed).homeTimelinePage(200);
            for (auto& m : QMBRTwitterJSONParser::parseMessages(json, QMBRFilterScope::HomeTimeline))
                if (out.size() < size_t(kRows)) out.push_back(std::move(m));
        }
        // Newest first, ids unique across the pages.
        for (size_t i = 0; i < out.size(); ++i) out[i]->setStatusId(std::to_string(int64_t(9e15) - int64_t(i) * 1000));
        return out;
    }();
    return all;
}

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double residentMB() { return double(kit::memory::residentBytes()) / (1024.0 * 1024.0); }

// Every avatar and picture the rows name, on disk as earlier scrolling would have left them.
void fillCaches(PreviewImageCache& pictures) {
    std::set<std::string> avatars, photos;
    for (const auto& m : messages()) {
        for (const auto* one : {m.get(), m->rt().get(), m->qt().get()}) {
            if (!one) continue;
            avatars.insert(one->profile_image_url());
            for (const auto& url : one->media()) photos.insert(url);
        }
    }
    avatars.erase("");
    const auto side = QMBRIconContainer::targetSide();
    const auto avatarBytes = kit::Image::blank(side, side)->jpegData(0.8);
    for (const auto& url : avatars) QMBRIconContainer::writeAsCacheFileForURL(url, avatarBytes);
    const auto photoBytes = kit::Image::blank(600, 400)->jpegData(0.8);
    // The rows ask for the large size of a picture and for the picture itself, depending on the layout.
    for (const auto& url : photos) {
        for (const auto& asked : {url, url + ":large", url + ":small", url + ":medium"}) {
            kit::paths::writeFileAtomically(pictures.diskPathForURL(asked),
                                            std::span<const uint8_t>(photoBytes.data(), photoBytes.size()));
        }
    }
    std::printf("rows: %d, avatars: %zu, pictures: %zu\n", kRows, avatars.size(), photos.size());
}

void settle() {
    for (int i = 0; i < 4; ++i) {
        kit::dispatch::waitUntilIdle();
        kit::RunLoop::main().runUntilIdle();
    }
}

struct Screen {
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<QMBRTimelineViewController> screen;
    std::shared_ptr<QMBRTimeline> timeline;
    std::shared_ptr<kit::TableView> table;
    std::unique_ptr<corvana::bench::WindowFrames> frames;
    double offset = 0;
    double direction = 1;

    Screen() {
        window = kit::Window::make(kit::Rect(0, 0, kWidth, kHeight));
        window->makeKeyAndVisible();
        screen = std::make_shared<QMBRTimelineViewController>();
        timeline = QMBRTimeline::initWithDelegate(std::static_pointer_cast<QMBRTimelineDelegate>(screen), "", false);
        screen->setTimeline(timeline);
        timeline->setWhichTimeline(QMBRTimeline::Home);
        for (const auto& m : messages()) timeline->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(m));
        table = screen->tableView();
        auto view = screen->view();
        view->setFrame(kit::Rect(kSideBar, kNavBar, kWidth - kSideBar, kHeight - kNavBar));
        window->addSubview(view);
        table->setFrame(view->bounds());
        table->reloadData();
        frames = std::make_unique<corvana::bench::WindowFrames>(window, int(kWidth), int(kHeight));
        frames->paint();
    }

    // One step down (or up, after the bottom), laid out and drawn.
    void frame() {
        const double bottom = std::max(0.0, table->contentSize().height - table->bounds().height());
        offset += direction * kStep;
        if (offset >= bottom) offset = bottom, direction = -1;
        if (offset <= 0) offset = 0, direction = 1;
        table->setContentOffset({0, offset});
        frames->paint();
    }
};

Screen* g_screen = nullptr;
std::vector<double> g_frames;

void BM_ScrollFrame(benchmark::State& state) {
    for (auto _ : state) {
        const double start = threadSeconds();
        g_screen->frame();
        g_frames.push_back(threadSeconds() - start);
        state.PauseTiming();
        settle();  // pictures read from disk for the new rows arrive outside the frame
        state.ResumeTiming();
    }
}

// The tweet-row figure: one row bound to a tweet and drawn into Cairo, the rows taken in turn.
void BM_RowDrawCairo(benchmark::State& state) {
    auto cell = QMBRStatusAltCell::initWithIsEvenQuickActions(true, true);
    kit::drawing_cache::setEnabled(*cell, false);  // the reference draws the row itself every time
    cell->setFrame(kit::Rect(0, 0, QMBRStatusAltCell::getScreenWidth(), 420));
    kit::CairoContext context(int(QMBRStatusAltCell::getScreenWidth()), 420);
    size_t i = 0;
    for (auto _ : state) {
        const auto& m = messages()[i++ % messages().size()];
        cell->updateCell(QMBRStatus::initWithMessage(m), i % 2 == 0);
        cell->display(context);
    }
    settle();
}

BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(3000);
BENCHMARK(BM_RowDrawCairo)->Unit(benchmark::kMicrosecond);

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    kit::RunLoop::main().attachToCurrentThread();
    QMBRConfiguration::setWindowSizeSource([] { return kit::Size{kWidth, kHeight}; });
    // A first launch's row settings: text size 2, links found, quick buttons, quoted tweets, photos inline.
    auto& d = kit::UserDefaults::standardUserDefaults();
    d.setInteger(2, "fontSize");
    d.setBool(true, "autoLink");
    d.setBool(true, "quickActionButtons");
    d.setBool(true, "quotedTweets");
    d.setInteger(5, "inlinePhotosint");
    QMBRConfiguration::instance().reload();
    QMBRColors::instance().setupColors();
    if (messages().size() != size_t(kRows)) {
        std::fprintf(stderr, "bench_home: %zu rows\n", messages().size());
        return 1;
    }
    PreviewImageCache::Options options;
    options.diskFolder = QMBRCache::createImageCacheDirectory();
    auto pictures = PreviewImageCache::make(options);
    PreviewImageView::setImageLoader(pictures);
    fillCaches(*pictures);

    const double residentBefore = residentMB();
    // The mentions the app holds beside the home rows: 800 more generated tweets in a timeline of their own.
    auto mentions = QMBRTimeline::initWithDelegate(std::weak_ptr<QMBRTimelineDelegate>(), "", false);
    for (uint64_t seed = 1001; mentions->count() < kMentions; ++seed) {
        const std::string json = corvana::bench::TweetPageGenerator(seed).homeTimelinePage(200);
        for (auto& m : QMBRTwitterJSONParser::parseMessages(json, QMBRFilterScope::HomeTimeline)) {
            if (mentions->count() >= kMentions) break;
            m->setStatusId(std::to_string(int64_t(8e15) - int64_t(mentions->count()) * 1000));
            mentions->insertStatusToSortedTimelineNoCompare(QMBRStatus::initWithMessage(m));
        }
    }
    Screen screen;
    g_screen = &screen;
    // Every row shown once with its avatar and pictures: the resident size of a full home timeline.
    for (int i = 0; i < 40000 && screen.direction > 0; ++i) {
        screen.frame();
        settle();
    }
    const double resident = residentMB();
    screen.offset = 0;
    screen.direction = 1;
    const uint64_t surfacesBefore = kit::drawing_cache::surfaceStats().made;

    corvana::bench::RatioReporter reporter({}, [&](const corvana::bench::RatioReporter& r) {
        const double p95 = percentile(g_frames, 0.95) * 1e3;
        const double median = percentile(g_frames, 0.5) * 1e3;
        const double row = r.seconds("BM_RowDrawCairo") * 1e3;
        std::printf("scroll frames: %zu, median %.2f ms, 95th percentile %.2f ms, one row drawn %.3f ms, "
                    "ratio p95 / row %.1f\n",
                    g_frames.size(), median, p95, row, row > 0 ? p95 / row : 0);
        const auto surfaces = kit::drawing_cache::surfaceStats();
        std::printf("row drawing surfaces made while scrolling: %llu (%zu waiting, %.1f MB)\n",
                    static_cast<unsigned long long>(surfaces.made - surfacesBefore), surfaces.spares,
                    double(surfaces.spareBytes) / (1024 * 1024));
        std::printf("resident: %.0f MB before the screen, %.0f MB with every row shown (pictures in memory: %.0f MB)\n",
                    residentBefore, resident, double(pictures->memoryCost()) / (1024 * 1024));
        r.check("scroll frame, 95th percentile, ms", p95, kFrameBarMs);
        r.check("scroll frame 95th percentile / one row drawn", row > 0 ? p95 / row : 0, kFrameToRowBar);
        r.check("resident size with 1,199 home rows shown and 800 mentions held, MB", resident, kResidentBarMB);
    });
    int status = corvana::bench::runBenchmarks(argc, argv, reporter);
    settle();
    PreviewImageView::setImageLoader(nullptr);
    return status;
}
