// Generating the tweet detail page's document for a full tweet: a reply with a retweeter, counts,
// a quoted tweet, a long-tweet link and a translation offer, so every part of the document is
// built. Bar: at most 0.2 ms a tweet. The baseline is escaping the same text and copying a
// document-sized string, the least any generator has to do.
//
// Opening the detail: the screen pushed in a window, its header, bar and document made, the page's
// load reported (the stand-in web engine, which answers at once: the web process's own time is not
// in this figure) and the blocks below it laid out, then the window painted. The baseline is the
// same push and paint of a plain screen showing the tweet's text in one label. Bar: at most
// kOpenRatioBar times the baseline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>

#include "bench/BenchSupport.h"
#include "bench/DetailBenchSetup.h"
#include "detail/QMBRTweetShowPage.h"
#include "detail/QMBRTweetShowViewController.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/CairoContext.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "kit/web/WebView.h"
#include "model/QMBRAccount.h"
#include "model/QMBRConfiguration.h"
#include "net/QMBRHttpClientPool.h"
#include "kit/foundation/Locale.h"
#include "model/NSStringUtils.h"
#include "model/QMBRColors.h"
#include "model/QMBRMessage.h"

namespace {

constexpr double kBarSeconds = 0.0002;
// The open's ratio to its baseline came out between 1.6 and 3.1 (medians of 5 runs, on a machine shared
// with builds); the bar leaves half as much again over the worst.
constexpr double kOpenRatioBar = 4.6;

struct Fixture {
    std::shared_ptr<QMBRMessage> message = corvana::bench::detailBenchTweet();
    QMBRTweetShowPageSettings settings;
    std::string document;
    Fixture() {
        settings.colors = QMBRTweetShowPage::colorsForTheme(QMBRColors::Light, QMBRColors::instance());
        document = QMBRTweetShowPage::htmlForTweet(*message, "bob", settings);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_EscapeAndCopyBaseline(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        std::string text = NSStringUtils::escapeHTML(f.message->text());
        std::string copy = f.document;
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(copy);
    }
}

void BM_HtmlForTweet(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(QMBRTweetShowPage::htmlForTweet(*f.message, "bob", f.settings));
    state.counters["bytes"] = double(f.document.size());
}

BENCHMARK(BM_EscapeAndCopyBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HtmlForTweet)->Unit(benchmark::kMicrosecond);

bool requestsIdle() { return QMBRHttpClientPool::sharedInstance().activeClientCountWithType(0) == 0; }

// Pushes `screen` on a fresh window's navigation stack, lets `loaded` finish it, paints the window.
template <class Loaded>
void openAndPaint(benchmark::State& state, const std::function<std::shared_ptr<kit::ViewController>()>& make, Loaded loaded) {
    corvana::bench::setUpDetailScreens();
    for (auto _ : state) {
        auto window = kit::Window::make({0, 0, 1024, 768});
        auto nav = kit::NavigationController::initWithRootViewController(kit::ViewController::make());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        auto screen = make();
        nav->pushViewController(screen, false);
        kit::RunLoop::main().runUntilIdle();
        loaded(*screen);
        window->layoutIfNeeded();
        kit::CairoContext pixels(1024, 768);
        window->display(pixels);
        benchmark::DoNotOptimize(pixels);
        state.PauseTiming();
        window->setRootViewController(nullptr);
        kit::RunLoop::main().runUntil(requestsIdle, 10);
        kit::dispatch::waitUntilIdle();
        kit::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
}

void BM_OpenPlainScreenBaseline(benchmark::State& state) {
    openAndPaint(
        state,
        [] {
            auto vc = kit::ViewController::make();
            auto label = kit::Label::make(kit::Rect(10, 74, 1000, 200), fixture().message->text());
            label->setNumberOfLines(0);
            vc->view()->addSubview(label);
            return vc;
        },
        [](kit::ViewController&) {});
}

void BM_OpenDetail(benchmark::State& state) {
    openAndPaint(
        state, [] { return makeTweetShowScreen(fixture().message); },
        [&state](kit::ViewController& vc) {
            auto& screen = static_cast<QMBRTweetShowViewController&>(vc);
            if (!screen.webView()) {
                state.SkipWithError("the detail made no page");
                return;
            }
            kit::RecordingWebEngine::of(*screen.webView())->setScriptResult("180");
            screen.webViewDidFinishNavigation(*screen.webView());
            kit::RunLoop::main().runUntilIdle();
        });
}

BENCHMARK(BM_OpenPlainScreenBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenDetail)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    corvana::bench::BenchHome home;
    kit::ScopedLocale locale({.timeZone = "UTC", .locale = "en_US", .preferredLanguages = std::vector<std::string>{"en"}});
    std::printf("document: %zu bytes\n", fixture().document.size());
    bool missed = false;
    corvana::bench::RatioReporter reporter(
        {{"BM_HtmlForTweet", "BM_EscapeAndCopyBaseline", "(the whole document against escaping and copying)"},
         {"BM_OpenDetail", "BM_OpenPlainScreenBaseline", "(opening the detail against a plain screen with the text)",
          kOpenRatioBar}},
        [&](const corvana::bench::RatioReporter& r) {
            const double t = r.seconds("BM_HtmlForTweet");
            if (t <= 0) return;
            missed = t > kBarSeconds;
            std::printf("BM_HtmlForTweet: %.1f us per tweet (bar <= %.0f us)%s\n", t * 1e6, kBarSeconds * 1e6,
                        missed ? ": MISSED" : "");
            if (const double open = r.seconds("BM_OpenDetail"); open > 0) {
                std::printf("BM_OpenDetail: %.2f ms to open and paint, without the web process's own load\n", open * 1e3);
            }
        });
    const int status = corvana::bench::runBenchmarks(argc, argv, reporter);
    return status != 0 ? status : missed ? 1 : 0;
}
