// Counting the composer's text on each keystroke: a 280-character tweet with three links and emoji,
// counted whole as the counter does after every edit. Bar: at most 20 µs per count. The baseline is
// converting the same text to UTF-16, the least any count over it must do.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "compose/QMBRTweetLength.h"
#include "kit/foundation/Text.h"

namespace {

constexpr double kBarSeconds = 20e-6;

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

BENCHMARK(BM_Utf16Conversion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountTweet)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::printf("text: %zu UTF-16 units, %zu links\n", kit::utf16::length(text()), QMBRTweetLength::links(text()).size());
    bool missed = false;
    corvana::bench::RatioReporter reporter(
        {{"BM_CountTweet", "BM_Utf16Conversion", "(counting against converting the text)"}},
        [&](const corvana::bench::RatioReporter& r) {
            const double t = r.seconds("BM_CountTweet");
            if (t <= 0) return;
            missed = t > kBarSeconds;
            std::printf("BM_CountTweet: %.2f us per count (bar <= %.0f us)%s\n", t * 1e6, kBarSeconds * 1e6,
                        missed ? ": MISSED" : "");
        });
    const int status = corvana::bench::runBenchmarks(argc, argv, reporter);
    return status != 0 ? status : missed ? 1 : 0;
}
