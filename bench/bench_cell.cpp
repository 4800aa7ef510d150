// Laying out and drawing tweet rows as scrolling does: the 200 tweets of a generated home page bound to
// one reused row each and drawn into a recording and into Cairo pixels, with every avatar in the avatar
// cache, every media picture answered by an installed image loader from its memory cache, and the links
// of each text detected afresh (every pass starts from records that have not been drawn yet). Nothing
// may pile up between passes: no queued avatar download, no waiting image request, no observer left.
// The baseline is reading the same page, so the ratio says how a screen of rows compares with the page
// that feeds it.
#include <benchmark/benchmark.h>

#include <cstdio>

#include <set>

#include "bench/BenchSupport.h"
#include "bench/TweetPageGenerator.h"
#include "cells/PreviewImageView.h"
#include "cells/QMBRStatusAltCell.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/RecordingContext.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFilter.h"
#include "model/QMBRIconContainer.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTwitterJSONParser.h"

namespace {

constexpr int kRows = 200;
// Bars, as multiples of reading the page.
constexpr double kRecordingBar = 150;
constexpr double kCairoBar = 450;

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

// The picture cache as scrolling meets it: every picture decoded already, answered at once.
class MemoryImageLoader : public PreviewImageLoader {
public:
    void loadImage(const std::string& url,
                   std::function<void(std::shared_ptr<kit::Image>, bool)> completion) override {
        ++requests;
        completion(picture(url), true);
    }
    void downloadImage(const std::string& url, const std::string&,
                       std::function<void(std::shared_ptr<kit::Image>)> completion) override {
        ++requests;
        completion(picture(url));
    }
    std::shared_ptr<kit::Image> picture(const std::string& url) {
        auto& image = m_pictures[url];
        if (!image) image = kit::Image::decode(kit::Image::blank(600, 400)->jpegData(0.8));
        return image;
    }
    size_t requests = 0;

private:
    std::map<std::string, std::shared_ptr<kit::Image>> m_pictures;
};

std::shared_ptr<MemoryImageLoader> g_loader;

// Writes every avatar of the page to the avatar folder, as earlier scrolling would have left it.
size_t fillAvatarCache() {
    std::set<std::string> urls;
    for (const auto& s : rows()) {
        const auto& m = *s->message();
        urls.insert(m.profile_image_url());
        if (m.rt()) urls.insert(m.rt()->profile_image_url());
        if (m.qt()) urls.insert(m.qt()->profile_image_url());
    }
    urls.erase("");
    const auto side = QMBRIconContainer::targetSide();
    const auto bytes = kit::Image::blank(side, side)->jpegData(0.8);
    for (const auto& url : urls) QMBRIconContainer::writeAsCacheFileForURL(url, bytes);
    return urls.size();
}

// Rows that have not been drawn: the links are found again when the row shows them.
void forgetLinks() {
    for (const auto& s : rows()) {
        s->message()->setLinks({});
        if (auto rt = s->message()->rt()) rt->setLinks({});
    }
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
        state.PauseTiming();
        forgetLinks();
        state.ResumeTiming();
        for (size_t i = 0; i < rows().size(); ++i) {
            cell->updateCell(rows()[i], i % 2 == 0);
            kit::RecordingContext context;
            cell->display(context);
            benchmark::DoNotOptimize(context.operations().size());
        }
        kit::RunLoop::main().runUntilIdle();
    }
    state.counters["per_row_us"] = benchmark::Counter(double(kRows) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                               benchmark::Counter::kInvert);
}

void BM_Rows200Cairo(benchmark::State& state) {
    auto cell = reusedCell();
    kit::CairoContext context(QMBRStatusAltCell::getScreenWidth(), 420);
    for (auto _ : state) {
        state.PauseTiming();
        forgetLinks();
        state.ResumeTiming();
        for (size_t i = 0; i < rows().size(); ++i) {
            cell->updateCell(rows()[i], i % 2 == 0);
            cell->display(context);
        }
        kit::RunLoop::main().runUntilIdle();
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
    const size_t avatars = fillAvatarCache();
    g_loader = std::make_shared<MemoryImageLoader>();
    PreviewImageView::setImageLoader(g_loader);

    // One pass before timing: every avatar must come from the cache and every picture through the loader.
    auto cell = reusedCell();
    for (size_t i = 0; i < rows().size(); ++i) {
        cell->updateCell(rows()[i], i % 2 == 0);
        kit::RecordingContext context;
        cell->display(context);
    }
    kit::RunLoop::main().runUntilIdle();
    const size_t pictureRequests = g_loader->requests;
    if (pictureRequests == 0 || QMBRIconRepository::instance().queuedDownloadCount() != 0) {
        std::fprintf(stderr, "bench_cell: %zu picture requests, %zu avatar downloads queued\n", pictureRequests,
                     QMBRIconRepository::instance().queuedDownloadCount());
        return 1;
    }
    const size_t observers = kit::NotificationCenter::defaultCenter().observerCount(
        QMBRIconRepository::kIconFetchNotification);
    std::printf("page: %d tweets, %zu avatars in the cache, %zu picture requests a pass\n", kRows, avatars,
                pictureRequests);

    corvana::bench::RatioReporter reporter(
        {
            {"BM_Rows200Recording", "BM_ReadPage200", "", kRecordingBar},
            {"BM_Rows200Cairo", "BM_ReadPage200", "", kCairoBar},
        },
        [&](const corvana::bench::RatioReporter& r) {
            // Whatever a pass leaves behind would grow with every iteration and slow the later ones.
            const size_t queued = QMBRIconRepository::instance().queuedDownloadCount();
            const size_t nowObserving = kit::NotificationCenter::defaultCenter().observerCount(
                QMBRIconRepository::kIconFetchNotification);
            r.check("avatar downloads queued after the passes", double(queued), 0);
            r.check("avatar observers added by the passes", double(nowObserving) - double(observers), 0);
        });
    int status = corvana::bench::runBenchmarks(argc, argv, reporter);
    PreviewImageView::setImageLoader(nullptr);
    return status;
}
