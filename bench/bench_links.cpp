// Finding the links of a 1 MB tweet text ("@bob #tag http://x.co/a " repeated): URIs, mentions and
// hashtags, as the readers and the text views find them. Bar: at most 100 ms per pass, whatever the
// machine (the detection is linear; a pass that re-walks the text per link takes minutes). The UTF-16
// conversion of the same text is the baseline the ratio is given against.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "kit/components/LinkDetection.h"
#include "kit/foundation/Text.h"

namespace {

constexpr double kBarSeconds = 0.100;

const std::string& text() {
    static const std::string t = [] {
        const std::string unit = "@bob #tag http://x.co/a ";
        std::string out;
        while (out.size() + unit.size() <= 1024 * 1024) out += unit;
        return out;
    }();
    return t;
}

void BM_Utf16Conversion(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kit::utf16::fromUtf8(text()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}

void BM_TwitterLinks(benchmark::State& state) {
    size_t found = 0;
    for (auto _ : state) {
        auto links = kit::linkdetection::twitterLinks(text());
        found = links.size();
        benchmark::DoNotOptimize(links);
    }
    state.counters["links"] = double(found);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}

BENCHMARK(BM_Utf16Conversion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwitterLinks)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::printf("text: %zu bytes, %zu links\n", text().size(), text().size() / 24 * 3);
    bool missed = false;
    corvana::bench::RatioReporter reporter(
        {{"BM_TwitterLinks", "BM_Utf16Conversion", "(the detection against converting the text)"}},
        [&](const corvana::bench::RatioReporter& r) {
            const double t = r.seconds("BM_TwitterLinks");
            if (t <= 0) return;
            missed = t > kBarSeconds;
            std::printf("BM_TwitterLinks: %.1f ms per 1 MB text (bar <= %.0f ms)%s\n", t * 1e3, kBarSeconds * 1e3,
                        missed ? ": MISSED" : "");
        });
    const int status = corvana::bench::runBenchmarks(argc, argv, reporter);
    return status != 0 ? status : missed ? 1 : 0;
}
