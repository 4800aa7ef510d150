#pragma once
// What the benchmark programs share: a throw-away home folder, and a reporter that prints one table of
// the measured times, then each time against its baseline from the same run (only ratios compare across
// machines) and checks the ratios against their bars. A figure that misses its bar makes the program
// exit non-zero, after everything has been printed.
//
// With --benchmark_repetitions=N every figure is the median of the N runs. Ratios and bars use the
// measuring thread's CPU time: on a machine shared with other builds the wall time mostly measures
// the neighbours, while the CPU time of the same work stays put. Both are printed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"

namespace corvana::bench {

// A fresh CORVANA_HOME for the run, so a benchmark never reads or writes the user's own files.
class BenchHome {
public:
    BenchHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvana-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        m_path = pattern;
        ::setenv("CORVANA_HOME", m_path.c_str(), 1);
        kit::paths::reset();
        kit::UserDefaults::resetAll();
    }
    ~BenchHome() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

class RatioReporter : public benchmark::BenchmarkReporter {
public:
    struct Pair {
        std::string measured;
        std::string baseline;
        std::string note;     // printed after the ratio
        double maxRatio = 0;  // the bar: measured / baseline must not exceed it; 0 for none
    };
    explicit RatioReporter(std::vector<Pair> pairs, std::function<void(const RatioReporter&)> epilogue = {})
        : m_pairs(std::move(pairs)), m_epilogue(std::move(epilogue)), m_colour(::isatty(::fileno(stdout)) != 0) {
        if (const char* term = std::getenv("TERM"); term && std::string(term) == "dumb") m_colour = false;
    }

    bool ReportContext(const Context& context) override {
        PrintBasicContext(&GetErrorStream(), context);
        return true;
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;  // medians are taken here, from the runs themselves
            const std::string name = baseName(r.benchmark_name());
            Figure& f = m_figures[name];
            if (f.order == 0) f.order = ++m_count;
            if (r.error_occurred) {
                f.error = r.error_message;
                continue;
            }
            const double multiplier = benchmark::GetTimeUnitMultiplier(r.time_unit);
            f.seconds.push_back(r.GetAdjustedRealTime() / multiplier);
            f.cpuSeconds.push_back(r.GetAdjustedCPUTime() / multiplier);
            for (const auto& [key, counter] : r.counters) f.counters[key].push_back(counter.value);
        }
    }

    void Finalize() override {
        printTable();
        for (const auto& p : m_pairs) {
            const double a = seconds(p.measured), b = seconds(p.baseline);
            if (a <= 0 || b <= 0) {
                if (p.maxRatio > 0) line("%s / %s: not measured in this run\n", p.measured.c_str(), p.baseline.c_str());
                continue;
            }
            const std::string note = p.note.empty() ? "" : " " + p.note;
            if (p.maxRatio > 0) {
                check(p.measured + " " + micros(a) + " CPU / " + p.baseline + " " + micros(b) + " CPU", a / b, p.maxRatio,
                      note);
            } else {
                line("%s %s CPU / %s %s CPU = %.2f%s\n", p.measured.c_str(), micros(a).c_str(), p.baseline.c_str(),
                     micros(b).c_str(), a / b, note.c_str());
            }
        }
        if (m_epilogue) m_epilogue(*this);
        for (const auto& [name, f] : m_figures) {
            if (!f.error.empty()) {
                line("%s failed: %s\n", name.c_str(), f.error.c_str());
                m_failed = true;
            }
        }
        if (m_failed) line("%s\n", paint("FAILED: a figure missed its bar", kRed).c_str());
    }

    // Median CPU seconds per iteration of a benchmark of this run; 0 when it did not run.
    double seconds(const std::string& name) const {
        auto it = m_figures.find(name);
        return it == m_figures.end() ? 0 : median(it->second.cpuSeconds);
    }

    // Median real seconds per iteration (the manual time, for benchmarks that set one); 0 when it did not run.
    double wallSeconds(const std::string& name) const {
        auto it = m_figures.find(name);
        return it == m_figures.end() ? 0 : median(it->second.seconds);
    }

    // Median over the repetitions of a counter a benchmark set; 0 when it did not run or set none.
    double counter(const std::string& name, const std::string& key) const {
        auto it = m_figures.find(name);
        if (it == m_figures.end()) return 0;
        auto c = it->second.counters.find(key);
        return c == it->second.counters.end() ? 0 : median(c->second);
    }

    // Prints "label = value (bar <= limit)" marked as passed or missed; a miss fails the program.
    // Epilogues call it for figures that are not a plain ratio of two benchmarks.
    void check(const std::string& label, double value, double limit, const std::string& note = "") const {
        const bool ok = value <= limit;
        if (!ok) m_failed = true;
        char bar[64];
        std::snprintf(bar, sizeof bar, "(bar <= %.3g)", limit);
        line("%s = %.2f %s %s%s\n", label.c_str(), value, bar, paint(ok ? "ok" : "MISSED", ok ? kGreen : kRed).c_str(),
             note.c_str());
    }

    bool failed() const { return m_failed; }

    // "12.3 us": a time in microseconds, as every line of the reporter prints it.
    static std::string micros(double seconds) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%.1f us", seconds * 1e6);
        return buffer;
    }

private:
    struct Figure {
        int order = 0;
        std::vector<double> seconds, cpuSeconds;
        std::map<std::string, std::vector<double>> counters;
        std::string error;
    };
    static constexpr const char* kRed = "\033[31m";
    static constexpr const char* kGreen = "\033[32m";

    // "BM_x/8/repeats:5" and "BM_x/8" are one figure.
    static std::string baseName(std::string name) {
        if (auto at = name.find("/repeats:"); at != std::string::npos) {
            auto end = name.find('/', at + 1);
            name.erase(at, end == std::string::npos ? std::string::npos : end - at);
        }
        return name;
    }

    static double median(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    std::string paint(const std::string& text, const char* colour) const {
        return m_colour ? colour + text + "\033[0m" : text;
    }

    template <typename... Args>
    void line(const char* format, Args... args) const {
        char buffer[1024];
        std::snprintf(buffer, sizeof buffer, format, args...);
        GetOutputStream() << buffer;
        GetOutputStream().flush();
    }

    // One table for the program: every benchmark in the order it ran, median times in microseconds,
    // the number of runs and the spread, and the medians of its counters.
    void printTable() const {
        std::vector<std::pair<std::string, const Figure*>> rows;
        for (const auto& [name, f] : m_figures) rows.emplace_back(name, &f);
        std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.second->order < b.second->order; });
        size_t width = 9;
        for (const auto& [name, f] : rows) width = std::max(width, name.size());
        const std::string header = std::string("%-") + std::to_string(width) + "s %14s %14s %5s %8s  %s\n";
        line(header.c_str(), "Benchmark", "Time (us)", "CPU (us)", "Runs", "Spread", "Counters");
        line("%s\n", std::string(width + 52, '-').c_str());
        for (const auto& [name, f] : rows) {
            if (f->seconds.empty()) {
                line((std::string("%-") + std::to_string(width) + "s ERROR %s\n").c_str(), name.c_str(),
                     f->error.c_str());
                continue;
            }
            const double t = median(f->seconds);
            const auto [lo, hi] = std::minmax_element(f->seconds.begin(), f->seconds.end());
            const double spread = t > 0 ? (*hi - *lo) / t * 100 : 0;
            std::string counters;
            for (const auto& [key, values] : f->counters) {
                char c[96];
                std::snprintf(c, sizeof c, "%s%s=%.4g", counters.empty() ? "" : " ", key.c_str(), median(values));
                counters += c;
            }
            const std::string row = std::string("%-") + std::to_string(width) + "s %14.1f %14.1f %5zu %7.1f%%  %s\n";
            line(row.c_str(), name.c_str(), t * 1e6, median(f->cpuSeconds) * 1e6, f->seconds.size(), spread,
                 counters.c_str());
        }
    }

    std::vector<Pair> m_pairs;
    std::function<void(const RatioReporter&)> m_epilogue;
    bool m_colour;
    std::map<std::string, Figure> m_figures;
    int m_count = 0;
    mutable bool m_failed = false;
};

// Two pieces of work in turns within each iteration, each on the thread's CPU clock, the one that goes
// first alternating: both see the same moments of the machine, so their ratio holds while neighbours
// come and go, where two benchmarks run apart meet different moments. Sets the counter "ratio", the
// median of the iterations' ratios of `measured` to `reference`.
template <class Measured, class Reference>
void inTurns(benchmark::State& state, Measured&& measured, Reference&& reference) {
    auto cpu = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    std::vector<double> ratios;
    for (auto _ : state) {
        const bool referenceFirst = ratios.size() % 2 == 0;
        double m = 0, r = 0;
        for (int k = 0; k < 2; ++k) {
            const double t0 = cpu();
            if ((k == 0) == referenceFirst) {
                reference();
                r = cpu() - t0;
            } else {
                measured();
                m = cpu() - t0;
            }
        }
        if (r > 0) ratios.push_back(m / r);
    }
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
}

// Runs the registered benchmarks with the reporter; the usual main() body. Non-zero when a figure
// missed its bar or a benchmark failed.
inline int runBenchmarks(int argc, char** argv, RatioReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}

}  // namespace corvana::bench
