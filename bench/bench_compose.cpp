// Counting the composer's text on each keystroke: a 280-character tweet with three links and emoji,
// counted whole as the counter does after every edit. Bar: at most 20 µs per count. The baseline is
// converting the same text to UTF-16, the least any count over it must do.
// Also: opening the composer to its first drawn frame with the keyboard focus in the text (bar 100 ms),
// against drawing the same window once more.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "compose/QMBRTweetLength.h"
#include "compose/QMBRTweetPostViewController.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/CairoContext.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Window.h"
#include "kit/foundation/Text.h"

namespace {

constexpr double kBarSeconds = 20e-6;
constexpr double kOpenBarSeconds = 0.100;

const std::string& text() {
    static const std::string t = [] {
        std::string out = "Reading https://example.com/articles/2026/12/long-read?ref=home \xF0\x9F\x93\x96 then "
                          "http://x.co/abc and www.example.org/path \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD "
                          "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC #tag @someone ";
        while (kit::utf16::length(out) < 280) out += "words go here ";
        return kit::utf16::substringTo(out, 280);
    }();
    return t;
}

void BM_Utf16Conversion(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kit::utf16::fromUtf8(text()));
}

void BM_CountTweet(benchmark::State& state) {
    int32_t count = 0;
    for (auto _ : state) {
        count = QMBRTweetLength::length(text(), 22, 23);
        benchmark::DoNotOptimize(count);
    }
    state.counters["length"] = double(count);
}

// Building, laying out and drawing the composer until its text view holds the focus.
void BM_OpenComposer(benchmark::State& state) {
    corvana::bench::BenchHome home;
    bool focused = false;
    for (auto _ : state) {
        auto window = kit::Window::make(kit::Rect(0, 0, 540, 620));
        window->setRootViewController(makeComposeScreen({}));
        window->makeKeyAndVisible();
        kit::RunLoop::main().runUntilIdle();
        kit::CairoContext ctx(540, 620);
        window->layoutIfNeeded();
        window->display(ctx);
        auto screen = QMBRTweetPostViewController::current();
        focused = screen && screen->textView()->isFirstResponder();
        QMBRTweetPostViewController::dismiss();
    }
    if (!focused) state.SkipWithError("the text view did not take the focus");
}

void BM_RedrawComposer(benchmark::State& state) {
    corvana::bench::BenchHome home;
    auto window = kit::Window::make(kit::Rect(0, 0, 540, 620));
    window->setRootViewController(makeComposeScreen({}));
    window->makeKeyAndVisible();
    kit::RunLoop::main().runUntilIdle();
    for (auto _ : state) {
        kit::CairoContext ctx(540, 620);
        window->setNeedsLayout();
        window->layoutIfNeeded();
        window->display(ctx);
    }
    QMBRTweetPostViewController::dismiss();
}

BENCHMARK(BM_Utf16Conversion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenComposer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawComposer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountTweet)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::printf("text: %zu UTF-16 units, %zu links\n", kit::utf16::length(text()), QMBRTweetLength::links(text()).size());
    bool missed = false;
    corvana::bench::RatioReporter reporter(
        {{"BM_CountTweet", "BM_Utf16Conversion", "(counting against converting the text)"},
         {"BM_OpenComposer", "BM_RedrawComposer", "(opening against drawing the open composer again)"}},
        [&](const corvana::bench::RatioReporter& r) {
            const double t = r.seconds("BM_CountTweet");
            if (t > 0) {
                missed = t > kBarSeconds;
                std::printf("BM_CountTweet: %.2f us per count (bar <= %.0f us)%s\n", t * 1e6, kBarSeconds * 1e6,
                            missed ? ": MISSED" : "");
            }
            const double open = r.seconds("BM_OpenComposer");
            if (open > 0) {
                const bool late = open > kOpenBarSeconds;
                missed = missed || late;
                std::printf("BM_OpenComposer: %.2f ms to the first frame with the focus (bar <= %.0f ms)%s\n", open * 1e3,
                            kOpenBarSeconds * 1e3, late ? ": MISSED" : "");
            }
        });
    const int status = corvana::bench::runBenchmarks(argc, argv, reporter);
    return status != 0 ? status : missed ? 1 : 0;
}
